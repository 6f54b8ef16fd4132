// Runs the real tessera-player binary as a user would.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/render/image_codec.h"
#include "engine/render/tests/hostile_pictures.h"
#include "io/file_io.h"
#include "player/tests/run_player.h"

namespace fs = std::filesystem;

namespace {

using tessera::player::testing::RunPlayer;

// Each test gets a folder of its own under the temporary directory, named after the process id and
// the test, so tests running side by side do not meet. The folder is emptied before the test and
// removed after it. Only scripts/ is made here; tests that need data/ beforehand make it
// themselves, and otherwise the player has to create it.
class PlayerTest : public ::testing::Test {
 protected:
  PlayerTest()
      : root(fs::temp_directory_path() / ("tessera-player-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    // A folder left by an earlier process that had the same id would bring its old scripts and
    // data into this test, so it goes first.
    fs::remove_all(root);
    fs::create_directories(root / "scripts");
  }
  ~PlayerTest() override { fs::remove_all(root); }
  // Gives the development-mode arguments: the data folder below root and the scripts folder to run
  // from. Further options are appended by the caller, starting with a space.
  std::string Args(const std::string& scripts) const {
    return "--data " + (root / "data").string() + " --scripts " + scripts;
  }
  fs::path root;
};

TEST_F(PlayerTest, RunsTheSampleScriptsForTheGivenFrames) {
  // In the expected output, values that a script passes to print as separate arguments stand four
  // spaces apart, here and in the tests below.
  auto result = RunPlayer(Args(std::string(TESSERA_SOURCE_DIR) + "/samples/scripts") + " --frames 90 --fps 0");
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("sample: start"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("sample: settings    Tessera sample    60    2"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("sample: encoded    {\"ready\":true}"), std::string::npos) << result.output;
  // Nothing in the test made the data folder, so its Log folder shows that the player creates
  // both.
  EXPECT_TRUE(fs::exists(root / "data" / "Log"));
}

// No --scripts is passed here, so the sample can only come from the package that the tool wrote to
// data/script. The luaPackage=True line confirms which way the scripts were loaded.
TEST_F(PlayerTest, RunsFromAScriptPackageBuiltByTheTool) {
  fs::create_directories(root / "data");
  std::string pack = std::string(TESSERA_PACK) + " script build " + TESSERA_SOURCE_DIR + "/samples/scripts -o " +
                     (root / "data" / "script").string() + " --version 1";
  // Without the package the run below would fail for a reason that has nothing to do with the
  // player, so the test stops here if the tool fails.
  ASSERT_EQ(std::system(pack.c_str()), 0);
  auto result = RunPlayer("--data " + (root / "data").string() + " --no-launcher --frames 3 --fps 0");
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("InitScriptMode luaPackage=True"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("sample: start"), std::string::npos) << result.output;
}

// The sample game against the sample game server: login, move and chat as protobuf messages in frames.
TEST_F(PlayerTest, TheSampleGamePlaysOnlineAgainstTheSampleServer) {
  // The sample scripts are copied so that the protobuf descriptor can be put beside them without
  // writing into the source tree.
  fs::path staged = root / "staged";
  fs::copy(fs::path(TESSERA_SOURCE_DIR) / "samples" / "scripts", staged, fs::copy_options::recursive);
  fs::create_directories(staged / "proto");
  fs::copy_file(TESSERA_DEMO_DESCRIPTOR, staged / "proto" / "demo.pb");

  // Port 0 lets the system pick a free port, so the test does not clash with other servers on the
  // machine. The real address is known only from what the server prints.
  std::string serverCommand = std::string(TESSERA_DEMO_SERVER) + " --host 127.0.0.1 --port 0";
  FILE* server = popen(serverCommand.c_str(), "r");
  ASSERT_NE(server, nullptr);
  std::array<char, 256> line{};
  // This read waits until the server has printed its first line, so the player is not started
  // before there is an address to connect to.
  ASSERT_NE(fgets(line.data(), line.size(), server), nullptr);
  std::string first = line.data();
  auto at = first.find("listening on ");
  ASSERT_NE(at, std::string::npos) << first;
  // 13 is the length of "listening on ", so what remains is the address and the line end.
  std::string address = first.substr(at + 13);
  // The address goes into the middle of a shell command. A line end left on it would cut that
  // command off right after the variable's assignment.
  address.erase(address.find_last_not_of(" \r\n") + 1);

  // The raw form is needed because the server's address is passed as an environment variable in
  // front of the binary. 2000 frames at 100 a second give the exchange about 20 seconds, where an
  // unpaced run could be over before the replies arrive.
  auto result = RunPlayer("TESSERA_SAMPLE_SERVER=" + address + " " + std::string(TESSERA_PLAYER) + " " +
                          Args(staged.string()) + " --frames 2000 --fps 100", /*raw=*/true);
  // pclose waits for the server process to end, so the server has to be stopped first; the other
  // way round the test would hang. The pattern is the same string that started it, matched against
  // whole command lines.
  std::system(("pkill -f '" + serverCommand + "'").c_str());
  pclose(server);
  EXPECT_EQ(result.status, 0) << result.output;
  // The steps cover connecting, logging in, moving and chatting. Each is looked for on its own, so
  // their order in the output is not checked.
  for (const char* step : {"server: connected", "server: logged in as    sample-player",
                           "server: player    1    moves", "server: chat from    sample-player    hello"}) {
    EXPECT_NE(result.output.find(step), std::string::npos) << step << "\n" << result.output;
  }
}

TEST_F(PlayerTest, StopsWhenTheGameQuits) {
  // The script counts its own frames and asks to quit during the third, after having printed it.
  std::ofstream(root / "scripts" / "main.lua")
      << "local n = 0\nreturn { update = function() n = n + 1; print('frame', n); "
         "if n == 3 then engine.Application.Quit() end end }";
  auto result = RunPlayer(Args((root / "scripts").string()) + " --frames 100000 --fps 0");  // bounded in case Quit is broken
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("frame    3"), std::string::npos);
  // The quit has to take effect before another update: frame 3 is printed and frame 4 is not.
  EXPECT_EQ(result.output.find("frame    4"), std::string::npos) << result.output;
}

// The error file of the data folder's log, or "" when none was written.
std::string ErrorFileText(const fs::path& data) {
  // With an error code passed in, a missing Log folder gives an iterator already at its end
  // instead of an exception, and the function falls through to "".
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(data / "Log", ec)) {
    // The first .err file met is returned. Directory order is unspecified, so callers should have
    // no more than one such file in the folder.
    if (entry.path().extension() == ".err") {
      const auto bytes = tessera::ReadFileBytes(entry.path());
      return std::string(bytes.begin(), bytes.end());
    }
  }
  return "";
}

// Counts the places where `part` starts in `text`. The search goes on one character after each
// hit, so overlapping hits count too: "aa" is found twice in "aaa", at 0 and at 1.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Development mode is the framework the launch gives: interface and engine
// components, the build settings beside the scripts, resources straight
// from the source-asset folder beside them.
TEST_F(PlayerTest, DevelopmentModeHasTheComponentsTheSettingsAndTheSourceAssets) {
  // Only the scripts folder is named on the command line. The player has to find assets/ and
  // settings.json by itself, as neighbours of that folder.
  fs::create_directories(root / "assets" / "Config");
  std::ofstream(root / "assets" / "Config" / "Info.txt") << "straight from the sources";
  // The gameType value here is what SPSDK.GetGameType must hand back to the script.
  std::ofstream(root / "settings.json") << R"({"channel": "dev", "gameType": "sample-rpg", "updateMode": 0})";
  // All the checks run while main.lua is being loaded, before a first frame. The empty table
  // returned at the end is enough for the host, which then runs its frames without an update
  // function.
  std::ofstream(root / "scripts" / "main.lua") << R"(
local object = engine.SceneObject.New("probe")
for _, name in ipairs({"Camera", "UIRoot", "UICamera", "UIPanel", "UIWidget", "UILabel", "UISprite",
                       "UITexture", "UICollider", "UIInput"}) do
  print("component", name, object:AddComponent(name) ~= nil)
end
print("game type", SPSDK.GetGameType())
print("exists", ResourceManager.IsExist("Config/Info.txt"))
print("text", ResourceManager.Load("Config/Info.txt").text)
return {}
)";
  auto result = RunPlayer(Args((root / "scripts").string()) + " --frames 3 --fps 0");
  ASSERT_EQ(result.status, 0) << result.output;
  // These are the names in the script's own list; a component added to one list has to be added to
  // the other.
  for (const char* name : {"Camera", "UIRoot", "UICamera", "UIPanel", "UIWidget", "UILabel", "UISprite", "UITexture",
                           "UICollider", "UIInput"}) {
    EXPECT_NE(result.output.find(std::string("component    ") + name + "    true"), std::string::npos) << name;
  }
  EXPECT_NE(result.output.find("game type    sample-rpg"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("exists    true"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("text    straight from the sources"), std::string::npos) << result.output;
}

TEST_F(PlayerTest, ABrokenSourceAssetIsNamedAndTheRunDoesNotStart) {
  fs::create_directories(root / "assets" / "UI");
  std::ofstream(root / "assets" / "UI" / "Broken.prefab") << "{ not json";
  // A valid main script, so that the broken prefab is the only thing that can make the run fail.
  std::ofstream(root / "scripts" / "main.lua") << "return {}";
  auto result = RunPlayer(Args((root / "scripts").string()) + " --frames 3 --fps 0");
  EXPECT_EQ(result.status, 1) << result.output;
  // The asset is named by its path inside the assets folder, which lets its author find it.
  EXPECT_NE(result.output.find("UI/Broken.prefab"), std::string::npos) << result.output;
}

// The game rewrites one of its own modules between frames, as an editor
// would: the next frame runs the new functions in the table the game held,
// on_reload runs, and a broken version is reported with its file and line
// while the previous code goes on.
TEST_F(PlayerTest, AChangedModuleIsReloadedInPlaceAndABrokenOneKeepsTheOldCode) {
  fs::create_directories(root / "scripts" / "game");
  std::ofstream(root / "scripts" / "game" / "mod.lua") << "local M = {}\nfunction M.value() return 'old' end\nreturn M\n";
  // Each update prints before it writes, so a change shows one frame later: frame 2 still prints
  // 'old' and frame 3 prints 'new'. The comparison with package.loaded prints true only while the
  // table that main got from require is also the registered one, which is how reloading in place
  // is seen.
  std::ofstream(root / "scripts" / "main.lua") << R"(
local mod = require "game.mod"
local folder = os.getenv("SCRIPTS_UNDER_TEST")
local function write(text)
  local file = io.open(folder .. "/game/mod.lua", "w")
  file:write(text)
  file:close()
end
local n = 0
return { update = function()
  n = n + 1
  print("frame", n, mod.value(), mod == package.loaded["game.mod"])
  if n == 2 then
    write("local M = {}\nfunction M.value() return 'new' end\nfunction M.on_reload() print('on_reload ran') end\nreturn M\n")
  elseif n == 4 then
    write("local M = {}\nfunction M.value() return 'broken'\nreturn M\n")
  end
end }
)";
  // The script learns its folder from an environment variable, which calls for the raw form of the
  // command.
  const std::string run = "SCRIPTS_UNDER_TEST=" + (root / "scripts").string() + " " + TESSERA_PLAYER + " " +
                          Args((root / "scripts").string()) + " --frames 6 --fps 0";
  auto result = RunPlayer(run, /*raw=*/true);
  // The failed reload in frame 4 decides the exit status although the run goes on to its last
  // frame.
  EXPECT_EQ(result.status, 4) << "the broken version is a script error\n" << result.output;
  // Frame 6 comes after the broken version was written, so 'new' there shows that the previous
  // code is still in use.
  for (const char* line : {"frame    2    old    true", "hot reload: game/mod.lua\n", "on_reload ran",
                           "frame    3    new    true", "frame    6    new    true"}) {
    EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
  }
  // The broken module's function lacks its `end`. The parser notices at the `return M` that
  // follows, on the third line, hence the 3 in the message.
  EXPECT_NE(result.output.find("hot reload: game/mod.lua not reloaded, the old code keeps running: game/mod.lua:3:"),
            std::string::npos)
      << result.output;

  // The first run left the broken version on disk. The strict run has to start from a module that
  // loads, so the working one is put back.
  std::ofstream(root / "scripts" / "game" / "mod.lua") << "local M = {}\nfunction M.value() return 'old' end\nreturn M\n";
  auto strict = RunPlayer(run + " --strict", /*raw=*/true);
  EXPECT_EQ(strict.status, 4) << strict.output;
  // Frame 4 prints before it writes the broken version, so it is still expected; frame 5 would
  // need the run to go on.
  EXPECT_TRUE(strict.Has("frame    4    new    true")) << strict.output;
  EXPECT_FALSE(strict.Has("frame    5")) << "--strict ends the run at the failed reload\n" << strict.output;
}

// Share of the picture's pixels in rows [y0, y1) (counted from the top)
// that `wanted` accepts.
template <class Wanted>
double ShareOfRows(const tessera::engine::DecodedImage& image, int y0, int y1, Wanted wanted) {
  // The range must hold at least one row and lie inside the picture, because the row count is a
  // divisor and the rows are read without a check. In a picture of 270 rows, top row 0 is stored
  // row 269, so its pixels start 269 * width * 4 bytes in.
  size_t hits = 0;
  for (int y = y0; y < y1; ++y) {
    // The kept pixels start with the bottom row.
    const uint8_t* row = image.pixels.data() + size_t(image.height - 1 - y) * size_t(image.width) * 4;
    // A pixel takes four bytes, and `wanted` gets a pointer to the first of them. Its true or
    // false is added as 1 or 0.
    for (int x = 0; x < image.width; ++x) hits += wanted(row + 4 * x);
  }
  return double(hits) / double(size_t(y1 - y0) * size_t(image.width));
}

// main.lua itself rewritten while the game runs: the host calls the new
// update and lateupdate, and the window shows the reload's notice in the
// frame, a band of light text along the top, which a run without a reload
// does not have.
TEST_F(PlayerTest, AReloadedMainGivesTheHostItsNewFrameFunctionsAndTheWindowShowsTheNotice) {
  // The old main has only an update function and the new one adds lateupdate, so a host that kept
  // the functions it read at the start would fail the counts below.
  const std::string rewrite = R"(
local n = 0
return { update = function()
  n = n + 1
  print("old update", n)
  if n == 1 then
    local file = io.open(os.getenv("SCRIPTS_UNDER_TEST") .. "/main.lua", "w")
    file:write("return { update = function() print('new update') end, lateupdate = function() print('new late') end }")
    file:close()
  end
end }
)";
  // The run without a reload is the control: it shows that the brown band comes from the notice
  // and not from the player's ordinary picture.
  struct Case {
    bool reload;
    const char* shot;
  } cases[] = {{true, "reloaded.png"}, {false, "plain.png"}};
  for (const Case& c : cases) {
    // main.lua is written anew for each case, since the reload case replaces it on disk while it
    // runs.
    std::ofstream(root / "scripts" / "main.lua")
        << (c.reload ? rewrite : "local n = 0 return { update = function() n = n + 1 print('old update', n) end }");
    const fs::path shot = root / c.shot;
    // SDL's dummy driver unless the run names another (the Xvfb run: x11).
    auto result = RunPlayer("SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy} SCRIPTS_UNDER_TEST=" +
                                (root / "scripts").string() + " " + TESSERA_PLAYER + " " +
                                Args((root / "scripts").string()) +
                                " --frames 3 --fps 0 --window-size 480x270 --screenshot " + shot.string(),
                            /*raw=*/true);
    ASSERT_EQ(result.status, 0) << result.output;
    // The reload message has to appear in the one case and be absent in the other, so the
    // expectation is the flag itself.
    EXPECT_EQ(result.Has("hot reload: main.lua\n"), c.reload) << result.output;
    EXPECT_EQ(result.Has("old update    2"), !c.reload) << result.output;
    // Of the three frames the first still belongs to the old code, which rewrites the file during
    // it. That leaves two for the new code, and the same two for its lateupdate.
    EXPECT_EQ(Occurrences(result.output, "new update\n"), c.reload ? 2u : 0u) << result.output;
    EXPECT_EQ(Occurrences(result.output, "new late\n"), c.reload ? 2u : 0u) << result.output;

    const auto bytes = tessera::ReadFileBytes(shot);
    auto picture = tessera::engine::DecodeImage(bytes);
    ASSERT_TRUE(picture.ok()) << picture.error;
    // The band's brown over the black of a game that draws nothing, and
    // the light strokes of its text.
    auto band = [](const uint8_t* p) { return p[0] > 60 && p[0] < 110 && p[1] > 30 && p[1] < 75 && p[2] < 30; };
    auto light = [](const uint8_t* p) { return p[0] > 170 && p[1] > 170 && p[2] > 170; };
    const auto& image = picture.image;
    if (c.reload) {
      // The rows from 2 up to 34 take in the notice. More than half of their pixels must be the
      // band's brown, and more than one in 200 light: at a width of 480 that is at least 77 of
      // 15360 pixels.
      EXPECT_GT(ShareOfRows(image, 2, 34, band), 0.5);
      EXPECT_GT(ShareOfRows(image, 2, 34, light), 0.005);
    } else {
      EXPECT_EQ(ShareOfRows(image, 2, 34, band), 0.0);
    }
    // Checked in both cases: from row 50 down no pixel may have the band's colour.
    EXPECT_EQ(ShareOfRows(image, 50, image.height, band), 0.0) << "the notice keeps to the top";
  }
}

