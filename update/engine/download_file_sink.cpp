#include "update/engine/download_file_sink.h"

#include <array>
#include <charconv>

#include "io/hex_text.h"

namespace tessera {
namespace {

constexpr size_t kHeadBytes = 64;
// Bodies up to this size are digested as they are written, larger ones on
// the digest thread, with at most kMaxQueued bytes waiting for it.
constexpr uint64_t kInlineDigestBytes = uint64_t(1) << 20;
constexpr size_t kMaxQueued = size_t(4) << 20;
constexpr size_t kPrefixChunk = size_t(1) << 20;

std::optional<std::string_view> HeaderValue(const engine::WebHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      return value;
    }
  }
  return std::nullopt;
}

// A weak ETag never matches an If-Range: only a strong one or the date will do.
std::string ValidatorOf(const engine::WebHeaders& headers) {
  if (auto tag = HeaderValue(headers, "ETag"); tag && !tag->empty() && !tag->starts_with("W/")) {
    return std::string(*tag);
  }
  if (auto date = HeaderValue(headers, "Last-Modified"); date && !date->empty()) return std::string(*date);
  return {};
}

// The first byte of a 206 answer ("bytes 100-199/200"), or nullopt.
std::optional<uint64_t> RangeStart(const engine::WebHeaders& headers) {
  auto range = HeaderValue(headers, "Content-Range");
  if (!range || !range->starts_with("bytes ")) return std::nullopt;
  uint64_t start = 0;
  auto [end, error] = std::from_chars(range->data() + 6, range->data() + range->size(), start);
  if (error != std::errc() || end == range->data() + range->size() || *end != '-') return std::nullopt;
  return start;
}

// The length of the file that a 416 answer reports ("bytes */200"), or nullopt.
std::optional<uint64_t> UnsatisfiedLength(const engine::WebHeaders& headers) {
  auto range = HeaderValue(headers, "Content-Range");
  if (!range || !range->starts_with("bytes */")) return std::nullopt;
  uint64_t length = 0;
  auto [end, error] = std::from_chars(range->data() + 8, range->data() + range->size(), length);
  if (error != std::errc() || end != range->data() + range->size()) return std::nullopt;
  return length;
}

std::string ReadValidator(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) > 1024 || ec) return {};
  try {
    auto bytes = ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
  } catch (const FileError&) {
    return {};
  }
}

}  // namespace

DownloadFileSink::DownloadFileSink(std::filesystem::path path)
    : path_(std::move(path)) {
  CreateParentFolder(path_);
  file_ = std::make_unique<FileSink>(path_);
}

DownloadFileSink::DownloadFileSink(const ResumableFile& file)
    : path_(file.path), validatorPath_(file.validatorPath) {
  CreateParentFolder(path_);
  std::error_code ec;
  uint64_t kept = std::filesystem::is_regular_file(path_, ec) ? std::filesystem::file_size(path_, ec) : 0;
  if (!ec && kept > 0) validator_ = ReadValidator(*validatorPath_);
  if (validator_.empty()) {
    std::filesystem::remove(*validatorPath_, ec);
    file_ = std::make_unique<FileSink>(path_);
    return;
  }
  resumeOffset_ = kept;
  file_ = std::make_unique<FileSink>(path_, FileSink::Mode::Append);
  DigestPrefix();
}

// The digest of a resumed file covers all of it, the kept bytes too.
void DownloadFileSink::DigestPrefix() {
  uint64_t left = resumeOffset_;
  ForEachFileChunk(path_, kPrefixChunk, [&](std::span<const uint8_t> piece) {
    piece = piece.first(std::min<uint64_t>(piece.size(), left));
    if (piece.empty()) return;
    left -= piece.size();
    Take(piece);
  });
  if (left > 0) throw FileError("the kept part of " + path_.string() + " shrank while it was read");
}

bool DownloadFileSink::Begin(long status, const engine::WebHeaders& headers) {
  std::lock_guard lock(fileMutex_);
  if (!file_) return false;
  if (status >= 300) {
    discard_ = true;
    return true;
  }
  if (!validatorPath_) return true;
  if (resumeOffset_ > 0 && status == 206 && RangeStart(headers) == resumeOffset_) return true;
  return StartOver(headers);
}

