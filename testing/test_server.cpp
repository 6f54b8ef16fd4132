/*
 * Serves files and canned DNS answers through cpp-httplib, applies faults to chosen paths and
 * records the requests. Begin takes a request through control commands, fault lookup, recording,
 * delay and replacement; HandleGet then picks a body, which httplib pulls through Provide piece by
 * piece. One mutex guards the faults, answers, log and counters, and one condition variable wakes
 * handlers that are delayed, stalled or paced. The constructor binds the port before the listener
 * thread starts, and Stop wakes the waiting handlers before it stops the server and joins that
 * thread.
 */
#include "testing/test_server.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "testing/gated_server.h"

namespace tessera::testing {
namespace fs = std::filesystem;
namespace {

// The most that one call of Provide writes, so faults and byte counts are looked at again at least
// every 64 KiB.
constexpr size_t kPieceBytes = 64 * 1024;
constexpr size_t kMaxLoggedBody = 16u << 20;
constexpr std::string_view kControlPrefix = "/_control/";
constexpr const char* kHtmlPage =
    "<html><head><title>Portal</title></head><body>This page was served in place of the file.</body></html>";

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Sizes are compared first because this form of std::equal would read past the end of a shorter
  // b. The casts matter since tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view ReasonPhrase(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Error";
  }
}

std::string MimeType(const fs::path& file) {
  std::string ext = file.extension().string();
  if (ext == ".json") return "application/json";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  if (ext == ".html" || ext == ".htm") return "text/html";
  return "application/octet-stream";
}

// Bytes of a response body: a text held in memory or a file read on demand.
class BodySource {
 public:
  explicit BodySource(std::string text) : text_(std::move(text)), size_(text_.size()) {}
  BodySource(const fs::path& file, size_t size) : file_(file, std::ios::binary), size_(size), fromFile_(true) {}

  size_t size() const { return size_; }
  bool ok() const { return !fromFile_ || bool(file_); }

  // Answers fewer bytes than asked for at the end: with a size of 100, an offset of 90 and a
  // length of 64 give 10 bytes, and an offset of 100 gives none.
  std::string Read(size_t offset, size_t length) {
    if (offset >= size_) return {};
    length = std::min(length, size_ - offset);
    if (!fromFile_) return text_.substr(offset, length);
    std::string data(length, '\0');
    file_.seekg(static_cast<std::streamoff>(offset));
    file_.read(data.data(), static_cast<std::streamsize>(length));
    // A file that shrank since its size was taken gives a short read, so only the bytes really
    // read are kept. The clear() below lifts the end-of-file state, which would make the next seek
    // fail.
    data.resize(file_ ? length : static_cast<size_t>(std::max<std::streamsize>(file_.gcount(), 0)));
    file_.clear();
    return data;
  }

 private:
  std::string text_;
  std::ifstream file_;
  size_t size_;
  bool fromFile_ = false;
};

}  // namespace

// The first header of that name wins. A missing header and an empty one both give an empty string.
std::string RequestRecord::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoreCase(key, name)) return value;
  }
  return {};
}

struct TestServer::Impl {
  Options options;
  fs::path root;  // canonical, empty without files
  // Declared after options, which its initializer reads; members are built in the order they are
  // declared.
  std::unique_ptr<httplib::Server> serverPtr = MakeServer(options);
  httplib::Server& server = *serverPtr;
  std::thread listener;
  // Set when the accept loop returns, so the constructor does not wait forever for a server that
  // failed to start listening.
  std::atomic<bool> listenEnded{false};
  int port = 0;

  mutable std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  // A count rather than a flag, so nobody has to reset it: a waiter compares it with the value it
  // saw on entry.
  uint64_t releases = 0;
  size_t allowedPieces = 0;
  std::map<std::string, Fault, std::less<>> faults;
  std::map<std::string, std::string, std::less<>> dnsAnswers;
  std::vector<RequestRecord> log;
  std::map<std::string, uint64_t, std::less<>> bodyBytesSent;

  static std::unique_ptr<httplib::Server> MakeServer(const Options& options) {
    // Either file alone is enough to choose TLS. The head time-out goes to the plain server only.
    if (options.tlsCert.empty() && options.tlsKey.empty()) {
      return std::make_unique<GatedServer>(HeadGate::Limits{.timeout = options.headTimeout});
    }
    auto server = std::make_unique<httplib::SSLServer>(options.tlsCert.c_str(), options.tlsKey.c_str());
    if (!server->is_valid()) throw std::runtime_error("cannot load the TLS certificate " + options.tlsCert.string());
    return server;
  }

