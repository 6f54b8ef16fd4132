/*
 * Sends GET requests through SimpleWWW after choosing, per host, how the name becomes an address.
 * DownLoad looks in _HostMaps: an empty entry sends the URL as it is, an address goes through
 * SendWithIp, and a missing entry starts ResolveAndSend, which tries the system resolver and then
 * GetHttpDns. The callers' GETs end in Start, whose failure handling drops the host's entry so
 * that the next DownLoad resolves afresh. Setup must run before requests can be sent.
 */
#include "io/http/http_controller.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>


#include "engine/core/per_engine.h"
#include "logging/game_debug.h"
#include "engine/engine.h"
#include "engine/log/engine_log.h"
#include "io/http/url_helper.h"

namespace tessera {
namespace {

// The system resolver's first address for a host, found on a worker.
struct Resolution : engine::AsyncOperation {
  // Written on the worker before MarkDone and read once the routine resumes. At most one of the
  // two fields is filled; both stay empty when no entry converts to text.
  std::string address;
  std::string error;
};

void ResolveHost(const std::string& host, Resolution& out) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type getaddrinfo lists the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found); rc != 0) {
    out.error = gai_strerror(rc);
    // A failed lookup leaves no list to free.
    return;
  }
  for (addrinfo* ai = found; ai && out.address.empty(); ai = ai->ai_next) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* addr = ai->ai_family == AF_INET ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr)
                                                : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr);
    // The family test comes first, so the pointer computed above is not used for any other family.
    if ((ai->ai_family == AF_INET || ai->ai_family == AF_INET6) && inet_ntop(ai->ai_family, addr, text, sizeof text)) {
      out.address = text;
    }
  }
  freeaddrinfo(found);
}

bool IsIpLiteral(const std::string& text) {
  // 16 bytes hold an IPv6 address, the larger of the two results inet_pton writes here.
  unsigned char buffer[16];
  return inet_pton(AF_INET, text.c_str(), buffer) == 1 || inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

std::string Trim(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(begin, end - begin + 1));
}

std::string FullText(const std::exception& e) { return engine::ExceptionTypeName(e) + ": " + e.what(); }

}  // namespace

namespace {

void ResetController() { HttpController::Instance().Reset(); }

}  // namespace

HttpController& HttpController::Instance() {
  static HttpController instance;
  // Stands outside the static's initialiser, so it runs on each call and not only when the
  // instance is made.
  engine::PerEngineReset<&ResetController>();
  return instance;
}

void HttpController::Reset() {
  _httpController.reset();
  _HostMaps.clear();
  _settings = {};
}

void HttpController::Setup(HttpSettings settings) {
  _settings = std::move(settings);
  _httpController = SimpleWWW::CreateInstance();
  // Entries learned under earlier settings may come from another HTTP DNS server, so they are
  // dropped.
  _HostMaps.clear();
}

bool HttpController::DownLoad(std::string uri, FinishCallback downLoadFinishCallBack, ProgressCallback progressCallBack,
                              ErrorCallback errorCallBack, bool isNeedUncompress, ConnectionType type,
                              std::optional<HeaderTable> headers, size_t maxResponseBytes) {
  SimpleWWW* www = _httpController.get();
  // Before Setup the call only logs and returns false; unlike the missing host below, it does not
  // reach the error callback.
  if (!www) {
    GameDebug::Log("Http Controller is NULL ");
    return false;
  }
  std::string host = UrlHelper::GetHostFromUrl(uri);
  if (host.empty()) {
    std::string message = "host is null url=" + uri;
    GameDebug::Log(message);
    if (errorCallBack) errorCallBack(WebError(message));
    return false;
  }
  // `host` is copied, not moved, because the lookup below still needs it.
  Pending pending{std::move(uri),  host, std::move(downLoadFinishCallBack), std::move(progressCallBack),
                  std::move(errorCallBack), isNeedUncompress, type, std::move(headers), maxResponseBytes};
  if (auto it = _HostMaps.find(host); it != _HostMaps.end()) {
    if (it->second.empty()) {
      // Copied beforehand: `pending` is moved in the same call, and the order in which arguments
      // are evaluated is not fixed.
      std::string url = pending.uri;
      Start(std::move(pending), std::move(url), std::nullopt);
    } else {
      // A copy, because Start can erase this map entry before SendWithIp returns, which would
      // leave a reference into the map dangling.
      std::string ip = it->second;
      SendWithIp(std::move(pending), ip);
    }
    return true;
  }
  // The entry is written only when an answer arrives, so further downloads for the same host until
  // then each start their own resolution.
  www->StartRoutine(ResolveAndSend(std::move(pending)));
  return true;
}

