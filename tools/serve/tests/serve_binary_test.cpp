// The real tessera-serve binary: a port another server holds is refused
// with a clear error instead of being shared.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "testing/run_command.h"

namespace tessera::serve {
namespace {

// A listening socket that invites sharing (SO_REUSEPORT), as an earlier
// server built on the same library did.
class HeldPort {
 public:
  HeldPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    int yes = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    setsockopt(fd_, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(fd_, 4);
    socklen_t size = sizeof(address);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~HeldPort() { close(fd_); }
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

std::string Serve(const std::string& args) {
  // `timeout` only bounds a failing run, which would otherwise serve forever.
  return "timeout 60 " + std::string(TESSERA_SERVE) + " --root " + std::filesystem::temp_directory_path().string() +
         " " + args;
}

TEST(ServeBinaryTest, APortInUseIsRefusedNotShared) {
  HeldPort held;
  ASSERT_GT(held.port(), 0);
  const auto run = tessera::testing::RunCommand(Serve("--port " + std::to_string(held.port())));
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_TRUE(run.Has("cannot listen on 127.0.0.1:" + std::to_string(held.port()) + ": the port is in use"))
      << run.output;
  EXPECT_FALSE(run.Has("listening")) << run.output;
}

TEST(ServeBinaryTest, HelpGivesDefaultsAndAMistypedOptionIsNamed) {
  const auto help = tessera::testing::RunCommand(Serve("--help"));
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.Has("=8080")) << help.output;
  EXPECT_TRUE(help.Has("=127.0.0.1")) << help.output;
  EXPECT_TRUE(help.Has("Exit status: 0 stopped by SIGINT or SIGTERM")) << help.output;
  EXPECT_TRUE(help.Has("If-Range")) << "how a resumed download is answered: " << help.output;
  const auto typo = tessera::testing::RunCommand(Serve("--prot 8080"));
  EXPECT_EQ(typo.status, 2);
  EXPECT_TRUE(typo.Has("unknown option '--prot' of 'tessera-serve' (did you mean '--port'?)")) << typo.output;
}

}  // namespace
}  // namespace tessera::serve
