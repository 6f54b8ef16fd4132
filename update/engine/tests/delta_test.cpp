// Changed resources fetched as binary deltas from the files the
// installation holds: the publisher's deltas from earlier versions, the
// client taking them when its file is their base, and falling back to the
// whole file whenever a delta, its base or its document is not right.

#include <gtest/gtest.h>

#include <set>

#include "io/file_io.h"
#include "io/md5_hashing.h"
#include "io/zstd_delta.h"
#include "io/json_helper.h"
#include "testing/nginx_server.h"
#include "update/engine/tests/update_fixture.h"
#include "update/game_setting.h"
#include "update/res_delta_config.h"

namespace tessera::update_test {
namespace {

// `base` with a region rewritten and a tail appended: a small edit.
std::string Edited(std::string base, int seed) {
  // A 64-byte patch overwrites the middle and 300 bytes follow the end, so 60000 bytes become
  // 60300. Using seed and seed + 1 keeps the patch and the tail from being drawn from the same
  // seed.
  std::string patch = Content(64, seed);
  // The replaced span is as long as the patch, so bytes after it keep their offsets. That holds
  // while the second half of the base is at least 64 bytes long; a shorter one would make the
  // string grow here.
  base.replace(base.size() / 2, patch.size(), patch);
  return base + Content(300, seed + 1);
}

std::string Text(int version) {
  std::string text;
  for (int line = 0; line < 2000; ++line) {
    text += "item " + std::to_string(line) + " = " + (line == 700 ? "version " + std::to_string(version) : "same") + "\n";
  }
  return text;
}

class DeltaTest : public UpdateFixture {
 protected:
  // The image is built as a chain: version 3 is version 2 edited again, with seeds 30 and 31 after
  // 20 and 21, which makes it 60600 bytes long. The result depends on the version number alone, so
  // ExpectHolds can build the expected content afresh. "same" does not depend on the version and
  // so must never get a delta.
  Files Resources(int version) {
    std::string image = Content(60000, 1);
    for (int v = 2; v <= version; ++v) image = Edited(image, v * 10);
    return {{"image", image}, {"text", Text(version)}, {"same", Content(5000, 3)}};
  }

  // Version 1 installed as the package, `last` published with deltas; "text" zipped.
  void PublishVersions(int last) {
    for (int v = 1; v <= last; ++v) {
      Publish(v, {.resources = Resources(v), .scripts = {{"main.lua", "return 1"}}, .zipped = {"text"}, .deltaBases = 3});
      // Packaged while version 1 is the newest one published, so the client starts from version 1
      // however many versions follow.
      if (v == 1) MakePackage(1);
    }
    WriteStaticConfig({CdnUrl()});
  }

  fs::path DocumentPath(int version) const { return cdn() / "resconfig" / ResDeltaConfig::GetRemoteFile(version); }
  // A document that does not parse makes value() throw, which fails the test at this point.
  ResDeltaConfig Document(int version) const {
    auto bytes = ReadFileBytes(DocumentPath(version));
    return ResDeltaConfig::Parse(std::string(bytes.begin(), bytes.end())).value();
  }
  void SaveDocument(int version, const ResDeltaConfig& document) {
    std::string json = JsonHelper::ToJson(document, true);
    WriteFileBytes(DocumentPath(version), std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()));
  }
  // The result refers into the document passed in, so a change made through it is part of what
  // SaveDocument writes, and the document must outlive it. The base CRC is needed beside the name
  // because a file has one delta for each earlier version it can be built from.
  ResDeltaInfo& DeltaOf(ResDeltaConfig& document, const std::string& name, uint32_t baseCRC) {
    for (ResDeltaInfo& delta : document.Deltas) {
      if (delta.bundleName == name && delta.baseCRC == baseCRC) return delta;
    }
    throw std::runtime_error("no delta of " + name);
  }
  // Read from the published config, so the version must be published already and must list the
  // name: the pointer from GetResInfo is used without a test for null.
  uint32_t CrcOf(const std::string& name, int version) const {
    auto config = ResConfig::ReadFile(ReadFileBytes(cdn() / "resconfig" / ResConfig::GetRemoteFile(version)), true);
    return config.value().GetResInfo(name)->CRC;
  }
  fs::path DeltaFile(const ResDeltaInfo& delta) const { return cdn() / "delta" / delta.file; }
  // The path as the server sees it, for looking up its request and byte counts; DeltaFile gives
  // the same delta on disk.
  std::string DeltaUrlPath(const ResDeltaInfo& delta) const { return "/game/android/delta/" + delta.file; }