// A source asset rewritten while the game runs is built again; the next
// load of it gives the new contents.
TEST_F(PlayerTest, AChangedSourceAssetLoadsAnewAfterItsRebuild) {
  fs::create_directories(root / "assets" / "Config");
  std::ofstream(root / "assets" / "Config" / "Info.txt") << "first text";
  // The text is loaded in frame 1, the file rewritten in frame 2 and the text loaded again in
  // frame 4. Frame 3 lies between as time for the change to be noticed and the asset to be
  // rebuilt.
  std::ofstream(root / "scripts" / "main.lua") << R"(
local file = os.getenv("ASSET_UNDER_TEST")
local n = 0
return { update = function()
  n = n + 1
  if n == 1 or n == 4 then print("frame", n, ResourceManager.Load("Config/Info.txt").text) end
  if n == 2 then
    local out = io.open(file, "w")
    out:write("second text")
    out:close()
  end
end }
)";
  auto result = RunPlayer("ASSET_UNDER_TEST=" + (root / "assets" / "Config" / "Info.txt").string() + " " +
                              TESSERA_PLAYER + " " + Args((root / "scripts").string()) + " --frames 5 --fps 0",
                          /*raw=*/true);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("frame    1    first text"), std::string::npos) << result.output;
  // One file was changed, so exactly one bundle is to be built again.
  EXPECT_NE(result.output.find("hot reload: 1 bundles of "), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("frame    4    second text"), std::string::npos) << result.output;
}

