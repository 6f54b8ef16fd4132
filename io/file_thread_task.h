#pragma once
// FileThreadTask: compresses (optionally) and writes a byte array to a file
// on a thread of its own; the outcome is reported on the main thread,
// through `error(exception)` (or the log when there is no error callback)
// or `finish`. It always marks itself finished, so its caller is always told.

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "io/thread_task.h"

namespace tessera {

class FileThreadTask : public ThreadTask {
 public:
  using FinishCallback = std::function<void()>;
  using ErrorCallback = std::function<void(const std::exception& exception)>;

  // Makes the task and adds it to ThreadManager. With `isCompress` the file
  // holds the bytes as a zlib stream; the folder is created when missing.
  static std::shared_ptr<FileThreadTask> StartTask(std::string filePath, std::vector<uint8_t> fileBytes,
                                                   bool isCompress, FinishCallback finish, ErrorCallback error = {});

  FileThreadTask(std::string filePath, std::vector<uint8_t> fileBytes, bool isCompress, FinishCallback finish, ErrorCallback error);

  std::exception_ptr exception() const { return _exception; }

 protected:
  void Run() override;
  void Finish() override;

 private:
  std::string filePath;
  std::vector<uint8_t> fileBytes;
  bool isCompress = false;
  FinishCallback _finish;
  ErrorCallback _error;
  std::exception_ptr _exception;
};

}  // namespace tessera
