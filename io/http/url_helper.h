#pragma once
// Small URL helpers of the HTTP services. They read the authority part of
// http and https URLs only; anything else has no host.

#include <optional>
#include <string>
#include <string_view>

namespace tessera {

class UrlHelper {
 public:
  // The host name of an "http://" or "https://" URL (without user, port or
  // IPv6 brackets), or empty for other URLs. "http://localhost:8080/a.json"
  // gives "localhost".
  static std::string GetHostFromUrl(std::string_view url);
  // The port of such a URL: the explicit one, else 80 or 443; nullopt for
  // other URLs or a bad port.
  static std::optional<int> GetPortFromUrl(std::string_view url);
  // The URL with its host replaced by `address` (IPv6 addresses get
  // brackets); the URL unchanged when it has no host.
  static std::string ReplaceHost(std::string_view url, std::string_view address);
  static bool IsHttps(std::string_view url);
  // Percent-encodes everything but the unreserved characters of RFC 3986.
  static std::string EscapeDataString(std::string_view text);
};

}  // namespace tessera