// The launch runs the data folder's script package when there is one: the
// player says so when it is not the package's, and --fresh starts clean.
TEST_F(PlayerTest, SaysWhenTheDataFolderScriptsAreNotThePackagesAndFreshStartsClean) {
  // The command ends with its output option, so each use only appends a target. Both packages are
  // built from the same scripts folder, with main.lua rewritten in between.
  const std::string build = std::string(TESSERA_PACK) + " script build " + (root / "scripts").string() + " -o ";
  std::ofstream(root / "scripts" / "main.lua") << "print('old scripts') return {}";
  fs::create_directories(root / "data");
  // Version 1, with the old scripts, goes where the player keeps its own copy; version 2, with the
  // new ones, goes into the package folder.
  ASSERT_EQ(std::system((build + (root / "data" / "script").string() + " --version 1 >/dev/null").c_str()), 0);
  std::ofstream(root / "scripts" / "main.lua") << "print('new scripts') return {}";
  fs::create_directories(root / "package");
  ASSERT_EQ(std::system((build + (root / "package" / "script").string() + " --version 2 >/dev/null").c_str()), 0);
  const std::string args = "--package " + (root / "package").string() + " --data " + (root / "data").string() +
                           " --no-launcher --frames 1 --fps 0";
  auto stale = RunPlayer(args);
  EXPECT_EQ(stale.status, 0) << stale.output;
  // The data folder's version 1 runs although the package holds version 2, and the notice about it
  // must come exactly once.
  EXPECT_EQ(Occurrences(stale.output, "scripts: running the data folder's copy "), 1u) << stale.output;
  EXPECT_NE(stale.output.find("old scripts"), std::string::npos) << stale.output;

  auto fresh = RunPlayer(args + " --fresh");
  EXPECT_EQ(fresh.output.find("scripts: running the data folder's copy "), std::string::npos) << fresh.output;
  // The old copy has to be gone after --fresh, and not be replaced by another one.
  EXPECT_FALSE(fs::exists(root / "data" / "script"));
}

