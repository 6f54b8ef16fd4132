#pragma once
// nginx in the foreground on a loopback port, serving a folder as a CDN
// does: for the tests that prove the client against a real CDN server and
// for the load benchmark. Each answered request is logged as
// "URI STATUS BODY_BYTES".

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tessera::testing {

class NginxServer {
 public:
  static constexpr const char* BINARY = "/usr/sbin/nginx";
  static bool Installed();

  struct Options {
    std::filesystem::path root;    // the folder served
    std::filesystem::path prefix;  // its configuration, logs and temp folders
    int port = 0;                  // 0: a free one
    int workerProcesses = 1;
    int workerConnections = 64;
  };
  explicit NginxServer(Options options);
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  bool ready() const { return ready_; }
  const std::string& log() const { return log_; }
  // Stops it (fast shutdown: open connections are closed); Start() brings it
  // back on the same port with the same access log.
  void Stop();
  bool Start();
  std::vector<std::string> AccessLog() const;
  std::filesystem::path AccessLogPath() const { return options_.prefix / "access.log"; }
  int port() const { return options_.port; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(options_.port); }

  static int FreeLoopbackPort();

 private:
  Options options_;
  pid_t pid_ = 0;
  bool ready_ = false;
  std::string log_;
};

}  // namespace tessera::testing