  explicit Impl(Options opts) : options(std::move(opts)) {
    if (!options.root.empty()) root = fs::weakly_canonical(options.root);
    // httplib's defaults add SO_REUSEPORT, which lets a second server share a
    // port in use and answer every other request with its own, stale content.
    server.set_socket_options([](socket_t sock) {
      int yes = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    // Idle connections are given up after two seconds, so they do not hold a worker thread for
    // long.
    server.set_keep_alive_timeout(2);
    server.set_tcp_nodelay(true);  // headers and body go out as separate writes
    server.set_payload_max_length(size_t(256) << 20);
    server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { HandleGet(req, res); });
    server.Post(".*", [this](const httplib::Request& req, httplib::Response& res) { HandlePost(req, res); });
    server.set_logger([this](const httplib::Request& req, const httplib::Response& res) { LogLine(req, res); });
  }

  // Waits until a paced piece may go; false when the server stops first.
  bool TakeAllowedPiece() {
    std::unique_lock lock(mutex);
    wake.wait(lock, [&] { return stopping || allowedPieces > 0; });
    // Stopping is checked before the allowance is used up, so a piece that will not be sent does
    // not consume one.
    if (stopping) return false;
    --allowedPieces;
    return true;
  }

  // Waits up to `duration` (forever when nullopt); true when woken early by
  // Stop or ReleaseStalls.
  bool Wait(std::optional<std::chrono::milliseconds> duration) {
    std::unique_lock lock(mutex);
    // A release frees those already waiting and not later ones. If releases is 3 on entry,
    // ReleaseStalls makes it 4 and this waiter goes; a stall that starts afterwards sees 4 and
    // waits for 5.
    uint64_t seen = releases;
    auto woken = [&] { return stopping || releases != seen; };
    if (!duration) {
      wake.wait(lock, woken);
      return true;
    }
    return wake.wait_for(lock, *duration, woken);
  }

  // Picks the fault for a path, falling back to the one set for "*", and counts its use. With
  // times at 2, the first request leaves 1 and the second removes the entry, yet both get the
  // fault; with times at 0 it stays until cleared.
  std::optional<Fault> TakeFault(const std::string& path) {
    std::lock_guard lock(mutex);
    auto it = faults.find(path);
    if (it == faults.end()) it = faults.find("*");
    if (it == faults.end()) return std::nullopt;
    // Copied before the countdown, since the entry may be erased on the next line.
    Fault fault = it->second;
    if (it->second.times > 0 && --it->second.times == 0) faults.erase(it);
    return fault;
  }

  void Record(const httplib::Request& req, const std::optional<Fault>& fault, bool withBody) {
    RequestRecord record{req.method, req.path, req.target, {}, {}, req.remote_addr, fault ? fault->ToString() : ""};
    for (const auto& [key, value] : req.headers) {
      // cpp-httplib adds the socket's addresses as pseudo headers.
      if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" || key == "LOCAL_PORT") continue;
      record.headers.emplace_back(key, value);
    }
    // Cut at 16 MiB so that large uploads do not pile up in the log. The copying is done before
    // the lock is taken.
    if (withBody) record.body = req.body.substr(0, kMaxLoggedBody);
    std::lock_guard lock(mutex);
    log.push_back(std::move(record));
  }

  // The file for a request path, or nullopt when it is missing or outside the root.
  std::optional<fs::path> Resolve(const std::string& path) const {
    if (root.empty() || path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) {
      return std::nullopt;
    }
    fs::path relative = fs::path(path.substr(1)).lexically_normal();
    // Normalizing has folded inner steps by now: "/a/../b.txt" became "b.txt", while "/../b.txt"
    // still begins with ".." and is turned down. "//b.txt" leaves an absolute path, which would
    // replace the root when joined to it.
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") return std::nullopt;
    std::error_code ec;
    fs::path full = fs::weakly_canonical(root / relative, ec);
    if (ec) return std::nullopt;
    // Symbolic links are resolved by now, so a link that leads out of the root fails here. The
    // comparison goes by path component: a root of /srv/a does not match /srv/ab, as a plain text
    // prefix would.
    auto [rootEnd, fullIt] = std::mismatch(root.begin(), root.end(), full.begin(), full.end());
    if (rootEnd != root.end() || !fs::is_regular_file(full, ec)) return std::nullopt;
    return full;
  }

  // Answers a replacement (status or HTML page) when the fault asks for one.
  static bool Replace(const std::optional<Fault>& fault, httplib::Response& res) {
    if (!fault) return false;
    // A status wins over the HTML page when a fault asks for both.
    if (fault->status) {
      res.status = *fault->status;
      res.set_content(std::to_string(*fault->status) + " " + std::string(ReasonPhrase(*fault->status)), "text/plain");
      return true;
    }
    if (fault->htmlPage) {
      res.status = 200;
      res.set_content(kHtmlPage, "text/html");
      return true;
    }
    return false;
  }

  // What every request goes through: control commands, recording, the
  // fault's delay and replacement answers. False when `res` is complete.
  bool Begin(const httplib::Request& req, httplib::Response& res, bool withBody, std::optional<Fault>& fault) {
    // Control commands are answered before the fault lookup, so they neither use up a "*" fault
    // nor appear in the log.
    if (options.controlEndpoint && req.path.starts_with(kControlPrefix)) {
      HandleControl(req, res);
      return false;
    }
    fault = TakeFault(req.path);
    // Recorded before the delay, so a test can see that a request has arrived while its answer is
    // still held back.
    Record(req, fault, withBody);
    if (fault) res.set_header("X-Fault", fault->ToString());
    // Wait is true when it was cut short by Stop or a release; the request then gets a 503. A
    // delay that runs its full length goes on to the normal answer.
    if (fault && fault->delay.count() > 0 && Wait(fault->delay)) {
      res.status = 503;
      return false;
    }
    return !Replace(fault, res);
  }

  void HandleGet(const httplib::Request& req, httplib::Response& res) {
    std::optional<Fault> fault;
    if (!Begin(req, res, false, fault)) return;

    std::shared_ptr<BodySource> body;
    std::string mime = "text/plain; charset=utf-8";
    if (req.path == "/d" && req.has_param("dn")) {
      std::lock_guard lock(mutex);
      // An unknown host gets an empty body, not a 404.
      auto it = dnsAnswers.find(req.get_param_value("dn"));
      body = std::make_shared<BodySource>(it == dnsAnswers.end() ? std::string() : it->second);
    } else if (auto file = Resolve(req.path)) {
      std::error_code ec;
      auto size = fs::file_size(*file, ec);
      if (!ec) body = std::make_shared<BodySource>(*file, static_cast<size_t>(size));
      mime = MimeType(*file);
      if (body && !AnswerValidators(*file, req, res)) {
        // The If-Range names another version: the whole file, never a
        // piece of this one to join to a piece of that one.
        const_cast<httplib::Request&>(req).ranges.clear();
      }
    }
    if (!body || !body->ok()) {
      res.status = 404;
      res.set_content("404 Not Found", "text/plain");
      return;
    }
    // With 100 bytes, a range from 99 gives the last byte and one from 100 gives 416. A suffix
    // range has a negative first value and is left to httplib, as are requests with several
    // ranges.
    if (req.ranges.size() == 1 && req.ranges[0].first >= 0 && size_t(req.ranges[0].first) >= body->size()) {
      // Nothing of the file lies in the range asked for.
      res.status = 416;
      res.set_header("Content-Range", "bytes */" + std::to_string(body->size()));
      return;
    }
    res.status = -1;  // 200, or 206 for a range request
    // Shared by all calls for this one response: the offset at which it began, filled in by the
    // first call.
    auto start = std::make_shared<std::optional<size_t>>();
    // httplib calls this after HandleGet has returned, so the body and start are held by shared
    // pointers and the fault and path are copies.
    auto provide = [this, body, fault, start, path = req.path](size_t offset, size_t length,
                                                                 httplib::DataSink& sink) {
      return Provide(*body, fault, *start, offset, length, sink, path);
    };
    res.set_content_provider(body->size(), mime, provide);
  }

  // Sets the file's ETag (from its size and modification time) and
  // Last-Modified; false when the request's If-Range matches neither.
  static bool AnswerValidators(const fs::path& file, const httplib::Request& req, httplib::Response& res) {
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    auto modified = fs::last_write_time(file, ec);
    // A file that vanished meanwhile gets no validators, and the request goes on as if it had no
    // If-Range.
    if (ec) return true;
    auto since = std::chrono::file_clock::to_sys(modified).time_since_epoch();
    // Nanoseconds tell apart two versions of equal size written within the same second, which
    // Last-Modified cannot.
    std::string etag = "\"" + std::to_string(size) + "-" +
                       std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count()) + "\"";
    std::time_t seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char date[64];
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    res.set_header("ETag", etag);
    res.set_header("Last-Modified", date);
    if (!req.has_header("If-Range")) return true;
    std::string condition = req.get_header_value("If-Range");
    return condition == etag || condition == date;
  }

