#include "io/file_helper.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "logging/game_debug.h"
#include "engine/engine.h"
#include "engine/web/web_request.h"
#include "io/text_encoding.h"
#include "io/zip_lib_utils.h"

namespace tessera {
namespace fs = std::filesystem;
namespace {

using FileHandle = std::shared_ptr<std::FILE>;

FileHandle OpenHandle(const fs::path& path, const char* mode) {
  std::FILE* f = std::fopen(path.c_str(), mode);
  // A shared_ptr runs its deleter even on a null pointer, so a failed open must not be wrapped:
  // fclose may not be given null.
  return f ? FileHandle(f, &std::fclose) : nullptr;
}

std::string PathText(const fs::path& p) { return p.string(); }

// Runs on the engine's worker pool, or at once without an engine.
void RunInBackground(std::function<void()> job) {
  if (engine::Engine* engine = engine::Engine::TryCurrent()) {
    engine->workers().Submit(std::move(job));
  } else {
    // The job ends before this returns, so without an engine the callbacks have already run when
    // the caller gets its helper.
    job();
  }
}

}  // namespace

// ------------------------------------------------------------ files and folders

bool FileHelper::IsExist(const fs::path& path) {
  std::error_code ec;
  // The error_code overload makes a failed lookup count as false instead of throwing.
  return fs::is_regular_file(path, ec);
}

void FileHelper::CreateDirectory(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return;
  // Creates missing parent folders too.
  fs::create_directories(path, ec);
  if (ec) throw FileError("Could not create folder " + PathText(path) + ": " + ec.message());
}

void FileHelper::DeleteDirectory(const fs::path& dir, bool recursive) {
  std::error_code ec;
  // A missing folder, or a path that names a file, is nothing to delete and no error.
  if (!fs::is_directory(dir, ec)) return;
  if (recursive) {
    fs::remove_all(dir, ec);
  } else if (!fs::is_empty(dir, ec)) {
    throw FileError("Could not delete folder " + PathText(dir) + ": the folder is not empty");
  } else {
    fs::remove(dir, ec);
  }
  if (ec) throw FileError("Could not delete folder " + PathText(dir) + ": " + ec.message());
}

void FileHelper::DeleteFile(const fs::path& file) {
  std::error_code ec;
  // is_regular_file follows links and is false for a dangling one, so the second test lets such a
  // link be removed. The removal takes the link itself, not its target. A missing file returns
  // quietly.
  if (!fs::is_regular_file(file, ec) && !fs::is_symlink(file, ec)) return;
  fs::remove(file, ec);
  if (ec) throw FileError("Could not delete file " + PathText(file) + ": " + ec.message());
}

std::string FileHelper::GetLocalFileUrl(std::string_view filePath) { return "file://" + std::string(filePath); }

// ------------------------------------------------------------ reads

void FileHelper::LogReadFailure(const std::exception& e) { GameDebug::LogError(e.what()); }

// An empty file gives an empty vector, which callers can tell from the nullopt of a failure.
std::optional<std::vector<uint8_t>> FileHelper::ReadAllBytes(const fs::path& path) {
  return Guard<std::vector<uint8_t>>([&] { return ReadFileBytes(path); });
}

std::optional<std::string> FileHelper::ReadAllText(const fs::path& path) {
  // Decoding also happens inside Guard, so an exception from it is logged like a failed read.
  return Guard<std::string>([&] { return DecodeWithByteOrderMark(ReadFileBytes(path)); });
}

std::shared_ptr<ByteArray> FileHelper::LoadByteArrayFromFile(const fs::path& filePath) {
  auto bytes = ReadAllBytes(filePath);
  // Inside the class the bare name ByteArray means the member function, hence the qualified type.
  return bytes ? std::make_shared<tessera::ByteArray>(std::move(*bytes)) : nullptr;
}

// Throws on failure, so ReadJsonFile calls it inside Guard. Inflated text gets no byte-order mark
// handling, only plain files do.
std::string FileHelper::FileJsonText(const fs::path& path, bool isUncompress) {
  auto bytes = ReadFileBytes(path);
  return isUncompress ? InflatedText(bytes) : DecodeWithByteOrderMark(bytes);
}

std::string FileHelper::InflatedText(std::span<const uint8_t> bytes) {
  if (bytes.empty()) throw CompressionError("Uncompress error inputBytes Len = 0");
  auto inflated = ZipLibUtils::Uncompress(bytes);
  return std::string(AsText(inflated));
}

// ------------------------------------------------------------ writes

void FileHelper::WriteAllBytes(const fs::path& path, std::span<const uint8_t> bytes) { WriteFileBytes(path, bytes); }

void FileHelper::WriteAllBytes(const fs::path& path, const tessera::ByteArray& bytes) {
  WriteFileBytes(path, bytes.bytes());
}

void FileHelper::WriteAllBytes(const fs::path& path, const engine::WebRequest* request) {
  // Checked before the file is opened, so a null request leaves an existing file as it was.
  if (!request) throw std::invalid_argument("FileHelper.WriteAllBytes: the request is null");
  WriteFileBytes(path, request->bytes());
}

void FileHelper::WriteAllText(const fs::path& path, std::string_view text) { WriteFileBytes(path, AsBytes(text)); }

void FileHelper::SaveJsonText(std::string_view json, const fs::path& savePath, bool isCompress) {
  if (isCompress) {
    // Compression finishes in memory before the file is opened, so an exception from it does not
    // truncate the old file.
    WriteAllBytes(savePath, ZipLibUtils::Compress(AsBytes(json)));
  } else {
    WriteAllText(savePath, json);
  }
}

// ------------------------------------------------------------ asynchronous transfer

FileHelper::FileHelper(std::string path, OnLoadFinish finishCallback, OnError errorCallback)
    : mPath(std::move(path)), mFinishCallback(std::move(finishCallback)), mErrorCallback(std::move(errorCallback)) {}

// Logs even when there is a callback, unlike report in ReadFileAsync, which logs only when there
// is none.
void FileHelper::Fail(const std::string& message) {
  GameDebug::LogError("Error: " + message);
  if (mErrorCallback) mErrorCallback(mPath, message);
}

std::shared_ptr<FileHelper> FileHelper::ReadFileAsync(const fs::path& path, OnLoadFinish finishCallback,
                                                      OnError errorCallback) {
  // Covers failures before a helper exists. It refers to the errorCallback parameter, so it must
  // not be used once that has been moved into the helper.
  auto report = [&](const std::string& text) {
    if (errorCallback) {
      errorCallback(PathText(path), text);
    } else {
      GameDebug::LogError(text);
    }
  };
  if (!IsExist(path)) {
    report("Error: Could not find file " + PathText(path));
    return nullptr;
  }
  FileHandle file = OpenHandle(path, "rb");
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (!file || ec) {
    report("Error: Could not read file " + PathText(path) + ": " + std::strerror(errno));
    return nullptr;
  }
  auto helper = std::make_shared<FileHelper>(PathText(path), std::move(finishCallback), std::move(errorCallback));
  // The buffer gets its full size before the job starts, so RunRead fills fixed storage. Until the
  // end, Bytes() shows zeros where nothing has been read yet.
  helper->mBuffer.resize(size);
  helper->mTotalSize.store(int64_t(size));
  // The job holds its own reference, so the transfer goes on even if the caller drops the returned
  // helper.
  RunInBackground([helper, file] { helper->RunRead(file); });
  return helper;
}

void FileHelper::RunRead(std::shared_ptr<std::FILE> file) {
  // Reads into the rest of the buffer until a read brings nothing: a file
  // that shrank meanwhile ends early, one that grew is cut at the size
  // measured when the read started.
  for (;;) {
    // Relaxed order is enough, as this thread is the only one changing the counter during a read.
    // For a 10-byte file the first pass may read 10, and the next asks for 0 bytes, gets 0 and
    // ends the loop.
    size_t offset = size_t(mBufferSize.load(std::memory_order_relaxed));
    size_t n = std::fread(mBuffer.data() + offset, 1, mBuffer.size() - offset, file.get());
    if (n == 0) break;
    mBufferSize.fetch_add(int64_t(n), std::memory_order_release);
  }
  // A count of 0 means either the end or an error, and only ferror tells them apart.
  if (std::ferror(file.get())) {
    Fail(std::string("Could not read file ") + mPath + ": " + std::strerror(errno));
    return;
  }
  file.reset();
  int64_t read = mBufferSize.load(std::memory_order_acquire);
  // Brings the total down to what arrived: if 100 bytes were measured and 60 read, the total and
  // the buffer both become 60 and the progress reaches 1.
  mTotalSize.store(read, std::memory_order_release);
  mBuffer.resize(size_t(read));
  if (mFinishCallback) mFinishCallback(*this);
}

// The path and callbacks come by value because the coroutine frame keeps such copies, while
// references could dangle after the first suspension.
engine::Routine FileHelper::ReadFileAsyncByRoutine(fs::path path, OnLoadFinish finishCallback, OnError errorCallback) {
  // Shared by the routine and both callbacks, so it stays valid whichever of them is destroyed
  // last.
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto helper = ReadFileAsync(
      path,
      [done, finishCallback](FileHelper& h) {
        if (finishCallback) finishCallback(h);
        // Set after the caller's callback, so the routine cannot end before that has returned. The
        // release pairs with the acquire in the loop below.
        done->store(true, std::memory_order_release);
      },
      [done, errorCallback](const std::string& p, const std::string& error) {
        if (errorCallback) errorCallback(p, error);
        done->store(true, std::memory_order_release);
      });
  if (!helper) co_return;  // the error was reported at once
  // The read may finish on its I/O thread before this line; the routine still
  // ends on a frame, never inside the call that started it.
  do {
    co_await engine::NextFrame{};
  } while (!done->load(std::memory_order_acquire));
}

std::shared_ptr<FileHelper> FileHelper::WriteFileAsync(const fs::path& path,
                                                       std::shared_ptr<const tessera::ByteArray> byteArray,
                                                       OnLoadFinish finishCallback, OnError errorCallback) {
  // Returns without a log line or a callback, and without touching the file.
  if (!byteArray) return nullptr;
  // Made before the folder and the file, so that Fail can report trouble with either.
  auto helper = std::make_shared<FileHelper>(PathText(path), std::move(finishCallback), std::move(errorCallback));
  try {
    CreateParentFolder(path);
  } catch (const std::exception& e) {
    helper->Fail(e.what());
    return nullptr;
  }
  // This truncates an existing file at once, before the background job runs.
  FileHandle file = OpenHandle(path, "wb");
  if (!file) {
    helper->Fail("Could not write file " + PathText(path) + ": " + std::strerror(errno));
    return nullptr;
  }
  // The helper has its own buffer, so the worker does not read the caller's array.
  helper->mBuffer = byteArray->bytes();
  helper->mTotalSize.store(int64_t(helper->mBuffer.size()));
  RunInBackground([helper, file] { helper->RunWrite(file); });
  return helper;
}

void FileHelper::RunWrite(std::shared_ptr<std::FILE> file) {
  // One fwrite moves the whole buffer, so progress jumps from 0 to its final value instead of
  // growing in steps.
  size_t n = mBuffer.empty() ? 0 : std::fwrite(mBuffer.data(), 1, mBuffer.size(), file.get());
  mBufferSize.store(int64_t(n), std::memory_order_release);
  // fwrite may only fill the stdio buffer. Flushing brings out errors such as a full disk before
  // success is reported.
  bool ok = n == mBuffer.size() && std::fflush(file.get()) == 0;
  file.reset();
  if (!ok) {
    Fail("Could not write file " + mPath + ": " + std::strerror(errno));
    return;
  }
  if (mFinishCallback) mFinishCallback(*this);
}

std::shared_ptr<ByteArray> FileHelper::ByteArray() {
  // The copy is made once and kept, so a call during a read would freeze the partly filled buffer.
  // Call it after the finish callback.
  if (!mByteArray) mByteArray = std::make_shared<tessera::ByteArray>(mBuffer);
  return mByteArray;
}

float FileHelper::GetAsyncProgress() const {
  int64_t total = mTotalSize.load(std::memory_order_acquire);
  // Avoids dividing by zero for an empty file. Otherwise 50 of 200 bytes gives 0.25.
  if (total == 0) return 1.0f;
  return float(mBufferSize.load(std::memory_order_acquire)) / float(total);
}

}  // namespace tessera
