#pragma once
// FileHelper: the framework's own file calls (not published to scripts).
// Paths are used as given; nothing is prefixed or resolved.
//
//   Reads (ReadAll*, LoadByteArray*, ReadJson*) never throw: on failure they
//   log the reason as an error and give nothing.
//   Writes and folder operations throw FileError to the caller.
//   The static operations share no state and may run on any thread.
//
// The asynchronous whole-file read and write run on the engine's worker
// pool (synchronously when there is no engine). Their callbacks run on the
// worker thread that completes the transfer, not on the main thread;
// ReadFileAsyncByRoutine lets main-thread code wait for the end.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/routine/routine.h"
#include "io/byte_array.h"
#include "io/file_io.h"
#include "io/json_helper.h"

namespace tessera {
namespace engine {
class WebRequest;
}

class FileHelper {
 public:
  using OnLoadFinish = std::function<void(FileHelper& helper)>;
  using OnError = std::function<void(const std::string& path, const std::string& error)>;

  // ---- files and folders
  static bool IsExist(const std::filesystem::path& path);  // a file, not a folder
  static void CreateDirectory(const std::filesystem::path& path);
  // A non-empty folder with `recursive` false throws.
  static void DeleteDirectory(const std::filesystem::path& dir, bool recursive);
  static void DeleteFile(const std::filesystem::path& file);
  // "file://" followed by the path unchanged.
  static std::string GetLocalFileUrl(std::string_view filePath);

  // ---- whole-file reads (log and give nothing on failure)
  static std::optional<std::vector<uint8_t>> ReadAllBytes(const std::filesystem::path& path);
  // Encoding from a byte-order mark, UTF-8 otherwise; the result is UTF-8.
  static std::optional<std::string> ReadAllText(const std::filesystem::path& path);
  static std::shared_ptr<tessera::ByteArray> LoadByteArrayFromFile(const std::filesystem::path& filePath);

  // ---- whole-file writes (create the folder, replace the file, throw)
  static void WriteAllBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes);
  static void WriteAllBytes(const std::filesystem::path& path, const tessera::ByteArray& bytes);
  // The downloaded body of a finished request; a missing request throws
  // std::invalid_argument.
  static void WriteAllBytes(const std::filesystem::path& path, const engine::WebRequest* request);
  static void WriteAllText(const std::filesystem::path& path, std::string_view text);

  // ---- JSON records (see json_helper.h); readers log and give nothing on failure
  template <class T>
  static std::optional<T> ReadJsonFile(const std::filesystem::path& path, bool isUncompress = false) {
    return Guard<T>([&] { return JsonHelper::Parse<T>(FileJsonText(path, isUncompress)); });
  }
  // With `isUncompress` the text's bytes are a zlib stream to inflate first.
  template <class T>
  static std::optional<T> ReadJsonText(std::string_view json, bool isUncompress = false) {
    return Guard<T>([&] { return JsonHelper::Parse<T>(isUncompress ? InflatedText(AsSpan(json)) : std::string(json)); });
  }
  template <class T>
  static std::optional<T> ReadJsonBytes(std::span<const uint8_t> jsonBytes, bool isUncompress = true) {
    return Guard<T>([&] {
      return JsonHelper::Parse<T>(isUncompress ? InflatedText(jsonBytes) : std::string(jsonBytes.begin(), jsonBytes.end()));
    });
  }
  template <class T>
  static void SaveJsonObj(const T& obj, const std::filesystem::path& savePath, bool isCompress = false,
                          bool prettyPrint = true) {
    SaveJsonText(JsonHelper::ToJson(obj, prettyPrint), savePath, isCompress);
  }
  // With `isCompress` the text is stored as a zlib stream (level 9).
  static void SaveJsonText(std::string_view json, const std::filesystem::path& savePath, bool isCompress = false);

  // ---- asynchronous whole-file transfer
  // Null when the file is missing ("Error: Could not find file <path>" to
  // errorCallback when given, else logged) or cannot be opened.
  static std::shared_ptr<FileHelper> ReadFileAsync(const std::filesystem::path& path, OnLoadFinish finishCallback,
                                                   OnError errorCallback = {});
  // A routine that starts ReadFileAsync and ends on the first frame after
  // the caller's callback ran.
  static engine::Routine ReadFileAsyncByRoutine(std::filesystem::path path, OnLoadFinish finishCallback,
                                                OnError errorCallback = {});
  // Null when `byteArray` is null or the file cannot be opened.
  static std::shared_ptr<FileHelper> WriteFileAsync(const std::filesystem::path& path,
                                                    std::shared_ptr<const tessera::ByteArray> byteArray,
                                                    OnLoadFinish finishCallback, OnError errorCallback = {});

  const std::string& FilePath() const { return mPath; }
  // The file's content (read) or the bytes being written; complete once
  // the finish callback has been called.
  const std::vector<uint8_t>& Bytes() const { return mBuffer; }
  // A byte buffer holding a copy of Bytes(), made on first request.
  std::shared_ptr<tessera::ByteArray> ByteArray();
  // Bytes transferred so far divided by the total (1 for an empty file).
  float GetAsyncProgress() const;

  FileHelper(std::string path, OnLoadFinish finishCallback, OnError errorCallback);

 private:
  static std::span<const uint8_t> AsSpan(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
  }
  static std::string FileJsonText(const std::filesystem::path& path, bool isUncompress);
  static std::string InflatedText(std::span<const uint8_t> bytes);
  static void LogReadFailure(const std::exception& e);
  template <class T, class F>
  static std::optional<T> Guard(F&& parse) {
    try {
      return parse();
    } catch (const std::exception& e) {
      LogReadFailure(e);
      return std::nullopt;
    }
  }
  void Fail(const std::string& message);  // "Error: " + message logged, message to errorCallback
  void RunRead(std::shared_ptr<std::FILE> file);
  void RunWrite(std::shared_ptr<std::FILE> file);

  std::string mPath;
  std::vector<uint8_t> mBuffer;
  std::atomic<int64_t> mBufferSize{0};  // bytes transferred so far
  std::atomic<int64_t> mTotalSize{0};   // bytes to transfer
  std::shared_ptr<tessera::ByteArray> mByteArray;
  OnLoadFinish mFinishCallback;
  OnError mErrorCallback;
};

}  // namespace tessera
