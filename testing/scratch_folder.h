#pragma once
// A folder of its own for the running test (and `purpose`, when one test
// needs several), emptied when it starts and removed when it ends.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace tessera::testing {

class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& purpose = {}) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps concurrent runs of the same test (several build
    // folders, repeated runs) apart.
    std::string name = std::to_string(getpid());
    if (info != nullptr) name += std::string(".") + info->test_suite_name() + "." + info->name();
    if (!purpose.empty()) name += "." + purpose;
    path_ = std::filesystem::temp_directory_path() / "tessera_tests" / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace tessera::testing
