// The sample game's tour, headless, as run-sample runs it: the sample built
// by samples/tour/build-sample with the real tools (package at version 1,
// versions 1 and 2 on a local CDN), the player updating itself from the CDN
// served by this process, then playing against the sample game server and
// the cloud storage stand-in, also in this process. The transcript must
// show every step in order.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fstream>

#include "engine/render/image_codec.h"
#include "platform/cloud/stand_in/storage_stand_in.h"
#include "samples/server/demo_server.h"
#include "samples/storage/sample_package.h"
#include "testing/running_command.h"
#include "testing/test_server.h"
#include "testing/window_click.h"

namespace tessera::samples {
namespace {

namespace fs = std::filesystem;

struct RunResult {
  int status;
  std::string output;
};

RunResult RunCommand(const std::string& command) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  std::string output;
  std::array<char, 4096> buffer{};
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// The lines of `output` that start with "tour: ", in order.
std::vector<std::string> Transcript(const std::string& output) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(at, end - at);
    if (line.rfind("tour: ", 0) == 0) lines.push_back(line.substr(6));
    at = end + 1;
  }
  return lines;
}

class TourTest : public ::testing::Test {
 protected:
  TourTest()
      : root(fs::temp_directory_path() / ("tessera-tour-" + std::to_string(::getpid()))),
        storage({account.accessKey, account.secretKey, account.bucket}) {
    fs::remove_all(root);
    fs::create_directories(root / "data");
    serverThread = std::jthread([this] { server.Run(); });
  }
  ~TourTest() override {
    server.Stop();
    serverThread.join();
    fs::remove_all(root);
  }

  // Builds the package and the CDN with the sample build script.
  void BuildSample() {
    SampleServices services{account, storage.Domain(), storage.UploadUrl(),
                            fs::path(TESSERA_SOURCE_DIR) / "samples" / "devices" / "greeting.wav"};
    std::ofstream(root / "services.json") << SamplePackage::SettingsMembers(services);
    auto built = RunCommand(std::string(TESSERA_SOURCE_DIR) + "/samples/tour/build-sample " + TESSERA_BUILD_DIR +
                            " " + root.string() + " " + cdn.BaseUrl() + " " + (root / "services.json").string());
    ASSERT_EQ(built.status, 0) << built.output;
  }

  // By default the run lasts until the tour ends and the game quits, whatever
  // number of frames the servers' answers take on this machine. Each step's
  // game-time limit is stretched a hundredfold: back-to-back frames on a
  // crowded machine can pass a minute of game time before a starved server
  // thread answers, and the limits still end a run whose server never does.
  RunResult Play(const std::string& extra = "", int frames = 0) {
    return PlayWith("--package " + (root / "package").string() + " --data " + (root / "data").string() + " " + extra,
                    frames);
  }
  RunResult PlayWith(const std::string& args, int frames = 0) {
    // Windows draw with SDL's dummy driver unless the run names another (the Xvfb run: x11).
    return RunCommand("SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy} TESSERA_SAMPLE_PATIENCE=100 TESSERA_SAMPLE_SERVER=127.0.0.1:" +
                      std::to_string(server.port()) + " " + TESSERA_PLAYER + " " + args + " --frames " +
                      std::to_string(frames) + " --fps 60 --no-wait");
  }

  fs::path root;
  tessera::testing::TestServer cdn{{.root = (fs::create_directories(root / "served"), root / "served")}};
  SampleCloudAccount account = SamplePackage::NewAccount();
  cloud_test::StorageStandIn storage;
  DemoServer server{{}};
  std::jthread serverThread;
};