TEST_F(PlayerTest, AScriptErrorIsShownOnceWithItsTracebackThenCountedAndTheRunFails) {
  // The update fails in every frame from the third on, 23 times in 25 frames. The error stands on
  // the script's fifth line, which is the 5 in the expected messages.
  std::ofstream(root / "scripts" / "main.lua")
      << "local n = 0\nreturn { update = function()\n  n = n + 1\n  print('frame', n)\n"
         "  if n >= 3 then error('update fails') end\nend }";
  // At 10 frames a second the 25 frames last about two and a half seconds.
  auto result = RunPlayer(Args((root / "scripts").string()) + " --frames 25 --fps 10 --no-wait");
  EXPECT_EQ(result.status, 4) << result.output;
  // The full message with its traceback may appear only once; the later failures are covered by
  // the line with the repeat count.
  EXPECT_EQ(Occurrences(result.output, "main.lua:5: update fails\nstack traceback:"), 1u) << result.output;
  EXPECT_TRUE(result.Has("main.lua:5: update fails (repeated ")) << result.output;
  // Without --strict the failing update goes on being called, up to the last frame.
  EXPECT_TRUE(result.Has("frame    25")) << result.output;
  // This word must stay out of what the user sees.
  EXPECT_FALSE(result.Has("TracedError")) << result.output;
  const std::string errors = ErrorFileText(root / "data");
  // The log's error file gets the traceback as well, so it can be read after the console is gone.
  EXPECT_NE(errors.find("main.lua:5: update fails\nstack traceback:"), std::string::npos) << errors;
}

