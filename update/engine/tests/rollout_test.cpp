// Staged rollout: a version manifest published with a rollout share
// reaches that share of devices, chosen by a stable bucket of the device
// id; the others stay where they are, without an error.

#include <gtest/gtest.h>

#include "io/file_io.h"
#include "io/md5_hashing.h"
#include "update/engine/staged_rollout.h"
#include "update/engine/tests/update_fixture.h"

namespace tessera::update_test {
namespace {

std::string SimulatedDevice(int i) { return "device-" + std::to_string(i); }

TEST(StagedRolloutShare, AThousandDevicesUpdateWithinTwoPointsOfTheShareAndDecideAlikeEveryTime) {
  for (double percent : {1.0, 10.0, 25.0, 50.0, 90.0}) {
    int taking = 0;
    for (int i = 0; i < 1000; ++i) {
      bool in = StagedRollout::Includes(SimulatedDevice(i), percent);
      EXPECT_EQ(in, StagedRollout::Includes(SimulatedDevice(i), percent));
      taking += in;
    }
    EXPECT_NEAR(taking / 10.0, percent, 2.0) << percent;
  }
  // Widening a rollout keeps every device that had it.
  for (int i = 0; i < 1000; ++i) {
    if (StagedRollout::Includes(SimulatedDevice(i), 10)) {
      EXPECT_TRUE(StagedRollout::Includes(SimulatedDevice(i), 30));
    }
  }
}

// The first simulated device whose bucket is inside (or outside) `percent`.
std::string DeviceWhere(bool inside, double percent) {
  for (int i = 0;; ++i) {
    if (StagedRollout::Includes(SimulatedDevice(i), percent) == inside) return SimulatedDevice(i);
  }
}

class RolloutTest : public UpdateFixture {
 protected:
  void Publish(int version, std::optional<double> rollout = std::nullopt) {
    UpdateFixture::Publish(version, {.resources = {{"a", Content(1000 + version, version)}},
                                     .scripts = {{"main.lua", "return " + std::to_string(version)}},
                                     .rollout = rollout});
  }
  void InstallVersionOne() {
    Publish(1);
    MakePackage(1);
    WriteStaticConfig({CdnUrl()});
  }
  // Starts an engine as `device` and runs the update; the version it ends on.
  int UpdateAs(const std::string& device) {
    host.deviceId = [device] { return device; };
    StartEngine();
    EXPECT_TRUE(RunUpdate());
    EXPECT_TRUE(sequence->finished) << (sequence->errors.empty() ? "" : sequence->errors[0]);
    EXPECT_TRUE(sequence->errors.empty());
    auto saved = SavedResConfig();
    int resources = saved ? saved->Version : -1;
    // Scripts and resources move together.
    std::string script = "script_" + std::to_string(resources);
    EXPECT_EQ(MD5Hashing::HashFile(data / "script"), MD5Hashing::HashFile(cdn() / "script" / script)) << script;
    return resources;
  }
  void ForgetInstall() {
    StopEngine();
    fs::remove_all(data);
    fs::create_directories(data);
  }
};

TEST_F(RolloutTest, ADeviceInsideTheShareUpdatesAndOneOutsideStaysWithoutAnError) {
  InstallVersionOne();
  Publish(2, 20);
  std::string inside = DeviceWhere(true, 20), outside = DeviceWhere(false, 20);

  EXPECT_EQ(UpdateAs(outside), 1);
  EXPECT_TRUE(LoggedContaining("stays on version 1"));
  EXPECT_EQ(server->RequestCount("/game/android/resconfig/resConfig_2.jz"), 0u);
  EXPECT_EQ(UpdateAs(outside), 1);  // the same decision on the next start

  ForgetInstall();
  EXPECT_EQ(UpdateAs(inside), 2);
  EXPECT_EQ(UpdateAs(inside), 2);
}

TEST_F(RolloutTest, DevicesOutsideGetTheLastVersionEveryoneWasGivenAndWideningReachesThem) {
  InstallVersionOne();
  Publish(2);
  Publish(3, 10);
  std::string outside = DeviceWhere(false, 10);
  EXPECT_EQ(UpdateAs(outside), 2);

  // A second rollout on top of one still running keeps the same base.
  Publish(4, 10);
  ForgetInstall();
  EXPECT_EQ(UpdateAs(outside), 2);

  Publish(4);  // to everyone
  EXPECT_EQ(UpdateAs(outside), 4);
}

TEST_F(RolloutTest, ADeviceWithoutAnIdKeepsOneOfItsOwnAcrossStarts) {
  InstallVersionOne();
  Publish(2, 50);
  int first = UpdateAs("");
  std::vector<uint8_t> kept = ReadFileBytes(data / std::string(StagedRollout::DEVICE_ID_FILE));
  ASSERT_EQ(kept.size(), 32u);
  bool inside = StagedRollout::Includes(std::string(kept.begin(), kept.end()), 50);
  EXPECT_EQ(first, inside ? 2 : 1);
  EXPECT_EQ(UpdateAs(""), first);
  EXPECT_EQ(ReadFileBytes(data / std::string(StagedRollout::DEVICE_ID_FILE)), kept);
}

TEST_F(RolloutTest, AManifestWithoutARolloutKeepsItsFormAndTheFullShareIsWrittenAsNone) {
  InstallVersionOne();
  Publish(2, 100);
  auto text = ReadFileBytes(cdn() / "versionConfig.json");
  EXPECT_EQ(std::string(text.begin(), text.end()).find("rollout"), std::string::npos);
  Publish(3, 30);
  auto manifest = VersionConfig::ReadFile(cdn() / "versionConfig.json").value();
  EXPECT_EQ(manifest.rollout, 30.0);
  EXPECT_EQ(manifest.rolloutFrom, 2);
  EXPECT_THROW(UpdateFixture::Publish(4, {.resources = {{"a", "x"}}, .rollout = 101}), std::runtime_error);
}

}  // namespace
}  // namespace tessera::update_test
