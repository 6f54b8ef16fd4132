/*
 * Tests WebRequest, and BlockingRequest in one case, against a local TestServer over real
 * connections. The fixture serves a patterned 300000-byte file from a temporary directory and owns
 * the Engine; tests send a request and then run frames through Finish, because results reach the
 * main thread only inside Engine::Step. Faults registered on the server by path produce error
 * statuses, dropped connections and stalls. Tests that look at transport state directly use
 * WebTransport's in-flight and activity counts.
 */
#include "engine/web/web_request.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/engine.h"
#include "engine/web/blocking_request.h"
#include "engine/web/step_until.h"
#include "engine/web/web_transport.h"
#include "testing/self_signed.h"
#include "testing/test_server.h"

using namespace tessera::engine;
using tessera::testing::Fault;
using tessera::testing::TestServer;
namespace fs = std::filesystem;

namespace {

struct Host : Component {};

// i * 7 alone would repeat every 256 bytes; the i / 251 term breaks that. Byte 0 is 0, while byte
// 256 is 1792 + 1 = 1793, which is stored as 1, so data shifted by 256 bytes does not compare
// equal.
std::string Pattern(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  return data;
}

class WebRequestTest : public ::testing::Test {
 protected:
  // The process id and test name keep tests running in parallel out of each other's files;
  // anything left under the same name is deleted first.
  static fs::path MakeRoot() {
    fs::path root = fs::temp_directory_path() /
                    ("tessera_web_" + std::to_string(::getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
    return root;
  }
  void SetUp() override { std::ofstream(root / "data.bin", std::ios::binary) << content; }
  void TearDown() override { fs::remove_all(root); }

  // True means the request ended, whether it succeeded or failed; false means the frame limit ran
  // out first. Callers assert on it because results are valid only once the request is done.
  bool Finish(const std::shared_ptr<WebRequest>& r) {
    return StepUntil(engine, [&] { return r->isDone(); });
  }

  // Declaration order matters from here on: the server is given `root`, and the host object is
  // created once the engine exists.
  const std::string content = Pattern(300000);
  fs::path root = MakeRoot();
  TestServer server{{.root = root}};
  Engine engine;  // after the server: destroyed first, so its connections close before the server stops
  Host* host = SceneObject::Create("host")->AddComponent<Host>();
};

TEST_F(WebRequestTest, GetDeliversBodyHeadersAndProgressToARoutineOnTheMainThread) {
  auto request = WebRequest::Get(server.Url("/data.bin"));
  request->SetRequestHeader("X-Client", "tessera");
  std::vector<float> seen;
  std::thread::id resumedOn;
  // The coroutine reaches its captures through the closure object, not through its own frame, so
  // `fetch` has to be a named variable that outlives the routine. Calling a temporary lambda here
  // would leave dangling references.
  auto fetch = [&]() -> Routine {
    request->Send();
    while (!request->isDone()) {
      seen.push_back(request->downloadProgress());
      co_await NextFrame{};
    }
    resumedOn = std::this_thread::get_id();
  };
  host->StartRoutine(fetch());
  ASSERT_TRUE(Finish(request));
  // Finish returns as soon as isDone() holds, which may be before the routine has looked again;
  // one more frame lets it leave its loop and record its thread.
  engine.Step(0.02f);

  EXPECT_EQ(resumedOn, std::this_thread::get_id());
  EXPECT_FALSE(request->error()) << *request->error();
  EXPECT_EQ(request->responseCode(), 200);
  EXPECT_EQ(request->text(), content);
  EXPECT_EQ(request->downloadedBytes(), content.size());
  EXPECT_EQ(request->GetResponseHeader("content-length"), std::to_string(content.size()));
  EXPECT_FLOAT_EQ(request->downloadProgress(), 1.0f);
  // Sampled once per frame, the progress may stand still but must not go backwards.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  ASSERT_EQ(server.RequestLog().size(), 1u);
  EXPECT_EQ(server.RequestLog()[0].Header("X-Client"), "tessera");
}

TEST_F(WebRequestTest, ResultsAppearOnlyAtTheStartOfAFrame) {
  auto request = WebRequest::Get(server.Url("/data.bin"))->Send();
  // Wait for the transfer itself without running frames.
  while (WebTransport::InFlight() > 0) WebTransport::WaitForActivity(WebTransport::ActivityCount(), std::chrono::milliseconds(50));
  // The transfer has ended on the transport thread, but its result waits in the engine's queue
  // until a frame runs.
  EXPECT_FALSE(request->isDone());
  EXPECT_TRUE(request->bytes().empty());
  engine.Step(0.02f);
  EXPECT_TRUE(request->isDone());
  EXPECT_EQ(request->bytes().size(), content.size());
}

TEST_F(WebRequestTest, PostSendsBodyAndHeaders) {
  // The 0 and 250 bytes would expose a path that treats the body as a terminated string or as
  // text.
  std::vector<uint8_t> body = {0, 1, 2, 250, 'x'};
  auto request = WebRequest::Post(server.Url("/upload"), body);
  request->SetRequestHeader("Connection", "close");
  // An empty value removes the Expect header that libcurl might otherwise add to a POST.
  request->SetRequestHeader("Expect", "");
  ASSERT_TRUE(Finish(request->Send()));
  EXPECT_EQ(request->text(), "ok");
  EXPECT_FLOAT_EQ(request->uploadProgress(), 1.0f);
  auto log = server.RequestLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].body, std::string(body.begin(), body.end()));
  EXPECT_EQ(log[0].Header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(log[0].Header("Connection"), "close");
}

TEST_F(WebRequestTest, FailuresAndStatusesInBothForms) {
  // Started and stopped again just to obtain a port on which nothing listens any more, for the
  // refused connection below.
  TestServer stopped{{}};
  std::string deadUrl = stopped.Url("/x");
  stopped.Stop();
  server.SetFault("/teapot.bin", Fault{.status = 503});
  // The connection closes after 5000 of the 300000 bytes. The status line has arrived by then,
  // which is why that case expects code 200 together with an error.
  server.SetFault("/data.bin", Fault{.dropAfter = 5000});

  // `errorStart` is compared as a prefix, since the full messages go on with details such as the
  // port. The first two rows request the same missing file: only the option decides whether a 404
  // is an error.
  struct Case {
    std::string url;
    bool statusIsError;
    bool expectError;
    long code;
    std::string errorStart;
  };
  const Case cases[] = {
      {server.Url("/missing.bin"), false, false, 404, ""},
      {server.Url("/missing.bin"), true, true, 404, "404 Not Found"},
      {server.Url("/teapot.bin"), true, true, 503, "503 Service Unavailable"},
      {server.Url("/data.bin"), false, true, 200, "transfer closed"},
      {deadUrl, false, true, 0, "Failed to connect"},
      {"file://" + (root / "data.bin").string(), true, false, 0, ""},
      {"file://" + (root / "nothing.bin").string(), false, true, 0, "Couldn't open file"},
      {"gopher://127.0.0.1/", false, true, 0, "Protocol"},
  };
  for (const Case& c : cases) {
    auto request = WebRequest::Get(c.url);
    request->options().httpStatusIsError = c.statusIsError;
    ASSERT_TRUE(Finish(request->Send())) << c.url;
    EXPECT_EQ(request->error().has_value(), c.expectError) << c.url << " " << request->error().value_or("");
    EXPECT_EQ(request->responseCode(), c.code) << c.url;
    if (c.expectError && request->error()) {
      EXPECT_TRUE(request->error()->starts_with(c.errorStart)) << c.url << ": " << *request->error();
    }
  }
}

TEST_F(WebRequestTest, ResolveOverrideReachesTheAddressWithTheUrlsHostName) {
  // The .invalid domain is reserved and does not resolve, so the plain request has to fail, and
  // the second one can succeed only through the override.
  std::string url = "http://cdn.tessera.invalid:" + std::to_string(server.port()) + "/data.bin";
  auto plain = WebRequest::Get(url);
  ASSERT_TRUE(Finish(plain->Send()));
  EXPECT_TRUE(plain->error());

  auto pinned = WebRequest::Get(url);
  pinned->AddResolve("cdn.tessera.invalid", server.port(), "127.0.0.1");
  ASSERT_TRUE(Finish(pinned->Send()));
  EXPECT_FALSE(pinned->error()) << *pinned->error();
  EXPECT_EQ(pinned->bytes().size(), content.size());
  // The Host header keeps the URL's name and port although the connection went to 127.0.0.1.
  EXPECT_EQ(server.RequestLog().back().Header("Host"), "cdn.tessera.invalid:" + std::to_string(server.port()));
}

TEST_F(WebRequestTest, AbortEndsAStalledTransferAtOnce) {
  server.SetFault("/data.bin", Fault{.stallAfter = 1000});
  auto request = WebRequest::Get(server.Url("/data.bin"))->Send();
  // Waiting for exactly the 1000 bytes sent before the stall proves that the transfer is under way
  // when it is aborted.
  ASSERT_TRUE(StepUntil(engine, [&] { return request->downloadedBytes() == 1000; }));
  request->Abort();
  EXPECT_TRUE(request->isDone());
  EXPECT_EQ(request->error(), "Request aborted");
  // Abort finishes the request without a frame, but the transport drops the transfer in its own
  // time, so the in-flight count is awaited separately.
  ASSERT_TRUE(StepUntil(engine, [&] { return WebTransport::InFlight() == 0; }));
  server.ReleaseStalls();
}

TEST_F(WebRequestTest, LowSpeedLimitAndSizeLimitFailTheTransfer) {
  // No body byte at all: libcurl averages speed over a few seconds, so bytes
  // received earlier would delay the verdict.
  server.SetFault("/slow.bin", Fault{.stallAfter = 0});
  std::ofstream(root / "slow.bin") << "never sent";
  auto slow = WebRequest::Get(server.Url("/slow.bin"));
  slow->options().lowSpeedLimit = 1;
  slow->options().lowSpeedSeconds = 1;  // a real second: the one libcurl clock in these tests
  auto big = WebRequest::Get(server.Url("/data.bin"));
  // The served file has 300000 bytes, far over this limit.
  big->options().maxResponseBytes = 500;
  ASSERT_TRUE(Finish(slow->Send()));
  ASSERT_TRUE(Finish(big->Send()));
  ASSERT_TRUE(slow->error());
  EXPECT_NE(slow->error()->find("Operation too slow"), std::string::npos) << *slow->error();
  EXPECT_EQ(big->error(), "response larger than 500 bytes");
  server.ReleaseStalls();
}

TEST_F(WebRequestTest, HttpsChecksTheCertificateAgainstTheUrlsHostName) {
  auto tls = tessera::testing::WriteSelfSignedCertificate(root / "tls", {"localhost", "cdn.tessera.invalid"});
  TestServer secure{{.root = root, .tlsCert = tls.cert, .tlsKey = tls.key}};
  std::string port = std::to_string(secure.port());

  auto untrusted = WebRequest::Get("https://localhost:" + port + "/data.bin");
  auto trusted = WebRequest::Get("https://localhost:" + port + "/data.bin");
  trusted->options().caFile = tls.cert.string();
  // Reached by address, but checked for the URL's name.
  auto pinned = WebRequest::Get("https://cdn.tessera.invalid:" + port + "/data.bin");
  pinned->AddResolve("cdn.tessera.invalid", secure.port(), "127.0.0.1");
  auto byAddress = WebRequest::Get("https://127.0.0.1:" + port + "/data.bin");  // not a name in the certificate
  // `untrusted` must stay first in this list: the first pass sets the engine-wide authority right
  // after sending it, and the requests sent later pick that up.
  for (auto& r : {untrusted, trusted, pinned, byAddress}) {
    // Closed after use, so the server can stop at the end of the test without waiting.
    r->options().freshConnection = true;
    r->Send();
    // Later requests trust the test certificate engine-wide.
    WebTransport::Instance()->SetCaFile(tls.cert.string());
  }
  for (auto& r : {untrusted, trusted, pinned, byAddress}) ASSERT_TRUE(Finish(r));

  EXPECT_FALSE(trusted->error()) << *trusted->error();
  EXPECT_EQ(trusted->bytes().size(), content.size());
  EXPECT_FALSE(pinned->error()) << *pinned->error();
  EXPECT_EQ(pinned->text(), content);
  ASSERT_TRUE(byAddress->error());
  EXPECT_NE(byAddress->error()->find("127.0.0.1"), std::string::npos) << *byAddress->error();
  // Sent before the engine-wide authority was set: the system's authorities do not know it.
  ASSERT_TRUE(untrusted->error());
  EXPECT_NE(untrusted->error()->find("certificate"), std::string::npos) << *untrusted->error();
}

// A plain TEST, because the fixture would create an Engine. Send completes the request itself, so
// no frame is needed before reading the result.
TEST(WebRequestWithoutEngine, FailsAtOnce) {
  auto request = WebRequest::Get("http://127.0.0.1:1/")->Send();
  EXPECT_TRUE(request->isDone());
  EXPECT_EQ(request->error(), "no engine runs web requests");
}

}  // namespace

namespace {

// Keeps what it is given; refuses once it holds `refuseAfter` bytes.
struct CollectingSink : WebBodySink {
  explicit CollectingSink(size_t refuseAfter = SIZE_MAX) : refuseAfter(refuseAfter) {}
  bool Write(std::span<const uint8_t> bytes) override {
    // The size is tested before appending, so the sink may end up above the threshold. With
    // refuseAfter 1000, an empty sink takes a first chunk of, say, 16384 bytes and refuses the
    // next one.
    if (kept.size() >= refuseAfter) return false;
    kept.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
  }
  std::string failure() const override { return "the sink is full"; }
  size_t refuseAfter;
  std::string kept;
};

TEST_F(WebRequestTest, ABodySinkTakesTheBodyAsItArrivesAndCanRefuseIt) {
  struct Case {
    const char* what;
    size_t refuseAfter;
    bool ok;
  } cases[] = {{"taken whole", SIZE_MAX, true}, {"refused part-way", 1000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto sink = std::make_shared<CollectingSink>(c.refuseAfter);
    auto request = WebRequest::Get(server.Url("/data.bin"));
    request->options().bodySink = sink;
    request->Send();
    ASSERT_TRUE(Finish(request));
    // Holds in both cases, since the body goes to the sink and not into the request's own memory.
    EXPECT_TRUE(request->bytes().empty());
    if (c.ok) {
      EXPECT_FALSE(request->error());
      EXPECT_EQ(sink->kept, content);
    } else {
      ASSERT_TRUE(request->error());
      // The part after the colon is the sink's failure() text.
      EXPECT_EQ(*request->error(), "the body could not be stored: the sink is full");
    }
  }
}

TEST_F(WebRequestTest, ABlockingRequestAnswersOnTheCallingThread) {
  struct Case {
    const char* what;
    BlockingRequest request;
    std::optional<std::string> error;
  } cases[] = {
      {"whole body", {.url = server.Url("/data.bin"), .requireContentLength = true}, std::nullopt},
      {"error status", {.url = server.Url("/missing.bin")}, "HTTP response code said error"},
      {"larger than allowed", {.url = server.Url("/data.bin"), .maxResponseBytes = 1000}, "response larger than 1000 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No frames are run here: Perform returns with the whole answer.
    BlockingResponse response = c.request.Perform();
    EXPECT_EQ(response.error, c.error);
    if (!c.error) {
      EXPECT_EQ(std::string(response.body.begin(), response.body.end()), content);
    }
  }
}

}  // namespace