  // The stored file of `name` is the content of `version`.
  void ExpectHolds(const std::string& name, int version) {
    // The CRC in the stored name ties the file to one version. The comparison is with the plain
    // content, so "text", though published zipped, must be stored unpacked.
    fs::path file = data / "gameres" / (name + "_" + std::to_string(CrcOf(name, version)));
    auto bytes = ReadFileBytes(file);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), Resources(version).at(name)) << name;
  }

  std::string Error() const { return sequence->errors.empty() ? "" : sequence->errors[0]; }
};

TEST_F(DeltaTest, ChangedFilesComeAsDeltasOfTheHeldFilesRawAndZipped) {
  PublishVersions(2);
  ResDeltaConfig document = Document(2);
  ASSERT_EQ(document.Deltas.size(), 2u) << "the unchanged file has none";
  ASSERT_TRUE(RunUpdate());
  ASSERT_TRUE(sequence->finished) << Error();
  for (const char* name : {"image", "text"}) {
    const ResDeltaInfo& delta = DeltaOf(document, name, CrcOf(name, 1));
    // Equal byte counts mean the delta was sent once and whole; the request count below rules out
    // that the full file was fetched as well.
    EXPECT_EQ(server->BodyBytesSent(DeltaUrlPath(delta)), uint64_t(delta.size)) << name;
    EXPECT_EQ(server->RequestCount(ResPath(name, 2)), 0u) << name;
    // For the image of 60300 bytes the delta must stay under 6030. The edit brings in 364 new
    // bytes, so a delta that really uses its base fits easily.
    EXPECT_LT(delta.size * 10, int64_t(Resources(2).at(name).size())) << name;
    ExpectHolds(name, 2);
  }
  // Exactly two names: the unchanged file was not fetched, and neither delta stays behind as a
  // file of its own.
  EXPECT_EQ(DownloadedFiles(), (std::vector<std::string>{"image_" + std::to_string(CrcOf("image", 2)),
                                                         "text_" + std::to_string(CrcOf("text", 2))}));
  auto saved = SavedResConfig();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->Version, 2);
  EXPECT_FALSE(saved->GetResInfo("image")->isPackageRes);
}

// Deltas reach back K published versions: a client on version 1 (the
// package) and one on version 2 (downloaded files) both update to 3 by delta.
TEST_F(DeltaTest, DeltasFromEachOfTheEarlierVersionsServeClientsOnEither) {
  // This first update leaves the data folder on version 2, the state the first pass of the loop
  // below starts from.
  PublishVersions(2);
  ASSERT_TRUE(RunUpdate());
  ASSERT_TRUE(sequence->finished) << Error();
  Publish(3, {.resources = Resources(3), .scripts = {{"main.lua", "return 1"}}, .zipped = {"text"}, .deltaBases = 3});
  ResDeltaConfig document = Document(3);
  // deltaBases allows three earlier versions but just two exist, so two files from two bases give
  // 4.
  EXPECT_EQ(document.Deltas.size(), 4u) << "image and text, each from 1 and from 2";

  // 2 has to come first: the data folder is on version 2 at that moment. Afterwards it holds
  // version 3, and removing it puts the client back on the package's version 1.
  for (int from : {2, 1}) {
    SCOPED_TRACE(from);
    if (from == 1) {
      StopEngine();
      fs::remove_all(data);
    }
    server->ClearLog();
    StartEngine();
    ASSERT_TRUE(RunUpdate());
    ASSERT_TRUE(sequence->finished) << Error();
    const ResDeltaInfo& delta = DeltaOf(document, "image", CrcOf("image", from));
    EXPECT_EQ(server->BodyBytesSent(DeltaUrlPath(delta)), uint64_t(delta.size));
    EXPECT_EQ(server->RequestCount(ResPath("image", 3)), 0u);
    ExpectHolds("image", 3);
    ExpectHolds("text", 3);
  }
}

