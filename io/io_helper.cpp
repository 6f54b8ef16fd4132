#include "io/io_helper.h"

#include <algorithm>
#include <filesystem>

#include "logging/game_debug.h"
#include "io/file_io.h"

namespace tessera {
namespace fs = std::filesystem;
namespace {

// Runs `op`; a failure is logged as `message` and then the reason.
template <class Op>
void Guarded(const std::string& message, Op&& op) {
  // The first exception ends the operation; steps already done stay done.
  try {
    op();
  } catch (const std::exception& e) {
    GameDebug::LogError(message);
    GameDebug::LogError(e.what());
  }
}

fs::path P(std::string_view text) { return fs::path(std::string(text)); }

std::string Slashed(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string Folder(std::string_view path) {
  std::string out = Slashed(path);
  // Exactly one separator is ensured, so a relative path can be appended directly: "a\b" becomes
  // "a/b/".
  if (out.empty() || out.back() != '/') out.push_back('/');
  return out;
}

// A rename, or a copy and delete when the destination is on another device.
void MovePath(const fs::path& src, const fs::path& dst) {
  std::error_code ec;
  // The error_code form lets the cross-device case be told apart instead of throwing at once.
  fs::rename(src, dst, ec);
  if (ec == std::errc::cross_device_link) {
    // The source is removed only after the whole copy succeeded; a throw from the copy leaves it
    // in place.
    fs::copy(src, dst, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::remove_all(src);
  } else if (ec) {
    throw fs::filesystem_error("cannot move", src, dst, ec);
  }
}

}  // namespace

bool IOHelper::Exists(std::string_view path) {
  if (path.empty()) return false;
  std::error_code ec;
  // An error while looking up the path reads as false and isn't logged.
  return fs::exists(P(path), ec);
}

void IOHelper::Delete(std::string_view path) {
  Guarded("Delete Error " + std::string(path), [&] {
    fs::path p = P(path);
    // symlink_status does not follow links. A link to a folder therefore takes the second branch,
    // where only the link is removed, and a dangling link can be deleted too.
    if (fs::is_directory(fs::symlink_status(p))) {
      fs::remove_all(p);
    } else if (fs::exists(fs::symlink_status(p))) {
      fs::remove(p);
    }
  });
}

void IOHelper::Copy(std::string_view srcPath, std::string_view dstPath) {
  Guarded("Copy Error " + std::string(srcPath) + " " + std::string(dstPath), [&] {
    fs::path src = P(srcPath), dst = P(dstPath);
    if (!fs::is_regular_file(src)) return;
    // copy_file does not create missing folders.
    CreateParentFolder(dst);
    fs::copy_file(src, dst, fs::copy_options::overwrite_existing);
  });
}

void IOHelper::Move(std::string_view srcPath, std::string_view dstPath) {
  Guarded("Move Error " + std::string(srcPath) + " " + std::string(dstPath), [&] {
    fs::path src = P(srcPath), dst = P(dstPath);
    if (fs::is_regular_file(src)) {
      CreateParentFolder(dst);
      if (fs::is_regular_file(dst)) fs::remove(dst);
      MovePath(src, dst);
    } else if (fs::is_directory(src)) {
      // An existing destination folder is not removed first. Within one device, renaming onto a
      // non-empty folder fails and is logged.
      CreateParentFolder(dst);
      MovePath(src, dst);
    }
  });
}

void IOHelper::CreateDirectory(std::string_view path) {
  if (path.empty()) return;
  Guarded("CreateDirectory Error " + std::string(path), [&] {
    // Missing parents are created too. An ordinary file already at this path leads to a logged
    // error.
    if (!fs::is_directory(P(path))) fs::create_directories(P(path));
  });
}

void IOHelper::ClearDirectory(std::string_view path) {
  if (path.empty()) return;
  Guarded("ClearDirectory Fail " + std::string(path), [&] {
    fs::path folder = P(path);
    if (!fs::is_directory(folder)) return;
    // Paths are collected before anything is deleted, so the iterator never walks a folder that is
    // changing under it. A link to a folder is listed with the files, so its target keeps its
    // content.
    std::vector<fs::path> files, folders;
    for (const auto& item : fs::directory_iterator(folder)) {
      (item.is_directory() && !item.is_symlink() ? folders : files).push_back(item.path());
    }
    for (const auto& f : files) fs::remove(f);
    for (const auto& d : folders) fs::remove_all(d);
  });
}

std::optional<std::vector<std::string>> IOHelper::GetFiles(std::string_view path) {
  if (path.empty()) return std::nullopt;
  try {
    std::string folder = Slashed(path);
    std::vector<std::string> files;
    // An empty folder gives an empty list, which differs from the nullopt of a failure.
    for (const auto& item : fs::directory_iterator(P(folder))) {
      if (item.is_regular_file()) files.push_back(Slashed(item.path().string()));
    }
    // Directory order is unspecified; sorting makes the result repeatable.
    std::sort(files.begin(), files.end());
    return files;
  } catch (const std::exception& e) {
    // Only the reason is logged here, without an operation message before it.
    GameDebug::LogError(e.what());
    return std::nullopt;
  }
}

void IOHelper::CopyFile(std::string_view srcPath, std::string_view dstPath) {
  if (srcPath.empty() || dstPath.empty()) return;
  Guarded("CopyFile Error " + std::string(srcPath) + " " + std::string(dstPath), [&] {
    fs::path src = P(srcPath);
    if (!fs::is_regular_file(src)) return;
    FileSink sink(P(dstPath));
    ForEachFileChunk(src, 1024, [&](std::span<const uint8_t> block) { sink.Write(block); });
    // Closing inside the guarded step means an exception from it is logged as well.
    sink.Close();
  });
}

void IOHelper::CopyDirectory(std::string_view srcPath, std::string_view dstPath) {
  if (srcPath.empty() || dstPath.empty()) return;
  std::string src = Folder(srcPath), dst = Folder(dstPath);
  Guarded("CopyDirectory Error " + src + " " + dst, [&] {
    if (!fs::is_directory(P(src))) return;
    for (const auto& item : fs::recursive_directory_iterator(P(src))) {
      if (!item.is_regular_file()) continue;
      // With source "a/" and destination "b/", the file "a/x/y.txt" gives "x/y.txt" and lands at
      // "b/x/y.txt".
      std::string relative = item.path().lexically_relative(P(src)).generic_string();
      // CopyFile needs the folder to exist. Folders are made only for files found, so empty ones
      // are not reproduced.
      fs::create_directories(P(dst + relative).parent_path());
      // CopyFile has its own guard: a file that fails is logged and the walk goes on, while an
      // error in the walk itself ends it.
      CopyFile(item.path().string(), dst + relative);
    }
  });
}

}  // namespace tessera
