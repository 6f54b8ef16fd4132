// The real tessera-pack binary as a user meets it: help, mistyped words,
// refused inputs and the warnings that say what to do next.

#include <gtest/gtest.h>

#include "engine/render/image_codec.h"
#include "io/file_io.h"
#include "io/tests/io_test_support.h"
#include "testing/run_command.h"
#include "update/version_config.h"

namespace tessera::pack {
namespace {

using tessera::testing::CommandResult;
using tessera::testing::Bytes;

std::string ReadFileText(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  return {bytes.begin(), bytes.end()};
}

// Runs the built binary as a separate process, so the tests see its real exit status and printed
// text. Each test gets a new fixture and with it a new folder, in which P names files for the
// command line.
class PackBinaryTest : public ::testing::Test {
 protected:
  // The arguments are joined into one command line without quoting, so one that contains a space
  // must bring its own quotes.
  CommandResult Pack(const std::string& args) { return tessera::testing::RunCommand(std::string(TESSERA_PACK) + " " + args); }
  std::string P(const std::string& name) const { return (dir / name).string(); }
  // A w x h picture, white where `light(x)` holds, black elsewhere.
  template <class Light>
  std::string Picture(const std::string& name, int w, int h, Light light) {
    // `light` sees only the column, so all rows are alike; alpha keeps its 255.
    engine::DecodedImage image{w, h, std::vector<uint8_t>(size_t(w) * h * 4, 255)};
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint8_t* p = image.pixels.data() + (size_t(y) * w + x) * 4;
        p[0] = p[1] = p[2] = light(x) ? 255 : 0;
      }
    }
    WriteFileBytes(dir / name, engine::EncodePng(image));
    return P(name);
  }
  // Publishes the same `res` and `scripts` folders whatever the version, so the test must write
  // them first. `extra` goes at the end for options such as --force or --rollout.
  CommandResult Publish(int version, const std::string& extra = "") {
    return Pack("cdn publish " + P("cdn") + " --version " + std::to_string(version) + " --res " + P("res") +
                " --script " + P("scripts") + " " + extra);
  }

  tessera::testing::ScratchFolder dir;
};

// Beyond the list of commands, this holds the help to what a user cannot guess: the exit statuses,
// the brightness a walkable mask needs and the shape of the JSON inputs.
TEST_F(PackBinaryTest, HelpListsEverySubcommandAndTheExitStatuses) {
  const CommandResult help = Pack("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* word : {"script", "data", "resconfig", "cdn", "keygen", "bundle", "package", "map"}) {
    // The line break and two spaces before the word and the space after it match an entry in the
    // command list, so a mention of `map` or `data` in running text does not count.
    EXPECT_TRUE(help.Has("\n  " + std::string(word) + " ")) << word << "\n" << help.output;
  }
  EXPECT_TRUE(help.Has("Exit status: 0 done; 1 the work failed")) << help.output;
  // The exit statuses must also show in the help of a nested command, not only at the top.
  EXPECT_TRUE(Pack("map build --help").Has("Exit status:"));
  // The mask rule and the JSON files a map designer writes.
  const CommandResult mapHelp = Pack("map build --help");
  EXPECT_TRUE(mapHelp.Has("at least 128")) << mapHelp.output;
  EXPECT_TRUE(mapHelp.Has(R"([{"idx": 1, "pos": {"x": 2.5, "y": 1.0}, "size": {"x": 0.5, "y": 0.5}}])"));
  EXPECT_TRUE(mapHelp.Has("\"fgEffectList\""));
}

