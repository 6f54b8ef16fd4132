#pragma once
// Watches a folder and its subfolders (inotify) for files written, moved
// in or made; Changes() returns the paths, relative to the folder, that
// changed since the last call, without waiting. Linux only; main thread.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tessera::player {

class FolderWatcher {
 public:
  explicit FolderWatcher(std::filesystem::path folder);
  ~FolderWatcher();
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  bool watching() const { return fd_ >= 0; }
  std::vector<std::filesystem::path> Changes();

 private:
  void Watch(const std::filesystem::path& folder);

  std::filesystem::path root_;
  int fd_ = -1;
  std::map<int, std::filesystem::path> folders_;  // watch descriptor -> folder
};

}  // namespace tessera::player
