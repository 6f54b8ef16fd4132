/*
 * Finds and rewrites dotted IPv4 addresses, splits URIs and looks up the machine's own address.
 * The format check and the URL rewrite share one compiled regex, and the rewrite builds its
 * replacement with ConvertIPV4To6. Apart from that regex nothing is kept between calls. Input that
 * does not fit comes back unchanged, or as nullopt from GetUri.
 */
#include "net/network_helper.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <charconv>
#include <regex>

namespace tessera {
namespace {

// Compiled on first use and then kept, since building a regex costs far more than fetching it; C++
// makes this initialisation thread-safe.
const std::regex& Pattern() {
  static const std::regex compiled(NetworkHelper::pattern());
  return compiled;
}

}  // namespace

const char* NetworkHelper::pattern() { return R"(([012]?[0-9]{1,2}\.){3}([012]?[0-9]{1,2}))"; }

bool NetworkHelper::IsIPFormat(std::string_view host) {
  if (host.empty()) return false;
  return std::regex_search(host.begin(), host.end(), Pattern());
}

std::string NetworkHelper::ConvertIPV4To6(std::string_view ipv4) {
  if (ipv4.empty() || ipv4.find(':') != std::string_view::npos) return std::string(ipv4);
  return "64:ff9b::" + std::string(ipv4);
}

std::string NetworkHelper::ConvertUrl4To6(std::string_view url) {
  std::match_results<std::string_view::const_iterator> match;
  if (url.empty() || !std::regex_search(url.begin(), url.end(), match, Pattern())) return std::string(url);
  const std::string address = match.str(0);
  const std::string replacement = "[" + ConvertIPV4To6(address) + "]";
  std::string result;
  std::size_t at = 0;
  // Searches the original url, not the result, so the address inside an inserted replacement is
  // not replaced again.
  for (std::size_t found; (found = url.find(address, at)) != std::string_view::npos; at = found + address.size()) {
    result.append(url.substr(at, found - at));
    result += replacement;
  }
  result.append(url.substr(at));
  return result;
}

std::optional<Uri> NetworkHelper::GetUri(std::string_view text) {
  const std::size_t schemeEnd = text.find("://");
  if (schemeEnd == std::string_view::npos || schemeEnd == 0) return std::nullopt;
  Uri uri;
  uri.scheme = std::string(text.substr(0, schemeEnd));
  std::string_view rest = text.substr(schemeEnd + 3);
  const std::size_t authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  uri.pathAndQuery = authorityEnd == std::string_view::npos ? "/" : std::string(rest.substr(authorityEnd));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view portText;
  // An IPv6 literal has colons of its own, so the port is looked for only after the closing
  // bracket.
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    uri.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      portText = after.substr(1);
    }
  } else {
    const std::size_t colon = authority.rfind(':');
    uri.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) portText = authority.substr(colon + 1);
  }
  if (uri.host.empty()) return std::nullopt;
  // A bare "h:" is accepted and leaves port at -1.
  if (!portText.empty()) {
    int port = 0;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // from_chars stops at the first non-digit but accepts a minus sign, so "80x" is caught by the
    // end check and "-1" by the range.
    if (ec != std::errc() || end != portText.data() + portText.size() || port < 0 || port > 65535) return std::nullopt;
    uri.port = port;
  }
  return uri;
}

std::string NetworkHelper::GetLocalIP() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return "127.0.0.1";
  std::string found = "127.0.0.1";
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) {
      found = text;
      // Leaves the loop rather than the function, so the list is still freed.
      break;
    }
  }
  ::freeifaddrs(list);
  return found;
}

}  // namespace tessera
