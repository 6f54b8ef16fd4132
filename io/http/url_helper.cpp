/*
 * Finds the host inside an http or https URL and builds the other operations on its position.
 * Parse turns the URL into offsets, and the host, port and replacement functions cut or splice the
 * original text at those offsets. Nothing is decoded or normalised, so the returned parts keep
 * their spelling.
 */
#include "io/http/url_helper.h"

#include <cctype>
#include <charconv>

namespace tessera {
namespace {

// Offsets into the whole URL, not into the authority. Use them only when found is true: an
// unclosed bracket leaves end set but no host.
struct Authority {
  size_t hostBegin = 0;
  size_t hostEnd = 0;  // the host without brackets is [hostBegin, hostEnd)
  size_t end = 0;      // end of the authority
  bool bracketed = false;
  bool found = false;
};

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    // Only the text is lowered, so the prefix must be given in lower case. The cast matters
    // because tolower is undefined for negative char values.
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

Authority Parse(std::string_view url) {
  Authority a;
  size_t start;
  if (StartsWithNoCase(url, "http://")) {
    start = 7;
  } else if (StartsWithNoCase(url, "https://")) {
    start = 8;
  } else {
    return a;
  }
  a.end = url.find_first_of("/?#", start);
  if (a.end == std::string_view::npos) a.end = url.size();
  std::string_view authority = url.substr(start, a.end - start);
  // User text is skipped before the port colon is searched, as it may hold a colon itself.
  size_t at = authority.rfind('@');
  size_t hostStart = start + (at == std::string_view::npos ? 0 : at + 1);
  if (hostStart < a.end && url[hostStart] == '[') {
    size_t close = url.find(']', hostStart);
    if (close == std::string_view::npos || close > a.end) return a;
    a.hostBegin = hostStart + 1;
    a.hostEnd = close;
    a.bracketed = true;
  } else {
    size_t colon = url.find(':', hostStart);
    a.hostBegin = hostStart;
    a.hostEnd = colon == std::string_view::npos || colon > a.end ? a.end : colon;
  }
  a.found = a.hostEnd > a.hostBegin;
  return a;
}

}  // namespace

std::string UrlHelper::GetHostFromUrl(std::string_view url) {
  Authority a = Parse(url);
  return a.found ? std::string(url.substr(a.hostBegin, a.hostEnd - a.hostBegin)) : std::string();
}

std::optional<int> UrlHelper::GetPortFromUrl(std::string_view url) {
  Authority a = Parse(url);
  if (!a.found) return std::nullopt;
  size_t after = a.hostEnd + (a.bracketed ? 1 : 0);
  if (after >= a.end || url[after] != ':') return IsHttps(url) ? 443 : 80;
  std::string_view digits = url.substr(after + 1, a.end - after - 1);
  int port = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // The digits must be used up completely: "80x", an empty port, 0 and 65536 all give nullopt.
  if (ec != std::errc() || ptr != digits.data() + digits.size() || port <= 0 || port > 65535) return std::nullopt;
  return port;
}

std::string UrlHelper::ReplaceHost(std::string_view url, std::string_view address) {
  Authority a = Parse(url);
  if (!a.found) return std::string(url);
  size_t begin = a.hostBegin - (a.bracketed ? 1 : 0);
  size_t end = a.hostEnd + (a.bracketed ? 1 : 0);
  bool ipv6 = address.find(':') != std::string_view::npos;
  std::string out(url.substr(0, begin));
  if (ipv6) out += '[';
  out += address;
  if (ipv6) out += ']';
  out += url.substr(end);
  return out;
}

bool UrlHelper::IsHttps(std::string_view url) { return StartsWithNoCase(url, "https://"); }

std::string UrlHelper::EscapeDataString(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Unsigned bytes keep the shift within 0 to 15; a space (0x20) becomes "%20", and multi-byte
  // UTF-8 is escaped byte by byte.
  for (unsigned char c : text) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace tessera
