/*
 * Collects named payloads in memory and serializes them into one bundle: a header, then an index,
 * then the data area. Adding an asset or dependency only validates and queues it; compression,
 * offsets and checksums are worked out in Build, which leaves the writer unchanged. WriteFile
 * builds the bytes first and then puts them on disk through a temporary file.
 */
#include "engine/bundle/bundle_writer.h"

#include <libdeflate.h>

#include <fstream>
#include <memory>
#include <stdexcept>

#include "engine/bundle/bundle_file.h"

namespace tessera::engine {
namespace bf = bundle_format;
namespace {

// Byte buffer that appends integers lowest byte first whatever the host's byte order, so U16(1)
// gives 01 00. The string forms cast the length without checking it, so callers must have limited
// it beforehand.
class Out {
 public:
  void U8(uint8_t v) { bytes.push_back(v); }
  void U16(uint16_t v) { Int(v); }
  void U32(uint32_t v) { Int(v); }
  void U64(uint64_t v) { Int(v); }
  void Str16(const std::string& s) {
    U16(uint16_t(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
  }
  void Str8(const std::string& s) {
    U8(uint8_t(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
  }
  std::vector<uint8_t> bytes;

 private:
  template <class T>
  void Int(T v) {
    for (size_t i = 0; i < sizeof(T); ++i) bytes.push_back(uint8_t(v >> (8 * i)));
  }
};

std::vector<uint8_t> Zlib(std::span<const uint8_t> raw) {
  std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> c(libdeflate_alloc_compressor(9),
                                                                           libdeflate_free_compressor);
  // The bound is the worst-case compressed size, so the output fits; the resize then trims the
  // buffer to the bytes really written.
  std::vector<uint8_t> out(libdeflate_zlib_compress_bound(c.get(), raw.size()));
  out.resize(libdeflate_zlib_compress(c.get(), raw.data(), raw.size(), out.data(), out.size()));
  return out;
}

void CheckName(const std::string& s, size_t max, const char* what) {
  if (s.size() > max) throw std::length_error(std::string("bundle ") + what + " too long: " + s.substr(0, 64));
}

}  // namespace

void BundleWriter::AddAsset(std::string name, std::string path, std::string kind, std::vector<uint8_t> payload,
                            Compression compression) {
  CheckName(name, bf::MAX_NAME, "asset name");
  CheckName(path, bf::MAX_NAME, "asset path");
  // The kind's length is written as a single byte by Str8, hence 255.
  CheckName(kind, 255, "asset kind");
  if (name.empty() || kind.empty()) throw std::invalid_argument("bundle asset needs a name and a kind");
  if (payload.size() > bf::MAX_ASSET_SIZE) throw std::length_error("bundle asset too large: " + name);
  assets_.push_back({std::move(name), std::move(path), std::move(kind), std::move(payload), compression});
}

void BundleWriter::AddDependency(std::string bundleName) {
  CheckName(bundleName, bf::MAX_NAME, "dependency name");
  dependencies_.push_back(std::move(bundleName));
}

std::vector<uint8_t> BundleWriter::Build() const {
  CheckName(bundleName_, bf::MAX_NAME, "name");
  Out index, data;
  index.Str16(bundleName_);
  index.U32(uint32_t(assets_.size()));
  for (const auto& a : assets_) {
    std::vector<uint8_t> stored;
    uint8_t codec = bf::CODEC_STORED;
    if (a.compression != Compression::Stored && !a.payload.empty()) {
      std::vector<uint8_t> packed = Zlib(a.payload);
      // Auto keeps the packed form only if it saves an eighth: 800 raw bytes must pack to 700 or
      // fewer. Zlib skips this test, but an empty payload stays stored either way.
      bool worth = a.compression == Compression::Zlib || packed.size() + a.payload.size() / 8 <= a.payload.size();
      if (worth) {
        stored = std::move(packed);
        codec = bf::CODEC_ZLIB;
      }
    }
    const std::vector<uint8_t>& bytes = codec == bf::CODEC_STORED ? a.payload : stored;
    index.Str16(a.name);
    index.Str16(a.path);
    index.Str8(a.kind);
    // Offset within the data area, taken before this payload is appended below; stored payloads of
    // 100 and 50 bytes get offsets 0 and 100.
    index.U64(data.bytes.size());
    index.U64(bytes.size());
    index.U64(a.payload.size());
    index.U8(codec);
    // Taken over the raw bytes, since the reader checks the CRC after decoding.
    index.U32(BundleCrc32(a.payload));
    data.bytes.insert(data.bytes.end(), bytes.begin(), bytes.end());
  }
  index.U32(uint32_t(dependencies_.size()));
  for (const auto& d : dependencies_) index.Str16(d);

  // The fields up to the index CRC add up to HEADER_SIZE: 4 + 2 + 2 + 4 + 8 + 4 = 24.
  Out out;
  out.bytes.insert(out.bytes.end(), bf::MAGIC, bf::MAGIC + 4);
  out.U16(bf::VERSION);
  out.U16(0);
  out.U32(uint32_t(index.bytes.size()));
  out.U64(data.bytes.size());
  out.U32(BundleCrc32(index.bytes));
  out.bytes.insert(out.bytes.end(), index.bytes.begin(), index.bytes.end());
  out.bytes.insert(out.bytes.end(), data.bytes.begin(), data.bytes.end());
  return out.bytes;
}

void BundleWriter::WriteFile(const std::filesystem::path& path) const {
  std::vector<uint8_t> bytes = Build();
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::filesystem::path temp = path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes, so a late write error shows in the stream state tested next.
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      throw std::runtime_error("cannot write bundle " + path.string());
    }
  }
  std::filesystem::rename(temp, path);
}

}  // namespace tessera::engine
