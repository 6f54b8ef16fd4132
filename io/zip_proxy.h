#pragma once
// One background extraction of a zip archive, and the list of extractions
// not yet reported to their callers.
//
// The worker thread fills the counts and flags through the worker-side
// calls below and sets the done flag last; the main thread polls the list
// (ZipProxyList::CheckOut) and calls each finished extraction's callback
// exactly once, on the main thread, outside the list's lock.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "io/zip_extract.h"

namespace tessera {
namespace engine {
class WorkerPool;
}

class ZipProxyList;

class ZipProxy {
 public:
  using FinishCallback = std::function<void(ZipProxy& proxy)>;
  using ErrorCallback = std::function<void(const std::exception& error)>;

  // Appends a new extraction to `list` and queues it on `pool`. The archive
  // is `inputStream` when given (then `zipFile` only labels it), otherwise
  // the file `zipFile`.
  static std::shared_ptr<ZipProxy> Extract(ZipProxyList& list, engine::WorkerPool& pool, std::string zipFile,
                                           std::string outFolder, std::optional<std::vector<uint8_t>> inputStream,
                                           FinishCallback finishCallback, ErrorCallback errorCallback = {},
                                           ExtractOptions options = {});

  ZipProxy(std::string zipFile, std::string outFolder, FinishCallback finishCallback, ErrorCallback errorCallback);

  const std::string& zipFile() const { return mZipFile; }
  const std::string& outFolder() const { return mOutFolder; }
  bool isDone() const { return mIsDone.load(std::memory_order_acquire); }
  bool isError() const { return mIsError.load(std::memory_order_relaxed); }
  int64_t totalCount() const { return mTotalCount.load(std::memory_order_relaxed); }
  int64_t completedCount() const { return mCompletedCount.load(std::memory_order_relaxed); }
  // Progress of this extraction: completed / total, 0 while the total is 0.
  float progress() const;
  // The failure; only meaningful once isDone() and isError().
  std::exception_ptr exception() const { return mException; }

  // Worker side. Run does the whole extraction and ends with MarkDone.
  void Run(std::optional<std::vector<uint8_t>> inputStream, const ExtractOptions& options);
  void SetTotal(int64_t total) { mTotalCount.store(total, std::memory_order_relaxed); }
  void EntryDone() { mCompletedCount.fetch_add(1, std::memory_order_relaxed); }
  void MarkDone(std::exception_ptr failure = nullptr);

 private:
  friend class ZipProxyList;

  std::string mZipFile;
  std::string mOutFolder;
  std::atomic<bool> mIsDone{false};
  std::atomic<bool> mIsError{false};
  std::atomic<int64_t> mTotalCount{0};
  std::atomic<int64_t> mCompletedCount{0};
  std::exception_ptr mException;
  FinishCallback mFinishCallback;
  ErrorCallback mErrorCallback;
};

// The extractions not yet reported. Adding is thread-safe; CheckOut runs on
// the main thread.
class ZipProxyList {
 public:
  void Add(std::shared_ptr<ZipProxy> proxy);
  bool Empty() const;
  size_t Size() const;

  // One polling pass: every finished extraction leaves the list and gets
  // its callback; the result is the overall progress (finished ones count
  // as 1, the others as their own progress, divided by the number of
  // extractions in the pass; 0 with none). Callbacks may start new
  // extractions; those are reported in a later pass. With `log` set, the
  // pass's report lines are appended to it.
  float CheckOut(std::string* log = nullptr);

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<ZipProxy>> proxies_;
};

}  // namespace tessera
