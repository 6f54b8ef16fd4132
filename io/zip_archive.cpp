/*
 * Reads and writes zip archives through libzip handles that a reader or writer owns and hands over
 * on a move. A reader opens an archive read-only, lists entries with names converted to UTF-8 and
 * streams their content under a byte limit. A writer queues entries whose content libzip reads
 * only when the archive is closed, so queued bytes and an archive being updated in memory must
 * stay in place until then. Closing, by Finish or FinishToMemory, comes once and last; a writer
 * destroyed before it discards its changes.
 */
#include "io/zip_archive.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <utility>

#include "io/file_io.h"
#include "io/text_encoding.h"

namespace tessera {
namespace fs = std::filesystem;
namespace {

// Pairs the init and fini of a libzip error. Text returns a copy, because the message belongs to
// the error and goes away with it.
struct ErrorHolder {
  zip_error_t error;
  ErrorHolder() { zip_error_init(&error); }
  ~ErrorHolder() { zip_error_fini(&error); }
  std::string Text() { return zip_error_strerror(&error); }
};

// zip_open reports a bare number, while the source functions fill a zip_error_t; this gives both
// the same kind of message.
std::string CodeText(int code) {
  ErrorHolder holder;
  zip_error_init_with_code(&holder.error, code);
  return holder.Text();
}

[[noreturn]] void Fail(const std::string& label, const std::string& what, const std::string& reason) {
  throw ZipError("zip archive " + label + ": " + what + ": " + reason);
}

// Sets the password libzip uses to read encrypted entries. Encrypting new entries is a separate
// step, done for each entry in Configure.
void ApplyPassword(zip_t* archive, const ZipOptions& options) {
  if (!options.password.empty()) zip_set_default_password(archive, options.password.c_str());
}

}  // namespace

// ---------------------------------------------------------------- reader

ZipReader::ZipReader(zip_t* archive, std::unique_ptr<std::vector<uint8_t>> bytes, ZipOptions options, std::string label)
    : archive_(archive), bytes_(std::move(bytes)), options_(std::move(options)), label_(std::move(label)) {
  ApplyPassword(archive_, options_);
}

// The source is left with a null archive, so its destructor discards nothing. The bytes sit behind
// a unique_ptr and keep their address, which libzip still points to.
ZipReader::ZipReader(ZipReader&& o) noexcept
    : archive_(std::exchange(o.archive_, nullptr)),
      bytes_(std::move(o.bytes_)),
      options_(std::move(o.options_)),
      label_(std::move(o.label_)) {}

ZipReader& ZipReader::operator=(ZipReader&& o) noexcept {
  if (this != &o) {
    // Discarded before bytes_ is replaced, because the old archive reads from the old bytes.
    if (archive_) zip_discard(archive_);
    archive_ = std::exchange(o.archive_, nullptr);
    bytes_ = std::move(o.bytes_);
    options_ = std::move(o.options_);
    label_ = std::move(o.label_);
  }
  return *this;
}

ZipReader::~ZipReader() {
  if (archive_) zip_discard(archive_);
}

ZipReader ZipReader::OpenFile(const fs::path& path, const ZipOptions& options) {
  std::error_code ec;
  // A missing path, a folder or a failed lookup ends here as FileError; ZipError is left for files
  // that libzip cannot open.
  if (!fs::is_regular_file(path, ec)) throw FileError("Could not find file " + path.string());
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!archive) Fail(path.string(), "cannot open", CodeText(code));
  return ZipReader(archive, nullptr, options, path.string());
}

ZipReader ZipReader::OpenMemory(std::vector<uint8_t> bytes, const ZipOptions& options, std::string label) {
  // libzip reads this buffer in place, so it goes on the heap, where its address survives moves of
  // the reader. The 0 passed below tells libzip not to free it.
  auto owned = std::make_unique<std::vector<uint8_t>>(std::move(bytes));
  ErrorHolder holder;
  zip_source_t* source = zip_source_buffer_create(owned->data(), owned->size(), 0, &holder.error);
  if (!source) Fail(label, "cannot open", holder.Text());
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &holder.error);
  if (!archive) {
    // The archive takes over the source only when the open succeeds; after a failure it must be
    // freed here.
    zip_source_free(source);
    Fail(label, "cannot open", holder.Text());
  }
  return ZipReader(archive, std::move(owned), options, std::move(label));
}

uint64_t ZipReader::EntryCount() const {
  zip_int64_t n = zip_get_num_entries(archive_, 0);
  // libzip answers -1 for a null archive, so a moved-from reader counts no entries.
  return n < 0 ? 0 : uint64_t(n);
}

