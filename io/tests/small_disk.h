#pragma once
// A tiny tmpfs mounted on a fresh folder, so a test can run the real code into
// a full disk. Mounting needs root (or CAP_SYS_ADMIN); where it is refused the
// test is skipped with the reason.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace tessera::testing {

class SmallDisk {
 public:
  explicit SmallDisk(size_t bytes) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() / "tessera_small_disks" /
            (std::to_string(getpid()) + "." + info->test_suite_name() + "." + info->name());
    std::filesystem::create_directories(path_);
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      reason_ = std::string("cannot mount a small tmpfs here (") + std::strerror(errno) + ")";
      return;
    }
    mounted_ = true;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // Takes every free byte with one file, so the next write fails for lack of space.
  void Fill() const {
    std::ofstream filler(path_ / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), std::streamsize(block.size()))) filler.flush();
  }
  void Free() const { std::filesystem::remove(path_ / "filler"); }

 private:
  std::filesystem::path path_;
  bool mounted_ = false;
  std::string reason_;
};

}  // namespace tessera::testing

// Declares `disk`, a SmallDisk of `bytes`, or skips the test saying why not.
#define TESSERA_SMALL_DISK(disk, bytes)                \
  ::tessera::testing::SmallDisk disk(bytes);           \
  if (!disk.mounted()) GTEST_SKIP() << disk.reason()
