/*
 * Exercises the texture class and its image codec from outside, through pixel reads, sizes, error
 * texts and memory counts. Most tests fill a 2x2 picture whose four corners differ, so a flipped
 * or swapped axis shows up as a wrong colour. Encoded bytes go back through LoadImage, either
 * intact, damaged or hand-built, and the result is compared with the starting pixels or an exact
 * message. The rest cover wrap and bilinear sampling, pixel release and reload, and image scaling.
 * Each test builds its own textures, so none depends on another having run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stb_image_write.h>

#include "engine/render/image_codec.h"
#include "engine/render/tests/hostile_pictures.h"
#include "engine/render/texture.h"

namespace tessera::engine {
namespace {

// A 2x2 picture: bottom row red, green; top row blue, white (half alpha).
void FillQuad(Texture2D& t) {
  t.Resize(2, 2);
  t.SetPixel(0, 0, {1, 0, 0, 1});
  t.SetPixel(1, 0, {0, 1, 0, 1});
  t.SetPixel(0, 1, {0, 0, 1, 1});
  // Half alpha has no exact 8-bit value, so tests using this picture compare it with another
  // texture's pixels or allow a tolerance, not with the literal 0.5.
  t.SetPixel(1, 1, {1, 1, 1, 0.5f});
}

// A round trip alone would also pass if encoder and decoder both forgot to flip rows; the next
// test pins the direction.
TEST(TextureTest, PngRoundTripKeepsRowsBottomFirst) {
  Texture2D source;
  FillQuad(source);
  std::vector<uint8_t> png = source.EncodeToPNG();
  ASSERT_FALSE(png.empty());
  Texture2D loaded;
  ASSERT_TRUE(loaded.LoadImage(png)) << loaded.lastError();
  EXPECT_EQ(2, loaded.width());
  EXPECT_EQ(2, loaded.height());
  EXPECT_EQ(source.GetPixels(), loaded.GetPixels());
}

// Picture files store the top row first; the texture's row 0 is the bottom.
TEST(TextureTest, FileTopRowBecomesTheLastRow) {
  // 1x2 picture written top first: red above green.
  const uint8_t topFirst[] = {255, 0, 0, 255, 0, 255, 0, 255};
  std::vector<uint8_t> png;
  // Writes the file with stb directly, bypassing EncodeToPNG, so only LoadImage's row order is
  // under test. The arguments are 1 wide, 2 high, 4 channels and a 4-byte row stride.
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(ctx);
        out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      },
      &png, 1, 2, 4, topFirst, 4);
  Texture2D t;
  ASSERT_TRUE(t.LoadImage(png));
  EXPECT_EQ((Color{1, 0, 0, 1}), t.GetPixel(0, 1));
  EXPECT_EQ((Color{0, 1, 0, 1}), t.GetPixel(0, 0));
}

TEST(TextureTest, JpegDecodesToItsSize) {
  Texture2D source(16, 8);
  std::vector<Color> grey(16 * 8, Color{0.5f, 0.5f, 0.5f, 1});
  source.SetPixels(grey);
  Texture2D loaded;
  ASSERT_TRUE(loaded.LoadImage(source.EncodeToJPG(90)));
  EXPECT_EQ(16, loaded.width());
  EXPECT_EQ(8, loaded.height());
  // JPEG is lossy and 0.5 falls between two 8-bit levels, so about 7 levels of 255 are allowed.
  EXPECT_NEAR(0.5f, loaded.GetPixel(3, 3).r, 0.03f);
}

TEST(TextureTest, DamagedPicturesFailAndKeepContents) {
  Texture2D source;
  FillQuad(source);
  std::vector<uint8_t> png = source.EncodeToPNG();
  // A data chunk claiming 2 GiB: refused before the decoder reserves it.
  std::vector<uint8_t> hugeChunk = png;
  auto idat = std::search(hugeChunk.begin(), hugeChunk.end(), std::begin("IDAT"), std::end("IDAT") - 1);
  ASSERT_NE(idat, hugeChunk.end());
  // A PNG chunk keeps its length as four big-endian bytes just before its type, hence idat - 4.
  // The new value 0x7FFFFFF0 is 2147483632, far beyond the bytes that follow.
  std::copy_n(std::begin({uint8_t(0x7F), uint8_t(0xFF), uint8_t(0xFF), uint8_t(0xF0)}), 4, idat - 4);
  std::vector<std::vector<uint8_t>> bad = {
      {},
      {1, 2, 3},
      std::vector<uint8_t>(png.begin(), png.begin() + long(png.size() / 2)),
      hugeChunk,
  };
  for (const auto& bytes : bad) {
    // A fresh texture per case means the error text cannot be left over from an earlier one.
    Texture2D t;
    FillQuad(t);
    EXPECT_FALSE(t.LoadImage(bytes));
    EXPECT_FALSE(t.lastError().empty());
    EXPECT_EQ(source.GetPixels(), t.GetPixels());
  }
}

// Only PNG and JPEG are decoded; a picture too large says so by its size.
TEST(TextureTest, OnlyPngAndJpegAreDecodedAndTheTooLargeAreRefusedBySize) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* error;
  };
  auto text = [](std::string s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  // The JPEG bytes stop after a frame header that stores height before width: 0, 10 is 10 and
  // 0x75, 0x30 is 30000. No image data follows, so the size message must come from the header
  // alone.
  const Case cases[] = {
      {"16-bit PPM", testing::SixteenBitPpm(), "not a PNG or JPEG picture"},
      {"PGM", text("P5\n2 2\n255\nabcd"), "not a PNG or JPEG picture"},
      {"BMP", text("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0"), "not a PNG or JPEG picture"},
      {"GIF", text("GIF89a\x01\0\x01\0\0\0\0;"), "not a PNG or JPEG picture"},
      {"PNG 20000x20000", testing::HugePng(20000, 20000),
       "picture of 20000x20000 pixels is too large (at most 16384 pixels a side)"},
      {"JPEG header 30000x10", {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 10, 0x75, 0x30, 1, 1, 0x11, 0},
       "picture of 30000x10 pixels is too large (at most 16384 pixels a side)"},
      {"PNG without IHDR", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0}, "damaged picture: its header is cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Texture2D t;
    EXPECT_FALSE(t.LoadImage(c.bytes));
    EXPECT_EQ(t.lastError(), c.error);
  }
  int width = 0, height = 0;
  // Peeking succeeds even above the limit, which lets the refusal name the real size.
  ASSERT_TRUE(PeekImageSize(testing::HugePng(20000, 20000), width, height));
  EXPECT_EQ(width, 20000);
  EXPECT_EQ(height, 20000);
  Texture2D fits;
  // A width of 300 is no multiple of 8, so each one-bit row ends in a partly used byte; (299, 6)
  // is the last column of the top row.
  ASSERT_TRUE(fits.LoadImage(testing::HugePng(300, 7))) << fits.lastError();
  EXPECT_EQ(fits.width(), 300);
  EXPECT_EQ(fits.GetPixel(299, 6).r, 0);
}

TEST(TextureTest, SamplingFollowsWrapMode) {
  Texture2D t;
  FillQuad(t);
  t.set_wrapMode(TextureWrapMode::Clamp);
  EXPECT_EQ(t.GetPixel(0, 0), t.GetPixel(-5, -5));
  t.set_wrapMode(TextureWrapMode::Repeat);
  // With a width and height of 2, -1 wraps to -1 + 2 = 1.
  EXPECT_EQ(t.GetPixel(1, 1), t.GetPixel(-1, -1));
  // Texel centres give exact colours; the middle is the average of all four.
  t.set_wrapMode(TextureWrapMode::Clamp);
  // The first texel's centre lies at 0.5 / 2 = 0.25.
  EXPECT_EQ(t.GetPixel(0, 0), t.GetPixelBilinear(0.25f, 0.25f));
  Color mid = t.GetPixelBilinear(0.5f, 0.5f);
  EXPECT_NEAR(0.5f, mid.r, 1e-3f);
  EXPECT_NEAR(0.5f, mid.g, 1e-3f);
  EXPECT_NEAR(0.5f, mid.b, 1e-3f);
  // Alpha averages (1 + 1 + 1 + 0.5) / 4 = 0.875, with a wider tolerance because the stored half
  // is rounded.
  EXPECT_NEAR(0.875f, mid.a, 1e-2f);
}

TEST(TextureTest, ReleasedPixelsReloadOnNextUse) {
  Texture2D t;
  FillQuad(t);
  EXPECT_FALSE(t.ReleasePixels()) << "no reload source: pixels stay";
  auto original = t.GetPixels();
  int reloads = 0;
  // Copied before the release, since the reload source must supply bytes the texture no longer
  // holds.
  std::vector<uint8_t> saved(t.pixels().begin(), t.pixels().end());
  t.SetReloadSource([&]() -> std::optional<DecodedImage> {
    ++reloads;
    return DecodedImage{2, 2, saved};
  });
  EXPECT_TRUE(t.ReleasePixels());
  EXPECT_FALSE(t.pixelsResident());
  EXPECT_EQ(0u, t.memoryBytes());
  EXPECT_EQ(2, t.width());
  // This read triggers the reload, so the count is checked only afterwards; the size and memory
  // queries above must not cause one.
  EXPECT_EQ(original, t.GetPixels());
  EXPECT_EQ(1, reloads);
  // A source that no longer answers leaves a blank picture of the same size.
  t.ReleasePixels();
  t.SetReloadSource([] { return std::optional<DecodedImage>{}; });
  EXPECT_EQ(Color::clear(), t.GetPixel(1, 1));
  // The blank picture is resident again: 2 * 2 * 4 = 16 bytes.
  EXPECT_EQ(16u, t.memoryBytes());
}

TEST(TextureTest, ResizeImageScales) {
  DecodedImage image{4, 2, std::vector<uint8_t>(4 * 2 * 4, 200)};
  DecodedImage half = ResizeImage(image, 2, 1);
  EXPECT_EQ(2, half.width);
  EXPECT_EQ(1, half.height);
  EXPECT_EQ(8u, half.pixels.size());
  // A zero target side yields an empty image.
  EXPECT_TRUE(ResizeImage(image, 0, 1).pixels.empty());
}

}  // namespace
}  // namespace tessera::engine
