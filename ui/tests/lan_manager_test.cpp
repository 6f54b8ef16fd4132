/*
 * Checks the lookup of translated texts against a small JSON table in a scratch package folder.
 * Start writes the table, creates the engine and then calls LanManager::Init, so the file has to
 * exist before the engine does. The table is shared static state that is emptied when the engine
 * goes, while the language is worked out again at each lookup, from the "lan" preference or else
 * the system language.
 */
#include "ui/lan_manager.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/engine.h"
#include "io/tests/io_test_support.h"

namespace tessera {
namespace {

using testing::LogRecorder;
using tessera::testing::ScratchFolder;

constexpr const char* kTable = R"([
  {"cn": "检查游戏版本更新", "tw": "檢查遊戲版本更新", "en": "Checking for updates"},
  {"cn": "重试", "tw": "重試", "en": "Retry"},
  {"cn": "重试", "tw": "再試", "en": "Try again"},
  {"cn": "退出", "tw": "退出"}
])";

class LanManagerTest : public ::testing::Test {
 protected:
  // A null table writes no file, but it doesn't remove one written by an earlier Start in the same
  // test. The temporary stream closes at the end of its statement, so the table is complete on
  // disk before the engine starts.
  void Start(std::string systemLanguage, const char* table = kTable) {
    std::filesystem::create_directories(root / "package" / "Textures");
    if (table) std::ofstream(root / "package" / "Textures" / "GameLanData.txt") << table;
    engine_.emplace(engine::EngineConfig{.dataFolder = (root / "data").string(),
                                         .packageFolder = (root / "package").string(),
                                         .systemLanguage = std::move(systemLanguage)});
    LanManager::Init();
  }
  void TearDown() override { engine_.reset(); }

  ScratchFolder root;
  LogRecorder log;
  std::optional<engine::Engine> engine_;
};

TEST_F(LanManagerTest, TranslatesForThePreferredLanguage) {
  Start("English");
  EXPECT_EQ(LanManager::GetLan(), "en");  // no preference: the system language
  EXPECT_EQ(LanManager::GetStringLan("检查游戏版本更新"), "Checking for updates");
  EXPECT_EQ(LanManager::GetStringLan("重试"), "Try again");  // the later entry wins
  EXPECT_EQ(LanManager::GetStringLan("退出"), "退出");        // no English text: the key
  EXPECT_EQ(LanManager::GetStringLan("未知"), "未知");

  // The preference applies from the next lookup; Init isn't called again.
  engine_->prefs().SetString("lan", "tw");
  EXPECT_EQ(LanManager::GetStringLan("重试"), "再試");
  engine_->prefs().SetString("lan", "cn");
  EXPECT_EQ(LanManager::GetStringLan("重试"), "重试");
  engine_->prefs().SetString("lan", "jp");  // any other code: unchanged
  EXPECT_EQ(LanManager::GetLan(), "jp");
  EXPECT_EQ(LanManager::GetStringLan("重试"), "重试");
}

TEST_F(LanManagerTest, SystemLanguageDecidesWithoutAPreference) {
  for (auto [system, lan] : {std::pair{"ChineseSimplified", "cn"}, {"Chinese", "cn"}, {"ChineseTraditional", "tw"},
                             {"French", "en"}}) {
    Start(system, nullptr);
    EXPECT_EQ(LanManager::GetLan(), lan) << system;
    engine_.reset();
  }
}

TEST_F(LanManagerTest, MissingOrMalformedTablesLeaveTheChineseTexts) {
  Start("English", nullptr);
  EXPECT_TRUE(LanManager::lanText().empty());
  EXPECT_TRUE(log.Errors().empty());
  EXPECT_EQ(LanManager::GetStringLan("重试"), "重试");
  engine_.reset();

  // The bad tables are an object instead of an array, a number as the key text, nesting 100000
  // deep, and input cut off mid-entry. Each must give one logged error and an empty table.
  for (const std::string& bad : {std::string("{\"cn\": \"x\"}"), std::string("[{\"cn\": 5}]"), std::string(100000, '['),
                                std::string("[{\"cn\": \"a\"")}) {
    log.Clear();
    Start("English", bad.c_str());
    EXPECT_TRUE(LanManager::lanText().empty()) << bad.substr(0, 20);
    ASSERT_EQ(log.Errors().size(), 1u) << bad.substr(0, 20);
    EXPECT_NE(log.Errors()[0].find("Textures/GameLanData.txt: "), std::string::npos);
    engine_.reset();
  }
}

TEST_F(LanManagerTest, TableIsClearedWithTheEngine) {
  Start("English");
  EXPECT_FALSE(LanManager::lanText().empty());
  engine_.reset();
  EXPECT_TRUE(LanManager::lanText().empty());
}

}  // namespace
}  // namespace tessera
