/*
 * Splits a file write into two halves: Run compresses and writes, keeping any exception instead of
 * letting it leave the thread, and Finish later turns the stored outcome into one callback.
 * StartTask builds the task and queues it.
 */
#include "io/file_thread_task.h"

#include "logging/game_debug.h"
#include "io/file_helper.h"
#include "io/thread_manager.h"
#include "io/zip_lib_utils.h"

namespace tessera {

std::shared_ptr<FileThreadTask> FileThreadTask::StartTask(std::string filePath, std::vector<uint8_t> fileBytes,
                                                          bool isCompress, FinishCallback finish, ErrorCallback error) {
  auto task = std::make_shared<FileThreadTask>(std::move(filePath), std::move(fileBytes), isCompress,
                                               std::move(finish), std::move(error));
  ThreadManager::Instance().AddThread(task);
  return task;
}

FileThreadTask::FileThreadTask(std::string path, std::vector<uint8_t> bytes, bool compress, FinishCallback finish, ErrorCallback error)
    : filePath(std::move(path)),
      fileBytes(std::move(bytes)),
      isCompress(compress),
      _finish(std::move(finish)),
      _error(std::move(error)) {}

void FileThreadTask::Run() {
  try {
    // Moving the input out lets the uncompressed buffer go as soon as the compressed one replaces
    // it.
    std::vector<uint8_t> bytes = std::move(fileBytes);
    if (isCompress) bytes = ZipLibUtils::CompressThread(bytes);
    FileHelper::WriteAllBytes(filePath, bytes);
  } catch (...) {
    _exception = std::current_exception();  // stored before the state changes
  }
  fileBytes = {};
  filePath.clear();
  // Reached after success and failure alike, because the catch above swallows the exception.
  SetFinished();
}

void FileThreadTask::Finish() {
  if (!_exception) {
    // Called outside the try below, so an exception from the finish callback is not passed to
    // `_error`.
    if (_finish) _finish();
    return;
  }
  try {
    std::rethrow_exception(_exception);
  } catch (const std::exception& e) {
    if (_error) {
      _error(e);
    } else {
      GameDebug::LogException(e);
    }
  }
}

}  // namespace tessera
