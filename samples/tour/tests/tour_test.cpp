// The sample game's tour, headless, from a script package built by the
// tool, against the sample game server and the cloud storage stand-in in
// this process: the transcript must show every step in order.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/cloud/stand_in/storage_stand_in.h"
#include "samples/server/demo_server.h"
#include "samples/storage/sample_package.h"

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

  // Packs the sample scripts with the protocol description into the data folder.
  void PackScripts() {
    const fs::path staged = root / "scripts";
    fs::copy(fs::path(TESSERA_SOURCE_DIR) / "samples" / "scripts", staged, fs::copy_options::recursive);
    fs::create_directories(staged / "proto");
    fs::copy_file(TESSERA_DEMO_DESCRIPTOR, staged / "proto" / "demo.pb");
    auto packed = RunCommand(std::string(TESSERA_PACK) + " script build " + staged.string() + " -o " +
                      (root / "data" / "script").string() + " --version 1");
    ASSERT_EQ(packed.status, 0) << packed.output;
  }

  void StagePackage() {
    SampleServices services{account, storage.Domain(), storage.UploadUrl(),
                            fs::path(TESSERA_SOURCE_DIR) / "samples" / "devices" / "greeting.wav"};
    std::string error;
    ASSERT_TRUE(SamplePackage::Stage(fs::path(TESSERA_SOURCE_DIR) / "samples" / "package", root / "package",
                                     services, error))
        << error;
  }

  RunResult Play(const std::string& extra = "") {
    return RunCommand("TESSERA_SAMPLE_SERVER=127.0.0.1:" + std::to_string(server.port()) + " " + TESSERA_PLAYER +
               " --package " + (root / "package").string() + " --data " + (root / "data").string() +
               " --no-launcher --frames 5000 --fps 60 --no-wait " + extra);
  }

  fs::path root;
  SampleCloudAccount account = SamplePackage::NewAccount();
  cloud_test::StorageStandIn storage;
  DemoServer server{{}};
  std::jthread serverThread;
};

TEST_F(TourTest, EveryStepOfTheTourShowsInTheTranscript) {
  PackScripts();
  StagePackage();
  auto result = Play();
  ASSERT_EQ(result.status, 0) << result.output;
  const auto transcript = Transcript(result.output);
  // Each expected line is the start of a transcript line, found in this order.
  const std::vector<std::string> expected = {
      "login: the login panel asks for an account: sample-player",
      "login: connected, sending the login request for sample-player",
      "login: logged in as sample-player (id 1), map 1 of 64x64 cells",
      "login: the server echoed our hello",
      "voice: recording 1.5 s from the microphone",
      "voice: saved ",
      "voice: uploaded to the cloud storage as voice/",
      "voice: downloaded ",
      "voice: played back",
      "qr: tessera:player:1 as a 256x256 code, reads back \"tessera:player:1\"",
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

// Without the services the tour still ends, saying what it skipped.
TEST_F(TourTest, OfflineTheTourSkipsWhatNeedsTheServer) {
  PackScripts();
  auto result = RunCommand(std::string(TESSERA_PLAYER) + " --data " + (root / "data").string() +
                    " --no-launcher --frames 5000 --fps 60 --no-wait");
  ASSERT_EQ(result.status, 0) << result.output;
  const auto transcript = Transcript(result.output);
  auto has = [&](const std::string& want) {
    for (const auto& line : transcript) {
      if (line.rfind(want, 0) == 0) return true;
    }
    return false;
  };
  EXPECT_TRUE(has("login: skipped (offline)")) << result.output;
  EXPECT_TRUE(has("voice: no microphone")) << result.output;
  EXPECT_TRUE(has("done: ")) << result.output;
}

}  // namespace
}  // namespace tessera::samples
