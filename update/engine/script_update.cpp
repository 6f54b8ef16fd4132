// The script update: the data folder's script package is brought to the
// manifest's version by merging the patches along the chain in memory and
// writing the result once, then validated against the published full
// package, which replaces it when the digests differ.

#include <fmt/format.h>

#include <filesystem>

#include "logging/game_debug.h"
#include "io/file_io.h"
#include "io/md5_hashing.h"
#include "update/config_file.h"
#include "update/engine/asset_update.h"
#include "update/engine/update_ticks.h"
#include "update/game_res_path.h"

namespace fs = std::filesystem;

namespace tessera {

// Downloads and parses the script version document once and keeps it in _scriptPatchVersion, where
// later calls find it and return at once. UpdateScriptRoutine and ValidateScriptRoutine both await
// it, so whichever gets here first does the download.
engine::Routine AssetUpdate::FetchScriptVersion() {
  if (_scriptPatchVersion) co_return;
  std::string document = fmt::format("{0}/{1}/{2}", _cdnUrlRoot.value_or(""), GameResPath::SCRIPT_ROOT,
                                     ScriptVersion::GetFileName());
  FetchResult fetched;
  co_await DownloadWithRetry(document + "?ver=" + UpdateTicks(), fetched);
  if (!fetched.ok) ThrowFatalException(fetched.error);
  // The signature is looked up by the address without the "ver" query, and before parsing, so that
  // unsigned bytes never reach the parser.
  co_await RequireSignature(document, fetched.bytes);
  auto parsed = ScriptVersion::Parse(fetched.text());
  if (!parsed) ThrowFatalException("Download ScriptVersion Error");
  _scriptPatchVersion = std::move(parsed.value());
}

void AssetUpdate::UpdateScript(Callback onFinish) { StartRoutine(Step(UpdateScriptRoutine(std::move(onFinish)))); }

// Loads the local package, collects the patches between its version and the manifest's, asks the
// player when needed and hands the queue to DownloadPatches. onFinish also runs when the package
// cannot be loaded or is already current; a refusal goes to _loadErrorHandler instead.
engine::Routine AssetUpdate::UpdateScriptRoutine(Callback onFinish) {
  host_.Step("GameLauncher", "UpdateScriptFile 9");
  co_await CopyPackageScript();
  std::string scriptPath = GameResPath::DataFile(GameResPath::SCRIPT_FILE);
  _curScript = std::make_unique<LuaScript>();
  try {
    _curScript->LoadFrom(std::span<const uint8_t>(ReadFileBytes(scriptPath)));
  } catch (const std::exception& e) {
    GameDebug::Log(std::string("script: ") + e.what());
    // A null _curScript marks the package as unreadable: patching is skipped below, and
    // ValidateScriptRoutine then goes by the file's digest alone.
    _curScript.reset();
  }
  if (!_curScript) {
    GameDebug::Log("加载脚本文件失败");
    if (onFinish) onFinish();
    co_return;
  }
  int cur = _curScript->scriptVersion;
  // Without a version config the target is 0, so a package of version 0 or higher counts as
  // current.
  int target = _versionConfig ? _versionConfig->resVersion : 0;
  GameDebug::Log(fmt::format("检查脚本版本 curScriptVer={0} newScriptVersion={1}", cur, target));
  PrintInfo(host_.Localise("获取补丁信息"));
  co_await FetchScriptVersion();
  if (cur >= target) {
    if (onFinish) onFinish();
    co_return;
  }
  auto chain = _scriptPatchVersion->GetPatchList(cur, target);
  if (!chain) ThrowFatalException(fmt::format(fmt::runtime(host_.Localise("获取补丁信息失败 {0}->{1}")), cur, target));
  std::vector<ScriptInfo> queue;
  int64_t totalSize = 0;
  // Each neighbouring pair in the chain names one patch: versions 3, 5, 8 ask for patch_3_5 and
  // then patch_5_8. Writing the bound as i + 1 keeps an empty chain from wrapping the unsigned
  // size.
  for (size_t i = 0; i + 1 < chain->size(); ++i) {
    std::string key = fmt::format("patch_{0}_{1}", (*chain)[i], (*chain)[i + 1]);
    auto found = _scriptPatchVersion->Patchs.find(key);
    if (found == _scriptPatchVersion->Patchs.end()) {
      ThrowFatalException(fmt::format(fmt::runtime(host_.Localise("无法获取{0}信息")), key));
    }
    queue.push_back(found->second);
    // A negative size counts as 0, so it cannot lower the total; DownloadPatches clamps the same
    // way when it subtracts.
    totalSize += std::max<int64_t>(0, found->second.size);
  }
  if (host_.IsWifi() || _requestUpdateFlag) {
    co_await DownloadPatches(std::move(queue), totalSize, std::move(onFinish));
    co_return;
  }
  // 0 means no answer yet, 1 update, 2 quit. The buttons share ownership of the value, so it stays
  // valid for them even if this routine is gone when one is pressed.
  auto answer = std::make_shared<int>(0);
  host_.Dialog(
      fmt::format(fmt::runtime(host_.Localise("有{0}的补丁需要更新， 是否进行更新")), FormatBytes(totalSize, 1)),
      [answer] { *answer = 1; }, [answer] { *answer = 2; }, DialogPivot::Left, host_.Localise("更新"),
      host_.Localise("退出"));
  while (*answer == 0) co_await engine::NextFrame{};
  if (*answer == 2) {
    if (_loadErrorHandler) _loadErrorHandler("");
    co_return;
  }
  // Remembers the consent, so a later pass through this routine does not ask again.
  _requestUpdateFlag = true;
  co_await DownloadPatches(std::move(queue), totalSize, std::move(onFinish));
}

// Fetches, checks and merges the patches one at a time, in queue order, since each one builds on
// the version the previous one left in _curScript. The arguments are taken by value because they
// must outlive the suspensions. When the storage check fails it stops without calling onFinish.
engine::Routine AssetUpdate::DownloadPatches(std::vector<ScriptInfo> queue, int64_t totalSize, Callback onFinish) {
  GameDebug::Log(fmt::format("检查脚本更新  补丁数量 = {}", queue.size()));
  if (!ValidateStorageSpace(totalSize)) co_return;
  int64_t remaining = totalSize;
  auto progress = [&](size_t done) {
    PrintProgress(fmt::format(fmt::runtime(host_.Localise("下载补丁中，剩余{0}({1}/{2})")), FormatBytes(remaining, 1),
                          done, queue.size()));
  };
  progress(0);
  for (size_t i = 0; i < queue.size(); ++i) {
    const ScriptInfo& entry = queue[i];
    FetchResult fetched;
    co_await DownloadWithRetry(fmt::format("{0}/{1}/{2}", *_cdnUrlRoot, GameResPath::SCRIPT_ROOT, entry.name), fetched);
    if (!fetched.ok) ThrowFatalException(fetched.error);
    std::string computed = MD5Hashing::HashBytes(fetched.bytes);
    // The digest is compared before the bytes are loaded as a package, so a damaged download never
    // touches _curScript.
    if (computed != entry.md5) {
      ThrowFatalException(fmt::format("{0} MD5 Error! LocalMD5={1} RemoteMD5={2}", entry.name, computed, entry.md5));
    }
    std::string mergeError;
    try {
      LuaScript patch;
      patch.LoadFrom(std::span<const uint8_t>(fetched.bytes));
      // Each patch must raise the version: a package at 7 refuses a patch that brings 7 or 6.
      if (patch.scriptVersion <= _curScript->scriptVersion) {
        throw ScriptPackageError(fmt::format("the patch brings version {} to a package of version {}",
                                             patch.scriptVersion, _curScript->scriptVersion));
      }
      // This changes only the copy in memory. The file is written after the last patch, so a
      // failure in the middle of the chain leaves the package on disk as it was.
      _curScript->MergePatch(patch);
    } catch (const std::exception& e) {
      mergeError = e.what();
    }
    if (!mergeError.empty()) ThrowFatalException("Merge Patch Error: " + entry.name + "\n" + mergeError);
    remaining -= std::max<int64_t>(0, entry.size);
    co_await engine::NextFrame{};
    progress(i + 1);
  }
  std::string scriptPath = GameResPath::DataFile(GameResPath::SCRIPT_FILE);
  try {
    WriteConfigFile(scriptPath, _curScript->GetEncryptByte(), false);
  } catch (const std::exception& e) {
    ThrowFatalException("Save Script Error: " + scriptPath + "\n" + e.what());
  }
  if (onFinish) onFinish();
}

void AssetUpdate::ValidateScript(Callback onFinish) {
  StartRoutine(Step(ValidateScriptRoutine(std::move(onFinish))));
}

// Compares the digest of the file on disk with the published one for the target version and
// downloads the full package when they differ. It fetches the version document itself, because
// UpdateScriptRoutine can finish early without having done so.
engine::Routine AssetUpdate::ValidateScriptRoutine(Callback onFinish) {
  host_.Step("GameLauncher", "ValidateScriptFile 10");
  co_await FetchScriptVersion();
  int target = _versionConfig ? _versionConfig->resVersion : 0;
  // A package newer than the target has no matching digest to check: at version 12 with target 10,
  // script_10 would describe an older package. Equal versions go on to the check.
  if (_curScript && target < _curScript->scriptVersion) {
    if (onFinish) onFinish();
    co_return;
  }
  PrintInfo(host_.Localise("检查资源文件"));
  std::string key = "script_" + std::to_string(target);
  auto found = _scriptPatchVersion->Scripts.find(key);
  if (found == _scriptPatchVersion->Scripts.end()) {
    ThrowFatalException(fmt::format(fmt::runtime(host_.Localise("无法获取{0}信息")), key));
  }
  const ScriptInfo& entry = found->second;
  std::string scriptPath = GameResPath::DataFile(GameResPath::SCRIPT_FILE);
  std::string local = fs::exists(scriptPath) ? MD5Hashing::HashFile(scriptPath) : "";
  if (local == entry.md5) {
    if (onFinish) onFinish();
    co_return;
  }
  PrintInfo(host_.Localise("检测到错误，重新下载脚本文件"));
  FetchResult fetched;
  co_await DownloadWithRetry(fmt::format("{0}/{1}/{2}", *_cdnUrlRoot, GameResPath::SCRIPT_ROOT, key), fetched);
  if (!fetched.ok) ThrowFatalException(fetched.error);
  std::string computed = MD5Hashing::HashBytes(fetched.bytes);
  // Checked before the write, so a bad download does not replace the file already there.
  if (computed != entry.md5) {
    ThrowFatalException(fmt::format("Download {0} Error! LocalMD5={1} RemoteMD5={2}", entry.name, computed, entry.md5));
  }
  try {
    WriteConfigFile(scriptPath, fetched.bytes, false);
  } catch (const std::exception& e) {
    ThrowFatalException("Save Script Error: " + scriptPath + "\n" + e.what());
  }
  if (onFinish) onFinish();
}

}  // namespace tessera