// A mistake in the command line exits with 2, unlike work that failed, which exits with 1. The
// message names the command that was reached before the unknown word, such as 'tessera-pack map'
// for `biuld`. The last case ends in a line break right after the command name, which proves that
// no suggestion is made when no known word is close.
TEST_F(PackBinaryTest, UnknownWordsAreNamedWithTheNearestKnownOne) {
  struct Case {
    std::string args, message;
  } cases[] = {
      {"pakage build", "unknown subcommand 'pakage' of 'tessera-pack' (did you mean 'package'?)"},
      {"map biuld --id 1", "unknown subcommand 'biuld' of 'tessera-pack map' (did you mean 'build'?)"},
      {"map build --id 1 --pictur x.png -o out", "unknown option '--pictur' of 'tessera-pack map build' (did you mean '--picture'?)"},
      {"frobnicate", "unknown subcommand 'frobnicate' of 'tessera-pack'\n"},
  };
  for (const Case& c : cases) {
    const CommandResult run = Pack(c.args);
    EXPECT_EQ(run.status, 2) << c.args;
    EXPECT_TRUE(run.Has("tessera-pack: error: " + c.message)) << run.output;
  }
}

// A bad map number is a mistake in the command line and gives 2; a cell size that does not fit
// shows only once the picture is read, and gives 1. 512 = 15 * 33 + 17 leaves 17 pixels over.
// Without --cell the size is 32, and 700 = 21 * 32 + 28 leaves 28.
TEST_F(PackBinaryTest, MapBuildRefusesIdsAndCellsThatCannotWork) {
  const std::string picture = Picture("map.png", 512, 256, [](int) { return true; });
  const std::string uneven = Picture("uneven.png", 700, 500, [](int) { return true; });
  struct Case {
    std::string args, message;
    int status;
  } cases[] = {
      {"--id -5 --picture " + picture, "a map number is a positive whole number, not -5", 2},
      {"--id 0 --picture " + picture, "a map number is a positive whole number, not 0", 2},
      {"--id 5 --cell 33 --picture " + picture, "512 x 256 pixels, which does not divide into cells of 33 pixels", 1},
      {"--id 5 --picture " + uneven, "700 x 500 pixels, which does not divide into cells of 32 pixels", 1},
  };
  for (const Case& c : cases) {
    const CommandResult run = Pack("map build -o " + P("out") + " " + c.args);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.output;
    EXPECT_TRUE(run.Has(c.message)) << run.output;
    // The cases share one output folder, so a stray write in one case also fails those after it.
    EXPECT_FALSE(std::filesystem::exists(dir / "out/Map2d")) << c.args;
  }
}

