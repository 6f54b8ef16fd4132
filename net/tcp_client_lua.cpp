#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "logging/game_debug.h"
#include "lua/lua_binding.h"
#include "net/net_lua.h"
#include "net/tcp_client.h"

namespace tessera {
namespace {

constexpr const char* kNoData = "TCP Send Error ! data = null";

// Hands a client's events to one script function as (event, data) pairs. A
// script error becomes an exception, which the client logs as an error
// with its message.
class ScriptCallback final : public TcpClientCallback {
 public:
  explicit ScriptCallback(lua::ScriptFunction fn) : _fn(std::move(fn)) {}

  void OnEvents(std::span<const TcpEventView> events) override {
    std::size_t count = 0;
    for (const TcpEventView& e : events) {
      _args[count++] = lua::ScriptArg(static_cast<int>(e.tcpEvent));
      _args[count++] = e.hasData() ? lua::ScriptArg(e.bytes()) : lua::ScriptArg();
    }
    _fn.CallOrThrowArgs(std::span<const lua::ScriptArg>(_args.data(), count));
  }

 private:
  lua::ScriptFunction _fn;
  std::array<lua::ScriptArg, 2 * TcpClient::MAX_EVENTS_PER_UPDATE> _args;
};

// An empty or missing payload is not sent; the adapter only logs it.
void SendFromScript(TcpClient& client, std::optional<lua::Bytes> data) {
  if (!data || data->empty()) {
    GameDebug::LogError(kNoData);
    return;
  }
  client.Send(*data);
}

// client:BatchSend(count, data1, ..., dataN): each item one frame, in order;
// a non-number count counts as 0, empty or missing items are skipped.
int BatchSend(lua_State* L) {
  TcpClient* client = lua::ToObject<TcpClient>(L, 1);
  if (!client) lua::Raise(L, "invalid arguments to method: TcpClient.BatchSend");
  return lua::CatchExcept(L, [&] {
    const int count = lua_type(L, 2) == LUA_TNUMBER ? static_cast<int>(lua_tonumber(L, 2)) : 0;
    for (int i = 1; i <= count; ++i) {
      std::optional<lua::Bytes> item;
      if (lua::Bytes bytes; lua::Marshal<lua::Bytes>::Get(L, i + 2, bytes)) item = bytes;
      SendFromScript(*client, item);
    }
    return 0;
  });
}

// A script's number as a queue limit: at least 1, and no number (NaN) is 1.
std::size_t QueueLimit(double value) {
  if (!(value >= 1)) return 1;
  return value < 1e15 ? std::size_t(value) : std::size_t(1e15);
}

}  // namespace

void RegisterTcpClient(lua::LuaState& state) {
  state.Class<TcpClient>("TcpClient")
      .Constructor([] { return TcpClient::New(); })
      .Method("Update", &TcpClient::Update)
      .Method("SetCallback",
              [](TcpClient& client, std::optional<lua::ScriptFunction> fn) {
                if (fn && *fn) {
                  client.SetCallback(std::make_shared<ScriptCallback>(std::move(*fn)));
                } else {
                  client.SetCallback(std::shared_ptr<TcpClientCallback>());
                }
              })
      .Method("IsConnected", [](const TcpClient& client) { return client.IsConnected(); })
      .Method("Connect", [](TcpClient& client, std::string ip, int port) { return client.Connect(ip, port); })
      .Method("Send", [](TcpClient& client, std::optional<lua::Bytes> data) { SendFromScript(client, data); })
      .RawFunction("BatchSend", BatchSend)
      .Method("Close", &TcpClient::Close)
      .Method("Release", &TcpClient::Release)
      .Field("frameProcessCount", &TcpClient::frameProcessCount)
      .Property(
          "maxQueuedFrames", [](const TcpClient& client) { return double(client.maxQueuedFrames()); },
          [](TcpClient& client, double frames) {
            client.SetQueueLimits(QueueLimit(frames), client.maxQueuedBytes());
          })
      .Property(
          "maxQueuedBytes", [](const TcpClient& client) { return double(client.maxQueuedBytes()); },
          [](TcpClient& client, double bytes) {
            client.SetQueueLimits(client.maxQueuedFrames(), QueueLimit(bytes));
          })
      .Property("serverIp", [](const TcpClient& client) { return client.serverIp(); })
      .Property("serverPort", [](const TcpClient& client) { return client.serverPort(); });
}

}  // namespace tessera
