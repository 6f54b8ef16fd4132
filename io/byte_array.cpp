/*
 * Builds byte holders from text, Base64 or a finished web request, and converts their content in
 * place. UnCompress and Compress share one flag, which records an inflate and says nothing of
 * whether the bytes are plain.
 */
#include "io/byte_array.h"

#include "engine/web/web_request.h"
#include "io/base64.h"
#include "io/text_encoding.h"
#include "io/zip_lib_utils.h"

namespace tessera {

std::shared_ptr<ByteArray> ByteArray::CreateFromUtf8(std::string_view str) {
  return std::make_shared<ByteArray>(std::vector<uint8_t>(str.begin(), str.end()));
}

std::shared_ptr<ByteArray> ByteArray::CreateFromBase64(std::string_view str) {
  return std::make_shared<ByteArray>(Base64Decode(str));
}

std::shared_ptr<ByteArray> ByteArray::CreateFromWWW(const engine::WebRequest* request) {
  if (!request || !request->isDone()) return nullptr;
  if (request->error() && !request->error()->empty()) return nullptr;
  return std::make_shared<ByteArray>(request->bytes());
}

void ByteArray::UnCompress() {
  // A new holder starts with the flag false, so the first call inflates even bytes that were never
  // compressed.
  if (_unCompressFlag) return;
  _bytes = ZipLibUtils::Uncompress(_bytes);
  _unCompressFlag = true;
}

void ByteArray::Compress() {
  _unCompressFlag = false;
  _bytes = ZipLibUtils::Compress(_bytes);
}

std::string ByteArray::ToBase64String() const { return Base64Encode(_bytes); }

std::string ByteArray::ToUTF8String() const { return std::string(AsText(_bytes)); }

}  // namespace tessera
