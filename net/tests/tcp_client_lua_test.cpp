// Scripts driving TcpClient over real loopback connections, and the packet
// functions of Utils.

#include "net/net_lua.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log/engine_log.h"
#include "lua/tests/lua_test_fixture.h"
#include "net/network_manager.h"
#include "net/tcp_parser.h"
#include "net/tests/loopback_peer.h"
#include "testing/log_capture.h"

namespace tessera {
namespace {

using testing::Bytes;
using testing::LoopbackListener;
using testing::LoopbackPeer;

// Script and C++ share three Lua globals: `client` is the object under test, `received` collects
// the event and data pairs, and `calls` counts callback invocations. The C++ side pumps the
// manager and then reads those globals as text through Eval, so expected values are written as
// strings.
class TcpClientLuaTest : public lua::testing::LuaTest {
 protected:
  void SetUp() override {
    RegisterNetBindings(state);
    NetworkManager::CreateInstance();
    // `select("#", ...)` counts trailing nils where `#args` may not. An event without data, such
    // as record(1, nil), therefore still adds one entry with event 1 and data nil.
    Run(R"(
      received = {}
      calls = 0
      function record(...)
        calls = calls + 1
        local args = {...}
        for i = 1, select("#", ...), 2 do
          received[#received + 1] = {event = args[i], data = args[i + 1]}
        end
      end
    )");
  }
  void TearDown() override {
    // The script's reference is dropped and collected while the Lua state can still run code, so
    // this has to come before the base class tears down.
    Run("client = nil; collectgarbage()");
    LuaTest::TearDown();
    // The cipher is static state of TcpParser. A key set by a script would otherwise carry over
    // into the next test.
    TcpParser::ResetCipher();
  }

  // Pumps the manager (as the Lua host does every frame) until `condition` holds.
  bool PumpUntil(const std::string& condition) {
    // With a client present each round waits at most 10 ms, so a condition that never holds fails
    // after about 5 seconds instead of hanging the test.
    for (int i = 0; i < 500; ++i) {
      NetworkManager::Instance()->CallUpdate();
      // The condition is a Lua expression that must yield a boolean: only the text "true" ends the
      // loop, so a truthy number or string does not count.
      if (Eval("return " + condition) == "true") return true;
      // Wait for the I/O thread rather than spinning through the frames.
      if (client()) client()->WaitForEvents(1, std::chrono::milliseconds(10));
    }
    return false;
  }
  // Borrows the object behind the Lua global and leaves the Lua stack as it found it. Callers must
  // not keep the pointer past the point where the script drops `client`; PumpUntil also handles a
  // null result.
  TcpClient* client() {
    lua_getglobal(state.L(), "client");
    TcpClient* c = lua::ToObject<TcpClient>(state.L(), -1);
    lua_pop(state.L(), 1);
    return c;
  }
  // Returns only after the connect event has reached the script, then clears `received` and
  // `calls`, so that tests can count from zero.
  LoopbackPeer ConnectScriptClient(LoopbackListener& listener) {
    Run("client = TcpClient.New(); client:SetCallback(record)");
    EXPECT_EQ(Eval("return client:Connect('127.0.0.1', " + std::to_string(listener.port()) + ")"), "nil");
    LoopbackPeer peer = listener.Accept();
    EXPECT_TRUE(PumpUntil("#received == 1"));
    EXPECT_EQ(Eval("return received[1].event .. ' ' .. tostring(received[1].data)"), "1 nil");
    EXPECT_EQ(Eval("return tostring(client:IsConnected())"), "true");
    Run("received = {}; calls = 0");
    return peer;
  }

  engine::Engine engine;
  // Declared after the engine, so it is constructed second and destroyed first.
  tessera::testing::LogCapture engineLog;
};

TEST_F(TcpClientLuaTest, CallbackGetsEventAndPayloadPairsUpToOneHundredPerCall) {
  LoopbackListener listener;
  LoopbackPeer peer = ConnectScriptClient(listener);
  // The explicit length keeps the zero byte and the "b" behind it; a conversion from the plain
  // literal would stop after "a".
  peer.SendFrame(std::string_view("a\0b", 3));
  for (int i = 0; i < 149; ++i) peer.SendFrame("m" + std::to_string(i));
  // All 150 frames must be queued before the first update. Otherwise that update could find fewer
  // than 100 and the split into 100 and 50 would depend on timing.
  ASSERT_TRUE(client()->WaitForEvents(150, std::chrono::seconds(5)));
  NetworkManager::Instance()->CallUpdate();
  EXPECT_EQ(Eval("return calls .. ' ' .. #received"), "1 100");
  NetworkManager::Instance()->CallUpdate();
  EXPECT_EQ(Eval("return calls .. ' ' .. #received"), "2 150");
  // Event 255 is a received message. Length 3 with a second byte of 0 shows that payloads reach
  // Lua as counted strings.
  EXPECT_EQ(Eval("return received[1].event .. ' ' .. #received[1].data .. ' ' .. received[1].data:byte(2)"), "255 3 0");
  EXPECT_EQ(Eval("return received[150].data"), "m148");
  EXPECT_EQ(Eval("return client.serverIp .. ':' .. client.serverPort"), "127.0.0.1:" + std::to_string(listener.port()));
  EXPECT_TRUE(errors.empty());
}

TEST_F(TcpClientLuaTest, SendAndBatchSendSkipEmptyItemsAndLogThem) {
  LoopbackListener listener;
  LoopbackPeer peer = ConnectScriptClient(listener);
  Run(R"(
    client:Send("first")
    client:Send("")
    client:Send()
    client:BatchSend(3, "a", "", "c")
    client:BatchSend("x", "never")
    client:Send("last")
  )");
  EXPECT_EQ(peer.ReadFrame(), Bytes("first"));
  EXPECT_EQ(peer.ReadFrame(), Bytes("a"));
  EXPECT_EQ(peer.ReadFrame(), Bytes("c"));
  EXPECT_EQ(peer.ReadFrame(), Bytes("last"));
  // The three entries come from Send(""), Send() and the empty item in the batch of 3. The batch
  // whose count is "x" sends nothing and adds no such entry.
  EXPECT_EQ(engineLog.Of(engine::LogKind::Error), std::vector<std::string>(3, "TCP Send Error ! data = null"));
}

TEST_F(TcpClientLuaTest, MembersCheckTheirArgumentsAndProperties) {
  EXPECT_EQ(ErrorOf("TcpClient.New(1)"), "invalid arguments to ctor method: TcpClient.New");
  Run("client = TcpClient.New()");
  EXPECT_EQ(Eval("return client.frameProcessCount"), "20");
  Run("client.frameProcessCount = 50");
  EXPECT_EQ(Eval("return client.frameProcessCount"), "50");
  EXPECT_EQ(Eval("return client.maxQueuedFrames .. ' ' .. client.maxQueuedBytes"), "10000 8388608");
  Run("client.maxQueuedFrames = 300; client.maxQueuedBytes = 0 / 0");
  // 0 / 0 is NaN in Lua; the byte limit reads back as 1, while the frame limit set in the same
  // chunk keeps its 300.
  EXPECT_EQ(Eval("return client.maxQueuedFrames .. ' ' .. client.maxQueuedBytes"), "300 1");
  EXPECT_EQ(ErrorOf("client:Connect('127.0.0.1')"), "invalid arguments to method: TcpClient.Connect");
  EXPECT_EQ(ErrorOf("client:Send({})"), "invalid arguments to method: TcpClient.Send");
  EXPECT_NE(ErrorOf("client.serverIp = 'x'"), "");
  // Send before connecting: SendFail with the text, nothing else.
  Run("client:SetCallback(record); client:Send('early')");
  ASSERT_TRUE(PumpUntil("#received == 1"));
  EXPECT_EQ(Eval("return received[1].event .. ' ' .. received[1].data"), "8 TCP Send Error! 没有连接到服务器");
  // A refused port: ConnnectFail, then Exception.
  Run("received = {}; client:Connect('127.0.0.1', " + std::to_string(testing::ClosedLoopbackPort()) + ")");
  // The callback set before the early send is still in place for this Connect, so both events land
  // in the freshly emptied table.
  ASSERT_TRUE(PumpUntil("#received == 2"));
  EXPECT_EQ(Eval("return received[1].event .. ' ' .. received[2].event .. ' ' .. received[2].data"),
            "2 6 TCP Receive Error! 未与服务器建立连接");
}

TEST_F(TcpClientLuaTest, CallbackErrorsAreLoggedAndReleaseInsideTheCallbackClosesNextFrame) {
  LoopbackListener listener;
  LoopbackPeer peer = ConnectScriptClient(listener);
  Run(R"(client:SetCallback(function(event, data) error("bad payload " .. data) end))");
  peer.SendFrame("x1");
  ASSERT_TRUE(client()->WaitForEvents(1, std::chrono::seconds(5)));
  NetworkManager::Instance()->CallUpdate();
  const auto engineErrors = engineLog.Of(engine::LogKind::Error);
  ASSERT_EQ(engineErrors.size(), 1u);
  EXPECT_NE(engineErrors[0].find("bad payload x1"), std::string::npos);
  // The event whose callback raised an error is consumed, so the next update does not deliver it
  // again.
  EXPECT_EQ(client()->QueuedEventCount(), 0u);

  Run(R"(client:SetCallback(function(event, data) got = data; client:Release() end))");
  peer.SendFrame("bye");
  peer.SendFrame("unseen");
  // Both frames have to be queued before the update, so that "unseen" is already waiting when the
  // callback releases the client. The function names only the first pair of its arguments, which
  // leaves `got` at "bye".
  ASSERT_TRUE(client()->WaitForEvents(2, std::chrono::seconds(5)));
  NetworkManager::Instance()->CallUpdate();
  EXPECT_EQ(Eval("return got"), "bye");
  // A release from inside the callback only puts the client on the delete list. The next
  // CallUpdate takes it off the manager's list, and the peer then sees the connection end.
  EXPECT_EQ(NetworkManager::Instance()->delList().size(), 1u);
  NetworkManager::Instance()->CallUpdate();
  EXPECT_TRUE(NetworkManager::Instance()->tcpList().empty());
  EXPECT_TRUE(peer.ReadsEndOfStream());
  EXPECT_EQ(Eval("return got"), "bye");
}

TEST_F(TcpClientLuaTest, UtilsSetsThePacketKeyAndPassesBytesThrough) {
  Run("Utils.SetTcpParerXorKey('0102030405060708')");
  EXPECT_EQ(TcpParser::XOR_KEY(), 0x0102030405060708ULL);
  EXPECT_NE(ErrorOf("Utils.SetTcpParerXorKey('not hex')").find("not a hexadecimal number"), std::string::npos);
  // Rejected text must leave the previous key in force.
  EXPECT_EQ(TcpParser::XOR_KEY(), 0x0102030405060708ULL);
  Run("Utils.SetTcpParerXorKey('')");
  EXPECT_FALSE(TcpParser::isEncrypt());
  EXPECT_EQ(ErrorOf("Utils.SetTcpParerXorKey(12)"), "invalid arguments to method: Utils.SetTcpParerXorKey");

  // Joins the byte count 3 with the text from its third byte on, "z". Losing the zero in the
  // middle would change both parts.
  EXPECT_EQ(Eval(R"(local b = Utils.StringToByte("a\0z") return #b .. Utils.ByteToString(b):sub(3))"), "3z");
  EXPECT_EQ(ErrorOf("Utils.StringToByte()"), "invalid arguments to method: Utils.StringToByte");
  EXPECT_EQ(ErrorOf("Utils.ByteToString({})"), "invalid arguments to method: Utils.ByteToString");
}

}  // namespace
}  // namespace tessera
