/*
 * Brings the local script package to the announced version and then checks it against the
 * published digest. UpdateScript is meant to run before ValidateScript, which reads the
 * _curScript, installedVersion_ and keepRolledBack_ it leaves behind; both share the version
 * document cached by FetchScriptVersion. Patches are merged in memory and the file is written once
 * at the end. Errors go to ThrowFatalException, and the code after such calls relies on it not
 * returning. When the user quits or the storage check fails, the routine ends without calling
 * onFinish.
 */
#include "update/engine/script_patcher.h"

#include <fmt/format.h>

#include <filesystem>

#include "logging/game_debug.h"
#include "io/file_io.h"
#include "io/md5_hashing.h"
#include "update/config_file.h"
#include "update/engine/asset_update.h"
#include "update/script_trial.h"
#include "update/engine/update_ticks.h"
#include "update/game_res_path.h"

namespace fs = std::filesystem;

namespace tessera {

engine::Routine ScriptPatcher::CopyPackageScript() {
  std::string scriptPath = GameResPath::DataFile(GameResPath::SCRIPT_FILE);
  // Only existence counts here: a damaged file is kept, and ValidateScript deals with it by its
  // digest.
  if (fs::exists(scriptPath)) co_return;
  GameDebug::Log("包外无script，从包内拷贝");
  std::string url = GameResPath::packageResUrlRoot() + "/" + std::string(GameResPath::SCRIPT_FILE);
  FetchResult fetched;
  co_await update_.fetcher().Fetch(url, fetched);
  if (!fetched.ok) update_.ThrowFatalException("Load Script Error: " + fetched.error);
  try {
    WriteConfigFile(scriptPath, fetched.bytes, false);
  } catch (const std::exception& e) {
    update_.ThrowFatalException("Copy Script Error: " + url + "\n" + e.what());
  }
}

engine::Routine ScriptPatcher::FetchScriptVersion() {
  // The parsed document is kept for the patcher's lifetime, so ValidateScript does not fetch it
  // again after UpdateScript has.
  if (_scriptPatchVersion) co_return;
  std::string document = fmt::format("{0}/{1}/{2}", state_._cdnUrlRoot.value_or(""), GameResPath::SCRIPT_ROOT,
                                     ScriptVersion::GetFileName());
  FetchResult fetched;
  // The changing query keeps an older cached answer from being served, while the signature below
  // is looked up under the plain name.
  co_await update_.fetcher().FetchDocument(document + "?ver=" + UpdateTicks(), fetched);
  if (!fetched.ok) update_.ThrowFatalException(fetched.error);
  // Comes before parsing, so an unsigned document is not interpreted when signatures are required.
  co_await update_.RequireSignature(document, fetched.bytes);
  auto parsed = ScriptVersion::Parse(fetched.text());
  if (!parsed) update_.ThrowFatalException("Download ScriptVersion Error");
  _scriptPatchVersion = std::move(parsed.value());
}

engine::Routine ScriptPatcher::UpdateScript(std::function<void()> onFinish) {
  update_.host().Step("GameLauncher", "UpdateScriptFile 9");
  co_await CopyPackageScript();
  // Handled before the package is loaded, so that `cur` is the version that remains after a
  // rollback.
  ScriptTrial trial(GameResPath::persistentDataPath());
  // The last starts may have failed without the host living to say so.
  if (auto rollback = trial.RollBackIfFailing()) update_.host().Step(ScriptTrial::ROLLBACK_EVENT, rollback->Step());
  std::string scriptPath = GameResPath::DataFile(GameResPath::SCRIPT_FILE);
  _curScript = std::make_unique<LuaScript>();
  try {
    _curScript->LoadFrom(std::span<const uint8_t>(ReadFileBytes(scriptPath)));
  } catch (const std::exception& e) {
    GameDebug::Log(std::string("script: ") + e.what());
    _curScript.reset();
  }
  // A package that does not load is not fatal. _curScript and installedVersion_ stay empty, and
  // ValidateScript then compares the file's digest and fetches the full package if it differs.
  if (!_curScript) {
    GameDebug::Log("加载脚本文件失败");
    if (onFinish) onFinish();
    co_return;
  }
  int cur = _curScript->scriptVersion;
  installedVersion_ = cur;
  // Without a manifest the target is 0, so a package of version 0 or above is not patched.
  int target = state_._versionConfig ? state_._versionConfig->resVersion : 0;
  GameDebug::Log(fmt::format("检查脚本版本 curScriptVer={0} newScriptVersion={1}", cur, target));
  if (cur < target && trial.Rejected(target)) {
    GameDebug::Log(fmt::format("Script version {} was rolled back: version {} stays until a newer one is published",
                               target, cur));
    // Tells ValidateScript to stand aside too; otherwise it would find a differing digest and
    // download the rejected version again.
    keepRolledBack_ = true;
    if (onFinish) onFinish();
    co_return;
  }
  update_.PrintInfo(update_.host().Localise("获取补丁信息"));
  // Fetched even when no patch is needed, so a failure to get the document is fatal for an
  // up-to-date package as well.
  co_await FetchScriptVersion();
  if (cur >= target) {
    if (onFinish) onFinish();
    co_return;
  }
  auto chain = _scriptPatchVersion->GetPatchList(cur, target);
  if (!chain) {
    update_.ThrowFatalException(
        fmt::format(fmt::runtime(update_.host().Localise("获取补丁信息失败 {0}->{1}")), cur, target));
  }
  std::vector<ScriptInfo> queue;
  int64_t totalSize = 0;
  // Neighbours in the chain name the patches: 3, 5, 8 gives patch_3_5 and patch_5_8. Writing the
  // bound as i + 1 avoids the wrap that size() - 1 would have on an empty chain.
  for (size_t i = 0; i + 1 < chain->size(); ++i) {
    std::string key = fmt::format("patch_{0}_{1}", (*chain)[i], (*chain)[i + 1]);
    auto found = _scriptPatchVersion->Patchs.find(key);
    if (found == _scriptPatchVersion->Patchs.end()) {
      update_.ThrowFatalException(fmt::format(fmt::runtime(update_.host().Localise("无法获取{0}信息")), key));
    }
    queue.push_back(found->second);
    totalSize += std::max<int64_t>(0, found->second.size);
  }
  // Without Wi-Fi the user is asked first, unless an earlier consent has already set the flag.
  if (update_.host().IsWifi() || state_._requestUpdateFlag) {
    co_await DownloadPatches(std::move(queue), totalSize, std::move(onFinish));
    co_return;
  }
  // 0 means no answer yet, 1 update, 2 quit. The value is shared with the callbacks, so it stays
  // valid if the dialog outlives this routine.
  auto answer = std::make_shared<int>(0);
  update_.host().Dialog(
      fmt::format(fmt::runtime(update_.host().Localise("有{0}的补丁需要更新， 是否进行更新")), AssetUpdate::FormatBytes(totalSize, 1)),
      [answer] { *answer = 1; }, [answer] { *answer = 2; }, DialogPivot::Left, update_.host().Localise("更新"),
      update_.host().Localise("退出"));
  while (*answer == 0) co_await engine::NextFrame{};
  if (*answer == 2) {
    update_.RequestQuit();
    co_return;
  }
  // Kept in the shared state, so the same question is not asked again by code that tests the flag.
  state_._requestUpdateFlag = true;
  co_await DownloadPatches(std::move(queue), totalSize, std::move(onFinish));
}

engine::Routine ScriptPatcher::DownloadPatches(std::vector<ScriptInfo> queue, int64_t totalSize,
                                               std::function<void()> onFinish) {
  GameDebug::Log(fmt::format("检查脚本更新  补丁数量 = {}", queue.size()));
  // Ends without onFinish, so the steps that hang on it do not start.
  if (!update_.ValidateStorageSpace(totalSize)) co_return;
  int64_t remaining = totalSize;
  auto progress = [&](size_t done) {
    update_.PrintProgress(fmt::format(fmt::runtime(update_.host().Localise("下载补丁中，剩余{0}({1}/{2})")),
                                      AssetUpdate::FormatBytes(remaining, 1), done, queue.size()));
  };
  progress(0);
  // Strictly one after another, because each patch is merged into the result of the one before.
  for (size_t i = 0; i < queue.size(); ++i) {
    const ScriptInfo& entry = queue[i];
    FetchResult fetched;
    co_await update_.fetcher().FetchWithRetry(
        fmt::format("{0}/{1}/{2}", *state_._cdnUrlRoot, GameResPath::SCRIPT_ROOT, entry.name), fetched,
        UpdateFetcher::MAX_RETRYCOUNT, UpdateFetcher::RETRY_DELAY_SECONDS, {}, UpdateSettings::ResourceBodyLimit(entry.size));
    if (!fetched.ok) update_.ThrowFatalException(fetched.error);
    std::string computed = MD5Hashing::HashBytes(fetched.bytes);
    // Unlike StoreResource, an entry without a digest is not let through: the comparison always
    // takes place.
    if (computed != entry.md5) {
      update_.ThrowFatalException(fmt::format("{0} MD5 Error! LocalMD5={1} RemoteMD5={2}", entry.name, computed, entry.md5));
    }
    std::string mergeError;
    try {
      LuaScript patch;
      patch.LoadFrom(std::span<const uint8_t>(fetched.bytes));
      // Each patch must raise the version: on a package of version 5, a patch bringing 5 or 4 is
      // refused and one bringing 6 is merged. A refusal leaves the file on disk untouched.
      if (patch.scriptVersion <= _curScript->scriptVersion) {
        throw ScriptPackageError(fmt::format("the patch brings version {} to a package of version {}",
                                             patch.scriptVersion, _curScript->scriptVersion));
      }
      _curScript->MergePatch(patch);
    } catch (const std::exception& e) {
      mergeError = e.what();
    }
    if (!mergeError.empty()) update_.ThrowFatalException("Merge Patch Error: " + entry.name + "\n" + mergeError);
    // Uses the same clamp as the total, so the count ends at 0: sizes 300, -1 and 200 give a total
    // of 500, then 200, 200 and 0.
    remaining -= std::max<int64_t>(0, entry.size);
    // Gives the engine a frame between patches, so the progress text can be shown.
    co_await engine::NextFrame{};
    progress(i + 1);
  }
  std::string scriptPath = GameResPath::DataFile(GameResPath::SCRIPT_FILE);
  // The trial is begun before the package is replaced, so a stop between the two steps does not
  // leave a new package without one.
  ScriptTrial(GameResPath::persistentDataPath()).Begin(installedVersion_, _curScript->scriptVersion);
  try {
    WriteConfigFile(scriptPath, _curScript->GetEncryptByte(), false);
  } catch (const std::exception& e) {
    update_.ThrowFatalException("Save Script Error: " + scriptPath + "\n" + e.what());
  }
  // Brought up to date so that a trial begun by ValidateScript names the package it really
  // replaces.
  installedVersion_ = _curScript->scriptVersion;
  if (onFinish) onFinish();
}

engine::Routine ScriptPatcher::ValidateScript(std::function<void()> onFinish) {
  update_.host().Step("GameLauncher", "ValidateScriptFile 10");
  co_await FetchScriptVersion();
  int target = state_._versionConfig ? state_._versionConfig->resVersion : 0;
  // A package newer than the target is left alone, as is a rolled-back one; an equal version is
  // still checked by digest.
  if (keepRolledBack_ || (_curScript && target < _curScript->scriptVersion)) {
    if (onFinish) onFinish();
    co_return;
  }
  update_.PrintInfo(update_.host().Localise("检查资源文件"));
  // For target 12 the key is "script_12", which serves both as the lookup key and as the remote
  // file name below.
  std::string key = "script_" + std::to_string(target);
  auto found = _scriptPatchVersion->Scripts.find(key);
  if (found == _scriptPatchVersion->Scripts.end()) {
    update_.ThrowFatalException(fmt::format(fmt::runtime(update_.host().Localise("无法获取{0}信息")), key));
  }
  // This reference stays valid across the awaits because the cached document is not replaced once
  // it is set.
  const ScriptInfo& entry = found->second;
  std::string scriptPath = GameResPath::DataFile(GameResPath::SCRIPT_FILE);
  // A missing file gets an empty digest, which leads to the download below instead of an error
  // from hashing.
  std::string local = fs::exists(scriptPath) ? MD5Hashing::HashFile(scriptPath) : "";
  if (local == entry.md5) {
    if (onFinish) onFinish();
    co_return;
  }
  update_.PrintInfo(update_.host().Localise("检测到错误，重新下载脚本文件"));
  FetchResult fetched;
  co_await update_.fetcher().FetchWithRetry(
      fmt::format("{0}/{1}/{2}", *state_._cdnUrlRoot, GameResPath::SCRIPT_ROOT, key), fetched, UpdateFetcher::MAX_RETRYCOUNT,
      UpdateFetcher::RETRY_DELAY_SECONDS, {}, UpdateSettings::ResourceBodyLimit(entry.size));
  if (!fetched.ok) update_.ThrowFatalException(fetched.error);
  std::string computed = MD5Hashing::HashBytes(fetched.bytes);
  // Checked while the old package is still in place, so a bad download does not overwrite it.
  if (computed != entry.md5) {
    update_.ThrowFatalException(fmt::format("Download {0} Error! LocalMD5={1} RemoteMD5={2}", entry.name, computed, entry.md5));
  }
  // installedVersion_ is empty here when the old package could not be loaded.
  ScriptTrial(GameResPath::persistentDataPath()).Begin(installedVersion_, target);
  try {
    WriteConfigFile(scriptPath, fetched.bytes, false);
  } catch (const std::exception& e) {
    update_.ThrowFatalException("Save Script Error: " + scriptPath + "\n" + e.what());
  }
  if (onFinish) onFinish();
}

}  // namespace tessera