TEST_F(PlayerTest, StrictEndsTheRunAtTheFirstScriptErrorAndAFailedStartEndsItAlways) {
  // The script fails in frame 3 alone and would print frame 4 if it were called again. The missing
  // frame 4 is therefore the work of --strict.
  std::ofstream(root / "scripts" / "main.lua")
      << "local n = 0\nreturn { update = function()\n  n = n + 1\n  print('frame', n)\n"
         "  if n == 3 then error('third frame fails') end\nend }";
  auto strict = RunPlayer(Args((root / "scripts").string()) + " --strict --frames 100 --fps 0");
  EXPECT_EQ(strict.status, 4) << strict.output;
  EXPECT_TRUE(strict.Has("main.lua:5: third frame fails")) << strict.output;
  EXPECT_FALSE(strict.Has("frame    4")) << strict.output;

  // A game whose start failed must not be updated. This run has no --strict, yet it has to end
  // with status 4 and without a single update.
  std::ofstream(root / "scripts" / "main.lua")
      << "return { start = function() error('cannot start') end, update = function() print('update ran') end }";
  auto failedStart = RunPlayer(Args((root / "scripts").string()) + " --frames 100 --fps 0");
  EXPECT_EQ(failedStart.status, 4) << failedStart.output;
  EXPECT_TRUE(failedStart.Has("main.lua:1: cannot start\nstack traceback:")) << failedStart.output;
  EXPECT_FALSE(failedStart.Has("update ran")) << failedStart.output;
}

