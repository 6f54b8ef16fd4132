#pragma once
// The cloud storage service's published signing scheme:
//
//   upload token  = accessKey ":" UrlSafeBase64(HMAC-SHA1(secretKey, p)) ":" p
//                   where p = UrlSafeBase64(put policy JSON)
//   put policy    = {"scope":"<bucket>:<key>","deadline":<unix seconds>}
//                   (a scope with the key allows replacing that key)
//   private URL   = url + ("?" or "&") + "e=" + deadline, then
//                   + "&token=" accessKey ":" UrlSafeBase64(HMAC-SHA1(secretKey, that url))
//
// UrlSafeBase64 is Base64 with '-' for '+' and '_' for '/', padding kept.
// Pure functions; any thread. The secret key is only ever an HMAC key here.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessera {

class QiniuAuth {
 public:
  static std::string UrlSafeBase64(std::span<const uint8_t> bytes);
  static std::string UrlSafeBase64(std::string_view text);
  // Throws Base64Error for text outside the URL-safe alphabet.
  static std::vector<uint8_t> UrlSafeBase64Decode(std::string_view text);
  static std::vector<uint8_t> HmacSha1(std::string_view key, std::string_view data);

  // "accessKey:encodedSign" for `data`.
  static std::string Sign(std::string_view accessKey, std::string_view secretKey, std::string_view data);

  static std::string PutPolicy(std::string_view scope, int64_t deadline);
  static std::string UploadToken(std::string_view accessKey, std::string_view secretKey, std::string_view scope,
                                 int64_t deadline);
  static std::string PrivateDownloadUrl(std::string_view url, std::string_view accessKey,
                                        std::string_view secretKey, int64_t deadline);

  // The key as a URL path: every byte but unreserved characters and '/'
  // percent-encoded.
  static std::string EscapeKey(std::string_view key);
};

}  // namespace tessera
