#pragma once
// HttpController: the framework's HTTP GET service for small documents
// (the static configuration, CDN failure reports), which keeps working on
// networks whose system name resolution fails. It remembers per host
// whether the system resolver works; when it does not, it asks the HTTP
// DNS service (HttpSettings::httpDnsServer, "/d?dn={host}") for an address
// and sends the request there:
//   - http: the URL's host is replaced by the address and a "Host" header
//     carries the host name;
//   - https: the URL is kept and the connection goes to the address
//     (libcurl's resolve override), so the certificate is checked against
//     the host name.
// The transfer itself (attempts, time-out, progress) is SimpleWWW's.
//
// System resolution runs on the engine's worker pool and the download
// continues in a routine on the SimpleWWW component a frame or more
// later, so a slow resolver never stalls a frame.
//
// One instance per process (Instance); Setup makes the "SimpleWWW" scene
// object. Main thread only; callbacks run on the main thread. Its state is
// cleared when the engine is torn down.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/routine/routine.h"
#include "engine/scene/scene_object.h"
#include "io/byte_array.h"
#include "io/http/http_settings.h"
#include "io/http/request.h"
#include "io/http/simple_www.h"

namespace tessera {

class HttpController {
 public:
  using FinishCallback = std::function<void(std::shared_ptr<ByteArray> bytes)>;
  using ProgressCallback = SimpleWWW::ProgressCallback;
  using ErrorCallback = SimpleWWW::ErrorCallback;
  using ActionCallback = SimpleWWW::ActionCallback;
  using ConnectionType = SimpleWWW::ConnectionType;
  using HeaderTable = Request::HeaderTable;

  static HttpController& Instance();

  // Creates the "SimpleWWW" object (kept across scenes) and starts with no
  // host entries. Called once by the launcher before any download.
  void Setup(HttpSettings settings = {});
  const HttpSettings& settings() const { return _settings; }

  // GET `uri`; the body goes to `downLoadFinishCallBack`, inflated first
  // when `isNeedUncompress`. True when a request or a name resolution has
  // been started; false (with the error callback called when the URL has
  // no host) when nothing was started.
  // A body above `maxResponseBytes` (0: the transport's own limit) fails
  // the attempt, so a server that never ends its answer cannot fill memory.
  bool DownLoad(std::string uri, FinishCallback downLoadFinishCallBack, ProgressCallback progressCallBack = {},
                ErrorCallback errorCallBack = {}, bool isNeedUncompress = false,
                ConnectionType type = ConnectionType::Continued_Connect,
                std::optional<HeaderTable> headers = std::nullopt, size_t maxResponseBytes = 0);
  // The transfer without the host logic, as given.
  bool RequestWithUrl(std::string uri, FinishCallback downLoadFinishCallBack, ProgressCallback progressCallBack = {},
                      ErrorCallback errorCallBack = {}, bool isNeedUncompress = false,
                      ConnectionType type = ConnectionType::Continued_Connect,
                      std::optional<HeaderTable> headers = std::nullopt);
  // The transfer sent to address `ip` for `host` (see the header comment);
  // an address without "." leaves the URL as it is.
  bool RequestWithIpAndHost(std::string uri, std::string ip, std::string host, FinishCallback downLoadFinishCallBack,
                            ProgressCallback progressCallBack = {}, ErrorCallback errorCallBack = {},
                            bool isNeedUncompress = false, ConnectionType type = ConnectionType::Continued_Connect,
                            std::optional<HeaderTable> headers = std::nullopt);
  // POSTs `dataString` as raw bytes (SimpleWWW::Send); false before Setup.
  bool UpLoad(std::string url, std::vector<uint8_t> dataString, ActionCallback uploadFinishCallBack = {},
              ErrorCallback errorCallBack = {});

  // Host name → "" (the system resolver works) or the HTTP DNS address.
  const std::map<std::string, std::string>& HostMaps() const { return _HostMaps; }

  // Back to the state before Setup (also run when an engine is torn down).
  void Reset();

 private:
  struct Pending {
    std::string uri;
    std::string host;
    FinishCallback finish;
    ProgressCallback progress;
    ErrorCallback error;
    bool uncompress = false;
    ConnectionType type = ConnectionType::Continued_Connect;
    std::optional<HeaderTable> headers;
    size_t maxResponseBytes = 0;
  };

  HttpController() = default;
  engine::Routine ResolveAndSend(Pending pending);
  // Asks the HTTP DNS service; `answer` gets the first address or "".
  void GetHttpDns(const std::string& host, std::function<void(std::string)> answer);
  bool SendWithIp(Pending pending, const std::string& ip);
  bool Start(Pending pending, std::string url, std::optional<Request::AddressOverride> address);

  engine::Ref<SimpleWWW> _httpController;
  std::map<std::string, std::string> _HostMaps;
  HttpSettings _settings;
};

}  // namespace tessera
