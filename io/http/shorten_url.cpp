/*
 * Builds the GET that asks a configured service to shorten a long URL, then turns the finished
 * answer into a flat table of strings. The caller waits for the started request, reads the table
 * from it, and hands that table to the last two functions. Nothing is kept between calls; a
 * missing result passes along the chain as nullopt.
 */
#include "io/http/shorten_url.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "logging/game_debug.h"
#include "io/http/http_controller.h"
#include "io/http/url_helper.h"

namespace tessera {

std::shared_ptr<engine::WebRequest> ShortenUrl::GetTinyUrlWWW(std::string_view longUrl) {
  return GetTinyUrlWWW(longUrl, HttpController::Instance().settings());
}

std::shared_ptr<engine::WebRequest> ShortenUrl::GetTinyUrlWWW(std::string_view longUrl, const HttpSettings& settings) {
  if (settings.shortenUrlServer.empty() || settings.shortenUrlKey.empty()) {
    GameDebug::LogError("ShortenUrl: the URL-shortening service is not configured");
    return nullptr;
  }
  // Both values are percent-escaped, so an '&' inside the long URL cannot end url_long early:
  // "a?x=1&y=2" travels as "a%3Fx%3D1%26y%3D2".
  std::string url = settings.shortenUrlServer + "/short_url/shorten.json?source=" +
                    UrlHelper::EscapeDataString(settings.shortenUrlKey) +
                    "&url_long=" + UrlHelper::EscapeDataString(longUrl);
  return engine::WebRequest::Get(std::move(url))->Send();
}

std::optional<ShortenUrl::TinyUrlTable> ShortenUrl::GetTinyUrlHashtable(
    const std::shared_ptr<engine::WebRequest>& request) {
  if (!request || !request->isDone() || request->error()) return std::nullopt;
  rapidjson::Document doc;
  std::string_view text = request->text();
  doc.Parse(text.data(), text.size());
  // The order matters: doc[0] may be touched only once the document is known to be an array with
  // an element.
  if (doc.HasParseError() || !doc.IsArray() || doc.Empty() || !doc[0].IsObject()) {
    GameDebug::LogError("ShortenUrl: unexpected answer of the URL-shortening service");
    return std::nullopt;
  }
  TinyUrlTable table;
  for (const auto& member : doc[0].GetObject()) {
    std::string name(member.name.GetString(), member.name.GetStringLength());
    if (member.value.IsString()) {
      table[name] = std::string(member.value.GetString(), member.value.GetStringLength());
    } else {
      // Values other than strings are written back as JSON text: 0 becomes "0", null becomes
      // "null", a nested object its compact JSON.
      rapidjson::StringBuffer buffer;
      rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
      member.value.Accept(writer);
      table[name] = buffer.GetString();
    }
  }
  return table;
}

std::optional<std::string> ShortenUrl::GetTinyUrl(const std::optional<TinyUrlTable>& tiny) {
  if (!tiny) return std::nullopt;
  auto it = tiny->find("url_short");
  if (it == tiny->end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> ShortenUrl::GetTinyUrlError(const std::optional<TinyUrlTable>& tiny) {
  if (!tiny) return std::string("unkonw error!");
  return std::nullopt;
}

}  // namespace tessera
