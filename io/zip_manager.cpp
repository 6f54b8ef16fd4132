/*
 * Runs zip extractions in the background and writes archives directly on the calling thread.
 * Extract passes the shared proxy list and the engine's worker pool to ZipProxy; the polling
 * routine then checks that list at intervals and stores the overall progress. StarWork must be
 * running for the list to be polled, and StopWork declines while the list still holds work. The
 * static compression methods use none of this state and need no instance.
 */
#include "io/zip_manager.h"

#include <fnmatch.h>

#include <algorithm>

#include "logging/game_debug.h"
#include "engine/engine.h"
#include "engine/scene/scene_object.h"
#include "io/file_io.h"

namespace tessera {
namespace fs = std::filesystem;
namespace {

// Gathers depth first, an object's own components before those of its children. A destroyed object
// is skipped together with everything below it.
void Collect(const engine::SceneObject& object, std::vector<ZipManager*>& found) {
  if (object.IsDestroyed()) return;
  for (ZipManager* c : object.GetComponents<ZipManager>()) found.push_back(c);
  for (const auto& child : object.children()) Collect(*child, found);
}

ZipWriter NewArchive(const fs::path& outputFile, const std::string& password) {
  CreateParentFolder(outputFile);
  return ZipWriter::CreateFile(outputFile, ZipOptions{.password = password});
}

}  // namespace

ZipManager* ZipManager::Instance() {
  if (ZipManager* live = _instance.get()) return live;
  engine::Engine* engine = engine::Engine::TryCurrent();
  if (!engine || engine->application().isQuitting()) return nullptr;
  std::vector<ZipManager*> found;
  for (const auto& root : engine->roots()) Collect(*root, found);
  if (!found.empty()) {
    // The first component found is kept and the rest are destroyed, so the choice follows root
    // order, then depth. Starting at 1 means a single match destroys nothing.
    for (size_t i = 1; i < found.size(); ++i) engine::SceneObject::Destroy(found[i]);
    _instance = found.front();
    return found.front();
  }
  auto* object = engine::SceneObject::Create("ZipManager");
  object->DontDestroyOnLoad();
  _instance = object->AddComponent<ZipManager>();
  return _instance.get();
}

void ZipManager::Awake() {
  if (sceneObject()->parent() == nullptr) sceneObject()->DontDestroyOnLoad();
}

void ZipManager::OnDestroy() {
  // A surplus copy being destroyed must not clear the reference to the one kept, so it is reset
  // only when it points here or no longer points to a live component.
  if (_instance.get() == this || !_instance) _instance.reset();
}

void ZipManager::StarWork() {
  if (_routine != 0) return;
  _routine = StartRoutine(Poll());
}

void ZipManager::StopWork() {
  if (_routine == 0) return;
  if (HasTask()) {
    GameDebug::Log("当前还存在解压中的任务，无法停止");
    return;
  }
  // The id is set to 0 as it is handed over, so IsWorking turns false and a later StarWork can
  // start a new routine.
  StopRoutine(std::exchange(_routine, 0));
}

engine::Routine ZipManager::Poll() {
  for (;;) {
    CheckOutZipProxyList();
    co_await engine::WaitRealSeconds{POLL_INTERVAL_SECONDS};
  }
}

float ZipManager::CheckOutZipProxyList() {
  std::string report;
  // Without logMessage the list gets a null report pointer, the string stays empty and nothing is
  // logged.
  _progress = _proxies.CheckOut(logMessage ? &report : nullptr);
  if (!report.empty()) GameDebug::Log(report);
  return _progress;
}

std::shared_ptr<ZipProxy> ZipManager::Extract(std::string zipFile, std::string outFolder,
                                              ZipProxy::FinishCallback finishCallback,
                                              ZipProxy::ErrorCallback errorCallback, ExtractOptions options) {
  return ZipProxy::Extract(_proxies, engine::Engine::Current().workers(), std::move(zipFile), std::move(outFolder),
                           std::nullopt, std::move(finishCallback), std::move(errorCallback), options);
}

std::shared_ptr<ZipProxy> ZipManager::Extract(std::string zipFile, std::string outFolder,
                                              std::vector<uint8_t> inputStream,
                                              ZipProxy::FinishCallback finishCallback,
                                              ZipProxy::ErrorCallback errorCallback, ExtractOptions options) {
  return ZipProxy::Extract(_proxies, engine::Engine::Current().workers(), std::move(zipFile), std::move(outFolder),
                           std::move(inputStream), std::move(finishCallback), std::move(errorCallback), options);
}

void ZipManager::CompressFile(const fs::path& inputFile, const fs::path& outputFile, int compressLevel,
                              const std::string& password) {
  CompressFiles(outputFile, {inputFile}, compressLevel, password);
}

void ZipManager::CompressFiles(const fs::path& outputFile, const std::vector<fs::path>& files, int compressLevel,
                               const std::string& password) {
  ZipWriter writer = NewArchive(outputFile, password);
  // Only the last path component names the entry: "a/x.txt" and "b/x.txt" would both be called
  // "x.txt".
  for (const auto& file : files) writer.AddFile(file.filename().string(), file, compressLevel);
  // AddFile only registers the source, which is read here, so the files must still exist at this
  // point. A writer destroyed without Finish discards its archive.
  writer.Finish();
}

void ZipManager::CompressFolder(const fs::path& outputFile, const fs::path& folderName, std::string_view searchPattern,
                                int compressLevel, const std::string& password) {
  std::vector<fs::path> files;
  std::string pattern(searchPattern.empty() ? "*" : searchPattern);
  for (const auto& item : fs::recursive_directory_iterator(folderName)) {
    if (item.is_regular_file() && fnmatch(pattern.c_str(), item.path().filename().c_str(), 0) == 0) {
      files.push_back(item.path());
    }
  }
  std::sort(files.begin(), files.end());  // a stable entry order, whatever the directory order
  // Opened only after the walk is complete, so an archive newly created inside the folder does not
  // become one of its own entries.
  ZipWriter writer = NewArchive(outputFile, password);
  // For the folder "/data/in", the file "/data/in/sub/a.txt" is stored as "sub/a.txt".
  for (const auto& file : files) writer.AddFile(file.lexically_relative(folderName).generic_string(), file, compressLevel);
  writer.Finish();
}

}  // namespace tessera