// `pending` is taken by value so that the coroutine frame owns it across the suspension.
engine::Routine HttpController::ResolveAndSend(Pending pending) {
  auto resolution = std::make_shared<Resolution>();
  // The worker shares ownership of the result and has its own copy of the host, so it does not
  // depend on the routine's frame staying alive.
  engine::Engine::Current().workers().Submit([resolution, host = pending.host] {
    ResolveHost(host, *resolution);
    // Must come last: the routine may read both fields as soon as this is set.
    resolution->MarkDone();
  });
  co_await resolution;
  if (!resolution->error.empty()) GameDebug::Log("有可能是断网：" + resolution->error);
  if (!resolution->address.empty()) {
    // Only the fact that the resolver works is recorded. The address found is not used; the
    // request goes out with the host name in its URL.
    _HostMaps[pending.host] = "";
    std::string url = pending.uri;
    Start(std::move(pending), std::move(url), std::nullopt);
    co_return;
  }
  GameDebug::Log("本地dns解析失败，尝试用httpdns host=" + pending.host);
  // Copied because `pending` is moved into the lambda in the same call, which would empty the
  // string that GetHttpDns receives by reference.
  std::string host = pending.host;
  // The lambda is mutable so that it can move `pending` on, which also means it can serve only one
  // answer.
  GetHttpDns(host, [this, pending = std::move(pending)](std::string ip) mutable {
    if (!ip.empty()) {
      // Stored before sending: a failing request erases the entry, and storing it afterwards could
      // bring a bad address back.
      _HostMaps[pending.host] = ip;
      SendWithIp(std::move(pending), ip);
      return;
    }
    std::string message = "httpdns解析失败 host=" + pending.host;
    GameDebug::Log(message);
    if (pending.error) pending.error(WebError(message));
  });
}

// Goes to SimpleWWW directly and not through Start, so a failed query leaves _HostMaps alone.
// Missing setup or configuration is thrown to the catch below, so these cases also end in an empty
// answer.
void HttpController::GetHttpDns(const std::string& host, std::function<void(std::string)> answer) {
  try {
    SimpleWWW* www = _httpController.get();
    if (!www) throw std::runtime_error("Http Controller is NULL");
    if (_settings.httpDnsServer.empty()) throw std::runtime_error("no HTTP DNS service is configured");
    auto request = std::make_shared<Request>(std::string(Request::HTTP_GET_METHOD),
                                             _settings.httpDnsServer + "/d?dn=" + UrlHelper::EscapeDataString(host));
    www->Receive(
        request,
        [host, answer](std::vector<uint8_t> bytes) {
          std::string ips(bytes.begin(), bytes.end());
          std::string ip = Trim(std::string_view(ips).substr(0, ips.find(';')));
          GameDebug::Log("GetHttpDns host=" + host + " ips=" + ips + " ip=" + ip);
          // The answer becomes part of a URL: only an address literal may.
          if (!ip.empty() && !IsIpLiteral(ip)) {
            GameDebug::LogError("GetHttpDns host=" + host + " answer is not an address");
            ip.clear();
          }
          answer(ip);
        },
        {},
        [host, answer](const std::exception&) {
          GameDebug::Log("GetHttpDns host=" + host + " error");
          answer("");
        },
        false, ConnectionType::Short_Connect);
  } catch (const std::exception& e) {
    GameDebug::LogException(e);
    GameDebug::Log("GetHttpDns host=" + host + " Exception");
    answer("");
  }
}

bool HttpController::RequestWithUrl(std::string uri, FinishCallback downLoadFinishCallBack,
                                    ProgressCallback progressCallBack, ErrorCallback errorCallBack,
                                    bool isNeedUncompress, ConnectionType type, std::optional<HeaderTable> headers) {
  std::string host = UrlHelper::GetHostFromUrl(uri);
  // Copied before `uri` is moved into the Pending. The host is not checked here, and no address
  // override is passed.
  std::string url = uri;
  return Start(Pending{std::move(uri), std::move(host), std::move(downLoadFinishCallBack), std::move(progressCallBack),
                       std::move(errorCallBack), isNeedUncompress, type, std::move(headers)},
               std::move(url), std::nullopt);
}