ZipEntry ZipReader::Entry(uint64_t index) const {
  const char* raw = zip_get_name(archive_, index, ZIP_FL_ENC_RAW);
  if (!raw) Fail(label_, "entry " + std::to_string(index), zip_strerror(archive_));
  std::string rawName = raw;
  // Strict decoding differs from the raw bytes only for a name that is
  // neither flagged as UTF-8 nor plain ASCII: that one is in the code page.
  const char* strict = zip_get_name(archive_, index, ZIP_FL_ENC_STRICT);
  ZipEntry entry;
  entry.index = index;
  // With code page GBK, an unflagged name stored as D6 D0 differs from its strict reading, which
  // takes the bytes as CP437, so it is decoded from GBK to E4 B8 AD. With a UTF-8 code page the
  // raw bytes are kept as they are.
  if (strict && rawName != strict && !IsUtf8Name(options_.codePage)) {
    entry.name = DecodeText(AsBytes(rawName), options_.codePage);
  } else {
    entry.name = std::move(rawName);
  }
  zip_stat_t st;
  zip_stat_init(&st);
  // The size stays 0 when the archive does not give one, so 0 does not prove that an entry is
  // empty.
  if (zip_stat_index(archive_, index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) entry.size = st.size;
  entry.isDirectory = !entry.name.empty() && entry.name.back() == '/';
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive_, index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
    // Unix archivers keep the file mode in the upper 16 bits. 0xA1FF0000 shifts to 0xA1FF, octal
    // 120777, and its type bits 120000 mean a symbolic link.
    entry.isLink = ((attributes >> 16) & S_IFMT) == S_IFLNK;
  }
  return entry;
}

std::optional<ZipEntry> ZipReader::Find(std::string_view name) const {
  uint64_t count = EntryCount();
  // Each step builds a full entry, name conversion included, so the cost grows with the position.
  // Keep the returned index instead of looking the same name up again.
  for (uint64_t i = 0; i < count; ++i) {
    ZipEntry entry = Entry(i);
    if (entry.name == name) return entry;
  }
  return std::nullopt;
}

void ZipReader::ReadEntry(uint64_t index, uint64_t maxBytes,
                          const std::function<void(std::span<const uint8_t>)>& sink) const {
  zip_file_t* file = zip_fopen_index(archive_, index, 0);
  if (!file) Fail(label_, "cannot read entry " + std::to_string(index), zip_strerror(archive_));
  // Closes the entry on every way out, including an exception thrown by the sink.
  struct Closer {
    zip_file_t* f;
    ~Closer() { zip_fclose(f); }
  } closer{file};
  std::vector<uint8_t> block(64 * 1024);
  uint64_t total = 0;
  for (;;) {
    zip_int64_t n = zip_fread(file, block.data(), block.size());
    if (n < 0) Fail(label_, "entry " + std::to_string(index) + " is damaged", zip_file_strerror(file));
    if (n == 0) break;
    total += uint64_t(n);
    // Counts the bytes really unpacked, not the declared size, and tests before the sink sees the
    // piece. With a limit of 100000 and full blocks, the first 65536 bytes are delivered and the
    // second block, making 131072, throws. The sink must cope with having received only part of an
    // entry.
    if (total > maxBytes) {
      Fail(label_, "entry " + std::to_string(index), "larger than the allowed " + std::to_string(maxBytes) + " bytes");
    }
    // The block is reused for the next piece, so the sink must copy what it wants to keep.
    sink({block.data(), size_t(n)});
  }
}

std::vector<uint8_t> ZipReader::ReadEntry(uint64_t index, uint64_t maxBytes) const {
  std::vector<uint8_t> out;
  ReadEntry(index, maxBytes, [&](std::span<const uint8_t> piece) { out.insert(out.end(), piece.begin(), piece.end()); });
  return out;
}

// ---------------------------------------------------------------- writer

struct ZipWriter::Memory {
  zip_source_t* source = nullptr;
  std::vector<uint8_t> original;  // the archive being updated, read until finished
  ~Memory() {
    if (source) zip_source_free(source);
  }
};

ZipWriter::ZipWriter(zip_t* archive, std::unique_ptr<Memory> memory, ZipOptions options, std::string label)
    : archive_(archive), memory_(std::move(memory)), options_(std::move(options)), label_(std::move(label)) {}

// Moving the list keeps its nodes, so the pointers libzip holds into queued bytes stay valid.
ZipWriter::ZipWriter(ZipWriter&& o) noexcept
    : archive_(std::exchange(o.archive_, nullptr)),
      memory_(std::move(o.memory_)),
      options_(std::move(o.options_)),
      label_(std::move(o.label_)),
      pending_(std::move(o.pending_)) {}

