#pragma once
// TestServer: a static file server for a local CDN and configuration server
// (cpp-httplib), used in-process by tests and wrapped by `tessera-serve`.
//
// - GET (and HEAD) serve the files under the root folder, with single
//   byte-range requests ("Range: bytes=a-b") answered 206. Files carry an
//   ETag and Last-Modified; a Range whose If-Range matches neither gets the
//   whole file (200); a range that starts at or past the end of the file
//   gets 416 with "Content-Range: bytes */SIZE", as a CDN answers. Paths
//   that leave the root ("..", symbolic links out of it) and folders
//   answer 404.
// - POST to any path is accepted and answered "ok"; its body is kept in the
//   request log (uploads are tested that way).
// - "/d?dn=HOST" answers the text set with SetDnsAnswer for HOST (an HTTP
//   DNS service: addresses separated by ";"), or an empty body.
// - Faults (fault.h) can be set per path; "*" matches every path.
// - Every request is recorded (RequestLog) when it arrives and produces one
//   log line when it ends.
// - With `controlEndpoint`, "/_control/..." lets another process set faults
//   and DNS answers and read the log (see tessera-serve --help).
//
// Threads: the server answers on its own threads; every member function is
// thread-safe. The destructor stops the server, ends stalled responses and
// joins its threads.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/fault.h"

namespace tessera::testing {

struct RequestRecord {
  std::string method;
  std::string path;    // decoded path, without the query
  std::string target;  // path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;        // POST bodies (the first 16 MiB)
  std::string remoteAddr;  // peer address
  std::string fault;       // text form of the fault applied, empty if none

  // The first value of a header (names compare case-insensitively), or empty.
  std::string Header(std::string_view name) const;
};

class TestServer {
 public:
  struct Options {
    std::filesystem::path root;    // folder served; empty = no files
    std::string host = "127.0.0.1";
    int port = 0;                  // 0 = any free port
    bool controlEndpoint = false;  // serve "/_control/..."
    // Serve https with this certificate and key (PEM files; see
    // self_signed.h); both empty = plain http.
    std::filesystem::path tlsCert;
    std::filesystem::path tlsKey;
    // One line per finished request (the tool prints them).
    std::function<void(std::string_view line)> logLine;
    // Plain http: a connection whose request head has not arrived whole in
    // this time is closed unanswered, without holding up other clients.
    std::chrono::milliseconds headTimeout{10'000};
  };

  // Binds and starts answering; throws std::runtime_error when the address
  // cannot be bound.
  explicit TestServer(Options options);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const;
  const std::string& host() const;
  // "http://HOST:PORT" ("https://..." when serving TLS)
  std::string BaseUrl() const;
  std::string Url(std::string_view path) const { return BaseUrl() + std::string(path); }

  void SetFault(std::string path, Fault fault);
  void ClearFault(std::string_view path);
  void ClearFaults();
  // Ends every stalled or delayed response now (their connections close).
  void ReleaseStalls();
  // Lets paced responses (Fault::paced) send `count` more pieces in all.
  void AllowPieces(size_t count);

  // The HTTP DNS answer for `host` ("1.2.3.4;5.6.7.8"); empty removes it.
  void SetDnsAnswer(std::string host, std::string answer);

  std::vector<RequestRecord> RequestLog() const;
  // Requests whose path is `path`.
  size_t RequestCount(std::string_view path) const;
  // Body bytes of files handed to the network for `path`, all requests together.
  uint64_t BodyBytesSent(std::string_view path) const;
  void ClearLog();

  // Stops answering; idempotent. Stalled responses end.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessera::testing