TEST_F(TourTest, EveryStepOfTheTourShowsInTheTranscript) {
  BuildSample();
  auto result = Play();
  ASSERT_EQ(result.status, 0) << result.output;
  // The sample CDN is signed and the package carries its public key.
  EXPECT_NE(result.output.find("Signature checked: "), std::string::npos);
  EXPECT_EQ(result.output.find("The update is unsigned"), std::string::npos);
  EXPECT_NE(result.output.find("Delta applied: "), std::string::npos) << "version 2's changed resources come as deltas";
  const auto transcript = Transcript(result.output);
  // Each expected line is the start of a transcript line, found in this order.
  const std::vector<std::string> expected = {
      "update: the game runs version 2; Tessera sample resources, version 2",
      "login: the login panel asks for an account: sample-player",
      "login: connected, sending the login request for sample-player",
      "login: logged in as sample-player (id 1), map 1 of 64x64 cells",
      "login: the server echoed our hello",
      "login: the login panel closes",
      "map: map 1001 loaded, 10.24 x 7.68 world units, 32 x 24 cells; hero and pet at cell (5,12)",
      "walk: click at cell (12,12)",
      "walk: the hero sets off along",
      "walk: the hero arrived at cell (12,12)",
      "hud: names float above 2 characters: SAMPLE-PLAYER, FOX",
      "walk: click at cell (22,4)",
      "walk: the hero sets off along a found path",  // across the river, over the bridge
      "walk: the hero arrived at cell (22,4)",
      "walk: click at cell (28,10)",
      "walk: the hero arrived at cell (28,10)",
      "spine: the slime has the animations idle, jump, hit",
      "spine: the slime's jump starts",
      "spine: the slime's jump played through",
      "spine: the slime's idle starts",
      "spine: the slime's idle went round once and loops on",
      "voice: recording 1.5 s from the microphone",
      "voice: saved ",
      "voice: uploaded to the cloud storage as voice/",
      "voice: downloaded ",
      "voice: played back",
      "qr: tessera:player:1 as a 192x192 code, reads back \"tessera:player:1\"",
      "qr: the code shows in the bottom left corner of the screen",
      "done: ",
  };
  size_t next = 0;
  for (const std::string& want : expected) {
    while (next < transcript.size() && transcript[next].rfind(want, 0) != 0) ++next;
    ASSERT_LT(next, transcript.size()) << "missing or out of order: " << want << "\n" << result.output;
    ++next;
  }
  for (const std::string& line : transcript) {
    EXPECT_EQ(line.find("skipped"), std::string::npos) << line;
    EXPECT_EQ(line.find("gave up"), std::string::npos) << line;
    EXPECT_EQ(line.find("failed"), std::string::npos) << line;
  }

  // The launcher asked before updating, downloaded the changed resource and merged the script patch.
  for (const char* step : {"BuiltInDialogue answer: [更新]", "合并补丁 version=2", "InitScriptMode luaPackage=True"}) {
    EXPECT_NE(result.output.find(step), std::string::npos) << step;
  }

  // The voice message really went through the storage: the uploaded AMR is the one played back.
  auto keyAt = result.output.find("as voice/");
  ASSERT_NE(keyAt, std::string::npos);
  std::string key = result.output.substr(keyAt + 3, result.output.find('\n', keyAt) - keyAt - 3);
  auto file = storage.File(key);
  ASSERT_TRUE(file.has_value()) << key;
  EXPECT_EQ(file->bytes.rfind("#!AMR\n", 0), 0u);
  EXPECT_NE(result.output.find("downloaded " + std::to_string(file->bytes.size()) + " bytes"), std::string::npos);
  // The secret key of the account never shows in the output.
  EXPECT_EQ(result.output.find(account.secretKey), std::string::npos);
}

