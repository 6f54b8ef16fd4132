/*
 * Keeps one inotify watch per folder under a root and turns the kernel's queued events into a list
 * of changed files. The constructor watches the folders it finds; Changes drains the queue and
 * adds a watch for a new folder it meets there. An event carries only a watch descriptor and a
 * bare name, so folders_ supplies the path in front of it.
 */
#include "player/folder_watcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace tessera::player {
namespace {

// IN_MOVED_TO catches programs that save to a temporary file and rename it. IN_CREATE is needed
// for new folders only; Changes drops it for files.
constexpr uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE;

}  // namespace

FolderWatcher::FolderWatcher(std::filesystem::path folder) : root_(std::move(folder)) {
  // Non-blocking, so that the read in Changes returns at once on an empty queue instead of
  // stalling the caller's frame.
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return;
  Watch(root_);
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec)) Watch(it->path());
  }
}

FolderWatcher::~FolderWatcher() {
  if (fd_ >= 0) close(fd_);
}

void FolderWatcher::Watch(const std::filesystem::path& folder) {
  int wd = inotify_add_watch(fd_, folder.c_str(), kEvents);
  if (wd >= 0) folders_[wd] = folder;
}

std::vector<std::filesystem::path> FolderWatcher::Changes() {
  std::vector<std::filesystem::path> changed;
  if (fd_ < 0) return changed;
  alignas(inotify_event) std::array<char, 16384> buffer{};
  for (;;) {
    const ssize_t n = read(fd_, buffer.data(), buffer.size());
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      inotify_event event;
      std::memcpy(&event, buffer.data() + at, sizeof event);
      const char* name = buffer.data() + at + sizeof(inotify_event);
      // Records vary in length: event.len counts the name with its padding, so a 16-byte name
      // field moves on by the header plus 16.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
      auto folder = folders_.find(event.wd);
      if (folder == folders_.end() || event.len == 0) continue;
      const std::filesystem::path path = folder->second / name;
      if (event.mask & IN_ISDIR) {
        if (event.mask & (IN_CREATE | IN_MOVED_TO)) Watch(path);
        continue;
      }
      // A new file is reported when it is written, not when it is made empty.
      if (event.mask & IN_CREATE) continue;
      auto relative = path.lexically_relative(root_);
      if (std::find(changed.begin(), changed.end(), relative) == changed.end()) changed.push_back(relative);
    }
  }
  return changed;
}

}  // namespace tessera::player
