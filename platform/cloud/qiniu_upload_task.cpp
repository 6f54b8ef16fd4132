/*
 * Runs one form upload on its own thread and hands the outcome to a queue for the main thread. Run
 * settles the key, signs a token if both account keys are present, posts the form and pushes the
 * key with a success flag. The queue guards its items with a mutex and mirrors their number in an
 * atomic, which each change updates while the lock is still held.
 */
#include "platform/cloud/qiniu_upload_task.h"

#include <cstdio>
#include <memory>
#include <random>

#include "engine/web/blocking_request.h"
#include "logging/game_debug.h"
#include "platform/cloud/qiniu_auth.h"

namespace tessera {

void UploadFinishQueue::Push(std::string key, bool success) {
  std::lock_guard lock(mutex_);
  items_.emplace_back(std::move(key), success);
  count_.store(items_.size(), std::memory_order_release);
  // Raised last, so a reader that reacts to the mark already finds the item and a count above
  // zero.
  mark_.Raise();
}

std::optional<std::pair<std::string, bool>> UploadFinishQueue::Pop() {
  std::lock_guard lock(mutex_);
  if (items_.empty()) return std::nullopt;
  auto item = std::move(items_.front());
  items_.pop_front();
  count_.store(items_.size(), std::memory_order_release);
  return item;
}

size_t UploadFinishQueue::Size() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

void UploadFinishQueue::Clear() {
  std::lock_guard lock(mutex_);
  items_.clear();
  count_.store(0, std::memory_order_release);
}

QiniuUploadTask::QiniuUploadTask(Job job, QiniuSettings account, int64_t deadline, UploadFinishQueue& results)
    : job_(std::move(job)), account_(std::move(account)), deadline_(deadline), results_(results) {}

// Waits here because the members go as soon as this body ends, and Run still uses them on the
// other thread.
QiniuUploadTask::~QiniuUploadTask() { Wait(); }

std::string QiniuUploadTask::NewGuid() {
  std::random_device device;
  std::mt19937_64 random((uint64_t(device()) << 32) ^ device());
  uint64_t high = random();
  uint64_t low = random();
  high = (high & ~0xF000ull) | 0x4000ull;                    // version 4
  low = (low & ~(3ull << 62)) | (2ull << 62);                // RFC 4122 variant
  // 32 hex digits, 4 hyphens and the closing zero make 37.
  char text[37];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", unsigned(high >> 32), unsigned(high >> 16 & 0xFFFF),
                unsigned(high & 0xFFFF), unsigned(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
  return text;
}

void QiniuUploadTask::Run() {
  std::string key = job_.key.empty() ? NewGuid() : job_.key;
  std::string token;
  // With either key missing the token stays empty and the form is posted all the same; the
  // server's refusal then becomes an ordinary failed result.
  if (!account_.accessKey.empty() && !account_.secretKey.empty()) {
    // "bucket:key" lets an upload replace the file stored under the key.
    std::string scope = job_.overwrite ? job_.scope + ":" + key : job_.scope;
    token = QiniuAuth::UploadToken(account_.accessKey, account_.secretKey, scope, deadline_);
  }
  long status = Post(key, token);
  // Post gives 0 for a failed transfer, which falls outside this range like any refusal.
  bool success = status >= 200 && status <= 299;
  if (success) GameDebug::Log("send: Hello, Qiniu Cloud!");
  // Pushed before the task counts as finished, so code that waits for the end finds the result
  // queued. The key is moved away here and must not be used afterwards.
  results_.Push(std::move(key), success);
  SetFinished();
}

long QiniuUploadTask::Post(const std::string& key, const std::string& token) {
  const auto& bytes = job_.data.bytes();
  engine::BlockingRequest request{
      .url = account_.uploadUrl,
      .form = {{.name = "token", .data = {token.begin(), token.end()}},
               {.name = "key", .data = {key.begin(), key.end()}},
               {.name = "file", .data = {bytes.begin(), bytes.end()}, .fileName = "file", .contentType = job_.mimeType}},
      .httpStatusIsError = false,
      .keepBody = false,
      .connectTimeoutSeconds = 15,
  };
  engine::BlockingResponse response = request.Perform();
  return response.error ? 0 : response.responseCode;
}

}  // namespace tessera
