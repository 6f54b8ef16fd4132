/*
 * Tests extraction from the progress list up to the manager that runs it on worker threads.
 * Extract queues a job and returns a proxy; a worker unpacks the archive and counts entries on the
 * proxy, and a polling pass on the main thread then runs the callbacks and drops finished jobs.
 * Polling runs only between StarWork and a successful StopWork, so finished work can sit
 * unreported. Settle fixes the order of worker and poll, which makes the results repeatable. The
 * last tests cover the compression and in-memory helpers.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "engine/engine.h"
#include "io/file_io.h"
#include "io/tests/io_test_support.h"
#include "io/zip_archive.h"
#include "io/zip_lib_utils.h"
#include "io/zip_manager.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

// Four entries, three files and one folder. Folders count towards progress too, so a full
// extraction reports 4.
std::vector<uint8_t> SampleArchive() {
  ZipWriter writer = ZipWriter::CreateMemory();
  writer.AddBytes("a.txt", Bytes("A"));
  writer.AddDirectory("sub/");
  writer.AddBytes("sub/b.txt", Bytes("B"));
  writer.AddBytes("sub/c.txt", Bytes("C"));
  return writer.FinishToMemory();
}

TEST(ZipProxyListTest, ProgressCountsEntriesAndFinishedExtractions) {
  ZipProxyList list;
  // With no proxies there is nothing to average, and the progress is 0 instead of a division by
  // zero.
  EXPECT_EQ(list.CheckOut(), 0.0f);
  int finished = 0;
  auto whole = std::make_shared<ZipProxy>("whole.zip", "out", [&](ZipProxy&) { ++finished; }, nullptr);
  auto half = std::make_shared<ZipProxy>("half.zip", "out", [&](ZipProxy&) { ++finished; }, nullptr);
  list.Add(whole);
  list.Add(half);
  whole->SetTotal(4);  // 3 files and 1 folder
  half->SetTotal(4);
  // Each finished entry adds a quarter, as the total is 4.
  for (float expected : {0.25f, 0.5f, 0.75f}) {
    whole->EntryDone();
    EXPECT_FLOAT_EQ(whole->progress(), expected);
  }
  whole->EntryDone();
  whole->MarkDone();
  half->EntryDone();
  half->EntryDone();
  std::string log;
  // The pass that finds an extraction finished calls its callback and removes it, but still counts
  // it as 1 in the average. The next pass sees only the half-done one and falls to 0.5, so overall
  // progress can go down.
  EXPECT_FLOAT_EQ(list.CheckOut(&log), 0.75f);  // (1 + 0.5) / 2
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(list.Size(), 1u);
  EXPECT_EQ(log, "Name:whole.zip\nFinish\nName:half.zip\nProgress:0.500000\nTotal Progress:0.750000");
  EXPECT_FLOAT_EQ(list.CheckOut(), 0.5f);
  EXPECT_EQ(finished, 1);  // reported once only
}

class ZipManagerTest : public ::testing::Test {
 protected:
  // Lets the workers finish, then runs one frame (a poll falls due every 0.2 s).
  void Settle() {
    // Waiting must come first: a poll that ran before the workers were done would find nothing
    // finished and report nothing.
    engine.workers().WaitIdle();
    engine.Step(ZipManager::POLL_INTERVAL_SECONDS);
  }

  tessera::testing::ScratchFolder dir;
  testing::LogRecorder log;
  engine::Engine engine{engine::EngineConfig{.dataFolder = (dir / "data").string()}};
};

TEST_F(ZipManagerTest, ExtractsOnAWorkerAndReportsOnTheMainThread) {
  WriteFileBytes(dir / "res.zip", SampleArchive());
  ZipManager* manager = ZipManager::Instance();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(ZipManager::Instance(), manager);
  EXPECT_EQ(manager->sceneObject()->name(), "ZipManager");
  // Starts the polling routine; without it the archive would be unpacked but the callback would
  // not run.
  manager->StarWork();

  const auto mainThread = std::this_thread::get_id();
  int finished = 0;
  std::thread::id callbackThread;
  auto proxy = manager->Extract((dir / "res.zip").string(), (dir / "out").string(), [&](ZipProxy& p) {
    ++finished;
    callbackThread = std::this_thread::get_id();
    // Runs inside the polling pass, by which time the three files and the folder are all counted.
    EXPECT_EQ(p.completedCount(), 4);
  });
  // Holds even if the worker is already done, because a job leaves the list only in a polling pass
  // on this thread.
  EXPECT_TRUE(manager->HasTask());
  Settle();
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(callbackThread, mainThread);
  EXPECT_FALSE(manager->HasTask());
  EXPECT_FLOAT_EQ(manager->Progress(), 1.0f);  // the pass that reported it
  EXPECT_EQ(ReadFileBytes(dir / "out/sub/c.txt"), Bytes("C"));
  Settle();
  EXPECT_EQ(finished, 1);
  // The next pass finds an empty list and sets the progress back to 0.
  EXPECT_FLOAT_EQ(manager->Progress(), 0.0f);
}

TEST_F(ZipManagerTest, DamagedArchiveCallsTheErrorCallbackOnce) {
  auto bytes = SampleArchive();
  // A ZIP file keeps its directory of entries at the end, so cutting off the second half leaves an
  // archive that cannot be opened.
  bytes.resize(bytes.size() / 2);
  ZipManager* manager = ZipManager::Instance();
  manager->StarWork();
  int finished = 0;
  std::vector<std::string> errors;
  // The content comes from memory here, so "label.zip" need not exist as a file; it serves as the
  // name in the error message.
  manager->Extract("label.zip", (dir / "out").string(), bytes, [&](ZipProxy&) { ++finished; },
                   [&](const std::exception& e) { errors.push_back(e.what()); });
  manager->Extract((dir / "missing.zip").string(), (dir / "out").string(), [&](ZipProxy&) { ++finished; },
                   [&](const std::exception& e) { errors.push_back(e.what()); });
  Settle();
  // The second round would expose a callback that fires again for a job already reported.
  Settle();
  EXPECT_EQ(finished, 0);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("label.zip"), std::string::npos) << errors[0];
  EXPECT_EQ(errors[1], "Could not find file " + (dir / "missing.zip").string());
  // Failed jobs leave the list as finished ones do, so they do not block a later StopWork.
  EXPECT_FALSE(manager->HasTask());
}

TEST_F(ZipManagerTest, StopWaitsForPendingWorkAndNothingIsReportedWithoutWork) {
  ZipManager* manager = ZipManager::Instance();
  // Hold every worker so the extraction stays pending.
  std::promise<void> release;
  // Every blocking job waits on the same result, which takes a shared_future; a plain future
  // cannot be copied into several jobs.
  std::shared_future<void> released = release.get_future().share();
  // One blocker per worker thread leaves none free, so the extraction queued next cannot start.
  for (size_t i = 0; i < engine.workers().ThreadCount(); ++i) engine.workers().Submit([released] { released.wait(); });
  int finished = 0;
  manager->Extract("mem.zip", (dir / "out").string(), SampleArchive(), [&](ZipProxy&) { ++finished; });
  manager->StarWork();
  // Stopping is refused while a job is pending. The manager keeps working and logs that extraction
  // tasks still exist, so it cannot stop.
  manager->StopWork();
  EXPECT_TRUE(manager->IsWorking());
  EXPECT_EQ(log.Messages().back(), "当前还存在解压中的任务，无法停止");

  // Has to come before Settle, since WaitIdle would otherwise wait forever on the blocked workers.
  release.set_value();
  Settle();
  EXPECT_EQ(finished, 1);
  manager->StopWork();
  EXPECT_FALSE(manager->IsWorking());

  // Extraction itself does not depend on polling: the worker unpacks the archive, and only the
  // report is held back.
  manager->Extract("mem.zip", (dir / "again").string(), SampleArchive(), [&](ZipProxy&) { ++finished; });
  Settle();
  EXPECT_EQ(finished, 1);  // no polling routine: not reported yet
  EXPECT_TRUE(manager->HasTask());
  manager->StarWork();  // the first pass runs at once
  EXPECT_EQ(finished, 2);
}

TEST_F(ZipManagerTest, CallbackMayStartAnotherExtraction) {
  ZipManager* manager = ZipManager::Instance();
  manager->StarWork();
  std::vector<std::string> order;
  manager->Extract("first.zip", (dir / "one").string(), SampleArchive(), [&](ZipProxy&) {
    order.push_back("first");
    // Adds to the manager's list while a polling pass is still handling it. The new job must
    // neither disturb that pass nor be reported by it, so "second" appears only after the next
    // Settle.
    manager->Extract("second.zip", (dir / "two").string(), SampleArchive(),
                     [&](ZipProxy&) { order.push_back("second"); });
  });
  Settle();
  EXPECT_EQ(order, (std::vector<std::string>{"first"}));
  Settle();
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(fs::exists(dir / "two/sub/b.txt"));
}

TEST_F(ZipManagerTest, CompressesFilesAndFolders) {
  WriteFileBytes(dir / "src/top.lua", Bytes("t"));
  WriteFileBytes(dir / "src/ui/login.lua", Bytes("l"));
  WriteFileBytes(dir / "src/ui/skip.txt", Bytes("s"));
  // The pattern applies at every depth and leaves out skip.txt. The zips folder does not exist yet
  // and is created on the way.
  ZipManager::CompressFolder(dir / "zips/folder.zip", dir / "src", "*.lua");
  ZipReader folder = ZipReader::OpenFile(dir / "zips/folder.zip");
  // Two entries mean that the folder "ui" gets none of its own; it appears only as part of a name
  // relative to src.
  ASSERT_EQ(folder.EntryCount(), 2u);
  EXPECT_EQ(folder.Entry(0).name, "top.lua");
  EXPECT_EQ(folder.Entry(1).name, "ui/login.lua");

  ZipManager::CompressFile(dir / "src/ui/login.lua", dir / "zips/one.zip", 9, "secret");
  ZipReader one = ZipReader::OpenFile(dir / "zips/one.zip", {.password = "secret"});
  // A single file is stored under its bare name, without the folders that led to it.
  EXPECT_EQ(one.Entry(0).name, "login.lua");
  EXPECT_EQ(one.ReadEntry(0, 10), Bytes("l"));
  // Compression runs in the caller's thread, so a missing source throws here, whereas Extract
  // hands the error to its callback.
  EXPECT_ANY_THROW(ZipManager::CompressFile(dir / "nope.lua", dir / "zips/none.zip"));
}

TEST_F(ZipManagerTest, ArchiveHelpersOfZipLibUtils) {
  WriteFileBytes(dir / "tree/a.txt", Bytes("A"));
  WriteFileBytes(dir / "tree/sub/b.txt", Bytes("B"));
  ZipLibUtils::ZipFileDirectory(dir / "tree", dir / "tree.zip");
  ZipLibUtils::UnZip(dir / "tree.zip", dir / "copy");
  EXPECT_EQ(ReadFileBytes(dir / "copy/sub/b.txt"), Bytes("B"));

  WriteFileBytes(dir / "copy/a.txt", Bytes("changed"));
  // The last argument turns overwriting off, so the file changed above must keep its new text.
  ZipLibUtils::UnZip(dir / "tree.zip", dir / "copy", "", false);
  EXPECT_EQ(ReadFileBytes(dir / "copy/a.txt"), Bytes("changed"));

  // The result is a new archive in memory: c.txt is added and the two existing entries are carried
  // over, which makes three.
  auto updated = ZipLibUtils::UpdateZipInMemory(ReadFileBytes(dir / "tree.zip"), Bytes("C"), "c.txt");
  auto entries = ZipLibUtils::UnZipFromByte(updated);
  EXPECT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries.at("c.txt"), Bytes("C"));
  EXPECT_EQ(entries.at("sub/b.txt"), Bytes("B"));

  try {
    ZipLibUtils::ZipFile(dir / "none.txt", dir / "none.zip");
    // Reached only if no exception came. The try block replaces EXPECT_THROW because the message
    // is compared too; it says that the file to compress does not exist.
    ADD_FAILURE() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), "指定要压缩的文件: " + (dir / "none.txt").string() + " 不存在!");
  }
  ZipLibUtils::ZipFile(dir / "tree/a.txt", dir / "one.zip");
  EXPECT_EQ(ZipReader::OpenFile(dir / "one.zip").Entry(0).name, "a.txt");
}

}  // namespace
}  // namespace tessera