// The answer is the whole body (the file changed, or no range was asked
// for): the kept bytes go before the new validator is written, so a kill
// in between leaves nothing that could be continued wrongly.
bool DownloadFileSink::StartOver(const engine::WebHeaders& headers) {
  try {
    if (size_ > 0) {
      file_.reset();
      file_ = std::make_unique<FileSink>(path_);
      StopDigesting();
      std::array<uint8_t, 20> discarded{};
      digest_.End(discarded);
      size_ = 0;
      head_.clear();
    }
    resumeOffset_ = 0;
    validator_ = ValidatorOf(headers);
    std::error_code ec;
    if (validator_.empty()) {
      std::filesystem::remove(*validatorPath_, ec);
    } else {
      auto bytes = std::span(reinterpret_cast<const uint8_t*>(validator_.data()), validator_.size());
      WriteFileBytes(*validatorPath_, bytes);
    }
  } catch (const std::exception& e) {
    failure_ = e.what();
    file_.reset();
    return false;
  }
  return true;
}

// Nothing lies past the kept part: it was whole when the last attempt ended
// before it could be stored.
bool DownloadFileSink::KeptWhole(long status, const engine::WebHeaders& headers) const {
  return status == 416 && resumeOffset_ > 0 && UnsatisfiedLength(headers).value_or(resumeOffset_) == resumeOffset_;
}

std::string DownloadFileSink::failure() const {
  std::lock_guard lock(fileMutex_);
  return failure_;
}

void DownloadFileSink::Detach() {
  std::lock_guard lock(fileMutex_);
  file_.reset();
  StopDigesting();
}

void DownloadFileSink::Discard() {
  Detach();
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
  if (validatorPath_) std::filesystem::remove(*validatorPath_, ignored);
}

bool DownloadFileSink::Write(std::span<const uint8_t> bytes) {
  std::lock_guard lock(fileMutex_);
  if (!file_) return false;
  if (discard_) return true;
  try {
    file_->Write(bytes);
  } catch (const std::exception& e) {
    failure_ = e.what();
    file_.reset();
    return false;
  }
  Take(bytes);
  return true;
}

void DownloadFileSink::Take(std::span<const uint8_t> bytes) {
  Digest(bytes);
  size_ += bytes.size();
  if (head_.size() < kHeadBytes) {
    head_.insert(head_.end(), bytes.begin(), bytes.begin() + std::min(bytes.size(), kHeadBytes - head_.size()));
  }
}

DownloadFileSink::~DownloadFileSink() { StopDigesting(); }

void DownloadFileSink::Digest(std::span<const uint8_t> bytes) {
  if (!digester_.joinable()) {
    if (size_ + bytes.size() <= kInlineDigestBytes) {
      digest_.Update(bytes);
      return;
    }
    digester_ = std::jthread([this](std::stop_token stop) { DigestQueued(stop); });
  }
  std::unique_lock lock(mutex_);
  queueChanged_.wait(lock, [&] { return queuedBytes_ < kMaxQueued; });
  queue_.emplace_back(bytes.begin(), bytes.end());
  queuedBytes_ += bytes.size();
  queueChanged_.notify_all();
}

// Digests what is queued; once asked to stop, what is left, then ends.
void DownloadFileSink::DigestQueued(std::stop_token stop) {
  for (;;) {
    std::vector<uint8_t> piece;
    {
      std::unique_lock lock(mutex_);
      queueChanged_.wait(lock, stop, [&] { return !queue_.empty(); });
      if (queue_.empty()) return;
      piece = std::move(queue_.front());
      queue_.pop_front();
      queuedBytes_ -= piece.size();
      queueChanged_.notify_all();
    }
    digest_.Update(piece);
  }
}

void DownloadFileSink::StopDigesting() {
  if (!digester_.joinable()) return;
  digester_.request_stop();
  digester_.join();
}

bool DownloadFileSink::Close() {
  std::lock_guard lock(fileMutex_);
  if (!file_) return false;
  try {
    file_->Close();
  } catch (const std::exception& e) {
    failure_ = e.what();
    file_.reset();
    return false;
  }
  file_.reset();
  StopDigesting();
  std::array<uint8_t, 20> out{};
  size_t length = digest_.End(out);
  md5_ = ToHex(std::span(out).first(length), HexCase::Upper);
  return true;
}

}  // namespace tessera
