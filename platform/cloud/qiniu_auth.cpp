/*
 * Builds the signed strings the storage service accepts: upload tokens and private download
 * addresses. Both end in Sign, which joins the access key to an encoded HMAC of the exact text
 * being authorised, so that text must be final before it is signed.
 */
#include "platform/cloud/qiniu_auth.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>

#include "io/base64.h"
#include "io/http/url_helper.h"

namespace tessera {

// The bytes FB FF encode as "+/8=" and become "-_8=".
std::string QiniuAuth::UrlSafeBase64(std::span<const uint8_t> bytes) {
  std::string text = Base64Encode(bytes);
  std::replace(text.begin(), text.end(), '+', '-');
  std::replace(text.begin(), text.end(), '/', '_');
  return text;
}

std::string QiniuAuth::UrlSafeBase64(std::string_view text) {
  return UrlSafeBase64(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::vector<uint8_t> QiniuAuth::UrlSafeBase64Decode(std::string_view text) {
  std::string standard(text);
  // This check must precede the replacements. Afterwards a '+' or '/' from the input would look
  // like a translated character and be accepted.
  if (standard.find_first_of("+/") != std::string::npos) throw Base64Error("not URL-safe Base64");
  std::replace(standard.begin(), standard.end(), '-', '+');
  std::replace(standard.begin(), standard.end(), '_', '/');
  return Base64Decode(standard);
}

std::vector<uint8_t> QiniuAuth::HmacSha1(std::string_view key, std::string_view data) {
  // The buffer fits the largest digest and is then cut to the length HMAC reports, 20 bytes for
  // SHA-1.
  std::vector<uint8_t> mac(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  HMAC(EVP_sha1(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
       mac.data(), &length);
  mac.resize(length);
  return mac;
}

std::string QiniuAuth::Sign(std::string_view accessKey, std::string_view secretKey, std::string_view data) {
  return std::string(accessKey) + ":" + UrlSafeBase64(HmacSha1(secretKey, data));
}

std::string QiniuAuth::PutPolicy(std::string_view scope, int64_t deadline) {
  std::string json = "{\"scope\":\"";
  for (char c : scope) {
    if (c == '"' || c == '\\') json += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      static const char* hex = "0123456789abcdef";
      json += "\\u00";
      json += hex[(c >> 4) & 0xF];
      json += hex[c & 0xF];
      continue;
    }
    json += c;
  }
  json += "\",\"deadline\":" + std::to_string(deadline) + "}";
  return json;
}

std::string QiniuAuth::UploadToken(std::string_view accessKey, std::string_view secretKey, std::string_view scope,
                                   int64_t deadline) {
  // The signature covers the encoded policy, not the JSON, so the same string is both signed and
  // appended.
  std::string encodedPolicy = UrlSafeBase64(PutPolicy(scope, deadline));
  return Sign(accessKey, secretKey, encodedPolicy) + ":" + encodedPolicy;
}

std::string QiniuAuth::PrivateDownloadUrl(std::string_view url, std::string_view accessKey,
                                          std::string_view secretKey, int64_t deadline) {
  std::string signedUrl(url);
  // The deadline is part of the signed text, while the token is added after signing. For "h/a" and
  // 100 the signed text is "h/a?e=100".
  signedUrl += signedUrl.find('?') == std::string::npos ? "?e=" : "&e=";
  signedUrl += std::to_string(deadline);
  return signedUrl + "&token=" + Sign(accessKey, secretKey, signedUrl);
}

std::string QiniuAuth::EscapeKey(std::string_view key) {
  std::string out;
  size_t at = 0;
  // Segments are escaped one by one so that slashes survive: "a b/c" becomes "a%20b/c". Empty
  // segments and a trailing slash are kept.
  for (size_t slash; (slash = key.find('/', at)) != std::string_view::npos; at = slash + 1)
    out += UrlHelper::EscapeDataString(key.substr(at, slash - at)) + "/";
  return out + UrlHelper::EscapeDataString(key.substr(at));
}

}  // namespace tessera
