/*
 * Checks the cipher at two levels, then the product settings that hold luaKey. The word form is
 * compared with fixed vectors, and the byte form is checked for size, round trips, key handling
 * and refusal of wrong keys or damage. The settings tests hold the built-in key and the shipped
 * file to the same value.
 */
#include <gtest/gtest.h>

#include "script_package/product_settings.h"
#include "script_package/xxtea.h"

namespace tessera {
namespace {

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(XXTEATest, MatchesTheReferenceCipher) {
  // The published all-zero vector, and one computed with the reference code.
  std::vector<uint32_t> zeros{0, 0};
  const uint32_t zeroKey[4] = {0, 0, 0, 0};
  XXTEA::Encrypt(zeros, zeroKey);
  EXPECT_EQ(zeros, (std::vector<uint32_t>{0x053704ABu, 0x575D8C80u}));
  std::vector<uint32_t> v{0x01020304u, 0x05060708u, 0x090A0B0Cu};
  const uint32_t key[4] = {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u};
  XXTEA::Encrypt(v, key);
  EXPECT_EQ(v, (std::vector<uint32_t>{0xCF6AF441u, 0x76B0A8F3u, 0x9F39C489u}));
  XXTEA::Decrypt(v, key);
  EXPECT_EQ(v, (std::vector<uint32_t>{0x01020304u, 0x05060708u, 0x090A0B0Cu}));
}

TEST(XXTEATest, ByteFormCarriesTheLength) {
  auto key = Bytes("short key");
  EXPECT_TRUE(XXTEA::Encrypt({}, key).empty());
  EXPECT_TRUE(XXTEA::Decrypt({}, key)->empty());
  auto one = XXTEA::Encrypt(Bytes("x"), key);
  EXPECT_EQ(one.size(), 8u);  // a data word and the length word
  EXPECT_EQ(XXTEA::Decrypt(one, key), Bytes("x"));
  for (size_t size : {3u, 4u, 5u, 1000u}) {
    std::vector<uint8_t> data(size, 0xAB);
    auto sealed = XXTEA::Encrypt(data, key);
    // The result is whole words plus a length word: 3 bytes become 8 and 5 become 12, so the
    // overhead runs from 4 (size 4) to 7 (size 5).
    EXPECT_GE(sealed.size(), size + 4);
    EXPECT_LE(sealed.size(), size + 7);
    EXPECT_EQ(XXTEA::Decrypt(sealed, key), data);
  }
  // Keys use 16 bytes: a longer key acts as its first 16 bytes.
  auto sealed = XXTEA::Encrypt(Bytes("payload"), Bytes("0123456789abcdefIGNORED"));
  EXPECT_EQ(XXTEA::Decrypt(sealed, Bytes("0123456789abcdef")), Bytes("payload"));
}

TEST(XXTEATest, WrongKeyOrDamageIsRefused) {
  auto sealed = XXTEA::Encrypt(std::vector<uint8_t>(64, 7), Bytes("right key"));
  EXPECT_FALSE(XXTEA::Decrypt(sealed, Bytes("wrong key")));
  // One flipped bit spreads through the rounds, so the recovered length word no longer fits the 64
  // data bytes.
  sealed.back() ^= 0x40;
  EXPECT_FALSE(XXTEA::Decrypt(sealed, Bytes("right key")));
  EXPECT_FALSE(XXTEA::Decrypt(Bytes("abc"), Bytes("k")));  // one word: its length word cannot fit
}

TEST(ProductSettingsTest, KeyIsCheckedWhereverItIsRead) {
  EXPECT_EQ(CheckLuaKey(BuiltInProductSettings().luaKey), "");
  EXPECT_TRUE(ParseProductSettings(R"({"luaKey": "ABCDEFGHIJKLMNO", "other": 1})"));
  // The second key has 15 characters like the accepted one above, counting the escaped quote, so
  // it is refused for its content rather than its length.
  for (const char* bad : {R"({"luaKey": "short"})", R"({"luaKey": "ABCDEFGHIJKLMN\""})", R"({})", "not json"}) {
    auto result = ParseProductSettings(bad);
    EXPECT_FALSE(result) << bad;
    EXPECT_NE(result.error.find("product settings"), std::string::npos);
  }
  EXPECT_FALSE(LoadProductSettings("/nonexistent/product.json"));
  auto shipped = LoadProductSettings(std::string(TESSERA_SOURCE_DIR) + "/settings/product.json");
  ASSERT_TRUE(shipped) << shipped.error;
  // The built-in key and the shipped file have to be changed together, or this fails.
  EXPECT_EQ(shipped.settings->luaKey, BuiltInProductSettings().luaKey);
}

}  // namespace
}  // namespace tessera
