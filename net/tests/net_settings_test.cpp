/*
 * Checks that the built-in settings equal those in the settings file, and that the parser reads
 * its two values as hex text and names the cause when it refuses them.
 */
#include "net/net_settings.h"

#include <gtest/gtest.h>

namespace tessera {
namespace {

TEST(NetSettingsTest, BuiltInValuesAreThoseOfTheSettingsFile) {
  auto loaded = LoadNetSettings(TESSERA_SOURCE_DIR "/settings/net.json");
  // Must be an ASSERT, since the lines below dereference the settings.
  ASSERT_TRUE(loaded) << loaded.error;
  EXPECT_EQ(loaded.settings->packetKey, BuiltInNetSettings().packetKey);
  EXPECT_EQ(loaded.settings->packetMaskByte, BuiltInNetSettings().packetMaskByte);
}

TEST(NetSettingsTest, ParsesHexTextAndRejectsBadSettings) {
  // Upper and lower case digits may be mixed, and fewer digits than the full width are accepted:
  // "7" becomes 0x07.
  auto ok = ParseNetSettings(R"({"packetKey": "00ff00FF12345678", "packetMaskByte": "7"})");
  ASSERT_TRUE(ok) << ok.error;
  EXPECT_EQ(ok.settings->packetKey, 0x00FF00FF12345678ULL);
  EXPECT_EQ(ok.settings->packetMaskByte, 0x07);

  struct Bad {
    const char* json;
    const char* fragment;
  };
  // Each fragment must occur in the error, so the message points to the setting at fault. The
  // 17-digit key exceeds 64 bits, and "100" is 0x100 = 256, one more than a byte holds.
  const Bad bad[] = {
      {"", "not a JSON object"},
      {"[1]", "not a JSON object"},
      {R"({"packetMaskByte": "7"})", "packetKey"},
      {R"({"packetKey": "12345678123456789", "packetMaskByte": "7"})", "packetKey"},
      {R"({"packetKey": "12g4", "packetMaskByte": "7"})", "packetKey"},
      {R"({"packetKey": 1234, "packetMaskByte": "7"})", "packetKey"},
      {R"({"packetKey": "1234", "packetMaskByte": "100"})", "packetMaskByte"},
      {R"({"packetKey": "1234"})", "packetMaskByte"},
  };
  for (const Bad& b : bad) {
    auto result = ParseNetSettings(b.json);
    EXPECT_FALSE(result) << b.json;
    EXPECT_NE(result.error.find(b.fragment), std::string::npos) << b.json << " -> " << result.error;
  }
  auto missing = LoadNetSettings("/nonexistent/net.json");
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.error.find("cannot open"), std::string::npos);
}

}  // namespace
}  // namespace tessera