TEST_F(PlayerTest, FailsWithTheReasonWhenTheHostCannotStart) {
  // The fixture makes the scripts folder but no main.lua, so this run has nothing to load.
  auto missing = RunPlayer(Args((root / "scripts").string()) + " --frames 5");
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.output.find("cannot open main: No such file or directory"), std::string::npos) << missing.output;

  // This main loads without an error but returns a number, which the host has to refuse with a
  // message of its own.
  std::ofstream(root / "scripts" / "main.lua") << "return 42";
  auto number = RunPlayer(Args((root / "scripts").string()) + " --frames 5");
  EXPECT_NE(number.status, 0);
  EXPECT_NE(number.output.find("main must return a table"), std::string::npos) << number.output;
}

// The photo picker reads a hostile picture without harm: refused, saying why.
TEST_F(PlayerTest, ThePhotoPickerRefusesHostilePicturesSayingWhy) {
  // Update runs each frame, so `asked` keeps the request to one. The callback prints the result
  // code and quits, which ends the run before its 30 frames are used up.
  std::ofstream(root / "scripts" / "main.lua")
      << "local asked\nreturn { update = function()\n"
         "  if asked then return end\n  asked = true\n"
         "  PhotoReaderManager.Instance:ReadAndCompressPhoto('" << (root / "photo.jpg").string() << "', 64, 64,\n"
         "    function(r) print('photo result', tostring(r)); engine.Application.Quit() end)\n"
         "end }";
  tessera::WriteFileBytes(root / "deep.ppm", tessera::engine::testing::SixteenBitPpm());
  // 20000 x 20000 is 400 million pixels, about 1.6 GB at four bytes each.
  tessera::WriteFileBytes(root / "huge.png", tessera::engine::testing::HugePng(20000, 20000));
  struct Case {
    const char* picture;
    const char* error;
  } cases[] = {{"deep.ppm", "PhotoReaderManager: not a PNG or JPEG picture"},
               {"huge.png", "PhotoReaderManager: picture of 20000x20000 pixels is too large"}};
  for (const Case& c : cases) {
    auto result = RunPlayer(Args((root / "scripts").string()) + " --frames 30 --fps 0 --photo " +
                            (root / c.picture).string());
    // A refused picture is an answer to the script and not a script error, so the run still ends
    // with status 0.
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(result.Has(c.error)) << result.output;
    EXPECT_TRUE(result.Has("photo result    1")) << result.output;  // ILLEGAL
    // A refusal must not leave an output file behind.
    EXPECT_FALSE(fs::exists(root / "photo.jpg"));
  }
}

