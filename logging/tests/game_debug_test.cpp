/*
 * Runs GameDebug against a real engine and checks what arrives in three places: the engine's
 * console, the .log and .err files under the data folder, and Crasheye's script exceptions. Each
 * fixture test gets its own temporary folder and engine, and exact line counts catch an extra copy
 * as well as a missing one. The last test needs no engine.
 */
#include "logging/game_debug.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "logging/crasheye.h"
#include "engine/engine.h"
#include "engine/log/engine_log.h"
#include "testing/log_capture.h"

using namespace tessera;
using engine::EngineLog;
using engine::LogKind;
namespace fs = std::filesystem;

namespace {

// A newline that ends the file adds no entry, so a final "" in an expected list stands for a blank
// line really written.
std::vector<std::string> ReadLines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A folder that doesn't exist counts as no files. Directory iteration has no set order, so the
// paths are sorted; the rotation test needs logs[0] to be the older file.
std::vector<fs::path> FilesWithExtension(const fs::path& folder, const std::string& ext) {
  std::vector<fs::path> found;
  if (!fs::exists(folder)) return found;
  for (auto& e : fs::directory_iterator(folder)) {
    if (e.path().extension() == ext) found.push_back(e.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

class GameDebugTest : public ::testing::Test {
 protected:
  GameDebugTest()
      : data(fs::temp_directory_path() / ("tessera-log-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::remove_all(data);
    eng = std::make_unique<engine::Engine>(engine::EngineConfig{.dataFolder = data.string()});
  }
  ~GameDebugTest() override {
    eng.reset();  // resets the facade
    fs::remove_all(data);
  }
  fs::path logFolder() const { return data / "Log"; }

  // What reached the engine's console since the engine started.
  std::vector<std::pair<LogKind, std::string>> EngineLines() const {
    std::vector<std::pair<LogKind, std::string>> found;
    for (const auto& line : capture.lines()) found.emplace_back(line.kind, line.message);
    return found;
  }

  fs::path data;
  std::unique_ptr<engine::Engine> eng;
  // Members are built before the constructor body and destroyed after the destructor body, so the
  // capture outlives the engine at both ends.
  tessera::testing::LogCapture capture;
};

TEST_F(GameDebugTest, ErrorLevelDropsMessagesButKeepsErrors) {
  GameDebug::Init(false);
  GameDebug::Log("quiet");
  EXPECT_TRUE(FilesWithExtension(logFolder(), ".log").empty());
  GameDebug::LogError("broken", std::string_view("inner\nouter"));
  ASSERT_EQ(EngineLines().size(), 1u);
  EXPECT_EQ(EngineLines()[0], std::make_pair(LogKind::Error, std::string("broken")));
  auto errFiles = FilesWithExtension(logFolder(), ".err");
  ASSERT_EQ(errFiles.size(), 1u);
  EXPECT_EQ(ReadLines(errFiles[0]), (std::vector<std::string>{"broken", "inner", "outer", ""}));
  auto reports = Crasheye::ScriptExceptions();
  ASSERT_EQ(reports.size(), 1u);
  // The .err file keeps the stack's order; the report holds it reversed, with a newline after each
  // frame.
  EXPECT_EQ(reports[0].stack, "outer\ninner\n");
  EXPECT_EQ(reports[0].kind, "cs");

  GameDebug::SetLogLevel(0);
  GameDebug::LogError("silenced");
  GameDebug::LogLuaError("silenced", "trace");
  EXPECT_EQ(EngineLines().size(), 1u);
  EXPECT_EQ(Crasheye::ScriptExceptions().size(), 1u);
  EXPECT_THROW(GameDebug::LogLuaException("still raises"), LuaException);
}

TEST_F(GameDebugTest, EntriesWithoutStackAreTheMessageAndAnEmptyLine) {
  GameDebug::LogError("no stack", std::string_view());
  GameDebug::LogLuaError("script failed", "stack traceback:\n\tmain.lua:3");
  auto errFiles = FilesWithExtension(logFolder(), ".err");
  ASSERT_EQ(errFiles.size(), 1u);
  EXPECT_EQ(ReadLines(errFiles[0]),
            (std::vector<std::string>{"no stack", "", "script failed", "stack traceback:", "\tmain.lua:3", ""}));
  // A Lua error's trace reaches the console joined to its message, while LogError's stack stays
  // out of it.
  EXPECT_EQ(EngineLines().back().second, "script failed\nstack traceback:\n\tmain.lua:3");
  EXPECT_EQ(Crasheye::ScriptExceptions().back().kind, "lua");
}

TEST_F(GameDebugTest, LogFilesRotateAfter10001Lines) {
  std::time_t now = 1'700'000'000;
  GameDebug::SetClock([&] { return now; });
  for (int i = 0; i < 10001; ++i) GameDebug::Log("line " + std::to_string(i));
  now += 1;
  GameDebug::Log("first line of the next file");
  auto logs = FilesWithExtension(logFolder(), ".log");
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(ReadLines(logs[0]).size(), 10001u);
  EXPECT_EQ(ReadLines(logs[1]), (std::vector<std::string>{"first line of the next file"}));

  // A rotation within the same second appends to the file of that name.
  for (int i = 0; i < 10001; ++i) GameDebug::Log("more");
  EXPECT_EQ(FilesWithExtension(logFolder(), ".log").size(), 2u);
  // The second file held 1 line, so 10000 of these fill it to 10001 and the last one rotates. The
  // clock hasn't moved, so the name is the same: 1 + 10001 = 10002 lines.
  EXPECT_EQ(ReadLines(logs[1]).size(), 10002u);
}

TEST_F(GameDebugTest, EngineErrorsTakeTheSameRoadOnce) {
  GameDebug::Init(true);
  EngineLog::Write(LogKind::Warning, "only a warning");
  EngineLog::Write(LogKind::Error, "engine failure", "at frame()");
  // The original, then the facade's ordinary copy and its error copy, never more.
  ASSERT_EQ(EngineLines().size(), 4u);
  // Indexes 0 and 1 are the warning and the original error. The facade must not pick up its own
  // error copy, or each copy would produce another.
  EXPECT_EQ(EngineLines()[2], std::make_pair(LogKind::Log, std::string("engine failure")));
  EXPECT_EQ(EngineLines()[3], std::make_pair(LogKind::Error, std::string("engine failure")));
  auto logs = FilesWithExtension(logFolder(), ".log");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(ReadLines(logs[0]), (std::vector<std::string>{"engine failure"}));  // the warning is in no file
  EXPECT_EQ(ReadLines(FilesWithExtension(logFolder(), ".err")[0]),
            (std::vector<std::string>{"engine failure", "at frame()", ""}));
  GameDebug::Release();
  EngineLog::Write(LogKind::Error, "after release");
  EXPECT_EQ(EngineLines().size(), 5u);
}

TEST_F(GameDebugTest, QueuedMessagesArriveOnCallUpdateLogsFirst) {
  std::thread worker([] {
    GameDebug::LogErrorInMainThread("e1");
    GameDebug::LogInMainThread("m1");
    GameDebug::LogInMainThread("m2");
  });
  worker.join();
  // The level is tested on queueing, so restoring LEVEL_LOG before the update doesn't bring this
  // message back.
  GameDebug::SetLogLevel(GameDebug::LEVEL_ERROR);
  GameDebug::LogInMainThread("dropped at queueing");
  GameDebug::SetLogLevel(GameDebug::LEVEL_LOG);
  EXPECT_TRUE(EngineLines().empty());
  GameDebug::CallUpdate();
  std::vector<std::string> order;
  for (auto& [kind, msg] : EngineLines()) order.push_back(msg);
  // e1 was queued first but arrives last, because queued logs are delivered before queued errors.
  EXPECT_EQ(order, (std::vector<std::string>{"m1", "m2", "e1"}));
  EXPECT_FALSE(Crasheye::ScriptExceptions().back().stack.empty());  // the draining frame's stack
}

TEST_F(GameDebugTest, UnwritableLogFolderStillReachesTheEngineLog) {
  std::ofstream(data / "Log") << "a file where the folder should be";
  GameDebug::Log("still shown");
  GameDebug::LogError("also shown");
  ASSERT_EQ(EngineLines().size(), 2u);
  EXPECT_EQ(EngineLines()[0].second, "still shown");
  // Also proves that the blocking file was created, since an ofstream that fails to open reports
  // nothing by itself.
  EXPECT_TRUE(fs::is_regular_file(data / "Log"));
}

TEST(GameDebugStatic, ReversesStackTraces) {
  // Each piece between newlines gets its own newline in the output. "a\nb\n" has three pieces, the
  // last one empty, so the result starts with a blank line; empty input is one empty piece.
  struct Case {
    std::string in, out;
  } cases[] = {{"a\nb\nc", "c\nb\na\n"}, {"single", "single\n"}, {"a\nb\n", "\nb\na\n"}, {"", "\n"}};
  for (const auto& c : cases) EXPECT_EQ(GameDebug::ReverseStackTrace(c.in), c.out) << c.in;
}

}  // namespace
