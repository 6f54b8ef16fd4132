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
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/web/web_request.h"
#include "io/digest.h"
#include "io/file_io.h"

namespace tessera {

// A resumable body lives in a file that outlasts failed attempts and
// restarts; beside it, the validator (ETag or Last-Modified) of the
// response its bytes came from. Without a validator it is never continued:
// no one could tell whether the rest belongs to the same version.
struct ResumableFile {
  std::filesystem::path path;
  std::filesystem::path validatorPath;
};

class DownloadFileSink : public engine::WebBodySink {
 public:
  // Creates (or empties) `path`; throws FileError when it cannot.
  explicit DownloadFileSink(std::filesystem::path path);
  // Continues `file` when it holds a prefix with a validator (digesting
  // that prefix first), else starts it empty. Throws FileError.
  explicit DownloadFileSink(const ResumableFile& file);
  ~DownloadFileSink() override;
  DownloadFileSink(const DownloadFileSink&) = delete;
  DownloadFileSink& operator=(const DownloadFileSink&) = delete;

  bool Begin(long status, const engine::WebHeaders& headers) override;
  bool Write(std::span<const uint8_t> bytes) override;
  std::string failure() const override;

  // Closes the file: true unless a write failed (failure() says why).
  bool Close();
  // Stops taking bytes and closes the file as it is, for a transfer that
  // was aborted and may still be writing; the kept bytes can be continued.
  void Detach();
  // Detach, then removes the file (and its validator).
  void Discard();
  bool resumable() const { return validatorPath_.has_value(); }
  // The answer (`status`, `headers`) says the range asked for starts at the
  // end of the file (416): the kept part is the whole body, for its MD5 to
  // confirm.
  bool KeptWhole(long status, const engine::WebHeaders& headers) const;
  // Where a resumed body continues (0: from the start) and the validator
  // the request must send with its Range.
  uint64_t resumeOffset() const { return resumeOffset_; }
  const std::string& validator() const { return validator_; }
  const std::filesystem::path& path() const { return path_; }
  uint64_t size() const { return size_; }
  // The body's MD5, 32 upper-case hex digits (after Close).
  const std::string& md5() const { return md5_; }
  // The body's first bytes, to recognise a page served in place of the file.
  const std::vector<uint8_t>& head() const { return head_; }

 private:
  void Digest(std::span<const uint8_t> bytes);
  void Take(std::span<const uint8_t> bytes);
  void DigestPrefix();
  bool StartOver(const engine::WebHeaders& headers);
  void DigestQueued(std::stop_token stop);
  void StopDigesting();

  std::filesystem::path path_;
  std::optional<std::filesystem::path> validatorPath_;  // set when resumable
  std::string validator_;
  uint64_t resumeOffset_ = 0;
  bool discard_ = false;  // an error status: its text is no part of the file
  mutable std::mutex fileMutex_;  // guards the file against Detach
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