// A map nobody can walk on is still built and exits with 0, so the warning is the only sign of it.
// The second run leaves out the mask and must stay quiet, which ties the warning to the dark mask.
TEST_F(PackBinaryTest, MapBuildWarnsWhenNoCellIsWalkable) {
  const std::string picture = Picture("map.png", 256, 256, [](int) { return true; });
  const std::string dark = Picture("dark.png", 256, 256, [](int) { return false; });
  const CommandResult run = Pack("map build --id 3 --picture " + picture + " --walkable " + dark + " -o " + P("out"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(run.Has("tessera-pack: warning: no cell of map 3 is walkable")) << run.output;
  const CommandResult open = Pack("map build --id 4 --picture " + picture + " -o " + P("out"));
  EXPECT_FALSE(open.Has("warning")) << open.output;
}

TEST_F(PackBinaryTest, PublishingAnOlderOrTheSameVersionNeedsForce) {
  WriteFileBytes(dir / "res/Config/info.txt", Bytes("resources"));
  WriteFileBytes(dir / "scripts/main.lua", Bytes("return {}"));
  ASSERT_EQ(Publish(1).status, 0);
  ASSERT_EQ(Publish(2).status, 0);
  // Covers both the older version and the very one being served; each is refused with 1 and a hint
  // at --force.
  for (int version : {1, 2}) {
    const CommandResult back = Publish(version);
    EXPECT_EQ(back.status, 1) << back.output;
    EXPECT_TRUE(back.Has("serves version 2 already; publishing version " + std::to_string(version))) << back.output;
    EXPECT_TRUE(back.Has("--force")) << back.output;
  }
  // The refused attempts must leave the manifest at version 2. Only the forced publish below moves
  // it back to 1.
  EXPECT_NE(ReadFileText(dir / "cdn/versionConfig.json").find("\"resVersion\": 2"), std::string::npos);
  const CommandResult forced = Publish(1, "--force");
  EXPECT_EQ(forced.status, 0) << forced.output;
  EXPECT_NE(ReadFileText(dir / "cdn/versionConfig.json").find("\"resVersion\": 1"), std::string::npos);
}

// Publishing the served version again is normally refused, but an open rollout lets it through
// without --force. The test goes from 10 to 50 percent and then to everyone, after which the usual
// refusal applies again.
TEST_F(PackBinaryTest, ARolloutIsWidenedByPublishingItsVersionAgainAndEndsWithoutOne) {
  WriteFileBytes(dir / "res/Config/info.txt", Bytes("resources"));
  WriteFileBytes(dir / "scripts/main.lua", Bytes("return {}"));
  ASSERT_EQ(Publish(1).status, 0);
  ASSERT_EQ(Publish(2, "--rollout 10").status, 0);
  const CommandResult wider = Publish(2, "--rollout 50");
  EXPECT_EQ(wider.status, 0) << wider.output;
  auto manifest = VersionConfig::ReadFile(dir / "cdn/versionConfig.json").value();
  EXPECT_EQ(manifest.rollout, 50.0);
  // Still 1, the version from before the rollout, although version 2 was the last one published
  // when the share was widened.
  EXPECT_EQ(manifest.rolloutFrom, 1);
  ASSERT_EQ(Publish(2).status, 0);  // to everyone
  // Publishing without --rollout removes both rollout keys from the manifest; the search for the
  // bare word catches either.
  EXPECT_EQ(ReadFileText(dir / "cdn/versionConfig.json").find("rollout"), std::string::npos);
  EXPECT_EQ(Publish(2).status, 1);  // nothing left to widen
  // Version 3 is newer than the one served, so only the share of 150 can be the reason for the
  // refusal.
  const CommandResult outOfRange = Publish(3, "--rollout 150");
  EXPECT_NE(outOfRange.status, 0);
  EXPECT_TRUE(outOfRange.Has("--rollout")) << outOfRange.output;
}

// A missing patch chain is a warning and not an error: each publish here exits with 0, so the text
// is all that tells the user that some clients cannot update their scripts.
TEST_F(PackBinaryTest, PublishingWithoutAPatchChainFromServedVersionsWarns) {
  WriteFileBytes(dir / "res/Config/info.txt", Bytes("resources"));
  WriteFileBytes(dir / "scripts/main.lua", Bytes("return {}"));
  // Only version 2 on a new CDN: a package of version 1 finds no patch.
  const CommandResult lonely = Publish(2);
  EXPECT_EQ(lonely.status, 0) << lonely.output;
  EXPECT_TRUE(lonely.Has("warning: no script patch leads to version 2")) << lonely.output;
  EXPECT_TRUE(lonely.Has("publish the installed package's version")) << lonely.output;

  // Version 3 of the resources without scripts, then version 4 with them:
  // clients at 3 have no script package of 3 on the CDN to patch from.
  ASSERT_EQ(Pack("cdn publish " + P("cdn") + " --version 3 --res " + P("res")).status, 0);
  const CommandResult gap = Publish(4);
  EXPECT_EQ(gap.status, 0) << gap.output;
  EXPECT_TRUE(gap.Has("clients at version 3 cannot update their scripts to version 4")) << gap.output;
  // Version 2 was published with its scripts, so the warning has to stop at version 3 and not name
  // every older version.
  EXPECT_FALSE(gap.Has("clients at version 2")) << gap.output;

  // A CDN whose every version is chained says nothing.
  std::filesystem::remove_all(dir / "cdn");
  ASSERT_EQ(Publish(1).status, 0);
  const CommandResult chained = Publish(2);
  EXPECT_FALSE(chained.Has("warning")) << chained.output;
}

// Covers wrong types, misspelt keys with a suggestion, nested keys by their full path, and values
// that clash with the mode: in mode 2 a missing httpRoot and an empty resdir are both faults. The
// scripts and assets are valid, so the settings alone can cause the refusal.
TEST_F(PackBinaryTest, PackageBuildNamesTheSettingsKeyAtFault) {
  WriteFileBytes(dir / "scripts/main.lua", Bytes("return {}"));
  WriteFileBytes(dir / "assets/Config/info.txt", Bytes("resources"));
  struct Case {
    std::string settings, message;
  } cases[] = {
      {R"({"updateMode": 0, "httpRoot": 5})", "\"httpRoot\" must be a string"},
      {R"({"updateMode": 0, "showUpdateLog": "yes"})", "\"showUpdateLog\" must be a boolean"},
      {R"({"updateMode": 0, "httpRot": "http://x"})", "unknown key \"httpRot\" (did you mean 'httpRoot'?)"},
      {R"({"updateMode": 0, "services": {"cloudBuckt": "b"}})",
       "unknown key \"services.cloudBuckt\" (did you mean 'cloudBucket'?)"},
      {R"({"updateMode": 0, "desktop": {"cameras": [{"name": 3}]}})", "\"desktop.cameras[].name\" must be a string"},
      {R"({"updateMode": 0, "manifestPublicKeys": [{}]})", "\"manifestPublicKeys\" must hold strings"},
      {R"({"httpRoot": "http://x", "resdir": "game"})", "the required key \"updateMode\" is missing"},
      {R"({"updateMode": 2, "resdir": "game"})", "\"updateMode\" 2 updates from the configuration server and the CDN, but \"httpRoot\" gives no address"},
      {R"({"updateMode": 2, "httpRoot": "http://x", "resdir": ""})", "\"resdir\" is empty"},
      {R"({"updateMode": 7})", "\"updateMode\" must be 0, 1 or 2, not 7"},
  };
  // Each text goes through package build and then settings check, and both must give the same
  // message, so a user can find the fault before building. The file is rewritten in each round.
  for (const Case& c : cases) {
    WriteFileBytes(dir / "settings.json", Bytes(c.settings));
    const CommandResult run = Pack("package build --settings " + P("settings.json") + " --scripts " + P("scripts") +
                                   " --assets " + P("assets") + " -o " + P("pkg"));
    EXPECT_EQ(run.status, 1) << c.settings << "\n" << run.output;
    EXPECT_TRUE(run.Has(P("settings.json") + ": " + c.message)) << run.output;
    // The settings must be refused before the output folder is created, not halfway through the
    // build.
    EXPECT_FALSE(std::filesystem::exists(dir / "pkg")) << c.settings;
    const CommandResult check = Pack("settings check " + P("settings.json"));
    EXPECT_EQ(check.status, 1);
    EXPECT_TRUE(check.Has(c.message)) << check.output;
  }
  // The counterpart with no fault, which shows that the check does not refuse everything. The key
  // "k" passes, so the check asks for strings here and does not test whether they are usable keys.
  WriteFileBytes(dir / "settings.json",
                 Bytes(R"({"updateMode": 2, "httpRoot": "http://x", "resdir": "game", "manifestPublicKeys": ["k"]})"));
  EXPECT_EQ(Pack("settings check " + P("settings.json")).status, 0);
}

// docs/settings.md is the table the tools check against, written out.
TEST_F(PackBinaryTest, TheSettingsReferenceIsCurrent) {
  ASSERT_EQ(Pack("settings doc -o " + P("settings.md")).status, 0);
  // Compares the whole text, so an edit made by hand in docs/settings.md fails as well. A change
  // to the reference belongs where SettingsReferenceMarkdown gets its text, followed by writing
  // the file anew.
  EXPECT_EQ(ReadFileText(dir / "settings.md"), ReadFileText(std::filesystem::path(TESSERA_SOURCE_DIR) / "docs/settings.md"))
      << "docs/settings.md is stale: run tessera-pack settings doc -o docs/settings.md";
}

}  // namespace
}  // namespace tessera::pack
