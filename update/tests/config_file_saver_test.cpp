/*
 * Tests how background and immediate saves of a configuration file interact, and what a failed
 * write leaves behind. A pool whose only thread is blocked keeps a save queued, which makes the
 * order of requests certain without sleeping; releasing it runs the save, and the file is then
 * inflated and compared.
 */
#include "update/config_file_saver.h"

#include <gtest/gtest.h>

#include <future>

#include "engine/jobs/worker_pool.h"
#include "io/deflate_codec.h"
#include "io/file_io.h"
#include "io/tests/io_test_support.h"

namespace tessera {
namespace {

using testing::Bytes;
using testing::LogRecorder;
using tessera::testing::ScratchFolder;

// A one-thread pool held busy until Release(), so a background save is
// still queued while the test makes further requests.
class HeldPool {
 public:
  // The waiting job occupies the single thread, so later jobs stay queued. A shared future keeps
  // the lambda copyable.
  HeldPool() {
    pool.Submit([f = gate.get_future().share()] { f.wait(); });
  }
  ~HeldPool() { Release(); }
  void Release() {
    // Setting a promise twice throws, so the flag lets the destructor call Release again after a
    // test has done so.
    if (!released_) gate.set_value();
    released_ = true;
    // On return the queued saves have finished, so the file can be read.
    pool.WaitIdle();
  }
  engine::WorkerPool pool{1};

 private:
  std::promise<void> gate;
  bool released_ = false;
};

std::string Stored(const std::filesystem::path& path) {
  auto bytes = InflateStream(StreamFormat::Zlib, ReadFileBytes(path));
  return {bytes.begin(), bytes.end()};
}

TEST(ConfigFileSaver, BackgroundSavesAreCoalesced) {
  ScratchFolder dir;
  ConfigFileSaver saver(dir / "resConfig.jz");
  HeldPool held;
  int serialised = 0;
  auto state = [&](std::string text) {
    // The counter shows when the state is turned into bytes: it is already 1 while the pool is
    // held, so that happens inside SaveAsync.
    return [&serialised, text] {
      ++serialised;
      return Bytes(text);
    };
  };
  EXPECT_TRUE(saver.SaveAsync(state("first"), &held.pool));
  EXPECT_TRUE(saver.IsSaving());
  EXPECT_FALSE(saver.SaveAsync(state("second"), &held.pool));  // dropped, not even serialised
  EXPECT_EQ(serialised, 1);
  held.Release();
  EXPECT_FALSE(saver.IsSaving());
  EXPECT_EQ(Stored(dir / "resConfig.jz"), "first");
  EXPECT_TRUE(saver.SaveAsync(state("third"), &held.pool));
  held.pool.WaitIdle();
  EXPECT_EQ(Stored(dir / "resConfig.jz"), "third");
}

TEST(ConfigFileSaver, AnOlderBackgroundSaveNeverOverwritesANewerOne) {
  ScratchFolder dir;
  ConfigFileSaver saver(dir / "miniResConfig.jz");
  HeldPool held;
  ASSERT_TRUE(saver.SaveAsync([] { return Bytes("during download"); }, &held.pool));
  // Writes while the older save is still queued; once released, that save must give way.
  saver.SaveNow(Bytes("at pause"));
  held.Release();
  EXPECT_EQ(Stored(dir / "miniResConfig.jz"), "at pause");
}

TEST(ConfigFileSaver, AFailedSaveIsLoggedAndKeepsTheOldFile) {
  ScratchFolder dir;
  LogRecorder log;
  std::filesystem::create_directories(dir / "blocked");
  ConfigFileSaver saver(dir / "blocked");  // a folder stands where the file should go
  engine::WorkerPool pool(1);
  ASSERT_TRUE(saver.SaveAsync([] { return Bytes("state"); }, &pool));
  pool.WaitIdle();
  EXPECT_FALSE(saver.IsSaving());
  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_NE(log.Errors()[0].find("Could not write file"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "blocked"));
  // The folder may hold nothing but the obstacle, so a temporary file left by the failed write
  // would show up here.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename(), "blocked") << "left behind: " << entry.path();
  }
  EXPECT_THROW(saver.SaveNow(Bytes("state")), FileError);
}

}  // namespace
}  // namespace tessera