ZipWriter& ZipWriter::operator=(ZipWriter&& o) noexcept {
  if (this != &o) {
    // The old archive goes first, while the memory and queued bytes it refers to still exist.
    if (archive_) zip_discard(archive_);
    archive_ = std::exchange(o.archive_, nullptr);
    memory_ = std::move(o.memory_);
    options_ = std::move(o.options_);
    label_ = std::move(o.label_);
    pending_ = std::move(o.pending_);
  }
  return *this;
}

ZipWriter::~ZipWriter() {
  // Runs before the members are destroyed, so the sources in the archive still have their bytes.
  if (archive_) zip_discard(archive_);
}

namespace {
zip_t* OpenPath(const fs::path& path, int flags) {
  CreateParentFolder(path);
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), flags, &code);
  if (!archive) Fail(path.string(), "cannot create", CodeText(code));
  return archive;
}
}  // namespace

ZipWriter ZipWriter::CreateFile(const fs::path& path, const ZipOptions& options) {
  // Truncation makes libzip ignore the existing content; the file on disk is replaced only when
  // the archive is closed. There are no old entries to decrypt, so no default password is set.
  return ZipWriter(OpenPath(path, ZIP_CREATE | ZIP_TRUNCATE), nullptr, options, path.string());
}

ZipWriter ZipWriter::UpdateFile(const fs::path& path, const ZipOptions& options) {
  zip_t* archive = OpenPath(path, ZIP_CREATE);
  ApplyPassword(archive, options);
  return ZipWriter(archive, nullptr, options, path.string());
}

ZipWriter ZipWriter::CreateMemory(const ZipOptions& options) { return UpdateMemory({}, options); }

ZipWriter ZipWriter::UpdateMemory(std::vector<uint8_t> archiveBytes, const ZipOptions& options) {
  auto memory = std::make_unique<Memory>();
  memory->original = std::move(archiveBytes);
  ErrorHolder holder;
  memory->source = zip_source_buffer_create(memory->original.empty() ? nullptr : memory->original.data(),
                                            memory->original.size(), 0, &holder.error);
  if (!memory->source) Fail("(memory)", "cannot create", holder.Text());
  zip_source_keep(memory->source);  // the archive's close drops one reference; we read the result after
  // Zero bytes are not a valid archive, so an empty input is opened as a new one instead of being
  // parsed.
  int flags = memory->original.empty() ? ZIP_CREATE | ZIP_TRUNCATE : ZIP_CREATE;
  zip_t* archive = zip_open_from_source(memory->source, flags, &holder.error);
  if (!archive) {
    // Two references exist at this point: this call drops one, and the destructor of Memory drops
    // the kept one as the exception leaves.
    zip_source_free(memory->source);  // the reference the failed open did not take
    Fail("(memory)", "cannot open", holder.Text());
  }
  ApplyPassword(archive, options);
  return ZipWriter(archive, std::move(memory), options, "(memory)");
}

// Returns the name as stored, with the flag that goes with it. A reader needs the same code page
// to get a name back that is not flagged as UTF-8.
std::pair<std::string, uint32_t> ZipWriter::EncodedName(std::string_view name) const {
  if (IsUtf8Name(options_.codePage)) return {std::string(name), ZIP_FL_ENC_UTF_8};
  auto bytes = EncodeText(name, options_.codePage);
  // CP437 here only means "stored as given, not flagged UTF-8".
  return {std::string(AsText(bytes)), ZIP_FL_ENC_CP437};
}

void ZipWriter::Configure(int64_t index, int level, std::optional<std::time_t> mtime) {
  // Levels outside 0 to 9 are accepted: -3 stores, and 12 deflates at 9.
  int32_t method = level <= 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
  if (zip_set_file_compression(archive_, uint64_t(index), method, uint32_t(std::clamp(level, 0, 9))) != 0) {
    Fail(label_, "cannot set compression", zip_strerror(archive_));
  }
  // Without a time the call is skipped, and libzip takes the time from the entry's source.
  if (mtime && zip_file_set_mtime(archive_, uint64_t(index), *mtime, 0) != 0) {
    Fail(label_, "cannot set time", zip_strerror(archive_));
  }
  if (!options_.password.empty() &&
      zip_file_set_encryption(archive_, uint64_t(index), ZIP_EM_TRAD_PKWARE, options_.password.c_str()) != 0) {
    Fail(label_, "cannot encrypt", zip_strerror(archive_));
  }
}