  // Writes the next piece of a body at `offset` (of the whole content) with
  // the fault applied; false ends the response and closes the connection.
  bool Provide(BodySource& body, const std::optional<Fault>& fault, std::optional<size_t>& start, size_t offset,
               size_t length, httplib::DataSink& sink, const std::string& path) {
    if (!start) start = offset;
    // Counted from the start of this response, not of the file. For a range from 1000, the first
    // call has sent 0, and a dropAfter of 500 ends the answer after byte 1499.
    const size_t sent = offset - *start;
    size_t piece = std::min(length, kPieceBytes);
    if (fault) {
      if (fault->dropAfter) {
        if (sent >= *fault->dropAfter) return false;
        // Cut so that the limit is met exactly: a dropAfter of 100000 sends 65536 bytes, then
        // 34464, and the next call ends the response.
        piece = std::min(piece, *fault->dropAfter - sent);
      }
      if (fault->stallAfter) {
        if (sent >= *fault->stallAfter) {
          // The connection stays open and silent here. A release does not resume the body; it ends
          // the response.
          Wait(std::nullopt);
          return false;
        }
        piece = std::min(piece, *fault->stallAfter - sent);
      }
      if (fault->chunkBytes > 0) piece = std::min(piece, fault->chunkBytes);
      // The first piece goes out at once; the delay and the pacing apply between pieces.
      if (fault->chunkDelay.count() > 0 && sent > 0 && Wait(fault->chunkDelay)) return false;
      if (fault->paced && sent > 0 && !TakeAllowedPiece()) return false;
    }
    std::string data = body.Read(offset, piece);
    if (data.empty()) return false;
    if (fault && fault->corruptFrom) {
      for (size_t i = 0; i < data.size(); ++i) {
        size_t at = offset + i;
        // Inverts one byte in every 4096, counted in file offsets, so the same bytes are damaged
        // however the body is split or ranged. A corruptFrom of 10 hits bytes 10, 4106 and 8202.
        if (at >= *fault->corruptFrom && (at - *fault->corruptFrom) % 4096 == 0) data[i] = static_cast<char>(~data[i]);
      }
    }
    if (!sink.write(data.data(), data.size())) return false;
    // Taken after the write, so a slow client does not block the other handlers, and a failed
    // write is not counted.
    std::lock_guard lock(mutex);
    bodyBytesSent[path] += data.size();
    return true;
  }

