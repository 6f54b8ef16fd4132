#pragma once
// ShortenUrl: a small client of a URL-shortening service, whose root URL
// and application key are settings (HttpSettings::shortenUrlServer,
// shortenUrlKey). The key travels in the query; it is never logged.
//
//   auto request = ShortenUrl::GetTinyUrlWWW(longUrl);   // started GET
//   co_await request;
//   auto tiny = ShortenUrl::GetTinyUrlHashtable(request);
//   if (auto url = ShortenUrl::GetTinyUrl(tiny)) ... else ShortenUrl::GetTinyUrlError(tiny)
//
// Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/web/web_request.h"
#include "io/http/http_settings.h"

namespace tessera {

class ShortenUrl {
 public:
  // The first object of the service's answer: member name → text (numbers
  // and booleans in their JSON form).
  using TinyUrlTable = std::map<std::string, std::string>;

  // A started GET of "{server}/short_url/shorten.json?source={key}&url_long=
  // {escaped long URL}"; null (logged) when the service is not configured.
  // Uses the HttpController's settings unless others are given.
  static std::shared_ptr<engine::WebRequest> GetTinyUrlWWW(std::string_view longUrl);
  static std::shared_ptr<engine::WebRequest> GetTinyUrlWWW(std::string_view longUrl, const HttpSettings& settings);

  // The response text parsed as a JSON list of objects, first element;
  // nullopt for a null, unfinished or failed request or another answer.
  static std::optional<TinyUrlTable> GetTinyUrlHashtable(const std::shared_ptr<engine::WebRequest>& request);
  // The element's "url_short"; nullopt without an element or that member.
  static std::optional<std::string> GetTinyUrl(const std::optional<TinyUrlTable>& tiny);
  // "unkonw error!" without an element, nullopt otherwise.
  static std::optional<std::string> GetTinyUrlError(const std::optional<TinyUrlTable>& tiny);
};

}  // namespace tessera
