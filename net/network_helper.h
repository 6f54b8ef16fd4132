#pragma once
// Address helpers of the server connection: spotting a dotted IPv4 address
// in a text and writing it in the NAT64 form (64:ff9b::a.b.c.d) that an
// IPv6-only network reaches it by. Static and thread-safe.

#include <optional>
#include <string>
#include <string_view>

namespace tessera {

enum class NetworkType { Unknown = 0, Ipv4 = 1, Ipv6 = 2 };

// The parts of an absolute URI ("scheme://host[:port][/path?query#fragment]").
struct Uri {
  std::string scheme;
  std::string host;  // without brackets for an IPv6 literal
  int port = -1;     // -1 when the text names none
  std::string pathAndQuery;
};

class NetworkHelper {
 public:
  // "([012]?[0-9]{1,2}\.){3}([012]?[0-9]{1,2})", found anywhere in the text.
  static const char* pattern();

  static bool IsIPFormat(std::string_view host);
  // "64:ff9b::{ipv4}"; the text unchanged when empty or already holding ':'.
  static std::string ConvertIPV4To6(std::string_view ipv4);
  // Every occurrence of the first address found, replaced by its bracketed
  // NAT64 form; the text unchanged when it holds no address.
  static std::string ConvertUrl4To6(std::string_view url);
  static bool IsIPV4() { return true; }
  // nullopt for text that is not an absolute URI.
  static std::optional<Uri> GetUri(std::string_view uri);
  // The first IPv4 address of an interface that is up and not loopback, or
  // "127.0.0.1" when there is none.
  static std::string GetLocalIP();

  NetworkType networkType = NetworkType::Unknown;
};

}  // namespace tessera