  void HandlePost(const httplib::Request& req, httplib::Response& res) {
    std::optional<Fault> fault;
    // The faults that act on a body being sent have no effect here, since this answer does not
    // pass through Provide.
    if (Begin(req, res, true, fault)) res.set_content("ok", "text/plain");
  }

  void HandleControl(const httplib::Request& req, httplib::Response& res) {
    std::string_view command = std::string_view(req.path).substr(kControlPrefix.size());
    auto reply = [&res](int status, std::string text) {
      res.status = status;
      res.set_content(std::move(text) + "\n", "text/plain");
    };
    if (command == "log" && req.method == "GET") {
      std::string text;
      std::lock_guard lock(mutex);
      for (const auto& r : log) text += r.method + " " + r.target + (r.fault.empty() ? "" : " fault=" + r.fault) + "\n";
      res.set_content(text, "text/plain");
      return;
    }
    if (req.method != "POST") return reply(405, "control commands are POST requests");
    if (command == "fault") {
      std::string path = req.get_param_value("path");
      std::string error;
      auto fault = ParseFault(req.get_param_value("fault"), &error);
      // A missing path or an unreadable fault changes nothing; the parser's message goes back to
      // the caller.
      if (path.empty() || !fault) return reply(400, path.empty() ? "missing path" : error);
      std::lock_guard lock(mutex);
      // Replaces an earlier fault for the path together with what was left of its count.
      faults[path] = *fault;
      return reply(200, "ok");
    }
    if (command == "clear") {
      std::lock_guard lock(mutex);
      if (req.has_param("path")) {
        faults.erase(req.get_param_value("path"));
      } else {
        faults.clear();
      }
      return reply(200, "ok");
    }
    if (command == "release") {
      {
        std::lock_guard lock(mutex);
        ++releases;
      }
      wake.notify_all();
      return reply(200, "ok");
    }
    if (command == "dns") {
      std::string host = req.get_param_value("host");
      if (host.empty()) return reply(400, "missing host");
      std::lock_guard lock(mutex);
      // An empty answer is stored here, where SetDnsAnswer erases the entry; a lookup gives an
      // empty body either way.
      dnsAnswers[host] = req.get_param_value("answer");
      return reply(200, "ok");
    }
    reply(404, "unknown control command");
  }