TEST_F(DeltaTest, AnyFaultOfADeltaFallsBackToTheWholeFile) {
  // A fault to apply before the update and a piece of the log line that shows which check caught
  // it. The second argument of spoil refers into the first, so edits to the entry reach the saved
  // document.
  struct Case {
    const char* name;
    std::function<void(ResDeltaConfig&, ResDeltaInfo&)> spoil;
    const char* logged;
  };
  // One flipped bit leaves the size as it was, so the entry's size still fits. The damaged bytes
  // are returned so that a caller can put their digest into the entry.
  auto flipMiddle = [](const fs::path& file) {
    auto bytes = ReadFileBytes(file);
    bytes[bytes.size() / 2] ^= 0x40;
    WriteFileBytes(file, bytes);
    return bytes;
  };
  // The early cases reach deeper one after another: the first leaves the old digest and stops at
  // MD5, the second corrects the digest so that the damage reaches zstd.
  const Case cases[] = {
      {"the delta file is damaged", [&](ResDeltaConfig&, ResDeltaInfo& d) { flipMiddle(DeltaFile(d)); },
       "not used, fetching the whole file: MD5"},
      {"a damaged delta under a matching digest",
       [&](ResDeltaConfig&, ResDeltaInfo& d) { d.MD5 = MD5Hashing::HashBytes(flipMiddle(DeltaFile(d))); },
       "not used, fetching the whole file: zstd"},
      {"a delta made from another file",
       [&](ResDeltaConfig&, ResDeltaInfo& d) {
         // The delta is sound and leads to the right target, but from a base the client does not
         // hold. Digest and size are made to match, so the fault can show no earlier than when the
         // delta is applied.
         std::string other = Edited(Content(60000, 1), 77), target = Resources(2).at("image");
         auto bytes = MakeZstdDelta(std::span(reinterpret_cast<const uint8_t*>(other.data()), other.size()),
                                    std::span(reinterpret_cast<const uint8_t*>(target.data()), target.size()));
         WriteFileBytes(DeltaFile(d), bytes);
         d.MD5 = MD5Hashing::HashBytes(bytes);
         d.size = int64_t(bytes.size());
       },
       "not used, fetching the whole file"},
      {"the held file is not the delta's base",
       [&](ResDeltaConfig&, ResDeltaInfo&) {
         // The data folder is removed before each case, so the package's copy is the one the
         // client would use as base. Its name still carries the old CRC; the content no longer
         // fits it.
         fs::path held = package / "gameres" / ("image_" + std::to_string(CrcOf("image", 1)));
         auto bytes = ReadFileBytes(held);
         bytes[10] ^= 1;
         WriteFileBytes(held, bytes);
       },
       "is not the delta's base"},
      {"the delta file is missing", [&](ResDeltaConfig&, ResDeltaInfo& d) { fs::remove(DeltaFile(d)); },
       "not used, fetching the whole file: Load url error"},
      {"the document is missing", [&](ResDeltaConfig&, ResDeltaInfo&) { fs::remove(DocumentPath(2)); },
       "No resource deltas"},
      {"the document is no document",
       [&](ResDeltaConfig&, ResDeltaInfo&) { WriteFileBytes(DocumentPath(2), std::vector<uint8_t>(40, '{')); },
       "Resource deltas refused"},
  };
  PublishVersions(2);
  const ResDeltaConfig published = Document(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StopEngine();
    fs::remove_all(data);
    // Published and packaged again for each case, because the one before may have damaged the
    // delta, the document or the package.
    Publish(2, {.resources = Resources(2), .scripts = {{"main.lua", "return 1"}}, .zipped = {"text"}, .deltaBases = 3});
    MakePackage(1);
    // A fresh copy, so that a digest or size changed for one case does not carry over to the next.
    ResDeltaConfig document = published;
    c.spoil(document, DeltaOf(document, "image", CrcOf("image", 1)));
    // Saving would undo the last two faults by putting a good document back. One has removed the
    // file and the other has left 40 bytes, below the limit of 100, so both are skipped.
    if (fs::exists(DocumentPath(2)) && fs::file_size(DocumentPath(2)) > 100) SaveDocument(2, document);
    server->ClearLog();
    ClearLog();
    ASSERT_TRUE(RunUpdate());
    EXPECT_TRUE(sequence->finished) << Error();
    EXPECT_TRUE(LoggedContaining(c.logged)) << c.logged;
    // One request for the whole image: the fallback happens, and happens once.
    EXPECT_EQ(server->RequestCount(ResPath("image", 2)), 1u);
    ExpectHolds("image", 2);
    ExpectHolds("text", 2);
    EXPECT_EQ(DownloadedFiles().size(), 2u) << "no temporary file is left";
  }
}

TEST_F(DeltaTest, ASignedDocumentIsCheckedAndATamperedOneRefused) {
  // Signing has to be switched on before publishing, so that the documents get their signatures.
  SignUpdates();
  PublishVersions(2);
  // The untouched run comes first, because the tampering changes the published files and nothing
  // restores them.
  for (bool tampered : {false, true}) {
    SCOPED_TRACE(tampered);
    StopEngine();
    fs::remove_all(data);
    if (tampered) {
      // A delta swapped in with the document re-written to match it: only the signature can tell.
      ResDeltaConfig document = Document(2);
      ResDeltaInfo& delta = DeltaOf(document, "image", CrcOf("image", 1));
      auto bytes = ReadFileBytes(DeltaFile(delta));
      bytes.push_back(0);
      WriteFileBytes(DeltaFile(delta), bytes);
      delta.MD5 = MD5Hashing::HashBytes(bytes);
      delta.size = int64_t(bytes.size());
      // SaveDocument writes the document and not its .sig, so the signature still belongs to the
      // earlier bytes.
      SaveDocument(2, document);
    }
    server->ClearLog();
    ClearLog();
    ASSERT_TRUE(RunUpdate());
    EXPECT_TRUE(sequence->finished) << Error();
    EXPECT_EQ(server->RequestCount("/game/android/resconfig/resDelta_2.json.sig"), 1u);
    EXPECT_EQ(LoggedContaining("Resource deltas refused"), tampered);
    // A refused document costs a full download and not the update: the whole image is requested
    // once, and the run still finishes on version 2.
    EXPECT_EQ(server->RequestCount(ResPath("image", 2)), tampered ? 1u : 0u);
    ExpectHolds("image", 2);
  }
}

