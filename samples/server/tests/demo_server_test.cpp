// The sample game server against real TcpClients over loopback, and its
// command line.

#include "samples/server/demo_server.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <google/protobuf/descriptor.pb.h>

#include "demo.pb.h"
#include "net/tcp_client.h"

// Handed to the spawned server as its environment.
extern char** environ;

namespace tessera::samples {
namespace {

// A TcpClient speaking the demo protocol; received packets are decoded.
class DemoClient {
 public:
  // Connecting is asynchronous: Connect reports only an immediate error, and success arrives as an
  // event. The callback runs from Update, so waiting alone would leave `connected` false.
  explicit DemoClient(int port) {
    client->SetCallback([this](std::span<const TcpEventView> events) {
      for (const TcpEventView& e : events) {
        if (e.tcpEvent == TcpEvent::ConnnectSuccess) connected = true;
        if (e.tcpEvent != TcpEvent::ReceiveMessage) continue;
        demo::Packet packet;
        EXPECT_TRUE(packet.ParseFromArray(e.data, e.length));
        packets.push_back(packet);
      }
    });
    EXPECT_EQ(client->Connect("127.0.0.1", port), std::nullopt);
    EXPECT_TRUE(client->WaitForEvents(1, std::chrono::seconds(5)));
    client->Update();
    EXPECT_TRUE(connected);
  }

