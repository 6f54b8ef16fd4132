#pragma once
// DownloadFileSink: a downloaded body written to a file and digested as it
// arrives, so a file of any size costs the same little memory. Write runs
// on the web transport thread; the rest on the main thread once the
// transfer has ended. Past its first megabyte a body is digested on a
// thread of its own, so that hashing keeps pace with the network instead
// of adding to it; at most a few megabytes wait for it.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/web/web_request.h"
#include "io/digest.h"
#include "io/file_io.h"

namespace tessera {

class DownloadFileSink : public engine::WebBodySink {
 public:
  // Creates (or empties) `path`; throws FileError when it cannot.
  explicit DownloadFileSink(std::filesystem::path path);
  ~DownloadFileSink() override;
  DownloadFileSink(const DownloadFileSink&) = delete;
  DownloadFileSink& operator=(const DownloadFileSink&) = delete;

  bool Write(std::span<const uint8_t> bytes) override;
  std::string failure() const override { return failure_; }

  // Closes the file: true unless a write failed (failure() says why).
  bool Close();
  const std::filesystem::path& path() const { return path_; }
  uint64_t size() const { return size_; }
  // The body's MD5, 32 upper-case hex digits (after Close).
  const std::string& md5() const { return md5_; }
  // The body's first bytes, to recognise a page served in place of the file.
  const std::vector<uint8_t>& head() const { return head_; }

 private:
  void Digest(std::span<const uint8_t> bytes);
  void DigestQueued(std::stop_token stop);
  void StopDigesting();

  std::filesystem::path path_;
  std::unique_ptr<FileSink> file_;
  std::mutex mutex_;  // guards the queue
  std::condition_variable_any queueChanged_;
  std::deque<std::vector<uint8_t>> queue_;
  size_t queuedBytes_ = 0;
  DigestStream digest_{DigestKind::MD5};
  uint64_t size_ = 0;
  std::vector<uint8_t> head_;
  std::string md5_;
  std::string failure_;
  std::jthread digester_;  // last: joined before the parts it reads go
};

}  // namespace tessera
