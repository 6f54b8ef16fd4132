/*
 * Tests the cloud storage client against a loopback server that checks signatures, scopes and
 * deadlines, and tests the signing helpers and the settings parser by themselves. The fixture
 * points the client's static settings and callbacks at its own server and lists. Uploads finish on
 * threads of their own, so a test first steps the engine to start them, waits for them, and then
 * runs a frame that delivers the results. Downloads need repeated frames until enough callbacks
 * have arrived.
 */
#include "platform/cloud/qiniu_cloud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "engine/engine.h"
#include "engine/log/engine_log.h"
#include "engine/web/step_until.h"
#include "engine/web/web_request.h"
#include "platform/cloud/qiniu_auth.h"
#include "platform/cloud/stand_in/storage_stand_in.h"
#include "testing/log_capture.h"

using namespace tessera;

namespace {

// Test-only account values of the documented shape (40 URL-safe characters).
const std::string kAccessKey = "tEsTaCcEsSkEy-0123456789_abcdefghijklmno";
const std::string kSecretKey = "tEsTsEcReTkEy-9876543210_zyxwvutsrqponml";

// Members are built in declaration order and destroyed in reverse: the server is up before the
// engine exists, and the lists let go of their requests while the engine is still alive.
class QiniuCloudTest : public ::testing::Test {
 protected:
  QiniuCloudTest() {
    std::filesystem::create_directories(dir);
    // The members are complete when this body runs, so the server can already tell its port for
    // both addresses.
    QiniuCloud::SetSettings({kAccessKey, kSecretKey, "voice", storage.Domain(), storage.UploadUrl()});
    QiniuCloud::SetUploadCallback([this](const std::string& key, bool ok) { uploads.emplace_back(key, ok); });
    QiniuCloud::SetDownloadCallback([this](const std::string& key, const std::shared_ptr<engine::WebRequest>& r) {
      downloads.emplace_back(key, r);
    });
    // A draw of zero leaves a retry with just the fixed spacing, which keeps the waits short and
    // repeatable. The test of the wait itself sets 1.0 instead.
    QiniuCloud::SetRetryJitter([] { return 0.0; });
  }
  ~QiniuCloudTest() override {
    std::filesystem::remove_all(dir);
  }

  std::string MakeFile(const std::string& name, const std::string& content) {
    auto path = dir / name;
    // The stream is a temporary, destroyed at the end of this statement, so the content is flushed
    // and the file closed before its path is handed out.
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  // One frame of the Lua host: the engine's frame, then the cloud results.
  void Frame(float seconds = 0.05f) {
    engine.Step(seconds);
    QiniuCloud::CallUpdate();
  }
  // Frames until the upload threads have been started and have all posted.
  void FinishUploads() {
    engine.Step(0.15f);  // the thread manager starts queued tasks every 0.1 s
    // There is no CallUpdate here, so the results stay queued and no callback runs until the test
    // calls Frame.
    QiniuCloud::WaitForUploads();
  }
  // The count is the total since the test began, as the list is not cleared: after one download,
  // waiting for two more takes a count of 3.
  bool PumpDownloads(size_t count) {
    return engine::StepUntil(engine, [&] {
      QiniuCloud::CallUpdate();
      return downloads.size() >= count;
    });
  }
  bool Logged(std::string_view line) { return log.Has(line); }
  std::vector<std::string> Log() { return log.Messages(); }

  tessera::testing::LogCapture log;
  // The process id keeps test runs at the same time apart. Tests within one run share the name,
  // each creating the directory and removing it again.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tessera_cloud_" + std::to_string(::getpid()));
  cloud_test::StorageStandIn storage{{kAccessKey, kSecretKey, "voice"}};
  engine::Engine engine;
  std::vector<std::pair<std::string, bool>> uploads;
  std::vector<std::pair<std::string, std::shared_ptr<engine::WebRequest>>> downloads;
};

TEST_F(QiniuCloudTest, UploadReplaceAndDownloadEndToEnd) {
  QiniuCloud::UploadFile(MakeFile("a.amr", "#!AMR\nfirst"), "chat/42.amr", "audio/amr");
  FinishUploads();
  EXPECT_TRUE(uploads.empty());  // results arrive in the frame step, not on the upload thread
  EXPECT_EQ(QiniuCloud::PendingUploadResults(), 1u);
  Frame();
  ASSERT_EQ(uploads, (std::vector<std::pair<std::string, bool>>{{"chat/42.amr", true}}));
  EXPECT_TRUE(Logged("send: Hello, Qiniu Cloud!"));
  auto stored = storage.File("chat/42.amr");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->bytes, "#!AMR\nfirst");
  EXPECT_EQ(stored->mimeType, "audio/amr");

