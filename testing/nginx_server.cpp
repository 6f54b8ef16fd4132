/*
 * Writes an nginx configuration into the prefix folder, spawns nginx on it and reads its stderr
 * through a pipe until it reports its workers. The constructor settles the port and the
 * configuration once and then calls Start; Stop ends the process and clears pid_, which lets Start
 * spawn it again from the same file. A pid_ of zero means that no process is running.
 */
#include "testing/nginx_server.h"

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

extern char** environ;

namespace fs = std::filesystem;

namespace tessera::testing {

bool NginxServer::Installed() { return fs::exists(BINARY); }

// Binds to port zero, which makes the kernel pick an unused port, then asks the socket which one
// it got and closes it so that nginx can bind there.
int NginxServer::FreeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

NginxServer::NginxServer(Options options) : options_(std::move(options)) {
  if (options_.port == 0) options_.port = FreeLoopbackPort();
  const fs::path& prefix = options_.prefix;
  fs::create_directories(prefix / "logs");
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // Start runs. Started as root, nginx would otherwise run its workers as an unprivileged user,
  // who may not be able to read the folders.
  std::ofstream(prefix / "nginx.conf")
      << (geteuid() == 0 ? "user root;\n" : "") << "worker_processes " << options_.workerProcesses << ";\n"
      << "error_log stderr notice;\npid " << (prefix / "nginx.pid").string() << ";\n"
      << "events { worker_connections " << options_.workerConnections << "; }\n"
      << "http {\n  log_format sent '$request_uri $status $body_bytes_sent';\n"
      << "  access_log " << AccessLogPath().string() << " sent;\n"
      << "  default_type application/octet-stream;\n"
      << "  client_body_temp_path " << (prefix / "body").string() << ";\n"
      << "  proxy_temp_path " << (prefix / "proxy").string() << ";\n"
      << "  fastcgi_temp_path " << (prefix / "fastcgi").string() << ";\n"
      << "  uwsgi_temp_path " << (prefix / "uwsgi").string() << ";\n"
      << "  scgi_temp_path " << (prefix / "scgi").string() << ";\n"
      << "  server {\n    listen 127.0.0.1:" << options_.port << ";\n    root " << options_.root.string()
      << ";\n  }\n}\n";
  Start();
}

NginxServer::~NginxServer() { Stop(); }

bool NginxServer::Start() {
  if (pid_ > 0) return ready_;
  ready_ = false;
  int err[2];
  if (::pipe(err) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  std::vector<std::string> args = {BINARY, "-p", options_.prefix.string(), "-c",
                                   (options_.prefix / "nginx.conf").string(), "-g", "daemon off;"};
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must not change until the spawn is done.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, BINARY, &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(err[1]);
  // Its listening socket is open once it starts its workers (or it failed).
  FILE* lines = ::fdopen(err[0], "r");
  char* line = nullptr;
  size_t capacity = 0;
  // The parent's write end is closed by now, so a child that exits brings end of file and ends the
  // loop instead of blocking it.
  while (pid_ && ::getline(&line, &capacity, lines) > 0) {
    log_ += line;
    if (log_.find("start worker process") != std::string::npos) {
      ready_ = true;
      break;
    }
  }
  std::free(line);
  std::fclose(lines);
  return ready_;
}

// Waiting for the process reaps it and makes sure it has ended before a later Start needs the
// port.
void NginxServer::Stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_ = 0;
  ready_ = false;
}

std::vector<std::string> NginxServer::AccessLog() const {
  std::ifstream in(AccessLogPath());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace tessera::testing
