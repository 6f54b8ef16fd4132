/*
 * Builds resource configurations in memory, serializes them and checks the readable text produced
 * from the bytes. The first test describes one file at a time through DescribeConfigFile, the
 * second compares two through DescribeResConfigUpdate. Some inputs are passed plain and some
 * zlib-packed, so the describing code has to recognise the storage form from the bytes. Text is
 * checked by searching for fragments, which leaves the rest of the layout free to change.
 */
#include "update/res_config_text.h"

#include <gtest/gtest.h>

#include "io/deflate_codec.h"
#include "io/tests/io_test_support.h"
#include "update/internal_res_config.h"
#include "update/mini_res_config.h"
#include "update/res_config.h"

namespace tessera {
namespace {

ResConfig Config(int version, std::vector<ResInfo> entries) {
  ResConfig c;
  c.Version = version;
  for (auto& e : entries) c.Manifest.Add(std::move(e));
  return c;
}

std::vector<uint8_t> Packed(const std::vector<uint8_t>& raw) { return DeflateStream(StreamFormat::Zlib, raw); }

TEST(ResConfigText, ShowsEachKindStoredEitherWay) {
  ResConfig config = Config(3, {{.bundleName = "ui/main", .CRC = 77, .MD5 = "AB", .size = 1572864,
                                 .preload = true, .Dependencies = {"common/allshader"}}});
  config.TotalFileSize = 1572864;
  for (const auto& bytes : {config.SerializeToMemoryStream(), Packed(config.SerializeToMemoryStream())}) {
    auto text = DescribeConfigFile(bytes);
    ASSERT_TRUE(text) << text.error();
    EXPECT_NE(text.value().find("Version: 3\n"), std::string::npos);
    // 1572864 / (1024 * 1024) = 1.5, so a megabyte here is 1048576 bytes.
    EXPECT_NE(text.value().find("TotalFileSize: 1572864 (1.5 MB)"), std::string::npos);
    // The entry sets no remoteZipType, so the 2 (LZ4) shown is the field's default. The leading
    // newline pins the name to the start of a line.
    EXPECT_NE(text.value().find("\nui/main\n  CRC 77  size 1572864  remoteZipType 2 (LZ4)\n  MD5 AB\n"),
              std::string::npos);
    EXPECT_NE(text.value().find("Dependencies: common/allshader"), std::string::npos);
  }

  internalResConfig offsets;
  offsets.Manifest.Add({.name = "ui/main", .byteOffset = 512, .suffix = "pk"});
  auto shownOffsets = DescribeConfigFile(Packed(offsets.SerializeToMemoryStream()));
  ASSERT_TRUE(shownOffsets) << shownOffsets.error();
  EXPECT_NE(shownOffsets.value().find("ui/main  byteOffset 512  suffix \"pk\""), std::string::npos);

  MiniResConfig mini;
  mini.replaceResConfig["scene/big"] = "scene/small";
  std::string json = mini.ToJson(true);
  auto shownMini = DescribeConfigFile(Packed(testing::Bytes(json)));
  ASSERT_TRUE(shownMini) << shownMini.error();
  EXPECT_NE(shownMini.value().find("scene/big -> scene/small"), std::string::npos);

  // The \x02 escape ends at 'g', which is no hex digit, so the two control bytes are followed by
  // the whole word.
  auto garbage = DescribeConfigFile(testing::Bytes("\x01\x02garbage"));
  ASSERT_FALSE(garbage);
  EXPECT_NE(garbage.error().find("not a resource configuration"), std::string::npos);
}

TEST(ResConfigText, DiffListsWhatTheUpdateFetchesAndDeletes) {
  // Against `to`, "keep" has the same CRC, "change" a different one, and "drop" and "packaged" are
  // absent. "new" exists only in `to`.
  ResConfig from = Config(3, {{.bundleName = "keep", .CRC = 1},
                              {.bundleName = "change", .CRC = 1},
                              {.bundleName = "drop", .CRC = 4},
                              {.bundleName = "packaged", .CRC = 5, .isPackageRes = true}});
  ResConfig to = Config(4, {{.bundleName = "keep", .CRC = 1},
                            {.bundleName = "change", .CRC = 2, .remoteZipType = CompressType::CustomZip, .size = 10},
                            {.bundleName = "new", .CRC = 3, .size = 20}});
  auto diff = DescribeResConfigUpdate(Packed(from.SerializeToMemoryStream()), to.SerializeToMemoryStream());
  ASSERT_TRUE(diff) << diff.error();
  const std::string& d = diff.value();
  EXPECT_NE(d.find("update from Version 3 (svn 0) to Version 4 (svn 0)\n"), std::string::npos);
  // "change" (10 bytes) and "new" (20 bytes) make 2 files and 30 bytes.
  EXPECT_NE(d.find("fetch 2 files, 30 bytes"), std::string::npos);
  // The fetched name joins bundle name and new CRC, and CustomZip adds ".zip". "new" has the
  // default zip type and gets no extension.
  EXPECT_NE(d.find("changed res/change_2.zip  10 bytes  (was CRC 1)"), std::string::npos);
  EXPECT_NE(d.find("new     res/new_3  20 bytes"), std::string::npos);
  // Searches the whole report, so no heading or note in it may contain the word "keep" either.
  EXPECT_EQ(d.find("keep"), std::string::npos);
  EXPECT_NE(d.find("delete 2 entries\n  drop  (downloaded file gameres/drop_4)\n  packaged  (inside the package"),
            std::string::npos);

  // Comparing a configuration with itself must succeed with a message, not fail or list empty
  // sections.
  auto same = DescribeResConfigUpdate(to.SerializeToMemoryStream(), to.SerializeToMemoryStream());
  ASSERT_TRUE(same);
  EXPECT_NE(same.value().find("nothing to do"), std::string::npos);
  auto broken = DescribeResConfigUpdate(testing::Bytes("x"), to.SerializeToMemoryStream());
  ASSERT_FALSE(broken);
  // rfind with start position 0 can match only at the beginning, so this checks that the error
  // starts with the name of the side that failed.
  EXPECT_EQ(broken.error().rfind("OLD: ", 0), 0u);
}

}  // namespace
}  // namespace tessera
