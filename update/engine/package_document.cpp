/*
 * Loads a document through the caller's `parse` function, trying the data folder first and the
 * package second. A bad local copy is only logged, while a bad package copy ends in
 * ThrowFatalException. Both routines fill the caller's PackageDocument by reference, so it must
 * outlive them.
 */
#include "update/engine/package_document.h"

#include <fmt/format.h>

#include <filesystem>

#include "io/file_io.h"
#include "logging/game_debug.h"
#include "update/engine/asset_update.h"
#include "update/game_res_path.h"

namespace tessera {

engine::Routine FetchPackageDocument(AssetUpdate& update, std::string_view name, PackageDocument& document) {
  std::string url = GameResPath::packageResUrlRoot() + "/" + std::string(name);
  FetchResult fetched;
  co_await update.fetcher().Fetch(url, fetched);
  if (!fetched.ok) update.ThrowFatalException(fmt::format("Load url:{0}\nerror:{1}", url, fetched.error));
  std::string reason = document.parse(fetched.bytes);
  if (!reason.empty()) update.ThrowFatalException(document.unreadable(url, reason));
  // Set only after the bytes have parsed, so a caller that sees fromPackage also finds usable
  // bytes in packageBytes.
  document.fromPackage = true;
  document.packageBytes = std::move(fetched.bytes);
}

engine::Routine ReadOrFetchPackageDocument(AssetUpdate& update, std::string_view name, PackageDocument& document) {
  std::string path = GameResPath::DataFile(name);
  if (std::filesystem::exists(path)) {
    try {
      std::string reason = document.parse(ReadFileBytes(path));
      if (reason.empty()) co_return;
      GameDebug::LogError(std::string(name) + ": " + reason);
    } catch (const std::exception& e) {
      GameDebug::LogException(e);
    }
  }
  // Stands after the try block because C++ does not allow co_await inside a catch handler. A
  // missing, unreadable or unparsable local copy ends up here.
  co_await FetchPackageDocument(update, name, document);
}

}  // namespace tessera
