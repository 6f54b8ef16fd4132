#pragma once
// One upload to the cloud storage service, on a thread of its own
// (ThreadTask), and the queue its outcome goes to. Internal to QiniuCloud.

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "io/byte_array.h"
#include "io/thread_task.h"
#include "platform/cloud/qiniu_cloud.h"

namespace tessera {

// Finished uploads (key, success) in the order they finished. Written by
// upload threads, read by the main thread; every access to the items holds
// the lock. The count mirrors their number so that the main thread's
// per-frame check of an idle queue takes no lock.
class UploadFinishQueue {
 public:
  // Push raises `mark`.
  explicit UploadFinishQueue(const engine::WorkMark& mark) : mark_(mark) {}
  void Push(std::string key, bool success);
  std::optional<std::pair<std::string, bool>> Pop();
  size_t Size() const;
  void Clear();
  // Lock-free; an item pushed while this runs may be seen next frame.
  bool Empty() const { return count_.load(std::memory_order_acquire) == 0; }

 private:
  const engine::WorkMark& mark_;
  mutable std::mutex mutex_;
  std::deque<std::pair<std::string, bool>> items_;
  std::atomic<size_t> count_{0};
};

class QiniuUploadTask : public ThreadTask {
 public:
  struct Job {
    ByteArray data;
    std::string scope;  // the bucket
    std::string key;    // empty: a fresh GUID
    bool overwrite = true;
    std::string mimeType;  // empty: none sent
  };

  // `account` is copied: the task never reads shared settings.
  QiniuUploadTask(Job job, QiniuSettings account, int64_t deadline, UploadFinishQueue& results);
  ~QiniuUploadTask() override;

  // A new random GUID, 36 characters with hyphens.
  static std::string NewGuid();

 protected:
  void Run() override;

 private:
  // The HTTP status of the form post, or 0 when the transfer failed.
  long Post(const std::string& key, const std::string& token);

  Job job_;
  QiniuSettings account_;
  int64_t deadline_;
  UploadFinishQueue& results_;
};

}  // namespace tessera
