/*
 * Checks the statistics records by field name, order and value through the one manager component
 * that the test creates. Names and Value read a record as an ordered list of pairs. The upload
 * methods are called in turn, each replacing the last record.
 */
#include "platform/cloud/upload_data_manager.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/log/engine_log.h"
#include "engine/scene/scene_object.h"
#include "testing/log_capture.h"

using namespace tessera;

namespace {

std::vector<std::string> Names(const UploadDataManager::Record& record) {
  std::vector<std::string> names;
  for (const auto& [name, value] : record) names.push_back(name);
  return names;
}

std::string Value(const UploadDataManager::Record& record, std::string_view name) {
  for (const auto& [n, v] : record) {
    if (n == name) return v;
  }
  // Differs from the "null" that records use for an unknown value, so a field that is missing
  // altogether cannot pass for one.
  return "<absent>";
}

TEST(UploadDataManagerTest, RecordsCarryTheirFieldsThenTheCommonOnes) {
  engine::Engine engine;
  tessera::testing::LogCapture log;
  UploadDataManager* manager = UploadDataManager::CreateInstance();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->sceneObject()->name(), "UploadDataManager");
  EXPECT_TRUE(manager->sceneObject()->keptAcrossScenes());
  EXPECT_EQ(UploadDataManager::CreateInstance(), manager);
  EXPECT_EQ(log.Of(engine::LogKind::Error), std::vector<std::string>{"UploadDataManager.Instance already exist"});
  EXPECT_EQ(engine::SceneObject::Find("UploadDataManager"), manager->sceneObject());

  const std::vector<std::string> common = {"content", "ip", "device_model", "udid", "os", "app_channel",
                                           "sub_channel", "plat"};
  auto with = [&](std::vector<std::string> own) {
    own.insert(own.end(), common.begin(), common.end());
    return own;
  };

  manager->StartGameUpload("null");
  // Refers to the manager's own record, not a copy, so the checks on r must come before the next
  // upload call.
  const auto& r = manager->lastRecord();
  EXPECT_EQ(Names(r), with({"logname", "time", "version", "device_id"}));
  EXPECT_EQ(Value(r, "logname"), "StartGame");
  EXPECT_EQ(Value(r, "version"), "null");
  // Ticks since year 1: after 2020-01-01 (637134336000000000) and before 2100.
  EXPECT_GT(std::stoll(Value(r, "time")), 637134336000000000);
  EXPECT_LT(std::stoll(Value(r, "time")), 662233824000000000);
  EXPECT_EQ(Value(r, "content"), "json");
  EXPECT_EQ(Value(r, "app_channel"), "null");  // no channel SDK on the desktop
  EXPECT_EQ(Value(r, "sub_channel"), "null");
  EXPECT_EQ(Value(r, "plat"), "3");

  // Set to something other than zero so that the reset by StartUpdateUpload can be seen.
  manager->patchSize = 5000;
  manager->StartUpdateUpload("1.0.1", "1.0.2");
  EXPECT_EQ(manager->patchSize, 0);
  EXPECT_EQ(Names(manager->lastRecord()), with({"logname", "net", "version_before", "version_after"}));
  EXPECT_EQ(Value(manager->lastRecord(), "net"), "null");
  // This is 2097151 bytes, one short of 2048 kB. The division drops the remainder of 1023, so
  // 2047kb is expected where rounding up would give 2048kb.
  manager->patchSize = 2047 * 1024 + 1023;
  manager->EndUpdateUpload("1.0.1", "1.0.2");
  EXPECT_EQ(Value(manager->lastRecord(), "logname"), "UpdateGameEnd");
  EXPECT_EQ(Value(manager->lastRecord(), "update_package"), "2047kb");
}

}  // namespace