void ZipWriter::AddBytes(std::string_view name, std::vector<uint8_t> bytes, int level, std::optional<std::time_t> mtime) {
  if (!archive_) throw ZipError("zip archive " + label_ + ": entry added after the archive was finished");
  // libzip keeps a pointer to these bytes until the archive is closed. A list does not move its
  // elements when it grows; a vector in its place could.
  auto& kept = pending_.emplace_back(std::move(bytes));
  zip_source_t* source = zip_source_buffer(archive_, kept.empty() ? nullptr : kept.data(), kept.size(), 0);
  if (!source) Fail(label_, "cannot add " + std::string(name), zip_strerror(archive_));
  auto [encoded, flags] = EncodedName(name);
  // With the overwrite flag an existing entry of the same stored name is replaced and its index
  // returned, so Configure acts on the right entry in both cases.
  zip_int64_t index = zip_file_add(archive_, encoded.c_str(), source, flags | ZIP_FL_OVERWRITE);
  if (index < 0) {
    // A successful add hands the source to the archive; after a failed one it is still ours to
    // free.
    zip_source_free(source);
    Fail(label_, "cannot add " + std::string(name), zip_strerror(archive_));
  }
  Configure(index, level, mtime);
}

void ZipWriter::AddFile(std::string_view name, const fs::path& sourcePath, int level) {
  if (!archive_) throw ZipError("zip archive " + label_ + ": entry added after the archive was finished");
  std::error_code ec;
  // Checked now so that a wrong path fails at this call; the content is read at closing, so the
  // file must still be there then.
  if (!fs::is_regular_file(sourcePath, ec)) throw FileError("Could not find file " + sourcePath.string());
  // Offset 0 and length -1 take the whole file.
  zip_source_t* source = zip_source_file(archive_, sourcePath.c_str(), 0, -1);
  if (!source) Fail(label_, "cannot add " + sourcePath.string(), zip_strerror(archive_));
  auto [encoded, flags] = EncodedName(name);
  zip_int64_t index = zip_file_add(archive_, encoded.c_str(), source, flags | ZIP_FL_OVERWRITE);
  if (index < 0) {
    zip_source_free(source);
    Fail(label_, "cannot add " + std::string(name), zip_strerror(archive_));
  }
  Configure(index, level, std::nullopt);
}

void ZipWriter::AddDirectory(std::string_view name) {
  if (!archive_) throw ZipError("zip archive " + label_ + ": entry added after the archive was finished");
  auto [encoded, flags] = EncodedName(name);
  // The overwrite flag is absent here: adding a folder that is already in the archive throws,
  // while adding a file again replaces it.
  if (zip_dir_add(archive_, encoded.c_str(), flags) < 0) {
    Fail(label_, "cannot add folder " + std::string(name), zip_strerror(archive_));
  }
}

void ZipWriter::Close() {
  if (!archive_) throw ZipError("zip archive " + label_ + ": already finished");
  if (zip_close(archive_) != 0) {
    // Copied before the discard, which frees the archive that owns the message. A failed zip_close
    // leaves the archive open, so it has to be discarded explicitly.
    std::string reason = zip_strerror(archive_);
    zip_discard(archive_);
    archive_ = nullptr;
    Fail(label_, "cannot write", reason);
  }
  archive_ = nullptr;
  // Only now can the queued bytes go, since zip_close was still reading them.
  pending_.clear();
}

// For an archive in memory use FinishToMemory instead: after this call it throws, because the
// archive is already closed.
void ZipWriter::Finish() { Close(); }

std::vector<uint8_t> ZipWriter::FinishToMemory() {
  // Tested before Close, so a call on a file writer throws and leaves its archive open.
  if (!memory_) throw ZipError("zip archive " + label_ + ": not an archive in memory");
  Close();
  // The reference kept in UpdateMemory holds the source alive past Close, and it now contains the
  // written archive. Its size is found by seeking to the end, then it is read from the start.
  zip_source_t* source = memory_->source;
  std::vector<uint8_t> out;
  if (zip_source_open(source) != 0) Fail(label_, "cannot read back", zip_error_strerror(zip_source_error(source)));
  zip_source_seek(source, 0, SEEK_END);
  zip_int64_t size = zip_source_tell(source);
  zip_source_seek(source, 0, SEEK_SET);
  out.resize(size > 0 ? size_t(size) : 0);
  if (size > 0 && zip_source_read(source, out.data(), out.size()) != size) {
    zip_source_close(source);
    Fail(label_, "cannot read back", zip_error_strerror(zip_source_error(source)));
  }
  zip_source_close(source);
  return out;
}

}  // namespace tessera
