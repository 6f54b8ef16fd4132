// A kept partial body is continued only by the answer that carries its
// rest; any other answer starts the file over or leaves it as it was.

#include <gtest/gtest.h>

#include "io/file_io.h"
#include "io/md5_hashing.h"
#include "testing/scratch_folder.h"
#include "update/engine/download_file_sink.h"

namespace tessera {
namespace {

// A view without a copy, so the text must outlive its use. The terminating zero is not counted:
// "hello " gives 6 bytes, the resume offset expected below.
std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string ReadText(const std::filesystem::path& file) {
  auto bytes = ReadFileBytes(file);
  return {bytes.begin(), bytes.end()};
}

// The kept part is bytes 0 to 5, so the rest starts at 6 and "world" fills 6-10 of 11. A 206
// starting at 0 must replace the part, not follow it. A 200 without an ETag must also drop the old
// validator, or it would vouch for content it never described.
TEST(DownloadFileSinkResume, OnlyTheRestOfTheSameVersionIsJoinedToTheKeptPart) {
  struct Case {
    const char* what;
    long status;
    engine::WebHeaders headers;
    std::string body;
    std::string file;       // afterwards
    std::string validator;  // afterwards
  };
  const Case cases[] = {
      {"the rest", 206, {{"Content-Range", "bytes 6-10/11"}, {"ETag", "\"v1\""}}, "world", "hello world", "\"v1\""},
      {"a range from elsewhere", 206, {{"Content-Range", "bytes 0-10/11"}, {"ETag", "\"v1\""}}, "HELLO WORLD",
       "HELLO WORLD", "\"v1\""},
      {"the whole of a new version", 200, {{"ETag", "\"v2\""}}, "HELLO WORLD", "HELLO WORLD", "\"v2\""},
      {"no validator", 200, {}, "HELLO WORLD", "HELLO WORLD", ""},
      {"an error page", 503, {}, "Service Unavailable", "hello ", "\"v1\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tessera::testing::ScratchFolder folder(std::to_string(&c - cases));
    ResumableFile file{.path = folder.path() / "f.tmp", .validatorPath = folder.path() / "f.tmp.validator"};
    // Both files must be there before the sink is made, since it reports the offset and the
    // validator before Begin is called.
    WriteFileBytes(file.path, Bytes("hello "));
    WriteFileBytes(file.validatorPath, Bytes("\"v1\""));
    DownloadFileSink sink(file);
    EXPECT_EQ(sink.resumeOffset(), 6u);
    EXPECT_EQ(sink.validator(), "\"v1\"");
    // Begin and Write succeed for the 503 as well, although its body must not reach the file.
    ASSERT_TRUE(sink.Begin(c.status, c.headers));
    ASSERT_TRUE(sink.Write(Bytes(c.body)));
    if (c.status < 300) {
      ASSERT_TRUE(sink.Close());
      // In the first case only "world" passes through Write, yet the digest must cover "hello
      // world", kept bytes included.
      EXPECT_EQ(sink.md5(), MD5Hashing::HashBytes(Bytes(c.file)));
    } else {
      // Detach lets go of the file without completing it, so the part and its validator stay for a
      // later attempt.
      sink.Detach();
    }
    EXPECT_EQ(ReadText(file.path), c.file);
    EXPECT_EQ(std::filesystem::exists(file.validatorPath) ? ReadText(file.validatorPath) : "", c.validator);
  }
}

TEST(DownloadFileSinkResume, AKeptPartWithoutItsValidatorIsNeverContinued) {
  tessera::testing::ScratchFolder folder;
  ResumableFile file{.path = folder.path() / "f.tmp", .validatorPath = folder.path() / "f.tmp.validator"};
  WriteFileBytes(file.path, Bytes("hello "));
  DownloadFileSink sink(file);
  EXPECT_EQ(sink.resumeOffset(), 0u);
  // Emptied as soon as the sink is made, before any answer arrives.
  EXPECT_EQ(ReadText(file.path), "");
}


// A 416 says the range asked for starts past the file: only when it starts
// exactly at the file's end is the kept part the whole file.
TEST(DownloadFileSinkResume, A416AtTheEndOfTheKeptPartMeansItIsWhole) {
  struct Case {
    const char* what;
    long status;
    engine::WebHeaders headers;
    bool whole;
  } const cases[] = {
      {"the file's length is the kept part's", 416, {{"Content-Range", "bytes */6"}}, true},
      {"no length given", 416, {}, true},
      {"the file is longer now", 416, {{"Content-Range", "bytes */11"}}, false},
      {"another refusal", 503, {}, false},
  };
  tessera::testing::ScratchFolder folder("whole");
  ResumableFile file{.path = folder.path() / "f.tmp", .validatorPath = folder.path() / "f.tmp.validator"};
  WriteFileBytes(file.path, Bytes("hello "));
  WriteFileBytes(file.validatorPath, Bytes("\"v1\""));
  DownloadFileSink sink(file);
  // One sink answers for every case, so asking must not change its state; Close still has to
  // succeed afterwards.
  for (const Case& c : cases) EXPECT_EQ(sink.KeptWhole(c.status, c.headers), c.whole) << c.what;
  ASSERT_TRUE(sink.Close());
  // No Begin or Write came before, so the digest is that of the kept 6 bytes alone.
  EXPECT_EQ(sink.md5(), MD5Hashing::HashBytes(Bytes("hello ")));
  DownloadFileSink fresh(folder.path() / "g.tmp");
  // The same answer without a length counted as whole above, where 6 bytes were kept.
  EXPECT_FALSE(fresh.KeptWhole(416, {})) << "nothing kept";
}

}  // namespace
}  // namespace tessera