  void LogLine(const httplib::Request& req, const httplib::Response& res) {
    if (!options.logLine) return;
    std::string line = req.remote_addr + " \"" + req.method + " " + req.target + " " + req.version + "\" " +
                       std::to_string(res.status);
    if (req.has_header("Range")) line += " range=" + req.get_header_value("Range");
    if (res.has_header("X-Fault")) line += " fault=" + res.get_header_value("X-Fault");
    options.logLine(line);
  }
};

TestServer::TestServer(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {
  Impl& impl = *impl_;
  if (impl.options.port == 0) {
    impl.port = impl.server.bind_to_any_port(impl.options.host);
    if (impl.port <= 0) throw std::runtime_error("cannot bind " + impl.options.host);
  } else {
    if (!impl.server.bind_to_port(impl.options.host, impl.options.port)) {
      // Saved at once, because building the strings below may change errno.
      const int error = errno;
      const std::string where = impl.options.host + ":" + std::to_string(impl.options.port);
      if (error == EADDRINUSE) {
        throw std::runtime_error("cannot listen on " + where +
                                 ": the port is in use (another server, perhaps an earlier tessera-serve, holds it); "
                                 "stop it or choose another --port");
      }
      throw std::runtime_error("cannot listen on " + where + ": " + std::strerror(error));
    }
    impl.port = impl.options.port;
  }
  // The TLS server is not a GatedServer, so the cast gives null and this step is skipped for it.
  if (auto* gated = dynamic_cast<GatedServer*>(&impl.server)) gated->WidenAcceptQueue();
  impl.listener = std::thread([&impl] {
    impl.server.listen_after_bind();
    impl.listenEnded = true;
  });
  // stop() only takes effect once the accept loop runs, so wait for it.
  while (!impl.server.is_running() && !impl.listenEnded) std::this_thread::yield();
}

TestServer::~TestServer() { Stop(); }

// Later calls return at once, so the destructor may follow an explicit Stop.
void TestServer::Stop() {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->stopping) return;
    // Changed under the mutex so that a handler between checking its condition and going to sleep
    // cannot miss the wake-up.
    impl_->stopping = true;
  }
  // Comes before the join: the listener waits for running handlers to finish, and a stalled one
  // would otherwise wait forever.
  impl_->wake.notify_all();
  impl_->server.stop();
  if (impl_->listener.joinable()) impl_->listener.join();
}

int TestServer::port() const { return impl_->port; }
const std::string& TestServer::host() const { return impl_->options.host; }
std::string TestServer::BaseUrl() const {
  const char* scheme = impl_->options.tlsCert.empty() ? "http://" : "https://";
  return scheme + impl_->options.host + ":" + std::to_string(impl_->port);
}

void TestServer::SetFault(std::string path, Fault fault) {
  std::lock_guard lock(impl_->mutex);
  impl_->faults[std::move(path)] = fault;
}

void TestServer::ClearFault(std::string_view path) {
  std::lock_guard lock(impl_->mutex);
  if (auto it = impl_->faults.find(path); it != impl_->faults.end()) impl_->faults.erase(it);
}

void TestServer::ClearFaults() {
  std::lock_guard lock(impl_->mutex);
  impl_->faults.clear();
}

void TestServer::AllowPieces(size_t count) {
  {
    std::lock_guard lock(impl_->mutex);
    // Allowances add up, and those not used stay for later pieces of any paced response.
    impl_->allowedPieces += count;
  }
  impl_->wake.notify_all();
}

void TestServer::ReleaseStalls() {
  {
    std::lock_guard lock(impl_->mutex);
    ++impl_->releases;
  }
  impl_->wake.notify_all();
}

void TestServer::SetDnsAnswer(std::string host, std::string answer) {
  std::lock_guard lock(impl_->mutex);
  if (answer.empty()) {
    impl_->dnsAnswers.erase(host);
  } else {
    impl_->dnsAnswers[std::move(host)] = std::move(answer);
  }
}

std::vector<RequestRecord> TestServer::RequestLog() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

// Compares the path without its query string, so requests that differ only in their parameters
// count together.
size_t TestServer::RequestCount(std::string_view path) const {
  std::lock_guard lock(impl_->mutex);
  return static_cast<size_t>(
      std::count_if(impl_->log.begin(), impl_->log.end(), [&](const RequestRecord& r) { return r.path == path; }));
}

uint64_t TestServer::BodyBytesSent(std::string_view path) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->bodyBytesSent.find(path);
  return it == impl_->bodyBytesSent.end() ? 0 : it->second;
}

// Empties the request log only; the totals behind BodyBytesSent go on counting.
void TestServer::ClearLog() {
  std::lock_guard lock(impl_->mutex);
  impl_->log.clear();
}

}  // namespace tessera::testing
