/*
 * Tests JSON mapping, file access and the asynchronous file calls, using real files in a scratch
 * folder and a recorder for logged errors. Plain JSON tests need no fixture; FileHelperTest adds
 * the folder and the log, and FileHelperAsyncTest adds an engine for its workers and frames.
 * Asynchronous tests start a call, wait for the workers or step the engine, and only then look at
 * results. Many checks pin down how a failure is reported: by exception, by log entry, by callback
 * or by an empty result.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "engine/engine.h"
#include "engine/web/step_until.h"
#include "engine/web/web_request.h"
#include "io/file_helper.h"
#include "io/tests/io_test_support.h"
#include "io/zip_lib_utils.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using namespace std::string_literals;

// The values leave a gap at 1, so the tests show that JSON carries the number 2 and not the
// position in the list.
enum class Quality { Low = 0, High = 2 };

struct Item {
  std::string name;
  int32_t count = 0;
  TESSERA_JSON_FIELDS(name, count)
};

// Covers the kinds of member the mapping has to handle: text, flag, unsigned and floating numbers,
// enum, nested list, map and optional. The initial values matter, because the tests expect them to
// survive when a member is absent from the JSON.
struct Settings {
  std::string title = "default";
  bool enabled = false;
  uint32_t crc = 0;
  float scale = 1.0f;
  Quality quality = Quality::Low;
  std::vector<Item> items;
  std::map<std::string, std::string> labels;
  std::optional<int64_t> limit;
  TESSERA_JSON_FIELDS(title, enabled, crc, scale, quality, items, labels, limit)
};

TEST(JsonHelperTest, MapsMembersByNameAndKeepsDefaultsForAbsentOnes) {
  // Leaves out title, adds a member that Settings does not have and sets limit to null: the first
  // keeps its default, the second is ignored and the third gives an empty optional.
  auto parsed = JsonHelper::Parse<Settings>(
      R"({"enabled": true, "crc": 4294967295, "scale": 0.5, "quality": 2, "items": [{"name": "剑", "count": 3}],
          "labels": {"a": "b"}, "unknown": [1, 2], "limit": null})");
  EXPECT_EQ(parsed.title, "default");
  EXPECT_TRUE(parsed.enabled);
  // This is the largest 32-bit unsigned value; reading it through a signed 32-bit integer would
  // fail.
  EXPECT_EQ(parsed.crc, 4294967295u);
  EXPECT_FLOAT_EQ(parsed.scale, 0.5f);
  EXPECT_EQ(parsed.quality, Quality::High);
  ASSERT_EQ(parsed.items.size(), 1u);
  EXPECT_EQ(parsed.items[0].name, "剑");
  EXPECT_EQ(parsed.labels.at("a"), "b");
  EXPECT_FALSE(parsed.limit);

  parsed.limit = 7;
  // 0.1 has no exact float form, so the expected text below shows that the shortest digits are
  // written, not those of the value widened to double.
  parsed.scale = 0.1f;
  std::string text = JsonHelper::ToJson(parsed);
  EXPECT_EQ(text,
            R"({"title":"default","enabled":true,"crc":4294967295,"scale":0.1,"quality":2,)"
            R"("items":[{"name":"剑","count":3}],"labels":{"a":"b"},"limit":7})");
  // Parsing the text and writing it again must reproduce it exactly, which also fixes the order of
  // the members.
  EXPECT_EQ(JsonHelper::ToJson(JsonHelper::Parse<Settings>(text)), text);
}

TEST(JsonHelperTest, WrongKindsAreErrorsNamingTheMember) {
  struct Case {
    const char* json;
    const char* message;
  };
  // Each message gives the path to the faulty member, with an index inside lists, or the offset
  // for broken syntax. The unfinished title text is 10 characters long, so its error is at offset
  // 10, the end of the input.
  const Case cases[] = {
      {R"({"enabled": 1})", "JSON member 'enabled': expected true or false"},
      {R"({"crc": -1})", "JSON member 'crc': integer out of range"},
      {R"({"items": [{"count": "3"}]})", "JSON member 'items[0].count': expected an integer"},
      {R"({"title": )", "JSON parse error at offset 10: Invalid value."},
      {R"([1])", "JSON member '(root)': expected an object"},
  };
  for (const auto& c : cases) {
    try {
      JsonHelper::Parse<Settings>(c.json);
      // Reached only when Parse accepts the input; without it, a missing exception would let the
      // case pass.
      ADD_FAILURE() << c.json;
    } catch (const JsonError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  testing::LogRecorder log;
  // Unlike Parse, ToObject does not throw on bad text: it gives an empty result and logs the error
  // once.
  EXPECT_FALSE(JsonHelper::ToObject<Settings>("{"));
  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_NE(log.Errors()[0].find("JsonError: JSON parse error"), std::string::npos) << log.Errors()[0];
}

class FileHelperTest : public ::testing::Test {
 protected:
  tessera::testing::ScratchFolder dir;
  testing::LogRecorder log;
};

TEST_F(FileHelperTest, WritesCreateFoldersAndReadsLogFailures) {
  FileHelper::WriteAllText(dir / "a/b/c.txt", "héllo");
  EXPECT_EQ(FileHelper::ReadAllText(dir / "a/b/c.txt"), "héllo");
  EXPECT_TRUE(FileHelper::IsExist(dir / "a/b/c.txt"));
  EXPECT_FALSE(FileHelper::IsExist(dir / "a/b"));
  // The s suffix makes a std::string of all six bytes; as a plain C string the text would end at
  // the first zero byte.
  FileHelper::WriteAllBytes(dir / "a/b/c.txt", Bytes("\xFF\xFEh\0i\0"s));  // UTF-16 LE with its mark
  EXPECT_EQ(FileHelper::ReadAllText(dir / "a/b/c.txt"), "hi");
  EXPECT_TRUE(log.Errors().empty());

  EXPECT_FALSE(FileHelper::ReadAllBytes(dir / "missing"));
  EXPECT_FALSE(FileHelper::LoadByteArrayFromFile(dir / "missing"));
  // One entry for each of the two failed reads.
  EXPECT_EQ(log.Errors().size(), 2u);
  EXPECT_THROW(FileHelper::WriteAllText(dir / "a/b", "x"), FileError);  // a folder is in the way
}

TEST_F(FileHelperTest, FolderOperationsThrowToTheCaller) {
  FileHelper::CreateDirectory(dir / "x/y");
  FileHelper::WriteAllText(dir / "x/y/f.txt", "f");
  // With false the call refuses a folder that still has content; the later call with true removes
  // it together with the folder y inside.
  EXPECT_THROW(FileHelper::DeleteDirectory(dir / "x", false), FileError);
  FileHelper::DeleteFile(dir / "x/y/f.txt");
  FileHelper::DeleteFile(dir / "x/y/f.txt");  // missing: nothing to do
  FileHelper::DeleteDirectory(dir / "x", true);
  EXPECT_FALSE(fs::exists(dir / "x"));
  EXPECT_EQ(FileHelper::GetLocalFileUrl("/data/app"), "file:///data/app");
}

TEST_F(FileHelperTest, JsonFilesPlainAndCompressed) {
  Settings settings;
  settings.title = "标题";
  settings.items = {{"a", 1}};
  FileHelper::SaveJsonObj(settings, dir / "plain.json");
  FileHelper::SaveJsonObj(settings, dir / "packed.jz", true);
  // Saved files are indented by four spaces, unlike the compact text of ToJson. A line break
  // before the title proves it.
  EXPECT_NE(FileHelper::ReadAllText(dir / "plain.json")->find("\n    \"title\": \"标题\""), std::string::npos);
  auto packed = *FileHelper::ReadAllBytes(dir / "packed.jz");
  EXPECT_EQ(packed[0], 0x78);  // a zlib stream

  EXPECT_EQ(FileHelper::ReadJsonFile<Settings>(dir / "plain.json")->title, "标题");
  EXPECT_EQ(FileHelper::ReadJsonFile<Settings>(dir / "packed.jz", true)->items[0].name, "a");
  // ReadJsonBytes gets the packed bytes with no flag, while ReadJsonText has to be told that its
  // text is compressed.
  EXPECT_EQ(FileHelper::ReadJsonBytes<Settings>(packed)->title, "标题");
  // Built from iterators because packed data may contain zero bytes, which would end a C string
  // early.
  std::string packedText(packed.begin(), packed.end());
  EXPECT_EQ(FileHelper::ReadJsonText<Settings>(packedText, true)->title, "标题");
  EXPECT_TRUE(log.Errors().empty());

  // Missing file, not compressed, not JSON: each logs once and gives nothing.
  EXPECT_FALSE(FileHelper::ReadJsonFile<Settings>(dir / "missing.json"));
  EXPECT_FALSE(FileHelper::ReadJsonFile<Settings>(dir / "plain.json", true));
  EXPECT_FALSE(FileHelper::ReadJsonText<Settings>("not json"));
  auto errors = log.Errors();
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], "Could not find file " + (dir / "missing.json").string());
}

class FileHelperAsyncTest : public FileHelperTest {
 protected:
  // Base class members are constructed first, so dir exists when the engine's data folder is
  // derived from it, and the engine is destroyed before the folder.
  engine::Engine engine{engine::EngineConfig{.dataFolder = (dir / "data").string()}};
};

TEST_F(FileHelperAsyncTest, ReadsAndWritesWholeFilesOnAWorker) {
  std::vector<uint8_t> content(300'000);
  // The cast wraps at 256, so the content cycles through all byte values, zero included, and would
  // expose any handling as text.
  for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i);
  // Atomic because the callbacks may run on a worker thread while the test thread holds the same
  // counter.
  std::atomic<int> finished{0};
  auto writer = FileHelper::WriteFileAsync(dir / "new/async.bin", std::make_shared<ByteArray>(content),
                                           [&](FileHelper&) { ++finished; });
  ASSERT_NE(writer, nullptr);
  // No frame is stepped in this test, so the callback must have run by the time the workers are
  // idle. Only after this wait may the results be read.
  engine.workers().WaitIdle();
  EXPECT_EQ(finished, 1);
  EXPECT_FLOAT_EQ(writer->GetAsyncProgress(), 1.0f);

  std::vector<uint8_t> read;
  auto reader = FileHelper::ReadFileAsync(dir / "new/async.bin", [&](FileHelper& h) {
    read = h.Bytes();
    ++finished;
  });
  ASSERT_NE(reader, nullptr);
  engine.workers().WaitIdle();
  EXPECT_EQ(finished, 2);
  EXPECT_EQ(read, content);
  EXPECT_EQ(reader->ByteArray()->bytes(), content);
  EXPECT_EQ(reader->FilePath(), (dir / "new/async.bin").string());
  EXPECT_TRUE(log.Errors().empty());
}

TEST_F(FileHelperAsyncTest, MissingFileAndBadTargetsAreReported) {
  std::vector<std::string> reported;
  // Joins path and message into one string so that a single comparison checks both arguments.
  auto onError = [&](const std::string& path, const std::string& error) { reported.push_back(path + "|" + error); };
  EXPECT_EQ(FileHelper::ReadFileAsync(dir / "missing", nullptr, onError), nullptr);
  EXPECT_EQ(FileHelper::ReadFileAsync(dir / "missing", nullptr), nullptr);  // no callback: logged
  EXPECT_EQ(FileHelper::WriteFileAsync(dir / "x", nullptr, nullptr), nullptr);
  fs::create_directories(dir / "folder");
  EXPECT_EQ(FileHelper::WriteFileAsync(dir / "folder", ByteArray::CreateFromUtf8("x"), nullptr, onError), nullptr);
  // The two calls that pass onError are reported there and the two without it go to the log, so no
  // failure shows up twice.
  ASSERT_EQ(reported.size(), 2u);
  std::string missing = (dir / "missing").string();
  EXPECT_EQ(reported[0], missing + "|Error: Could not find file " + missing);
  EXPECT_NE(reported[1].find("Could not write file"), std::string::npos) << reported[1];
  auto errors = log.Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "Error: Could not find file " + missing);
}

TEST_F(FileHelperAsyncTest, RoutineEndsOnTheFrameAfterTheRead) {
  FileHelper::WriteAllText(dir / "r.txt", "routine");
  // An empty component is enough, since it serves only to run the routine.
  struct Host : engine::Component {};
  auto* host = engine::SceneObject::Create("host")->AddComponent<Host>();
  std::string text;
  host->StartRoutine(FileHelper::ReadFileAsyncByRoutine(dir / "r.txt", [&](FileHelper& h) {
    text.assign(h.Bytes().begin(), h.Bytes().end());
  }));
  // The routine stays registered until a frame is stepped, even if the worker has already finished
  // reading.
  EXPECT_EQ(host->RoutineCount(), 1u);
  engine.workers().WaitIdle();
  // The read is complete by now, so this single frame must be enough to end the routine.
  engine.Step(0.02f);
  EXPECT_EQ(text, "routine");
  EXPECT_EQ(host->RoutineCount(), 0u);
}

TEST_F(FileHelperAsyncTest, FinishedWebRequestsGiveTheirBody) {
  FileHelper::WriteAllText(dir / "served.txt", "downloaded body");
  auto good = engine::WebRequest::Get("file://" + (dir / "served.txt").string());
  auto bad = engine::WebRequest::Get("file://" + (dir / "nothing.txt").string());
  good->Send();
  // No frame has been stepped since Send, so the request does not count as done and gives no
  // array.
  EXPECT_EQ(ByteArray::CreateFromWWW(good.get()), nullptr);  // not finished yet
  bad->Send();
  // Waits for both requests, because the failed one must also be finished before its null result
  // means failure and not merely pending.
  ASSERT_TRUE(engine::StepUntil(engine, [&] { return good->isDone() && bad->isDone(); }));
  ASSERT_NE(ByteArray::CreateFromWWW(good.get()), nullptr);
  EXPECT_EQ(ByteArray::CreateFromWWW(good.get())->ToUTF8String(), "downloaded body");
  EXPECT_EQ(ByteArray::CreateFromWWW(bad.get()), nullptr);
  EXPECT_EQ(ByteArray::CreateFromWWW(nullptr), nullptr);
  FileHelper::WriteAllBytes(dir / "saved/body.txt", good.get());
  EXPECT_EQ(FileHelper::ReadAllText(dir / "saved/body.txt"), "downloaded body");
  // The cast selects the overload that takes a web request; a null request is rejected by an
  // exception, whereas CreateFromWWW above returns null for it.
  EXPECT_THROW(FileHelper::WriteAllBytes(dir / "x", static_cast<const engine::WebRequest*>(nullptr)),
               std::invalid_argument);
}

}  // namespace
}  // namespace tessera
