#include "boot/lua_host/lua_main.h"
#include "boot/lua_host/collector_budget.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/bundle/tests/bundle_fixture.h"
#include "logging/crasheye.h"
#include "logging/game_debug.h"
#include "engine/engine.h"
#include "engine/log/engine_log.h"
#include "platform/media/sdk_calls.h"
#include "platform/voice/audio_record.h"
#include "lua/lua_state.h"
#include "testing/log_capture.h"

using namespace tessera;
using engine::LogKind;
namespace fs = std::filesystem;

namespace {

class LuaMainTest : public ::testing::Test {
 protected:
  LuaMainTest()
      : scripts(fs::temp_directory_path() / ("tessera-host-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::remove_all(scripts);
    fs::create_directories(scripts);
  }
  ~LuaMainTest() override {
    eng.reset();
    fs::remove_all(scripts);
  }

  void Script(const std::string& name, const std::string& text) {
    // The name may contain a folder, as in game/helper.lua, which has to exist before the file can
    // be opened.
    fs::create_directories((scripts / name).parent_path());
    std::ofstream(scripts / name) << text;
  }

  LuaMain* StartHost(const fs::path& packageFolder = {}) {
    eng = std::make_unique<engine::Engine>(engine::EngineConfig{.packageFolder = packageFolder.string()});
    LuaMain::SetScriptFolder(scripts.string());
    auto* root = engine::SceneObject::Create("GameRoot");
    root->DontDestroyOnLoad();
    return root->AddComponent<LuaMain>();
  }

  // Lines the scripts printed, in order (without the platform facade's own queries).
  std::vector<std::string> Printed() const {
    std::vector<std::string> lines;
    for (const auto& e : log.lines()) {
      if (e.kind != LogKind::Log || e.message.starts_with("PlatformAPI.") || e.message.starts_with("GetDeviceUID")) {
        continue;
      }
      lines.push_back(e.message);
    }
    return lines;
  }
  std::vector<std::string> Exceptions() const { return log.Of(LogKind::Exception); }
  std::vector<std::string> Errors() const { return log.Of(LogKind::Error); }

  tessera::testing::LogCapture log;
  fs::path scripts;
  std::unique_ptr<engine::Engine> eng;
};

TEST_F(LuaMainTest, RunsMainThenStartUpdateAndLateUpdateWithTheFrameTime) {
  Script("main.lua", R"(
    local helper = require "game.helper"
    print("main ran", helper.name, nil, true, 1.5)
    return {
      start = function() print("start") end,
      update = function(dt) print("update", dt) end,
      lateupdate = function(dt) print("lateupdate", dt) end,
    })");
  Script("game/helper.lua", "return {name = 'helper'}");
  LuaMain* host = StartHost();
  // main has already run at this point without a single Step, so load errors can be checked right
  // after StartHost.
  ASSERT_EQ(host->startError(), "");
  EXPECT_EQ(LuaMain::Instance(), host);
  // Stays false until a frame has been stepped, even though main was loaded without error.
  EXPECT_FALSE(host->initDone());
  for (const char* service : {"NetworkManager", "WWWRequest", "AstarPath", "GameEventHandler"}) {
    EXPECT_NE(engine::SceneObject::Find(service), nullptr) << service;
  }
  EXPECT_NE(AudioRecord::Instance(), nullptr);
  std::vector<std::string> keys;
  for (const auto& [key, value] : Crasheye::ExtraData()) keys.push_back(key);
  // The comparison includes the order of the keys; the next check relies on it when it takes index
  // 1 as the memory entry.
  EXPECT_EQ(keys, (std::vector<std::string>{"StorageInfos", "memory", "getExternalStorageAvailable",
                                            "getLocalMacAddress", "GetDeviceUID", "Language"}));
  EXPECT_EQ(Crasheye::ExtraData()[1].second, "memory 0/0");
  eng->Step(0.25f);
  eng->Step(0.5f);
  EXPECT_TRUE(host->initDone());
  // start comes once, before the first update, and both frame functions receive the value given to
  // Step. print joins its arguments with four spaces.
  EXPECT_EQ(Printed(), (std::vector<std::string>{"main ran    helper    nil    true    1.5", "start", "update    0.25",
                                                 "lateupdate    0.25", "update    0.5", "lateupdate    0.5"}));
}

TEST_F(LuaMainTest, PauseAndResumeOnlyTouchAnalytics) {
  Script("main.lua", "return {}");
  StartHost();
  eng->Step(0.1f);
  // Drops the calls made during startup, so only those from pausing and resuming are counted.
  SdkCalls::Clear();
  eng->SetApplicationPaused(true);
  eng->SetApplicationPaused(false);
  ASSERT_EQ(SdkCalls::All().size(), 2u);
  EXPECT_EQ(SdkCalls::All()[0], "TalkingData.OnKill()");
  EXPECT_TRUE(SdkCalls::All()[1].starts_with("TalkingData.Init("));
}

TEST_F(LuaMainTest, MembersThatAreNotFunctionsAreSkipped) {
  // update is a number and start is absent. Neither may raise an error or keep lateupdate from
  // running.
  Script("main.lua", R"(
    return { update = 42, lateupdate = function() print("late") end })");
  LuaMain* host = StartHost();
  eng->Step(0.1f);
  EXPECT_TRUE(host->initDone());
  EXPECT_EQ(Printed(), (std::vector<std::string>{"late"}));
  EXPECT_TRUE(Exceptions().empty());
}

TEST_F(LuaMainTest, AnUpdateErrorIsLoggedWithItsTracebackAndTheNextFrameRunsAgain) {
  Script("main.lua", R"(
    local n = 0
    return { update = function()
      n = n + 1
      print("frame", n)
      if n == 1 then error("first frame fails") end
    end })");
  StartHost();
  eng->Step(0.1f);
  eng->Step(0.1f);
  EXPECT_EQ(Printed().front(), "frame    1");
  EXPECT_EQ(Printed().back(), "frame    2");
  auto errors = Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("main.lua:6: first frame fails\nstack traceback:")) << errors[0];
  EXPECT_EQ(errors[0].find("TracedError"), std::string::npos) << errors[0];
  EXPECT_TRUE(Exceptions().empty());
  EXPECT_EQ(LuaMain::ScriptErrorCount(), 1);
}

TEST_F(LuaMainTest, AnErrorRepeatingEveryFrameIsShownOnceThenCountedOnceASecond) {
  Script("main.lua", R"(
    return { update = function() error("still broken") end })");
  StartHost();
  for (int frame = 0; frame < 9; ++frame) eng->Step(0.25f);  // play time 0.25 to 2.25 s
  auto errors = Errors();
  ASSERT_EQ(errors.size(), 3u) << ::testing::PrintToString(errors);
  EXPECT_TRUE(errors[0].starts_with("main.lua:2: still broken\nstack traceback:")) << errors[0];
  EXPECT_EQ(errors[1], "main.lua:2: still broken (repeated 3 times)");
  EXPECT_EQ(errors[2], "main.lua:2: still broken (repeated 4 times)");
  EXPECT_EQ(LuaMain::ScriptErrorCount(), 9);
  log.Clear();
  eng.reset();  // the host goes: what was counted since the last summary is not lost
  EXPECT_EQ(Errors(), std::vector<std::string>{"main.lua:2: still broken (repeated 1 time)"});
}

TEST_F(LuaMainTest, ABindingErrorKeepsItsTextAndSaysOnceWhereAndWhatWasExpectedAndGiven) {
  Script("main.lua", R"(
    return { update = function()
      engine.SceneObject.Find({})
    end })");
  StartHost();
  eng->Step(0.1f);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_TRUE(Errors()[0].starts_with("invalid arguments to method: SceneObject.Find\n"
                                      "main.lua:3: expected (string), given (table)\nstack traceback:"))
      << Errors()[0];
}

TEST_F(LuaMainTest, APackageTextureMadeForAScriptLivesWhileTheScriptHoldsIt) {
  const auto png = engine::testing::SolidPng(5, 3, 1, 1, 1);
  fs::create_directories(scripts / "Textures");
  std::ofstream(scripts / "Textures" / "splash.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  Script("main.lua", R"(
    local kept = {}
    return { start = function()
      kept.splash = ResourceManager.LoadStreamingAssetsTexture("Textures/splash.png")
      kept.missing = ResourceManager.LoadStreamingAssetsTexture("Textures/none.png")
      collectgarbage()
    end, update = function()
      for _, name in ipairs({"splash", "missing"}) do
        local t = kept[name]
        print(name, Utils.IsObjectExist(t), t.width, t.height)
      end
    end })");
  StartHost(scripts);
  eng->Step(0.1f);
  EXPECT_EQ(Printed(), (std::vector<std::string>{"splash    true    5    3", "missing    true    0    0"}));
  EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(LuaMainTest, AStartErrorLeavesTheGameStopped) {
  Script("main.lua", R"(
    return { start = function() error("cannot start") end,
             update = function() print("should not run") end })");
  LuaMain* host = StartHost();
  eng->Step(0.1f);
  eng->Step(0.1f);
  EXPECT_FALSE(host->initDone());
  EXPECT_TRUE(host->startFailed());
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_TRUE(Errors()[0].starts_with("main.lua:2: cannot start\nstack traceback:")) << Errors()[0];
  for (const auto& line : Printed()) EXPECT_NE(line, "should not run");
}

TEST_F(LuaMainTest, MainMustExistAndReturnATable) {
  struct Case {
    const char* main;  // nullptr: no main.lua
    const char* error;
  } cases[] = {
      {nullptr, "cannot open main: No such file or directory"},
      {"return 7", "main must return a table (it returned number)"},
      {"local x = 1", "main must return a table (it returned nothing)"},
      {"syntax error here", "main"},
  };
  for (const auto& c : cases) {
    // Removes the script of the previous case, so the null case really has no main.lua.
    fs::remove(scripts / "main.lua");
    if (c.main) Script("main.lua", c.main);
    LuaMain* host = StartHost();
    EXPECT_NE(host->startError().find(c.error), std::string::npos) << host->startError();
    eng->Step(0.1f);
    EXPECT_FALSE(host->initDone());
    // Destroys this engine before the next StartHost, whose assignment would otherwise construct
    // the new engine while the old one is still alive.
    eng.reset();
  }
}

TEST_F(LuaMainTest, FirstRunRaisesTheLogLevelToVerbose) {
  Script("main.lua", "return { start = function() print('started') end }");
  StartHost();
  // Called after the host has started, to set the level to errors only; the first Step must then
  // raise it.
  GameDebug::Init(false);
  EXPECT_EQ(GameDebug::logLevel(), GameDebug::LEVEL_ERROR);
  eng->Step(0.1f);
  EXPECT_EQ(GameDebug::logLevel(), GameDebug::LEVEL_LOG);
  // The print from start reaches the log, so the raised level did not cost the script its output.
  EXPECT_EQ(Printed().back(), "started");
}

TEST_F(LuaMainTest, UtilsReportsHandlesAndVersions) {
  // All of this runs while main loads, so no frame is stepped. Calling SetLogLevel without
  // arguments goes through pcall, which turns the binding's error into a printable value.
  Script("main.lua", R"(
    print(Utils.GetAppVersion())
    print(#Utils.NewGuid(), Utils.NewGuid() ~= Utils.NewGuid())
    local ok, err = pcall(Utils.SetLogLevel)
    print(err)
    print(Utils.New().GetAppVersion == Utils.GetAppVersion)
    return {})");
  StartHost();
  // 36 is the length of a GUID written as 32 hex digits and 4 dashes. The last true shows that an
  // object made by New shares the functions of the Utils table.
  EXPECT_EQ(Printed(), (std::vector<std::string>{"1    0    0", "36    true",
                                                 "invalid arguments to method: Utils.SetLogLevel", "true"}));
}

}  // namespace

namespace {

// Garbage every frame; the heap the scripts see at the start of each frame.
constexpr const char* kGarbageScript = R"(
  local peak = 0
  return {
    update = function(dt)
      peak = math.max(peak, collectgarbage("count"))
      for i = 1, 2000 do local t = {i, i + 1, tostring(i)} end
    end,
    lateupdate = function() _G.peakKb = peak end,
  })";

}  // namespace

TEST_F(LuaMainTest, ACollectorBudgetKeepsTheHeapBoundedAtAnyMachineSpeed) {
  Script("main.lua", kGarbageScript);
  LuaMain* host = StartHost();
  // A budget too small to finish anything still bounds the heap: past twice
  // the heap of the last cycle, the collector runs on allocation again.
  for (double budgetMs : {2.0, 1e-6}) {
    host->luaState()->DoString("Utils.SetGCBudget(" + std::to_string(budgetMs) + ")");
    for (int frame = 0; frame < 300; ++frame) eng->Step(1 / 60.0f);
    // 300 frames of garbage are tens of MB; the scripts' own heap is well under 1 MB.
    EXPECT_NO_THROW(host->luaState()->DoString("assert(peakKb < 8 * 1024, 'peak ' .. peakKb)")) << budgetMs;
    host->luaState()->DoString("assert(math.abs(Utils.GetGCBudget() - " + std::to_string(budgetMs) + ") < 1e-9)");
  }
  host->luaState()->DoString("Utils.SetGCBudget(0)");
  eng->Step(1 / 60.0f);
  EXPECT_EQ(CollectorBudget::budget(), 0);
  EXPECT_THROW(host->luaState()->DoString("Utils.SetGCBudget(-1)"), lua::LuaError);
}

TEST_F(LuaMainTest, TheLeakCensusCountsHandlesByClassAndFindsWhereDestroyedOnesAreKept) {
  Script("main.lua", R"(
    return {
      start = function()
        leaky = {items = {engine.SceneObject.New("Crate"), engine.SceneObject.New("Barrel")}}
        engine.Object.Destroy(leaky.items[1])
      end,
    })");
  LuaMain* host = StartHost();
  eng->Step(1 / 60.0f);
  eng->Step(1 / 60.0f);
  EXPECT_NO_THROW(host->luaState()->DoString(R"(
    local census = Utils.LeakCensus()
    local where = {}
    for _, d in ipairs(census.destroyed) do where[d.path] = d.class end
    assert(where["leaky.items[1]"] == "SceneObject", "not found: " .. tostring(next(where)))
    assert(where["leaky.items[2]"] == nil, "a live object is listed")
    local row
    for _, r in ipairs(census.classes) do if r.class == "SceneObject" then row = r end end
    assert(row and row.destroyed == 1 and row.alive >= 1, "no SceneObject row")
  )"));
  EXPECT_THROW(host->luaState()->DoString("Utils.LeakCensus(1)"), lua::LuaError);
}

TEST_F(LuaMainTest, TheLeakCensusNamesTheScriptFunctionsNativeObjectsHoldAndWhatTheyKeepAlive) {
  Script("game/panel.lua", R"(
    local Panel = {}
    function Panel.Open()
      local panel = {root = engine.SceneObject.New("Settings")}
      ScreenResizeManager.Instance:SetOnOrientationChangedCallback(function()
        panel.root:SetActive(true)
      end)
      return panel
    end
    return Panel)");
  Script("main.lua", R"(
    return {
      start = function()
        local panel = require("game.panel").Open()
        engine.Object.Destroy(panel.root)
        GameEventHandler.Instance:SetClickCallback(function() end)
      end,
    })");
  LuaMain* host = StartHost();
  eng->Step(1 / 60.0f);
  eng->Step(1 / 60.0f);
  EXPECT_TRUE(Exceptions().empty()) << Exceptions().front();
  EXPECT_NO_THROW(host->luaState()->DoString(R"(
    local census = Utils.LeakCensus()
    local held, kept = {}, {}
    for _, c in ipairs(census.callbacks) do held[c.text] = c end
    for _, d in ipairs(census.destroyed) do kept[d.path] = d.class end
    local text = "ScreenResizeManager SetOnOrientationChangedCallback → game/panel.lua:5"
    local c = held[text]
    assert(c, "the resize callback is not listed")
    assert(c.class == "ScreenResizeManager" and c.event == "SetOnOrientationChangedCallback", c.class .. " " .. c.event)
    assert(c.source == "game/panel.lua:5" and c.destroyed == false and c.object == "", c.source)
    assert(kept[text .. "<panel>.root"] == "SceneObject", "the destroyed object it keeps is not found")
    assert(held["GameEventHandler 'GameEventHandler' SetClickCallback → main.lua:6"], "the handler's callback")
  )"));
}