// A delta download cut off part way is continued from its kept part on the
// next attempt, like a whole file: no byte comes twice.
TEST_F(DeltaTest, AnInterruptedDeltaIsContinuedWhereItStopped) {
  PublishVersions(2);
  ResDeltaConfig document = Document(2);
  const ResDeltaInfo& delta = DeltaOf(document, "image", CrcOf("image", 1));
  ASSERT_GT(delta.size, 100);
  // With times = 1 the first answer is cut at half the delta and the second runs to its end.
  server->SetFault(DeltaUrlPath(delta), tessera::testing::Fault{.dropAfter = size_t(delta.size / 2), .times = 1});
  ASSERT_TRUE(RunUpdate());
  ASSERT_TRUE(sequence->finished) << Error();
  EXPECT_EQ(server->RequestCount(DeltaUrlPath(delta)), 2u);
  // For a delta of 700 bytes this means 350 and then 350. Starting over would send 350 and then
  // 700, 1050 in all.
  EXPECT_EQ(server->BodyBytesSent(DeltaUrlPath(delta)), uint64_t(delta.size));
  EXPECT_EQ(server->RequestCount(ResPath("image", 2)), 0u);
  ExpectHolds("image", 2);
}

// nginx answers a missing document with its own 404 page: no deltas, no error.
TEST_F(DeltaTest, ThroughNginxDeltasAreTakenAndAMissingDocumentIsNoError) {
  using tessera::testing::NginxServer;
  if (!NginxServer::Installed()) GTEST_SKIP() << "nginx is not installed (scripts/install-deps installs nginx-light)";
  PublishVersions(2);
  NginxServer nginx({.root = root / "cdn", .prefix = root / "nginx"});
  ASSERT_TRUE(nginx.ready()) << nginx.log();
  WriteStaticConfig({nginx.BaseUrl()});
  // The run with the document must come first, since the other one deletes it for good.
  for (bool withDocument : {true, false}) {
    SCOPED_TRACE(withDocument);
    StopEngine();
    fs::remove_all(data);
    if (!withDocument) fs::remove(DocumentPath(2));
    ClearLog();
    StartEngine();
    // Together with the static config this points the client at nginx. A request still going to
    // the fixture's own server would show in its log, which must be empty below.
    GameSetting::HttpRoot = nginx.BaseUrl();
    ASSERT_TRUE(RunUpdate());
    ASSERT_TRUE(sequence->finished) << Error();
    EXPECT_TRUE(server->RequestLog().empty()) << "everything came from nginx";
    EXPECT_EQ(LoggedContaining("Delta applied: "), withDocument);
    EXPECT_EQ(LoggedContaining("No resource deltas"), !withDocument);
    ExpectHolds("image", 2);
    ExpectHolds("text", 2);
  }
}

TEST_F(DeltaTest, ThePublisherKeepsToTheLastKVersionsAndCanWriteNone) {
  for (int v = 1; v <= 4; ++v) {
    auto report = Publish(v, {.resources = Resources(v), .deltaBases = 2});
    // Versions 1 to 4 give 0, 2, 4 and 4 deltas: from version 4 on the limit of two bases cuts in,
    // and version 1 is no longer one of them.
    EXPECT_EQ(report.deltasWritten, size_t(std::min(v - 1, 2) * 2)) << "image and text change each time";
  }
  // A set, so the order of the entries in the document does not matter.
  std::set<std::pair<std::string, uint32_t>> bases;
  for (const ResDeltaInfo& delta : Document(4).Deltas) bases.emplace(delta.bundleName, delta.baseCRC);
  EXPECT_EQ(bases, (std::set<std::pair<std::string, uint32_t>>{{"image", CrcOf("image", 3)},
                                                                {"image", CrcOf("image", 2)},
                                                                {"text", CrcOf("text", 3)},
                                                                {"text", CrcOf("text", 2)}}));
  // The loop has already written a document for version 4, so this checks that publishing without
  // deltas takes it away, not merely that none is written.
  Publish(4, {.resources = Resources(4), .deltaBases = 0});
  EXPECT_FALSE(fs::exists(DocumentPath(4))) << "a stale document is removed";
}

}  // namespace
}  // namespace tessera::update_test
