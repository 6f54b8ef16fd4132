/*
 * Reads the HTTP settings from JSON text into a fresh HttpSettings, which is returned only when
 * the whole object passes, so a failure never yields half-filled settings.
 */
#include "io/http/http_settings.h"

#include <rapidjson/document.h>

namespace tessera {

std::optional<HttpSettings> HttpSettings::FromJson(std::string_view json, std::string* error) {
  auto fail = [error](std::string message) -> std::optional<HttpSettings> {
    if (error) *error = std::move(message);
    return std::nullopt;
  };
  rapidjson::Document doc;
  doc.Parse(json.data(), json.size());
  if (doc.HasParseError() || !doc.IsObject()) return fail("HTTP settings are not a JSON object");
  HttpSettings settings;
  // Each pair ties a member name to the field it fills; names outside this table are ignored.
  for (auto [name, field] : {std::pair{"httpDnsServer", &settings.httpDnsServer},
                             std::pair{"shortenUrlServer", &settings.shortenUrlServer},
                             std::pair{"shortenUrlKey", &settings.shortenUrlKey}}) {
    auto it = doc.FindMember(name);
    if (it == doc.MemberEnd()) continue;
    // A JSON null counts as a wrong type here, unlike an absent member.
    if (!it->value.IsString()) return fail(std::string("HTTP setting '") + name + "' must be a string");
    *field = std::string(it->value.GetString(), it->value.GetStringLength());
  }
  return settings;
}

}  // namespace tessera