// What the player draws at the end of the tour, by colour: the map's meadow
// and river, the hero's tunic, the white letters of the heads-up names and
// the Spine slime's body, counted over the whole picture, not placed
// exactly; and the QR code in the bottom left corner, a block of black
// and white modules.
TEST_F(TourTest, TheScreenshotShowsTheMapTheCharactersAndTheirNames) {
  BuildSample();
  const fs::path shot = root / "shot.png";
  auto result = Play("--screenshot " + shot.string(), 0);  // the last frame, as the tour ends
  ASSERT_EQ(result.status, 0) << result.output;
  ASSERT_NE(result.output.find("screenshot: " + shot.string() + " (1334x750)"), std::string::npos) << result.output;
  std::ifstream in(shot, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  auto picture = engine::DecodeImage(bytes);
  ASSERT_TRUE(picture.ok()) << picture.error;
  const auto& image = picture.image;

  struct Colour {
    const char* what;
    int r, g, b, tolerance;
    double minShare;  // of all pixels
  } colours[] = {
      {"meadow", 93, 164, 73, 12, 0.20},  // the two greens of the grass checks
      {"river", 65, 118, 208, 12, 0.01},  // its two blues
      {"hero's tunic", 40, 90, 200, 6, 0.0005},
      {"name letters", 255, 255, 255, 10, 0.0002},
      {"slime", 96, 208, 112, 6, 0.003},  // its 96 x 72 body, a hundredth of a world unit each
  };
  for (const Colour& c : colours) {
    size_t near = 0;
    for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
      near += std::abs(image.pixels[i] - c.r) <= c.tolerance && std::abs(image.pixels[i + 1] - c.g) <= c.tolerance &&
              std::abs(image.pixels[i + 2] - c.b) <= c.tolerance;
    }
    const double share = double(near) / double(image.width * image.height);
    EXPECT_GE(share, c.minShare) << c.what;
  }

  // The code's 192 pixels square sits 24 pixels in from the corner; inside
  // it, every pixel is black or white, both in quantity, and rows through
  // its middle change between them many times.
  size_t black = 0, white = 0, other = 0;
  auto at = [&](int x, int y) { return image.pixels.data() + (size_t(y) * size_t(image.width) + size_t(x)) * 4; };
  for (int y = 40; y < 200; ++y) {
    for (int x = 40; x < 200; ++x) {
      const uint8_t* p = at(x, y);
      const bool dark = p[0] < 40 && p[1] < 40 && p[2] < 40;
      const bool light = p[0] > 215 && p[1] > 215 && p[2] > 215;
      black += dark;
      white += light;
      other += !dark && !light;
    }
  }
  const double area = 160.0 * 160.0;
  EXPECT_GT(double(black) / area, 0.15) << "QR code";
  EXPECT_GT(double(white) / area, 0.3) << "QR code";
  EXPECT_LT(double(other) / area, 0.02) << "QR code";
  for (int y : {110, 120, 130}) {
    int changes = 0;
    for (int x = 41; x < 200; ++x) changes += (at(x, y)[0] < 128) != (at(x - 1, y)[0] < 128);
    EXPECT_GE(changes, 8) << "QR code row " << y;
  }
}

// In a window the launcher's update question waits for a person: while it
// is open the launch screen shows it, its text and buttons in the middle.
TEST_F(TourTest, TheScreenshotShowsTheUpdateQuestionWhileItWaits) {
  BuildSample();
  const fs::path shot = root / "question.png";
  // Frames back to back, each waiting for the loopback CDN's bytes while a
  // request is in flight: the question is up long before the last frame,
  // however busy the machine.
  auto result = Play("--window --window-size 480x270 --screenshot " + shot.string(), 600);
  ASSERT_EQ(result.status, 0) << result.output;
  ASSERT_NE(result.output.find("BuiltInDialogue: 有"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("BuiltInDialogue answer"), std::string::npos) << "nobody answered";
  std::ifstream in(shot, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  auto picture = engine::DecodeImage(bytes);
  ASSERT_TRUE(picture.ok()) << picture.error;
  const auto& image = picture.image;
  // Light text on the dark launch screen, in the middle band of the picture:
  // thin glyph strokes in the launch font (blocks without it), so a small
  // share of the band, and none in the bare corner.
  auto lightShare = [&](int x0, int y0, int x1, int y1) {
    size_t light = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const uint8_t* p = image.pixels.data() + (size_t(y) * size_t(image.width) + size_t(x)) * 4;
        light += p[0] > 120 && p[1] > 120 && p[2] > 120;
      }
    }
    return double(light) / double((x1 - x0) * (y1 - y0));
  };
  const int w = image.width, h = image.height;
  EXPECT_GT(lightShare(w / 4, h / 4, 3 * w / 4, 3 * h / 4), 0.004);  // the question and its buttons
  EXPECT_LT(lightShare(0, 0, w / 8, h / 4), 0.01);                 // a corner of the bare screen
}

// The sources of version 2 in development mode, loose scripts and source
// assets with the build settings and no package: the tour says what the
// updated package says, line for line (aside from what is new in every
// run: the cloud key of the voice message, the id the server gives the
// player, which counts logins, and the size of the recording, which the
// microphone stand-in fills at the pace of real time).
TEST_F(TourTest, DevelopmentModeRunsTheTourOfThePackage) {
  BuildSample();
  auto packaged = Play();
  ASSERT_EQ(packaged.status, 0) << packaged.output;
  const fs::path sources = root / "work" / "v2";
  auto development = PlayWith("--scripts " + (sources / "scripts").string() + " --settings " +
                              (root / "work" / "settings.json").string() + " --data " + (root / "dev-data").string());
  ASSERT_EQ(development.status, 0) << development.output;
  EXPECT_NE(development.output.find("development assets: "), std::string::npos) << development.output;
  auto comparable = [](const std::string& output) {
    auto lines = Transcript(output);
    static const std::regex key("voice/[^ ]+"), id("\\(id [0-9]+\\)"), player("player:[0-9]+"),
        bytes("[0-9]+ bytes");
    for (auto& line : lines) {
      line = std::regex_replace(line, key, "voice/KEY");
      line = std::regex_replace(line, bytes, "N bytes");
      line = std::regex_replace(line, id, "(id N)");
      line = std::regex_replace(line, player, "player:N");
    }
    return lines;
  };
  EXPECT_EQ(comparable(development.output), comparable(packaged.output)) << development.output;
}

