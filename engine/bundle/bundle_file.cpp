/*
 * Reads bundles laid out as header, index and data area, from memory or from a file at a byte
 * offset. FromMemory and Open parse the header, make sure the whole bundle is there, then parse
 * and check the index; payloads are read and decoded later, on request. Bundles from memory and
 * small ones from files stay buffered in whole_, while a larger file is opened again by path for
 * each read. Entry offsets count from dataStart_, not from the start of the file. Reading payloads
 * changes no member.
 */
#include "engine/bundle/bundle_file.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tessera::engine {
namespace bf = bundle_format;
namespace {

// Little-endian reads that never run past the end.
class Cursor {
 public:
  // A failed read returns false, but a string read may have consumed its length by then, so
  // callers must stop at the first failure.
  explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool U8(uint8_t& v) { return Take(&v, 1); }
  bool U16(uint16_t& v) { return Int(v); }
  bool U32(uint32_t& v) { return Int(v); }
  bool U64(uint64_t& v) { return Int(v); }
  bool Str16(std::string& s) {
    uint16_t n = 0;
    if (!U16(n) || n > bf::MAX_NAME || n > remaining()) return false;
    s.assign(reinterpret_cast<const char*>(bytes_.data() + at_), n);
    at_ += n;
    return true;
  }
  bool Str8(std::string& s) {
    uint8_t n = 0;
    if (!U8(n) || n > remaining()) return false;
    s.assign(reinterpret_cast<const char*>(bytes_.data() + at_), n);
    at_ += n;
    return true;
  }
  size_t remaining() const { return bytes_.size() - at_; }