  // The scope carries the key, so the same key is replaced.
  QiniuCloud::UploadFile(MakeFile("b.amr", "#!AMR\nsecond"), "chat/42.amr", "");
  FinishUploads();
  Frame();
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_TRUE(uploads[1].second);
  EXPECT_EQ(storage.File("chat/42.amr")->bytes, "#!AMR\nsecond");
  // Two writes on one entry show that the second upload replaced the file instead of being refused
  // because the key existed.
  EXPECT_EQ(storage.File("chat/42.amr")->uploads, 2);

  QiniuCloud::DownloadFile("chat/42.amr");
  ASSERT_TRUE(PumpDownloads(1));
  ASSERT_EQ(downloads[0].first, "chat/42.amr");
  ASSERT_TRUE(downloads[0].second);
  EXPECT_EQ(downloads[0].second->text(), "#!AMR\nsecond");
  EXPECT_EQ(storage.RefusedCount(), 0);

  // Nobody else's secret shows up anywhere in the log.
  for (const auto& line : Log()) EXPECT_EQ(line.find(kSecretKey), std::string::npos) << line;
}

TEST_F(QiniuCloudTest, EmptyKeyReportsTheGeneratedGuid) {
  QiniuCloud::UploadFile(MakeFile("c.amr", "voice"), "", "audio/amr");
  FinishUploads();
  Frame();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_TRUE(uploads[0].second);
  // The third group must start with 4 and the fourth with 8, 9, a or b, which is what the bit
  // masks in NewGuid leave there.
  EXPECT_TRUE(std::regex_match(uploads[0].first,
                               std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << uploads[0].first;
  // The file must be stored under the reported key, so the form and the result have to use the
  // same generated GUID.
  EXPECT_TRUE(storage.File(uploads[0].first));
}

TEST_F(QiniuCloudTest, RefusedUploadsReportFailureAndMissingFilesReportNothing) {
  // The threads start later, in FinishUploads, so the results below hold only if each upload keeps
  // the account that was set when UploadFile was called. k1 is signed with a wrong secret, k2 goes
  // out without a token, and k3 goes to a port with no server.
  QiniuCloud::SetSettings({kAccessKey, "wrong-secret-key-0123456789_abcdefghijkl", "voice", storage.Domain(),
                           storage.UploadUrl()});
  QiniuCloud::UploadFile(MakeFile("d.amr", "x"), "k1", "");
  QiniuCloud::SetSettings({"", kSecretKey, "voice", storage.Domain(), storage.UploadUrl()});
  QiniuCloud::UploadFile(MakeFile("e.amr", "y"), "k2", "");
  QiniuCloud::SetSettings({kAccessKey, kSecretKey, "voice", storage.Domain(), "http://127.0.0.1:1/"});
  QiniuCloud::UploadFile(MakeFile("f.amr", "z"), "k3", "");  // nothing listens there
  // A file that cannot be read gives no result at all, not a failed one, so k4 is absent from the
  // expected list.
  QiniuCloud::UploadFile((dir / "missing.amr").string(), "k4", "");
  FinishUploads();
  Frame();
  // The uploads run on separate threads and may finish in any order, so the list is sorted before
  // it is compared.
  std::sort(uploads.begin(), uploads.end());
  EXPECT_EQ(uploads, (std::vector<std::pair<std::string, bool>>{{"k1", false}, {"k2", false}, {"k3", false}}));
  // Only k1 and k2 reach the server; k3 fails on the connection and is not counted as a refusal.
  EXPECT_EQ(storage.RefusedCount(), 2);
  EXPECT_EQ(storage.LastRefusal(), 401);
  EXPECT_FALSE(storage.File("k1"));
  EXPECT_FALSE(Logged("send: Hello, Qiniu Cloud!"));
}

TEST_F(QiniuCloudTest, ResultsOfOneFrameComeInCompletionOrderAndACallbackErrorDefersTheRest) {
  QiniuCloud::UploadFile(MakeFile("g", "1"), "one", "");
  QiniuCloud::UploadFile(MakeFile("h", "2"), "two", "");
  FinishUploads();
  EXPECT_EQ(QiniuCloud::PendingUploadResults(), 2u);
  int calls = 0;
  // The callback refers to the local counter, so it must be replaced before the test ends; the
  // null callback set further down does that.
  QiniuCloud::SetUploadCallback([&](const std::string& key, bool) {
    // Recorded before the throw, so the failing call counts as well. The test carries on after
    // Frame, which means CallUpdate must not let the exception out.
    uploads.emplace_back(key, true);
    if (++calls == 1) throw std::runtime_error("script failed");
  });
  Frame();
  EXPECT_EQ(uploads.size(), 1u);  // the failing call consumed its pair and ended this frame's draining
  EXPECT_EQ(QiniuCloud::PendingUploadResults(), 1u);
  Frame();
  ASSERT_EQ(uploads.size(), 2u);
  // Either upload may finish first, so the check is that both keys were delivered, not which one
  // led.
  EXPECT_NE(uploads[0].first, uploads[1].first);

  // Without a callback, results are dropped.
  QiniuCloud::SetUploadCallback(nullptr);
  QiniuCloud::UploadFile(MakeFile("i", "3"), "three", "");
  FinishUploads();
  Frame();
  EXPECT_EQ(QiniuCloud::PendingUploadResults(), 0u);
  EXPECT_EQ(uploads.size(), 2u);
}

TEST_F(QiniuCloudTest, ExpiredOrUnknownDownloadsReportNil) {
  QiniuCloud::UploadFile(MakeFile("j", "kept"), "kept", "");
  FinishUploads();
  Frame();
  storage.SetClockOffset(2 * QiniuCloud::TOKEN_SECONDS);  // the address has expired by the time it arrives
  QiniuCloud::DownloadFile("kept");
  ASSERT_TRUE(PumpDownloads(1));
  EXPECT_EQ(downloads[0].first, "kept");
  EXPECT_FALSE(downloads[0].second);
  // One refusal per attempt: the retry reaches the server too, and nil is reported after the last
  // one.
  EXPECT_EQ(storage.RefusedCount(), QiniuCloud::DOWNLOAD_ATTEMPTS);
  EXPECT_EQ(storage.LastRefusal(), 401);
  bool retried = false;
  for (const auto& line : Log()) {
    if (line.starts_with("Try again Link url : http://" + storage.Domain() + "/kept?e=")) {
      retried = true;
      EXPECT_EQ(line.find("token="), std::string::npos) << line;  // the signature stays out of the log
      EXPECT_TRUE(line.ends_with(" , time : 1")) << line;
    }
  }
  // Without this flag the loop would also pass on a log that has no retry line.
  EXPECT_TRUE(retried);

  storage.SetClockOffset(0);
  // If this call took effect, the download of "kept" below would go to another host and could not
  // succeed.
  QiniuCloud::SetAppID("elsewhere.example.com", "other-bucket");  // ignored
  QiniuCloud::DownloadFile("never stored");
  QiniuCloud::DownloadFile("kept");
  ASSERT_TRUE(PumpDownloads(3));
  std::map<std::string, bool> got;
  // Starts at 1 to skip the expired download from above. The map makes the order of the two
  // callbacks irrelevant, and a null request turns into false.
  for (size_t i = 1; i < 3; ++i) got[downloads[i].first] = bool(downloads[i].second);
  EXPECT_EQ(got, (std::map<std::string, bool>{{"kept", true}, {"never stored", false}}));
}

// The pause before a download's retry adds its drawn share of the spacing.
TEST_F(QiniuCloudTest, ARetriedDownloadWaitsTheSpacingPlusItsDrawnShare) {
  QiniuCloud::SetRetryJitter([] { return 1.0; });
  storage.SetClockOffset(2 * QiniuCloud::TOKEN_SECONDS);  // refused: the address has expired
  QiniuCloud::DownloadFile("kept");
  // Waits for the line that announces the retry, so the first refusal is in before the frames
  // below start counting time.
  ASSERT_TRUE(engine::StepUntil(engine, [&] {
    QiniuCloud::CallUpdate();
    auto lines = Log();
    return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Try again"); });
  }, 0));
  EXPECT_EQ(storage.RefusedCount(), 1);
  // The draw of 1.0 adds a full 0.5 s to the 0.5 s spacing, a pause of 1.0 s. After 0.9 s the
  // retry is not due; the later 0.2 s brings the sum to 1.1 s, past it.
  Frame(0.9f);  // 0.5 s and all of its share not passed yet
  // A frame of no length gives a retry that came too early another chance to show, without moving
  // the time on.
  Frame(0.0f);
  EXPECT_EQ(storage.RefusedCount(), 1);
  Frame(0.2f);
  ASSERT_TRUE(PumpDownloads(1));
  EXPECT_EQ(storage.RefusedCount(), QiniuCloud::DOWNLOAD_ATTEMPTS);
}

TEST(QiniuAuthTest, SignedForms) {
  // Token parts: access key, URL-safe signature of the encoded policy, the policy.
  std::string token = QiniuAuth::UploadToken("AK", "SK", "bucket:a/b\"c", 1700000000);
  // The first two colons are enough to split the token: the colon inside the scope is hidden, as
  // the policy is Base64 text by then.
  auto first = token.find(':');
  auto second = token.find(':', first + 1);
  EXPECT_EQ(token.substr(0, first), "AK");
  std::string policy = token.substr(second + 1);
  auto decoded = QiniuAuth::UrlSafeBase64Decode(policy);
  EXPECT_EQ(std::string(decoded.begin(), decoded.end()), R"({"scope":"bucket:a/b\"c","deadline":1700000000})");
  EXPECT_EQ(token.substr(first + 1, second - first - 1), QiniuAuth::UrlSafeBase64(QiniuAuth::HmacSha1("SK", policy)));
  // HMAC-SHA1 of RFC 2202 test case 2.
  auto mac = QiniuAuth::HmacSha1("Jefe", "what do ya want for nothing?");
  EXPECT_EQ(QiniuAuth::UrlSafeBase64(mac), "7_zfauXrL6LSdBbV8YTfnCWafHk=");  // standard form: 7/zf...
  // The bits 11111011 11111111 split into 62, 63 and, padded with two zeros, 60. These give "-",
  // "_" and "8", so both characters that differ from standard Base64 are covered.
  EXPECT_EQ(QiniuAuth::UrlSafeBase64(std::string("\xfb\xff", 2)), "-_8=");

  EXPECT_EQ(QiniuAuth::PrivateDownloadUrl("http://d/k", "AK", "SK", 5).substr(0, 17), "http://d/k?e=5&to");
  std::string withQuery = QiniuAuth::PrivateDownloadUrl("http://d/k?imageView2/1", "AK", "SK", 5);
  // An address that already has a query gets its deadline with "&" instead of "?", and the
  // signature below covers that query too.
  EXPECT_TRUE(withQuery.starts_with("http://d/k?imageView2/1&e=5&token=AK:")) << withQuery;
  EXPECT_EQ(withQuery.substr(withQuery.find("AK:") + 3),
            QiniuAuth::UrlSafeBase64(QiniuAuth::HmacSha1("SK", "http://d/k?imageView2/1&e=5")));
  // The slash stays, since it separates parts of the path, while "é" becomes its two UTF-8 bytes,
  // C3 and A9.
  EXPECT_EQ(QiniuAuth::EscapeKey("chat/a b+é.amr"), "chat/a%20b%2B%C3%A9.amr");
}

TEST(QiniuSettingsTest, ReadFromTheSettingsFile) {
  engine::Engine engine;
  auto s = QiniuCloud::ParseSettings(R"({"channel":"c","services":{"cloudAccessKey":"A","cloudSecretKey":"S",
      "cloudBucket":"B","cloudDownloadDomain":"files.example.com"}})");
  EXPECT_EQ(s.accessKey, "A");
  EXPECT_EQ(s.secretKey, "S");
  EXPECT_EQ(s.bucket, "B");
  EXPECT_EQ(s.downloadDomain, "files.example.com");
  // The JSON names no upload address, and a field left out comes back empty rather than failing
  // the parse.
  EXPECT_EQ(s.uploadUrl, "");
  EXPECT_EQ(QiniuCloud::ParseSettings("{}").accessKey, "");
  // Without a settings file nothing is configured, and uploads fail rather than go anywhere.
  EXPECT_EQ(QiniuCloud::settings().uploadUrl, "");
}

}  // namespace
