// With signed updates a correctly signed but stale version manifest is
// refused: one older than the installed version (served again by a stale
// node or a man in the middle) and one past its expiry.

#include <gtest/gtest.h>

#include "io/file_io.h"
#include "update/engine/tests/update_fixture.h"

namespace tessera::update_test {
namespace {

class ManifestFreshnessTest : public UpdateFixture {
 protected:
  ManifestFreshnessTest() { SignUpdates(); }
  void PublishVersion(int version, std::optional<double> expiresDays = std::nullopt) {
    Publish(version, {.resources = {{"a", Content(100 + version, version)}},
                      .scripts = {{"main.lua", "return " + std::to_string(version)}},
                      .expiresDays = expiresDays});
  }
  std::string Error() const { return sequence->errors.empty() ? "" : sequence->errors[0]; }
  int Installed() const { return SavedResConfig() ? SavedResConfig()->Version : -1; }
};

TEST_F(ManifestFreshnessTest, YesterdaysSignedManifestIsRefusedOnceTodaysIsInstalled) {
  PublishVersion(1);
  MakePackage(1);
  WriteStaticConfig({CdnUrl()});
  const auto yesterday = ReadFileBytes(cdn() / "versionConfig.json");
  const auto yesterdaySignature = ReadFileBytes(cdn() / "versionConfig.json.sig");
  PublishVersion(2);
  ASSERT_TRUE(RunUpdate());
  ASSERT_TRUE(sequence->finished) << Error();
  ASSERT_EQ(Installed(), 2);

  WriteFileBytes(cdn() / "versionConfig.json", yesterday);
  WriteFileBytes(cdn() / "versionConfig.json.sig", yesterdaySignature);
  StartEngine();
  ASSERT_TRUE(RunUpdate());
  EXPECT_FALSE(sequence->finished);
  EXPECT_EQ(Error(), "VersionConfig is older than the installed version: resVersion 1 < 2");
  EXPECT_EQ(Installed(), 2);
}

TEST_F(ManifestFreshnessTest, AnExpiredSignedManifestIsRefusedAndAFreshOneIsTaken) {
  PublishVersion(1);
  MakePackage(1);
  WriteStaticConfig({CdnUrl()});
  PublishVersion(2, -1);
  ASSERT_TRUE(RunUpdate());
  EXPECT_FALSE(sequence->finished);
  EXPECT_TRUE(Error().starts_with("VersionConfig expired at ")) << Error();
  EXPECT_EQ(Installed(), 1);

  PublishVersion(3);  // expires in the default 30 days
  StartEngine();
  ASSERT_TRUE(RunUpdate());
  EXPECT_TRUE(sequence->finished) << Error();
  EXPECT_EQ(Installed(), 3);
}

}  // namespace
}  // namespace tessera::update_test