// A person at the window, played with real X events (xdotool) on a real X
// server: once the tour is over the game says where a map cell and its
// NAMES button are on the screen; a click on the button hides the names and
// walks nobody, a click on the cell walks the hero there. Each click waits
// for the game's answer to the one before.
TEST_F(TourTest, AClickOnTheMapWalksTheHeroThereAndAClickOnTheButtonDoesNot) {
  if (!tessera::testing::OnPrivateXServer()) GTEST_SKIP() << "clicks only in the Xvfb run of this test";
  BuildSample();
  const fs::path sources = root / "work" / "v2";
  constexpr int kHeight = 750;
  tessera::testing::RunningCommand player(
      "TESSERA_SAMPLE_KEEP_PLAYING=1 SDL_VIDEODRIVER=x11 TESSERA_SAMPLE_SERVER=127.0.0.1:" +
      std::to_string(server.port()) + " " + TESSERA_PLAYER + " --scripts " + (sources / "scripts").string() +
      " --settings " + (root / "work" / "settings.json").string() + " --data " + (root / "dev-data").string() +
      " --window --window-size 1334x" + std::to_string(kHeight) +
      " --fps 60 --no-wait --frames 200000");  // bounded in case a click goes astray
  auto hint = player.WaitForLine("tour: walk: click the map to walk: ");
  ASSERT_TRUE(hint) << player.output();
  int cellX = 0, cellY = 0, x = 0, y = 0, buttonX = 0, buttonY = 0;
  ASSERT_EQ(std::sscanf(hint->c_str(),
                        "tour: walk: click the map to walk: cell (%d,%d) is at (%d,%d) on the screen, "
                        "the NAMES button at (%d,%d)",
                        &cellX, &cellY, &x, &y, &buttonX, &buttonY),
            6)
      << *hint;
  // Screen points count rows from the bottom, the window's from the top.
  auto click = [&](int screenX, int screenY) {
    ASSERT_TRUE(tessera::testing::ClickInWindow("Tessera", screenX, kHeight - screenY));
  };
  const size_t before = player.output().size();
  click(buttonX, buttonY);
  ASSERT_TRUE(player.WaitForLine("tour: hud: the NAMES button hides the names")) << player.output();
  EXPECT_EQ(player.output().find("walk: click at", before), std::string::npos) << player.output();
  click(x, y);
  const std::string cell = "(" + std::to_string(cellX) + "," + std::to_string(cellY) + ")";
  auto walk = player.WaitForLine("tour: walk: click at cell ");
  ASSERT_TRUE(walk) << player.output();
  EXPECT_EQ(*walk, "tour: walk: click at cell " + cell);
  EXPECT_TRUE(player.WaitForLine("tour: walk: the hero arrived at cell " + cell)) << player.output();
  player.Signal(SIGTERM);  // as closing the window does
  EXPECT_EQ(player.Wait(), 0) << player.output();
}

// The loose scripts without any service: the tour still ends, saying what it skipped.
TEST_F(TourTest, OfflineTheTourSkipsWhatNeedsTheServer) {
  auto result = RunCommand(std::string(TESSERA_PLAYER) + " --data " + (root / "data").string() + " --scripts " +
                           TESSERA_SOURCE_DIR + "/samples/scripts --frames 0 --fps 60 --no-wait");
  ASSERT_EQ(result.status, 0) << result.output;
  const auto transcript = Transcript(result.output);
  auto has = [&](const std::string& want) {
    for (const auto& line : transcript) {
      if (line.rfind(want, 0) == 0) return true;
    }
    return false;
  };
  EXPECT_TRUE(has("update: the game runs development scripts; no resources")) << result.output;
  EXPECT_TRUE(has("login: skipped (offline)")) << result.output;
  EXPECT_TRUE(has("voice: no microphone")) << result.output;
  EXPECT_TRUE(has("done: ")) << result.output;
}

}  // namespace
}  // namespace tessera::samples
