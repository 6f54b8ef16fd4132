#include "update/engine/download_file_sink.h"

#include <array>

#include "io/hex_text.h"

namespace tessera {
namespace {

constexpr size_t kHeadBytes = 64;
// Bodies up to this size are digested as they are written, larger ones on
// the digest thread, with at most kMaxQueued bytes waiting for it.
constexpr uint64_t kInlineDigestBytes = uint64_t(1) << 20;
constexpr size_t kMaxQueued = size_t(4) << 20;

}  // namespace

DownloadFileSink::DownloadFileSink(std::filesystem::path path)
    : path_(std::move(path)) {
  CreateParentFolder(path_);
  file_ = std::make_unique<FileSink>(path_);
}

bool DownloadFileSink::Write(std::span<const uint8_t> bytes) {
  if (!file_) return false;
  try {
    file_->Write(bytes);
  } catch (const std::exception& e) {
    failure_ = e.what();
    file_.reset();
    return false;
  }
  Digest(bytes);
  size_ += bytes.size();
  if (head_.size() < kHeadBytes) {
    head_.insert(head_.end(), bytes.begin(), bytes.begin() + std::min(bytes.size(), kHeadBytes - head_.size()));
  }
  return true;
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
