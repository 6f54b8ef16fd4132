#pragma once
// ZipManager: background extraction of zip archives on the engine's worker
// pool, polled every 0.2 s of real time by a routine on the main thread,
// which reports finished extractions through their callbacks (always on the
// main thread) and keeps the overall Progress. Also writes zip archives from
// files and folders.
//
// A component on the scene object "ZipManager", kept across scene changes.
// Callbacks are only delivered while the polling routine runs: callers
// start it with StarWork and stop it with StopWork.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"
#include "io/zip_proxy.h"

namespace tessera {

class ZipManager : public engine::Component {
 public:
  static constexpr float POLL_INTERVAL_SECONDS = 0.2f;

  // The component in the scene, or a new one; surplus copies are destroyed.
  // Null without an engine or once the application has begun to quit.
  static ZipManager* Instance();

  void StarWork();
  // Refused while extractions are pending: logs
  // "当前还存在解压中的任务，无法停止" and keeps polling.
  void StopWork();
  bool IsWorking() const { return _routine != 0; }
  bool HasTask() const { return !_proxies.Empty(); }
  float Progress() const { return _progress; }

  // Extracts the archive file `zipFile`, or the archive bytes `inputStream`
  // (then `zipFile` only labels it), under `outFolder`; see ExtractArchive
  // for the entries that are refused.
  std::shared_ptr<ZipProxy> Extract(std::string zipFile, std::string outFolder, ZipProxy::FinishCallback finishCallback,
                                    ZipProxy::ErrorCallback errorCallback = {}, ExtractOptions options = {});
  std::shared_ptr<ZipProxy> Extract(std::string zipFile, std::string outFolder, std::vector<uint8_t> inputStream,
                                    ZipProxy::FinishCallback finishCallback, ZipProxy::ErrorCallback errorCallback = {},
                                    ExtractOptions options = {});

  // One polling pass; returns and stores the overall progress.
  float CheckOutZipProxyList();

  // Archives written on the calling thread. Entries are named by file name
  // (CompressFile, CompressFiles) or by path relative to the folder
  // (CompressFolder, files matching the wildcard `searchPattern` at any
  // depth). An empty password means no encryption. Failures throw.
  static void CompressFile(const std::filesystem::path& inputFile, const std::filesystem::path& outputFile,
                           int compressLevel = 9, const std::string& password = "");
  static void CompressFiles(const std::filesystem::path& outputFile, const std::vector<std::filesystem::path>& files,
                            int compressLevel = 9, const std::string& password = "");
  static void CompressFolder(const std::filesystem::path& outputFile, const std::filesystem::path& folderName,
                             std::string_view searchPattern, int compressLevel = 9, const std::string& password = "");

  // Progress report lines in the log after each pass ("Name:{0}\nFinish",
  // "Name:{0}\nProgress:{1}", "Total Progress:{0}").
  bool logMessage = false;

  void Awake() override;
  void OnDestroy() override;

 private:
  engine::Routine Poll();

  ZipProxyList _proxies;
  float _progress = 0;
  RoutineId _routine = 0;
  static inline engine::Ref<ZipManager> _instance;
};

}  // namespace tessera
