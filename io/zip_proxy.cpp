/*
 * Extracts zip archives on worker threads and reports the outcome on the thread that polls.
 * Extract puts a proxy in the list and queues Run, which feeds the counters from ExtractArchive's
 * callbacks and ends in MarkDone. CheckOut later takes finished proxies out and calls their
 * callbacks. No lock guards a proxy's own state: the counters are atomic, and the done flag
 * publishes the stored exception.
 */
#include "io/zip_proxy.h"

#include <stdexcept>

#include "logging/game_debug.h"
#include "engine/jobs/worker_pool.h"

namespace tessera {

ZipProxy::ZipProxy(std::string zipFile, std::string outFolder, FinishCallback finishCallback,
                   ErrorCallback errorCallback)
    : mZipFile(std::move(zipFile)),
      mOutFolder(std::move(outFolder)),
      mFinishCallback(std::move(finishCallback)),
      mErrorCallback(std::move(errorCallback)) {}

std::shared_ptr<ZipProxy> ZipProxy::Extract(ZipProxyList& list, engine::WorkerPool& pool, std::string zipFile,
                                            std::string outFolder, std::optional<std::vector<uint8_t>> inputStream,
                                            FinishCallback finishCallback, ErrorCallback errorCallback,
                                            ExtractOptions options) {
  auto proxy = std::make_shared<ZipProxy>(std::move(zipFile), std::move(outFolder), std::move(finishCallback),
                                          std::move(errorCallback));
  list.Add(proxy);
  // The task holds its own reference, so the proxy outlives both the list entry and the caller's
  // pointer. The lambda is mutable because it moves the captured bytes on to Run.
  pool.Submit([proxy, input = std::move(inputStream), options]() mutable { proxy->Run(std::move(input), options); });
  return proxy;
}

float ZipProxy::progress() const {
  // Read once, so the zero test and the division use the same value; 3 of 4 entries gives 0.75.
  int64_t total = totalCount();
  return total == 0 ? 0.0f : float(completedCount()) / float(total);
}

void ZipProxy::Run(std::optional<std::vector<uint8_t>> inputStream, const ExtractOptions& options) {
  try {
    ZipReader reader = inputStream ? ZipReader::OpenMemory(std::move(*inputStream), {}, mZipFile)
                                   : ZipReader::OpenFile(mZipFile);
    ExtractArchive(
        reader, mOutFolder, options,
        [this](uint64_t total) {
          SetTotal(int64_t(total));
          mCompletedCount.store(0, std::memory_order_relaxed);
        },
        [this] { EntryDone(); });
    MarkDone();
  } catch (...) {
    MarkDone(std::current_exception());
  }
}

void ZipProxy::MarkDone(std::exception_ptr failure) {
  if (failure) {
    mException = std::move(failure);
    mIsError.store(true, std::memory_order_relaxed);
  }
  // Must come last: the release store pairs with the acquire load in isDone, so a thread that sees
  // the flag also sees mIsError and mException. Set earlier, a failed extraction could reach the
  // finish callback.
  mIsDone.store(true, std::memory_order_release);
}

void ZipProxyList::Add(std::shared_ptr<ZipProxy> proxy) {
  std::lock_guard lock(mutex_);
  proxies_.push_back(std::move(proxy));
}

bool ZipProxyList::Empty() const {
  std::lock_guard lock(mutex_);
  return proxies_.empty();
}

size_t ZipProxyList::Size() const {
  std::lock_guard lock(mutex_);
  return proxies_.size();
}

float ZipProxyList::CheckOut(std::string* log) {
  std::vector<std::shared_ptr<ZipProxy>> finished;
  float sum = 0;
  size_t count = 0;
  {
    std::lock_guard lock(mutex_);
    count = proxies_.size();
    std::vector<std::shared_ptr<ZipProxy>> remaining;
    for (auto& proxy : proxies_) {
      if (proxy->isDone()) {
        finished.push_back(proxy);
        sum += 1.0f;
        if (log) *log += "Name:" + proxy->mZipFile + "\nFinish\n";
      } else {
        sum += proxy->progress();
        if (log) *log += "Name:" + proxy->mZipFile + "\nProgress:" + std::to_string(proxy->progress()) + "\n";
        remaining.push_back(std::move(proxy));
      }
    }
    proxies_ = std::move(remaining);
  }
  // The count includes the proxies just removed: one finished and one halfway give 1.5 / 2 = 0.75.
  float total = count == 0 ? 0.0f : sum / float(count);
  if (log && count > 0) *log += "Total Progress:" + std::to_string(total);
  // Callbacks run without the lock held, so they may start new extractions.
  for (const auto& proxy : finished) {
    // A std::exception thrown by one callback is logged, so the remaining callbacks still run.
    try {
      if (proxy->isError()) {
        if (proxy->mErrorCallback) {
          try {
            // Rethrown to recover the object: a std::exception is passed on as it is, anything
            // else becomes a runtime_error naming the archive.
            std::rethrow_exception(proxy->mException);
          } catch (const std::exception& e) {
            proxy->mErrorCallback(e);
          } catch (...) {
            proxy->mErrorCallback(std::runtime_error("extraction of " + proxy->mZipFile + " failed"));
          }
        }
      } else if (proxy->mFinishCallback) {
        proxy->mFinishCallback(*proxy);
      }
    } catch (const std::exception& e) {
      GameDebug::LogException(e);
    }
  }
  return total;
}

}  // namespace tessera
