// tessera-pack on a full disk: a command that cannot write its output fails
// saying why, and whatever an earlier run wrote stays as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "engine/render/image_codec.h"
#include "io/file_io.h"
#include "io/tests/io_test_support.h"
#include "io/tests/small_disk.h"
#include "tools/pack/tests/pack_runner.h"

namespace tessera::pack {
namespace {

namespace fs = std::filesystem;
using tessera::testing::Bytes;
using tessera::pack::testing::RunPack;

// Maps each regular file's path relative to `folder` to its bytes, so two snapshots are equal only
// when the same files hold the same contents. Empty folders leave no trace in it, and a missing
// `folder` throws.
std::map<std::string, std::vector<uint8_t>> FilesBelow(const fs::path& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().filename() != "filler") {
      files[fs::relative(entry.path(), folder).string()] = ReadFileBytes(entry.path());
    }
  }
  return files;
}

// Only the first of each pixel's four bytes takes `grey`; the other three stay 255. That is enough
// to tell the rounds apart, with 100 in round 1 and 200 in round 2.
void WritePicture(const fs::path& path, uint8_t grey) {
  engine::DecodedImage image{8, 8, std::vector<uint8_t>(8 * 8 * 4, 255)};
  for (size_t i = 0; i < image.pixels.size(); i += 4) image.pixels[i] = grey;
  WriteFileBytes(path, engine::EncodePng(image));
}

// One command under test. Its output has to land below `out`, because that is the folder the test
// compares.
struct Case {
  const char* name;
  // Writes the command's inputs below `in`; `round` 1 or 2 makes them differ.
  std::function<void(const fs::path& in, int round)> inputs;
  std::function<std::vector<std::string>(const fs::path& in, const fs::path& out)> args;
};

const Case CASES[] = {
    {"script build",
     [](const fs::path& in, int round) {
       // 3000 digits in round 1 and 6000 in round 2, so a package rebuilt from round 2 cannot pass
       // for the earlier one.
       WriteFileBytes(in / "s/main.lua", Bytes("return " + std::string(size_t(round) * 3000, '1')));
     },
     [](const fs::path& in, const fs::path& out) {
       return std::vector<std::string>{"script", "build", (in / "s").string(), "-o", (out / "s.pkg").string(),
                                       "--version", "1"};
     }},
    {"data build",
     [](const fs::path& in, int round) { WriteFileBytes(in / "item.lua", Bytes(std::string(size_t(round) * 3000, ' '))); },
     [](const fs::path& in, const fs::path& out) {
       return std::vector<std::string>{"data", "build", (in / "item.lua").string(), "-o", (out / "item").string()};
     }},
    {"bundle build",
     [](const fs::path& in, int round) {
       WriteFileBytes(in / "src/UI/panel.bytes", Bytes(std::string(size_t(round) * 3000, 'p')));
     },
     [](const fs::path& in, const fs::path& out) {
       return std::vector<std::string>{"bundle", "build", (in / "src").string(), "-o", (out / "bundles").string()};
     }},
    {"map build", [](const fs::path& in, int round) { WritePicture(in / "map.png", uint8_t(round * 100)); },
     [](const fs::path& in, const fs::path& out) {
       return std::vector<std::string>{"map", "build", "--id", "5", "--picture", (in / "map.png").string(),
                                       "--cell", "4", "-o", (out / "assets").string()};
     }},
};

TEST(PackFullDisk, AFailedWriteSaysWhyAndKeepsTheEarlierOutput) {
  TESSERA_SMALL_DISK(disk, 256 * 1024);
  tessera::testing::ScratchFolder in;
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    // Each command gets its own folder on the disk, so a snapshot holds the output of that command
    // alone.
    const fs::path out = disk / c.name;
    c.inputs(in.path(), 1);
    auto first = RunPack(c.args(in.path(), out));
    ASSERT_EQ(first.code, 0) << first.err;
    const auto before = FilesBelow(out);
    // Two empty snapshots would compare equal and prove nothing, so the first run must have
    // written something.
    ASSERT_FALSE(before.empty());

    // The inputs have to change before the second run. With the same inputs, a command that
    // overwrote its output would leave equal bytes and go unnoticed.
    c.inputs(in.path(), 2);
    disk.Fill();
    auto second = RunPack(c.args(in.path(), out));
    // Freed before the checks, since the next case needs room for its first run.
    disk.Free();
    EXPECT_EQ(second.code, 1);
    EXPECT_NE(second.err.find("No space left on device"), std::string::npos) << second.err;
    EXPECT_NE(second.err.find(out.string()), std::string::npos) << second.err;
    EXPECT_EQ(FilesBelow(out), before);
  }
}

TEST(PackFullDisk, KeygenOnAFullDiskLeavesNoKeyBehind) {
  TESSERA_SMALL_DISK(disk, 64 * 1024);
  const std::string key = (disk / "keys/sign.pem").string();
  // Made while there is still room, so that the failure comes from writing the key and not from
  // creating its folder.
  fs::create_directories(disk / "keys");
  disk.Fill();
  auto failed = RunPack({"keygen", "-o", key});
  disk.Free();
  EXPECT_EQ(failed.code, 1);
  EXPECT_NE(failed.err.find("No space left on device"), std::string::npos) << failed.err;
  // The whole folder is checked, not just sign.pem, so a partial file under another name would
  // also fail the test.
  EXPECT_TRUE(fs::is_empty(disk / "keys"));

  auto made = RunPack({"keygen", "-o", key});
  ASSERT_EQ(made.code, 0) << made.err;
  // Exactly 0600: the owner may read and write, and a bit for group or others fails the
  // comparison.
  EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(ReadFileBytes(key).empty());
}

}  // namespace
}  // namespace tessera::pack
