/*
 * Exercises the engine's preferences, input, clock, worker pool and application services through
 * real Engine objects. Frames advance when a test calls Step with a time in seconds, so
 * frame-bound effects such as a key press or a posted callback can be checked just before and just
 * after the frame that delivers them. The preference tests end one Engine's scope before opening
 * the next on the same data folder, so the values have to travel through prefs.json on disk.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "engine/engine.h"
#include "engine/log/engine_log.h"
#include "io/tests/small_disk.h"

using namespace tessera::engine;
namespace fs = std::filesystem;

namespace {

// The name joins the process id with a counter, so test processes running side by side, and
// several folders within one process, get different paths. The folder itself is not created here:
// the code under test has to do that.
class TempFolder {
 public:
  TempFolder() : path_(fs::temp_directory_path() / ("tessera-engine-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++))) {
    // Process ids are reused, so an earlier run that ended abruptly may have left a folder of this
    // name behind.
    fs::remove_all(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }
  std::string str() const { return path_.string(); }
  fs::path path() const { return path_; }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

TEST(PlayerPrefs, PersistsAcrossRunsAndSurvivesADamagedFile) {
  // Declared ahead of the engines, so it is destroyed after them and the folder is not removed
  // under a running engine.
  TempFolder data;
  {
    // No Save call follows: the values must be on disk by the time this scope has destroyed the
    // engine.
    Engine engine{{.dataFolder = data.str()}};
    engine.prefs().SetString("lan", "en");
    engine.prefs().SetInt("ScreenOrientationKey", 3);
    engine.prefs().SetFloat("volume", 0.5f);
  }
  {
    Engine engine{{.dataFolder = data.str()}};
    EXPECT_EQ(engine.prefs().GetString("lan"), "en");
    EXPECT_EQ(engine.prefs().GetInt("ScreenOrientationKey"), 3);
    EXPECT_FLOAT_EQ(engine.prefs().GetFloat("volume"), 0.5f);
    EXPECT_EQ(engine.prefs().GetInt("lan", -1), -1);  // wrong kind reads as the fallback
  }
  // The temporary stream closes at the end of this statement, so the broken text is in the file
  // before the next engine reads it.
  std::ofstream(data.path() / "prefs.json") << "{ not json";
  Engine engine{{.dataFolder = data.str()}};
  EXPECT_FALSE(engine.prefs().HasKey("lan"));
  // The unreadable file is set aside under a new name rather than deleted, while the engine starts
  // with empty preferences.
  EXPECT_TRUE(fs::exists(data.path() / "prefs.json.bad"));
}

TEST(PlayerPrefs, AFullDiskKeepsTheSavedValuesAndSaysSo) {
  TESSERA_SMALL_DISK(disk, 64 * 1024);
  const std::string data = (disk / "data").string();
  {
    Engine engine{{.dataFolder = data}};
    engine.prefs().SetString("lan", "en");
  }
  // The first engine has stored "en" while there was room. From here on a new file cannot be
  // written in full, so replacing the old one must fail without touching it.
  disk.Fill();
  std::vector<std::string> warnings;
  // The hook holds a reference to warnings, so it is removed before that vector goes away. The
  // message arrives as a view and is copied into a string to outlast the call.
  auto hook = EngineLog::AddHook([&](std::string_view message, std::string_view, LogKind kind) {
    if (kind == LogKind::Warning) warnings.emplace_back(message);
  });
  {
    // The inner scope makes the engine's shutdown also run on the full disk with the hook still in
    // place.
    Engine engine{{.dataFolder = data}};
    engine.prefs().SetString("lan", "fr");
    EXPECT_FALSE(engine.prefs().Save());
  }
  EngineLog::RemoveHook(hook);
  ASSERT_FALSE(warnings.empty());
  EXPECT_NE(warnings.front().find("kept as it was"), std::string::npos) << warnings.front();
  disk.Free();
  Engine engine{{.dataFolder = data}};
  EXPECT_EQ(engine.prefs().GetString("lan"), "en");
  // No .bad file means the old preferences were still readable, and no .tmp file means the failed
  // write left nothing behind.
  EXPECT_FALSE(fs::exists(fs::path(data) / "prefs.json.bad"));
  EXPECT_FALSE(fs::exists(fs::path(data) / "prefs.json.tmp"));
}

TEST(Input, InjectedEventsApplyInTheNextFrame) {
  Engine engine;
  Input& in = engine.input();
  in.InjectKeyDown(KeyCode::A);
  // Injection just queues the event; the state changes in the next Step.
  EXPECT_FALSE(in.GetKey(KeyCode::A));
  engine.Step(0.1f);
  EXPECT_TRUE(in.GetKeyDown(KeyCode::A));
  EXPECT_TRUE(in.GetKey(KeyCode::A));
  // GetKeyDown reports the frame of the press alone, while GetKey stays true until the release is
  // applied.
  engine.Step(0.1f);
  EXPECT_FALSE(in.GetKeyDown(KeyCode::A));
  EXPECT_TRUE(in.GetKey(KeyCode::A));
  in.InjectKeyUp(KeyCode::A);
  engine.Step(0.1f);
  EXPECT_TRUE(in.GetKeyUp(KeyCode::A));
  EXPECT_FALSE(in.GetKey(KeyCode::A));

  in.InjectTouchBegin(7, {10, 10});
  engine.Step(0.1f);
  ASSERT_EQ(in.touchCount(), 1);
  EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Began);
  in.InjectTouchMove(7, {15, 10});
  engine.Step(0.1f);
  EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Moved);
  // The delta is the move since the previous frame: 15 - 10 = 5 across and 10 - 10 = 0 up.
  EXPECT_EQ(in.GetTouch(0).deltaPosition, (Vector2{5, 0}));
  in.InjectTouchEnd(7, {15, 10});
  engine.Step(0.1f);
  EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Ended);
  // An ended touch stays listed for one frame, so that code can see the Ended phase, and is
  // dropped in the following one.
  engine.Step(0.1f);
  EXPECT_EQ(in.touchCount(), 0);
}

TEST(Input, KeyNamesRoundTrip) {
  for (KeyCode k : {KeyCode::A, KeyCode::Z, KeyCode::Alpha3, KeyCode::F12, KeyCode::Space, KeyCode::Escape}) {
    EXPECT_EQ(KeyCodeFromName(KeyCodeName(k)), k);
  }
  EXPECT_EQ(KeyCodeFromName("NoSuchKey"), KeyCode::None);
}

TEST(Time, ScaledAndUnscaledClocks) {
  Engine engine;
  engine.time().set_timeScale(0.5f);
  engine.Step(0.2f);
  engine.Step(0.2f);
  EXPECT_EQ(engine.time().frameCount(), 2);
  EXPECT_FLOAT_EQ(engine.time().deltaTime(), 0.1f);
  EXPECT_FLOAT_EQ(engine.time().unscaledDeltaTime(), 0.2f);
  // Two frames of 0.2 s at half speed add 0.1 s each to the scaled clock, giving 0.2, and 0.2 s
  // each to the real one, giving 0.4. The tolerance covers the rounding of float frame times
  // summed in a double.
  EXPECT_NEAR(engine.time().time(), 0.2, 1e-6);
  EXPECT_NEAR(engine.time().unscaledTime(), 0.4, 1e-6);
}

TEST(WorkerPool, WorkFinishesOnTheMainThreadAtTheNextFrame) {
  Engine engine;
  // Several workers may increment this at once, so it is atomic. The finished counter can be a
  // plain int because the posted callbacks run on the main thread, inside Step.
  std::atomic<int> worked{0};
  int finished = 0;
  for (int i = 0; i < 16; ++i) {
    engine.workers().Submit([&] {
      ++worked;
      engine.mainThread().Post([&] { ++finished; });
    });
  }
  engine.workers().Submit([] { throw std::runtime_error("a failing job does not stop the pool"); });
  engine.workers().WaitIdle();
  EXPECT_EQ(worked, 16);
  // All 16 jobs have posted their callbacks by now, but none may run before a frame starts.
  EXPECT_EQ(finished, 0);
  engine.Step(0.1f);
  EXPECT_EQ(finished, 16);
}

TEST(Application, FoldersAndQuit) {
  TempFolder data;
  Engine engine{{.dataFolder = data.str() + "/", .packageFolder = "/opt/game/"}};
  // The slash added to the data folder above is trimmed, as is the one on the package folder, so
  // callers can append "/name" to either.
  EXPECT_EQ(engine.application().persistentDataPath(), data.str());
  EXPECT_TRUE(fs::is_directory(data.path()));
  EXPECT_EQ(engine.application().streamingAssetsUrl(), "file:///opt/game");
  EXPECT_FALSE(engine.application().quitRequested());
  engine.application().Quit();
  EXPECT_TRUE(engine.application().quitRequested());
}

}  // namespace