 private:
  template <class T>
  bool Int(T& v) {
    uint8_t raw[sizeof(T)];
    if (!Take(raw, sizeof raw)) return false;
    v = 0;
    // Assembled byte by byte, so the host's byte order does not matter: bytes 0x34 0x12 give
    // 0x1234. Each byte is widened to T before the shift, since shifting a 32-bit int by 32 or
    // more is undefined.
    for (size_t i = 0; i < sizeof(T); ++i) v |= T(raw[i]) << (8 * i);
    return true;
  }
  bool Take(void* out, size_t n) {
    if (n > remaining()) return false;
    std::memcpy(out, bytes_.data() + at_, n);
    at_ += n;
    return true;
  }
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

struct Header {
  uint64_t indexSize = 0;
  uint64_t dataSize = 0;
  uint32_t indexCrc = 0;
  uint64_t total() const { return bf::HEADER_SIZE + indexSize + dataSize; }
};

BundleResult<Header> ParseHeader(std::span<const uint8_t> bytes) {
  if (bytes.size() < bf::HEADER_SIZE) return BundleResult<Header>::Fail("bundle truncated: no complete header");
  if (std::memcmp(bytes.data(), bf::MAGIC, 4) != 0) return BundleResult<Header>::Fail("not a bundle file (bad magic)");
  Cursor c(bytes.subspan(4, bf::HEADER_SIZE - 4));
  uint16_t version = 0, flags = 0;
  uint32_t indexSize = 0;
  Header h;
  // The results go unchecked because the size test above guarantees a complete header. The fields
  // take 2 + 2 + 4 + 8 + 4 = 20 bytes after the 4-byte magic, and any field added here must fit
  // within HEADER_SIZE too.
  c.U16(version);
  c.U16(flags);
  c.U32(indexSize);
  c.U64(h.dataSize);
  c.U32(h.indexCrc);
  if (version != bf::VERSION) return BundleResult<Header>::Fail("unsupported bundle version " + std::to_string(version));
  if (flags != 0) return BundleResult<Header>::Fail("unknown bundle flags");
  h.indexSize = indexSize;
  if (h.indexSize > bf::MAX_INDEX_SIZE) return BundleResult<Header>::Fail("bundle index too large");
  // dataSize is checked against the file by the callers; keep total() exact.
  if (h.dataSize > (uint64_t(1) << 62)) return BundleResult<Header>::Fail("bundle data size out of range");
  return h;
}

BundleResult<BundleIndex> ParseIndexBytes(std::span<const uint8_t> indexBytes, const Header& h) {
  using R = BundleResult<BundleIndex>;
  // Covers the index alone; each payload has a CRC of its own, tested in Decode. A match does not
  // replace the checks below, since an index written wrongly can still carry a correct CRC.
  if (BundleCrc32(indexBytes) != h.indexCrc) return R::Fail("bundle index damaged (CRC mismatch)");
  Cursor c(indexBytes);
  BundleIndex index;
  uint32_t count = 0;
  if (!c.Str16(index.bundleName) || !c.U32(count)) return R::Fail("bundle index truncated");
  // Deflate turns at most 258 bytes into 2 bits: no zlib stream decodes to
  // more than 1032 times its own size.
  constexpr uint64_t MAX_DEFLATE_RATIO = 1032;
  // The smallest entry takes 2 + 2 + 1 + 8 * 3 + 1 + 4 bytes.
  constexpr size_t MIN_ENTRY = 34;
  // Tested before the resize, so a wrong count cannot ask for a huge allocation: with 340 bytes
  // left, a count above 10 is refused.
  if (count > c.remaining() / MIN_ENTRY) return R::Fail("bundle index lists more entries than it holds");
  index.entries.resize(count);
  for (auto& e : index.entries) {
    if (!c.Str16(e.name) || !c.Str16(e.path) || !c.Str8(e.kind) || !c.U64(e.offset) || !c.U64(e.storedSize) ||
        !c.U64(e.rawSize) || !c.U8(e.codec) || !c.U32(e.crc)) {
      return R::Fail("bundle index truncated");
    }
    if (e.name.empty()) return R::Fail("bundle entry without a name");
    if (e.kind.empty()) return R::Fail("bundle entry " + e.name + " without a kind");
    // Written as a subtraction because offset + storedSize could wrap. With dataSize 100 and
    // offset 90, a storedSize of 10 passes and 11 is refused. ReadPayload relies on this when it
    // slices whole_.
    if (e.offset > h.dataSize || e.storedSize > h.dataSize - e.offset) {
      return R::Fail("bundle entry " + e.name + " lies outside the data area");
    }
    if (e.rawSize > bf::MAX_ASSET_SIZE) return R::Fail("bundle entry " + e.name + " too large");
    // A stored payload must have equal sizes, while a zlib one of 10 stored bytes may claim at
    // most 10320 decoded bytes.
    if (e.codec == bf::CODEC_STORED) {
      if (e.storedSize != e.rawSize) return R::Fail("bundle entry " + e.name + " has inconsistent sizes");
    } else if (e.codec != bf::CODEC_ZLIB) {
      return R::Fail("bundle entry " + e.name + " has an unknown codec");
    } else if (e.rawSize > e.storedSize * MAX_DEFLATE_RATIO) {
      // More than deflate can express: refuse before allocating the decoded size.
      return R::Fail("bundle entry " + e.name + " has inconsistent sizes");
    }
  }
  uint32_t deps = 0;
  if (!c.U32(deps)) return R::Fail("bundle index truncated");
  // Each dependency takes at least its 2 length bytes, so this too bounds the resize.
  if (deps > c.remaining() / 2) return R::Fail("bundle index lists more dependencies than it holds");
  index.dependencies.resize(deps);
  for (auto& d : index.dependencies) {
    if (!c.Str16(d)) return R::Fail("bundle index truncated");
  }
  if (c.remaining() != 0) return R::Fail("bundle index has trailing bytes");
  return index;
}

class Fd {
 public:
  explicit Fd(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  bool ok() const { return fd_ >= 0; }
  bool Size(uint64_t& size) const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = uint64_t(st.st_size);
    return true;
  }
  // Reads exactly out.size() bytes at `at`.
  bool ReadAt(uint64_t at, std::span<uint8_t> out) const {
    size_t done = 0;
    while (done < out.size()) {
      // pread may return fewer bytes than asked: of 100 wanted, 60 may come first, and the loop
      // then asks for 40 at at + 60. Zero means end of file, so a file that ends early fails
      // instead of passing as complete.
      ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, off_t(at + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += size_t(n);
    }
    return true;
  }

 private:
  int fd_;
};

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// A libdeflate decompressor must not be used by two threads at once, so each thread has its own,
// reused between payloads and freed when the thread ends. Do not pass the pointer to another
// thread.
libdeflate_decompressor* ThreadDecompressor() {
  thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> d(libdeflate_alloc_decompressor());
  return d.get();
}

}  // namespace

uint32_t BundleCrc32(std::span<const uint8_t> bytes) {
  return libdeflate_crc32(0, bytes.data(), bytes.size());
}

// Needs only the header and index in bytes: the data area may be absent, and its size is not
// compared with what was given.
BundleResult<BundleIndex> BundleFile::ParseIndex(std::span<const uint8_t> bytes) {
  auto header = ParseHeader(bytes);
  if (!header) return BundleResult<BundleIndex>::Fail(header.error());
  if (header->indexSize > bytes.size() - bf::HEADER_SIZE) return BundleResult<BundleIndex>::Fail("bundle truncated: index incomplete");
  return ParseIndexBytes(bytes.subspan(bf::HEADER_SIZE, size_t(header->indexSize)), header.value());
}

BundleResult<std::shared_ptr<const BundleFile>> BundleFile::FromMemory(std::vector<uint8_t> bytes) {
  using R = BundleResult<std::shared_ptr<const BundleFile>>;
  auto header = ParseHeader(bytes);
  if (!header) return R::Fail(header.error());
  if (header->total() > bytes.size()) return R::Fail("bundle truncated: data area incomplete");
  auto index = ParseIndexBytes(std::span(bytes).subspan(bf::HEADER_SIZE, size_t(header->indexSize)), header.value());
  if (!index) return R::Fail(index.error());
  std::shared_ptr<BundleFile> file(new BundleFile());
  file->index_ = std::move(index.value());
  file->dataStart_ = bf::HEADER_SIZE + header->indexSize;
  file->totalSize_ = header->total();
  // Drops bytes beyond the bundle, so whole_ ends where the data area ends.
  bytes.resize(size_t(file->totalSize_));
  file->whole_ = std::move(bytes);
  return std::shared_ptr<const BundleFile>(std::move(file));
}

BundleResult<std::shared_ptr<const BundleFile>> BundleFile::Open(const std::string& path, uint64_t offset) {
  using R = BundleResult<std::shared_ptr<const BundleFile>>;
  Fd fd(path);
  uint64_t fileSize = 0;
  if (!fd.ok() || !fd.Size(fileSize)) return R::Fail("cannot open bundle file " + path + ": " + std::strerror(errno));
  if (offset > fileSize) return R::Fail("bundle offset " + std::to_string(offset) + " beyond the end of " + path);
  const uint64_t available = fileSize - offset;
  if (available < bf::HEADER_SIZE) return R::Fail("bundle truncated: no complete header in " + path);
  // A small file is read in one go, header and all.
  std::vector<uint8_t> head(size_t(available <= bf::BUFFER_WHOLE_BELOW ? available : bf::HEADER_SIZE));
  if (!fd.ReadAt(offset, head)) return R::Fail("bundle truncated: no complete header in " + path);
  auto header = ParseHeader(head);
  if (!header) return R::Fail(header.error() + " in " + path);
  if (header->total() > available) return R::Fail("bundle truncated: " + path + " ends before the bundle");

  std::shared_ptr<BundleFile> file(new BundleFile());
  // The descriptor closes when Open returns, so for a bundle that is not buffered this path must
  // go on naming the same file while payloads are still to be read.
  file->path_ = path;
  file->offset_ = offset;
  file->dataStart_ = bf::HEADER_SIZE + header->indexSize;
  file->totalSize_ = header->total();
  std::vector<uint8_t> indexBytes;
  // A file that was small to begin with is already in head. A small bundle inside a larger file
  // has only its header there, so it is read again in full. Above the limit only the index is read
  // and whole_ stays empty, which is what later sends reads to the file.
  if (file->totalSize_ <= bf::BUFFER_WHOLE_BELOW) {
    if (head.size() >= file->totalSize_) {
      head.resize(size_t(file->totalSize_));  // bytes after the bundle are not ours
      file->whole_ = std::move(head);
    } else {
      file->whole_.resize(size_t(file->totalSize_));
      if (!fd.ReadAt(offset, file->whole_)) return R::Fail("cannot read bundle " + path);
    }
    indexBytes.assign(file->whole_.begin() + bf::HEADER_SIZE, file->whole_.begin() + long(file->dataStart_));
  } else {
    indexBytes.resize(size_t(header->indexSize));
    if (!fd.ReadAt(offset + bf::HEADER_SIZE, indexBytes)) return R::Fail("cannot read bundle index of " + path);
  }
  auto index = ParseIndexBytes(indexBytes, header.value());
  if (!index) return R::Fail(index.error() + " in " + path);
  file->index_ = std::move(index.value());
  return std::shared_ptr<const BundleFile>(std::move(file));
}

BundleResult<std::vector<uint8_t>> BundleFile::ReadData(uint64_t from, uint64_t size) const {
  using R = BundleResult<std::vector<uint8_t>>;
  // Ranges come from the checked index; still never read outside the bundle.
  if (from > totalSize_ - dataStart_ || size > totalSize_ - dataStart_ - from) return R::Fail("range outside the bundle");
  if (!whole_.empty() || path_.empty()) {
    // whole_ starts at the bundle's own header, so offset_ plays no part here. In the file,
    // offset_ 1000, dataStart_ 200 and from 16 put the read at byte 1216.
    auto begin = whole_.begin() + long(dataStart_ + from);
    return std::vector<uint8_t>(begin, begin + long(size));
  }
  Fd fd(path_);
  std::vector<uint8_t> out(static_cast<size_t>(size));
  if (!fd.ok() || !fd.ReadAt(offset_ + dataStart_ + from, out)) return R::Fail("cannot read bundle " + path_);
  return out;
}

BundleResult<std::vector<uint8_t>> BundleFile::Decode(const BundleEntry& e, std::span<const uint8_t> stored) const {
  using R = BundleResult<std::vector<uint8_t>>;
  std::vector<uint8_t> raw;
  if (e.codec == bf::CODEC_STORED) {
    raw.assign(stored.begin(), stored.end());
  } else {
    raw.resize(size_t(e.rawSize));
    size_t got = 0;
    auto status = libdeflate_zlib_decompress(ThreadDecompressor(), stored.data(), stored.size(), raw.data(), raw.size(), &got);
    // got is compared as well, because libdeflate also reports success for a stream that decodes
    // to less than the buffer holds.
    if (status != LIBDEFLATE_SUCCESS || got != raw.size()) return R::Fail("asset " + e.name + " damaged (bad compressed data)");
  }
  // The CRC is of the decoded bytes, whichever codec was used.
  if (BundleCrc32(raw) != e.crc) return R::Fail("asset " + e.name + " damaged (CRC mismatch)");
  return raw;
}

// The entry must come from this bundle's own index, because in memory its range is sliced without
// another check. That path decodes straight from whole_ and makes no copy of the stored bytes.
BundleResult<std::vector<uint8_t>> BundleFile::ReadPayload(const BundleEntry& entry) const {
  if (!whole_.empty()) {
    return Decode(entry, std::span(whole_).subspan(size_t(dataStart_ + entry.offset), size_t(entry.storedSize)));
  }
  auto stored = ReadData(entry.offset, entry.storedSize);
  if (!stored) return BundleResult<std::vector<uint8_t>>::Fail(stored.error());
  return Decode(entry, stored.value());
}

// Gives one result per entry, in the order asked. Each payload decodes or fails on its own, but a
// failed file read gives all of them the same error. Entries may come in any order and must not be
// null.
std::vector<BundleResult<std::vector<uint8_t>>> BundleFile::ReadPayloads(
    std::span<const BundleEntry* const> entries) const {
  std::vector<BundleResult<std::vector<uint8_t>>> out;
  out.reserve(entries.size());
  // Without this, lo would stay above hi and hi - lo would wrap.
  if (entries.empty()) return out;
  // One read covering every requested payload.
  uint64_t lo = UINT64_MAX, hi = 0;
  for (const auto* e : entries) {
    // Entries at 100 with 50 bytes and at 400 with 20 give lo 100 and hi 420: one read of 320
    // bytes, 250 of them gap, in which the second payload starts at 300. Entries far apart
    // therefore cost memory for everything between them.
    lo = std::min(lo, e->offset);
    hi = std::max(hi, e->offset + e->storedSize);
  }
  std::vector<uint8_t> range;
  std::span<const uint8_t> view;
  if (!whole_.empty()) {
    view = std::span(whole_).subspan(size_t(dataStart_ + lo), size_t(hi - lo));
  } else {
    auto read = ReadData(lo, hi - lo);
    if (!read) {
      for (size_t i = 0; i < entries.size(); ++i) out.push_back(BundleResult<std::vector<uint8_t>>::Fail(read.error()));
      return out;
    }
    // view points into range, so range has to live until the decoding below is done.
    range = std::move(read.value());
    view = range;
  }
  for (const auto* e : entries) out.push_back(Decode(*e, view.subspan(size_t(e->offset - lo), size_t(e->storedSize))));
  return out;
}

}  // namespace tessera::engine