  // Passes bare protobuf bytes; the length prefix and scrambling that the server expects are left
  // to TcpClient.
  void Send(const demo::Packet& packet) {
    const std::string bytes = packet.SerializeAsString();
    client->Send(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }
  void SendRaw(std::string_view bytes) {
    client->Send(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }
  // The next packet, waiting for it.
  demo::Packet Next() {
    // Loops because an update may deliver events without a message. A wait of 5 s with nothing
    // arriving records a failure and returns an empty packet, so a silent server does not hang the
    // test. Packets beyond the first stay queued for later calls.
    while (packets.empty()) {
      if (!client->WaitForEvents(1, std::chrono::seconds(5))) {
        ADD_FAILURE() << "no packet from the server";
        return {};
      }
      client->Update();
    }
    demo::Packet packet = packets.front();
    packets.erase(packets.begin());
    return packet;
  }
  // Returns whatever packet comes next, so earlier broadcasts must have been read before it is
  // called.
  demo::Packet Login(const std::string& account, std::uint32_t seq = 1) {
    demo::Packet request;
    request.set_cmd(demo::CMD_LOGIN);
    request.set_seq(seq);
    request.mutable_login_request()->set_account(account);
    Send(request);
    return Next();
  }

  std::shared_ptr<TcpClient> client = TcpClient::New();
  std::vector<demo::Packet> packets;
  bool connected = false;
};

class DemoServerTest : public ::testing::Test {
 protected:
  // Run returns only after Stop, and the thread's destructor joins, so Stop has to come before the
  // members are destroyed. It also works if the thread has not reached Run yet, because the posted
  // stop waits in the loop.
  ~DemoServerTest() override { server.Stop(); }
  // Declared before the thread, so that it exists when the thread starts and is destroyed after
  // the join.
  DemoServer server{DemoServer::Options{}};
  std::jthread thread{[this] { server.Run(); }};
};

TEST_F(DemoServerTest, PlayersLogInMoveChatAndLeaveOnOneMap) {
  DemoClient alice(server.port());
  demo::Packet reply = alice.Login("alice", 7);
  ASSERT_EQ(reply.cmd(), demo::CMD_LOGIN);
  EXPECT_EQ(reply.seq(), 7u);
  ASSERT_TRUE(reply.login_reply().ok());
  EXPECT_EQ(reply.login_reply().self().name(), "alice");
  EXPECT_EQ(reply.login_reply().others_size(), 0);
  EXPECT_EQ(reply.login_reply().map_width(), DemoServer::MAP_WIDTH);
  const std::uint32_t aliceId = reply.login_reply().self().id();

  DemoClient bob(server.port());
  reply = bob.Login("bob");
  ASSERT_TRUE(reply.login_reply().ok());
  ASSERT_EQ(reply.login_reply().others_size(), 1);
  EXPECT_EQ(reply.login_reply().others(0).name(), "alice");
  const std::uint32_t bobId = reply.login_reply().self().id();
  // Kept for the move check below. As the second login on a fresh server bob has id 2 and so
  // starts at x = 8 + 2 = 10.
  const demo::Cell bobStart = reply.login_reply().self().cell();
  // Only alice is told. The loop below reads bob's next packet as the move, so an enter notice
  // sent to bob himself would fail there.
  demo::Packet enter = alice.Next();
  EXPECT_EQ(enter.cmd(), demo::CMD_PLAYER_ENTER);
  EXPECT_EQ(enter.player_enter().player().id(), bobId);

  demo::Packet move;
  move.set_cmd(demo::CMD_MOVE);
  move.set_seq(2);
  move.mutable_move_request()->mutable_target()->set_x(3);
  move.mutable_move_request()->mutable_target()->set_y(4);
  bob.Send(move);
  for (DemoClient* c : {&alice, &bob}) {
    demo::Packet notify = c->Next();
    ASSERT_EQ(notify.cmd(), demo::CMD_MOVE);
    EXPECT_EQ(notify.move_notify().player_id(), bobId);
    EXPECT_EQ(notify.move_notify().from().x(), bobStart.x());
    EXPECT_EQ(notify.move_notify().to().x(), 3);
    EXPECT_EQ(notify.move_notify().to().y(), 4);
  }

  demo::Packet chat;
  chat.set_cmd(demo::CMD_CHAT);
  // Text outside ASCII has to come back byte for byte; this one is 11 bytes long for 7 characters.
  chat.mutable_chat_request()->set_text("你好, bob");
  alice.Send(chat);
  for (DemoClient* c : {&alice, &bob}) {
    demo::Packet notify = c->Next();
    ASSERT_EQ(notify.cmd(), demo::CMD_CHAT);
    EXPECT_EQ(notify.chat_notify().player_id(), aliceId);
    EXPECT_EQ(notify.chat_notify().name(), "alice");
    EXPECT_EQ(notify.chat_notify().text(), "你好, bob");
  }

  // Closing the connection is the only way to leave; the server notices it when its pending read
  // ends.
  bob.client->Close();
  demo::Packet leave = alice.Next();
  EXPECT_EQ(leave.cmd(), demo::CMD_PLAYER_LEAVE);
  EXPECT_EQ(leave.player_leave().player_id(), bobId);
}

// One connection serves the whole test, which also shows that a refusal does not close it.
TEST_F(DemoServerTest, RefusesRequestsItCannotServe) {
  DemoClient client(server.port());
  auto expectError = [&](demo::Cmd request, const std::string& message) {
    demo::Packet reply = client.Next();
    EXPECT_EQ(reply.cmd(), demo::CMD_ERROR);
    EXPECT_EQ(reply.error().request(), request);
    EXPECT_EQ(reply.error().message(), message);
  };
  demo::Packet move;
  move.set_cmd(demo::CMD_MOVE);
  // This move has no target either, but the login check comes first and decides the message.
  client.Send(move);
  expectError(demo::CMD_MOVE, "not logged in");
  client.SendRaw("\xff\xff\xff not protobuf");
  expectError(demo::CMD_UNKNOWN, "bad packet");

  EXPECT_FALSE(client.Login("").login_reply().ok());
  // 33 bytes is one over the limit. Neither failed login marks the session, so carol can still log
  // in on it.
  EXPECT_FALSE(client.Login(std::string(33, 'x')).login_reply().ok());
  ASSERT_TRUE(client.Login("carol").login_reply().ok());
  EXPECT_EQ(client.Login("carol").login_reply().reason(), "already logged in");

  // The columns are 0 to 63, so 64 is the first one outside; y is left at 0, which is on the map.
  move.mutable_move_request()->mutable_target()->set_x(DemoServer::MAP_WIDTH);
  client.Send(move);
  expectError(demo::CMD_MOVE, "target outside the map");
  demo::Packet chat;
  chat.set_cmd(demo::CMD_CHAT);
  chat.mutable_chat_request()->set_text(std::string(201, 'y'));
  client.Send(chat);
  expectError(demo::CMD_CHAT, "text must be 1 to 200 bytes");
}

TEST(DemoServerOptionsTest, ListensOnLoopbackAddressesOnly) {
  // Two wildcard addresses, which would listen on every interface, and one ordinary address. They
  // are refused before a socket is opened.
  for (const char* host : {"0.0.0.0", "192.0.2.2", "::"}) {
    EXPECT_THROW(DemoServer(DemoServer::Options{.host = host}), std::invalid_argument) << host;
  }
  // The port is known without Run, since the constructor has already bound it.
  DemoServer v6(DemoServer::Options{.host = "::1"});
  EXPECT_GT(v6.port(), 0);
}

// Starts the executable, reads the port it prints, plays one login through
// it and stops it with SIGTERM.
TEST(DemoServerCommandLineTest, ServesOnTheChosenLoopbackPortUntilTerminated) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output goes into the pipe, where the test can read the port line.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string settings = TESSERA_SOURCE_DIR "/settings/net.json";
  std::vector<std::string> args = {DEMO_SERVER_EXE, "--host", "127.0.0.1", "--port", "0", "--settings", settings};
  std::vector<char*> argv;
  // The pointers refer to the strings in `args`, which must stay unchanged until the spawn. The
  // list ends with a null pointer, as exec-style calls require.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, DEMO_SERVER_EXE, &actions, nullptr, argv.data(), environ), 0);
  // The write end is closed here in the parent too; otherwise the read below would never see the
  // end of the pipe if the child exited without printing.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);

  FILE* output = ::fdopen(out[0], "r");
  char line[128] = {};
  // Blocks until the line arrives. The server prints it after it has begun to listen, so the
  // client can connect straight away.
  ASSERT_NE(std::fgets(line, sizeof line, output), nullptr);
  int port = 0;
  ASSERT_EQ(std::sscanf(line, "listening on 127.0.0.1:%d", &port), 1) << line;
  {
    DemoClient client(port);
    EXPECT_TRUE(client.Login("dave").login_reply().ok());
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A process killed by the signal would not count as exited, so this and the status 0 show that
  // the server caught SIGTERM and left Run normally.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::fclose(output);

  // The descriptor set the sample scripts load describes the same protocol.
  std::ifstream in(DEMO_DESCRIPTOR, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  google::protobuf::FileDescriptorSet set;
  ASSERT_TRUE(set.ParseFromString(bytes));
  // A single file means the set carries no imported definitions beside the protocol.
  ASSERT_EQ(set.file_size(), 1);
  EXPECT_EQ(set.file(0).package(), "demo");
  EXPECT_EQ(set.file(0).message_type(set.file(0).message_type_size() - 1).name(), "Packet");
}

}  // namespace
}  // namespace tessera::samples