bool HttpController::RequestWithIpAndHost(std::string uri, std::string ip, std::string host,
                                          FinishCallback downLoadFinishCallBack, ProgressCallback progressCallBack,
                                          ErrorCallback errorCallBack, bool isNeedUncompress, ConnectionType type,
                                          std::optional<HeaderTable> headers) {
  return SendWithIp(Pending{std::move(uri), std::move(host), std::move(downLoadFinishCallBack),
                            std::move(progressCallBack), std::move(errorCallBack), isNeedUncompress, type,
                            std::move(headers)},
                    ip);
}

bool HttpController::SendWithIp(Pending pending, const std::string& ip) {
  GameDebug::Log("url= " + pending.uri + " ip=" + ip);
  std::string url = pending.uri;
  std::optional<Request::AddressOverride> address;
  // An address without a dot, such as an IPv6 one, skips this block, so the request goes out by
  // host name.
  if (ip.find('.') != std::string::npos) {
    unsigned char buffer[4];
    // Rejects dotted text that is not a full IPv4 address, such as "1.2.3", before it can enter
    // the URL or the override.
    if (inet_pton(AF_INET, ip.c_str(), buffer) != 1) {
      std::string message = "RequestException url=" + pending.uri + " Exception=not an IPv4 address: " + ip;
      GameDebug::LogError(message);
      if (pending.error) pending.error(WebError(message));
      return false;
    }
    if (UrlHelper::IsHttps(pending.uri)) {
      // The override applies to one host and port, so the port must match the URL's: 8443 when the
      // URL names it, 443 when it names none.
      address = Request::AddressOverride{pending.host, UrlHelper::GetPortFromUrl(pending.uri).value_or(443), ip};
    } else {
      url = UrlHelper::ReplaceHost(pending.uri, ip);
      // Creates a table only when the caller gave none; other headers of the caller stay, while a
      // "Host" of its own is overwritten.
      if (!pending.headers) pending.headers.emplace();
      (*pending.headers)["Host"] = pending.host;
    }
  }
  return Start(std::move(pending), std::move(url), std::move(address));
}

bool HttpController::Start(Pending pending, std::string url, std::optional<Request::AddressOverride> address) {
  SimpleWWW* www = _httpController.get();
  // Checked again because name resolution takes time, and Reset may have dropped the component
  // since DownLoad looked.
  if (!www) {
    GameDebug::Log("Http Controller is NULL ");
    return false;
  }
  auto request = std::make_shared<Request>(std::string(Request::HTTP_GET_METHOD), url, std::move(pending.headers));
  request->addressOverride = std::move(address);
  request->maxResponseBytes = pending.maxResponseBytes;
  std::string host = pending.host;
  try {
    www->Receive(
        request,
        [finish = std::move(pending.finish)](std::vector<uint8_t> bytes) {
          if (finish) finish(std::make_shared<ByteArray>(std::move(bytes)));
        },
        std::move(pending.progress),
        [this, host, url, error = std::move(pending.error)](const std::exception& e) {
          // Whatever the entry said, it is no longer relied on. If it was "" and the system
          // resolver has since stopped working, the next DownLoad resolves again and can fall back
          // to HTTP DNS. Erasing a host without an entry does nothing.
          _HostMaps.erase(host);
          GameDebug::LogError("RequestException url=" + url + " Exception=" + FullText(e));
          if (error) error(e);
        },
        pending.uncompress, pending.type);
  } catch (const std::exception& e) {
    // Covers a throw from Receive itself. The error callback has already been moved into the
    // handler above, so this failure reaches the caller as the rethrown exception.
    _HostMaps.erase(host);
    GameDebug::LogException(e);
    throw;
  }
  return true;
}

// Uploads bypass the host logic: _HostMaps is neither read nor changed, and the URL is sent as
// given.
bool HttpController::UpLoad(std::string url, std::vector<uint8_t> dataString, ActionCallback uploadFinishCallBack,
                            ErrorCallback errorCallBack) {
  SimpleWWW* www = _httpController.get();
  if (!www) {
    GameDebug::Log("Http Controller is null ");
    return false;
  }
  www->Send(std::make_shared<Request>(std::string(Request::HTTP_POST_METHOD), std::move(url)), std::move(dataString),
            std::move(uploadFinishCallBack), std::move(errorCallBack));
  return true;
}

}  // namespace tessera
