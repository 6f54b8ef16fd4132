#pragma once
// Settings of the HTTP services: the addresses of the outside services
// they use and the URL-shortening service's application key. Product
// configuration, given to HttpController::Setup; FromJson reads them from
// the settings file's JSON object (members named as the fields, absent
// members keep the defaults). The key is a credential: never log it.

#include <optional>
#include <string>
#include <string_view>

namespace tessera {

struct HttpSettings {
  // The public HTTP DNS service, asked "/d?dn={host}" when the system
  // resolver fails. A plain-http IPv4 address, so the query itself needs
  // no name resolution. Empty turns the fallback off.
  std::string httpDnsServer = "http://119.29.29.29";
  // Root URL of the URL-shortening service (empty: not configured).
  std::string shortenUrlServer;
  // Its application key, ten decimal digits (empty: not configured).
  std::string shortenUrlKey;

  // Nullopt (with `error` set) when the text is not a JSON object or a
  // member has the wrong type.
  static std::optional<HttpSettings> FromJson(std::string_view json, std::string* error = nullptr);
};

}  // namespace tessera
