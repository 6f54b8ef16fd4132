#include "update/engine/download_file_sink.h"

#include <array>

#include "io/hex_text.h"

namespace tessera {
namespace {

constexpr size_t kHeadBytes = 64;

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
  digest_.Update(bytes);
  size_ += bytes.size();
  if (head_.size() < kHeadBytes) {
    head_.insert(head_.end(), bytes.begin(), bytes.begin() + std::min(bytes.size(), kHeadBytes - head_.size()));
  }
  return true;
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
  std::array<uint8_t, 20> out{};
  size_t length = digest_.End(out);
  md5_ = ToHex(std::span(out).first(length), HexCase::Upper);
  return true;
}

}  // namespace tessera
