// tessera-serve run as a user would, against clients that connect and then
// send nothing, half a request, a request a byte at a time or a head without
// end: each is closed unanswered, and every other client is answered the
// whole time.

#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The tessera-serve binary on a free port, stopped (SIGTERM) at the end.
class ServeProcess {
 public:
  explicit ServeProcess(const fs::path& root, const std::string& headTimeout) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      ::execl(TESSERA_SERVE, TESSERA_SERVE, "--root", root.c_str(), "--port", "0", "--head-timeout",
              headTimeout.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    output_ = ::fdopen(out[0], "r");
    std::array<char, 256> line{};
    if (output_ && std::fgets(line.data(), line.size(), output_)) {
      const std::string text = line.data();
      const auto colon = text.rfind(':');
      if (text.starts_with("listening on http://") && colon != std::string::npos) port_ = std::stoi(text.substr(colon + 1));
    }
  }
  ~ServeProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (output_) std::fclose(output_);
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  FILE* output_ = nullptr;
  int port_ = 0;
};

// Waits up to `ms` for the server to close the connection; true when it did.
bool ClosedWithin(asio::ip::tcp::socket& socket, int ms) {
  pollfd fd{socket.native_handle(), POLLIN, 0};
  if (::poll(&fd, 1, ms) <= 0) return false;
  char byte = 0;
  const ssize_t n = ::recv(socket.native_handle(), &byte, 1, MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

TEST(ServeSlowClients, IdleHalfAndTricklingHeadsAreClosedWhileOthersAreAnswered) {
  const fs::path root = fs::temp_directory_path() / ("tessera_serve_slow_" + std::to_string(::getpid()));
  fs::create_directories(root);
  std::ofstream(root / "a.txt") << "hello";
  ServeProcess serve(root, "0.5");
  ASSERT_GT(serve.port(), 0);

  asio::io_context io;
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(serve.port()));
  auto connect = [&] {
    asio::ip::tcp::socket socket(io);
    socket.connect(endpoint);
    return socket;
  };
  // Far more slow clients than the server has answering threads.
  const std::string half = "GET /a.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  std::vector<asio::ip::tcp::socket> slow;
  for (int i = 0; i < 64; ++i) {
    slow.push_back(connect());
    if (i % 2 == 1) asio::write(slow.back(), asio::buffer(half));
  }
  asio::ip::tcp::socket endless = connect();
  asio::write(endless, asio::buffer("GET /a.txt HTTP/1.1\r\n" + std::string(70 * 1024, 'x')));

  httplib::Client client("127.0.0.1", serve.port());
  for (int i = 0; i < 3; ++i) {
    auto answer = client.Get("/a.txt");
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->body, "hello");
  }

  EXPECT_TRUE(ClosedWithin(endless, 30'000));  // past the head size limit
  for (auto& socket : slow) EXPECT_TRUE(ClosedWithin(socket, 30'000));

  // One byte at a time of a head that never ends: closed by the time-out,
  // however fast the bytes come.
  asio::ip::tcp::socket trickle = connect();
  asio::write(trickle, asio::buffer(half));
  bool closed = false;
  for (int i = 0; i < 2000 && !closed; ++i) {
    asio::error_code ec;
    asio::write(trickle, asio::buffer("x", 1), ec);
    closed = ec || ClosedWithin(trickle, 20);
  }
  EXPECT_TRUE(closed);
  auto after = client.Get("/a.txt");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->body, "hello");
  fs::remove_all(root);
}

}  // namespace