TEST_F(PlayerTest, APackageWhoseSettingsHaveAWrongTypeOrUnknownKeyIsRefused) {
  fs::create_directories(root / "package");
  // Two mistakes in one file: a string where an integer belongs, and a key that differs from a
  // known one only in case. Both must be reported by a single run, so checking may not stop at the
  // first.
  std::ofstream(root / "package" / "GameSettingDataV2") << R"({"updateMode": "2", "resDir": "game"})";
  auto result = RunPlayer("--package " + (root / "package").string() + " --data " + (root / "data").string() +
                          " --frames 3 --fps 0");
  EXPECT_EQ(result.status, 2) << result.output;
  EXPECT_NE(result.output.find("GameSettingDataV2: \"updateMode\" must be an integer"), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("unknown key \"resDir\" (did you mean 'resdir'?)"), std::string::npos)
      << result.output;
  // Development mode checks its settings file the same way.
  std::ofstream(root / "scripts" / "main.lua") << "return {}";
  // A number is not taken as a boolean, not even 1.
  std::ofstream(root / "dev.json") << R"({"showUpdateLog": 1})";
  auto dev = RunPlayer(Args((root / "scripts").string()) + " --settings " + (root / "dev.json").string() + " --frames 3");
  EXPECT_EQ(dev.status, 2) << dev.output;
  EXPECT_NE(dev.output.find("dev.json: \"showUpdateLog\" must be a boolean"), std::string::npos) << dev.output;
}

TEST_F(PlayerTest, HelpExplainsEveryOption) {
  auto result = RunPlayer("--help");
  EXPECT_EQ(result.status, 0);
  for (const char* option : {"--package", "--data", "--scripts", "--no-launcher", "--frames", "--fps"}) {
    EXPECT_NE(result.output.find(option), std::string::npos) << option;
  }
  // A negative frame count has to be refused, not taken as a run without an end.
  EXPECT_NE(RunPlayer("--frames -3").status, 0);
  EXPECT_NE(result.output.find("--fps INT:NONNEGATIVE=60"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("Exit status: 0 after --frames"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("3 the launch ended in a fatal update error"), std::string::npos) << result.output;
  // --frame is the beginning of --frames, but it must be refused with a suggestion and not be
  // accepted as a short form.
  auto typo = RunPlayer("--data " + (root / "data").string() + " --frame 3");
  EXPECT_EQ(typo.status, 2);
  EXPECT_NE(typo.output.find("unknown option '--frame' of 'tessera-player' (did you mean '--frames'?)"),
            std::string::npos)
      << typo.output;
}

}  // namespace
