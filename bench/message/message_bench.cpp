// One server message end to end, as in a game frame: a loopback peer writes
// a framed, scrambled login reply; the TCP client's I/O thread cuts it out;
// the network manager's pump (the Lua host's per-frame call) hands it to
// the script's callback, which decodes it with the pb module and reads a
// field (BM_ScriptReceivesAndDecodes). The baseline reads the same frame
// from a plain blocking asio socket, unscrambles it and parses it with
// libprotobuf's generated code (BM_AsioReadAndCppParse). Both wait for the
// peer's write, so each figure is one message's latency through loopback.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include "engine/engine.h"
#include "game.pb.h"
#include "lua/lua_api.h"
#include "lua/lua_state.h"
#include "lua/marshal.h"
#include "lua/modules/pb/pb_lua.h"
#include "net/net_lua.h"
#include "net/net_settings.h"
#include "net/network_manager.h"
#include "net/packet_scrambler.h"
#include "net/tcp_client.h"

namespace {

using namespace tessera;
using asio::ip::tcp;

// The message, encoded by the module (BYTES).
constexpr const char* kMessage = R"lua(
  assert(pb.load(DESCRIPTOR))
  local items = {}
  for i = 1, 12 do
    items[i] = { id = i, template_id = 20000 + i, count = i % 4 + 1, quality = "RARE", attrs = { i, i + 1 } }
  end
  BYTES = pb.encode("game.LoginReply", {
    result = 1, session = "0123456789abcdef", server_time = 1700000000000,
    player = { uid = 42, name = "hero", level = 7, exp = 1234, map_id = 1001, pos = { x = 1, y = 2, z = 3 },
               items = items, stats = { hp = 100, mp = 50 }, vip = false },
    notices = { "hello" },
  })
)lua";

// The game's side: a client whose callback decodes every message.
constexpr const char* kClient = R"lua(
  decoded, level = 0, 0
  local decode = pb.decode
  local function onEvents(...)
    for i = 1, select("#", ...), 2 do
      local event, data = select(i, ...)
      if event == 255 then
        level = decode("game.LoginReply", data).player.level
        decoded = decoded + 1
      end
    end
  end
  client = TcpClient.New()
  client:SetCallback(onEvents)
  assert(client:Connect("127.0.0.1", PORT) == nil)
)lua";

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "message_bench: %s\n", what);
  std::abort();
}

std::string ReadDescriptor() {
  std::ifstream in(MESSAGE_BENCH_DESCRIPTOR, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The frame as the server writes it: 2-byte length, scrambled payload.
std::vector<std::uint8_t> Frame(const std::string& payload) {
  const NetSettings settings = BuiltInNetSettings();
  std::vector<std::uint8_t> frame(payload.size() + 2);
  frame[0] = static_cast<std::uint8_t>(payload.size() >> 8);
  frame[1] = static_cast<std::uint8_t>(payload.size());
  std::copy(payload.begin(), payload.end(), frame.begin() + 2);
  ScramblePayload(std::span(frame).subspan(2), settings.packetKey, settings.packetMaskByte);
  return frame;
}

struct Listener {
  asio::io_context io;
  tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  int port() const { return acceptor.local_endpoint().port(); }
};

double Global(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  const double value = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return value;
}

std::string PayloadBytes() {
  lua::LuaState lua;
  lua.OpenNativeModules(luaopen_pb);
  const std::string descriptor = ReadDescriptor();
  lua_pushlstring(lua.L(), descriptor.data(), descriptor.size());
  lua_setglobal(lua.L(), "DESCRIPTOR");
  lua.DoString(kMessage);
  lua_getglobal(lua.L(), "BYTES");
  std::string bytes(lua_tostring(lua.L(), -1), lua_objlen(lua.L(), -1));
  lua_pop(lua.L(), 1);
  return bytes;
}

void BM_ScriptReceivesAndDecodes(benchmark::State& state) {
  engine::Engine engine;
  lua::LuaState lua;
  lua.OpenNativeModules(luaopen_pb);
  RegisterNetBindings(lua);
  NetworkManager::CreateInstance();
  Listener listener;
  lua_State* L = lua.L();
  const std::string descriptor = ReadDescriptor();
  lua_pushlstring(L, descriptor.data(), descriptor.size());
  lua_setglobal(L, "DESCRIPTOR");
  lua_pushinteger(L, listener.port());
  lua_setglobal(L, "PORT");
  lua.DoString(kMessage, "=message");
  lua.DoString(kClient, "=client");
  tcp::socket peer = listener.acceptor.accept();
  peer.set_option(tcp::no_delay(true));
  lua_getglobal(L, "client");
  TcpClient* client = lua::ToObject<TcpClient>(L, -1);
  lua_pop(L, 1);
  lua_getglobal(L, "BYTES");
  const std::vector<std::uint8_t> frame = Frame(std::string(lua_tostring(L, -1), lua_objlen(L, -1)));
  lua_pop(L, 1);
  client->WaitForEvents(1, std::chrono::seconds(5));  // connected
  NetworkManager::Instance()->CallUpdate();
  for (auto _ : state) {
    const double target = Global(L, "decoded") + 1;
    asio::write(peer, asio::buffer(frame));
    while (Global(L, "decoded") < target) {
      client->WaitForEvents(1, std::chrono::seconds(5));
      NetworkManager::Instance()->CallUpdate();
    }
  }
  if (Global(L, "level") != 7) state.SkipWithError("the script decoded something else");
  state.SetItemsProcessed(state.iterations());
  lua.DoString("client:Close(); client = nil; collectgarbage()");
}
BENCHMARK(BM_ScriptReceivesAndDecodes)->UseRealTime();

void BM_AsioReadAndCppParse(benchmark::State& state) {
  const std::vector<std::uint8_t> frame = Frame(PayloadBytes());
  const NetSettings settings = BuiltInNetSettings();
  Listener listener;
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(listener.port())));
  tcp::socket peer = listener.acceptor.accept();
  peer.set_option(tcp::no_delay(true));
  std::vector<std::uint8_t> in(frame.size());
  int level = 0;
  for (auto _ : state) {
    asio::write(peer, asio::buffer(frame));
    asio::read(socket, asio::buffer(in.data(), 2));
    const std::size_t size = static_cast<std::size_t>(in[0] << 8 | in[1]);
    asio::read(socket, asio::buffer(in.data() + 2, size));
    ScramblePayload(std::span(in).subspan(2, size), settings.packetKey, settings.packetMaskByte);
    game::LoginReply reply;
    if (!reply.ParseFromArray(in.data() + 2, static_cast<int>(size))) Die("parse failed");
    level = reply.player().level();
  }
  if (level != 7) state.SkipWithError("parsed something else");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AsioReadAndCppParse)->UseRealTime();

}  // namespace
