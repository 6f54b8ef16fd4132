#include "io/http/simple_www.h"

#include <gtest/gtest.h>

#include "engine/web/web_transport.h"
#include "http_fixture.h"
#include "io/deflate_codec.h"

using namespace tessera;
using tessera::testing::Fault;

namespace {

class SimpleWWWTest : public http_test::HttpFixture {
 protected:
  SimpleWWWTest() {
    Write("res/file.bin", content);
    www = SimpleWWW::CreateInstance();
    SimpleWWW::SetCdnReporter([this](std::string_view url, std::string_view msg) { reports.emplace_back(url, msg); });
    SimpleWWW::SetRetryJitter([] { return 0.0; });
  }

  struct Outcome {
    std::optional<std::vector<uint8_t>> bytes;
    std::optional<std::string> error;
    std::vector<float> progress;
    // Counts body and error deliveries together, so a second callback of either kind shows as 2.
    int calls = 0;
    bool ended() const { return calls > 0; }
  };

  // The callbacks refer to `out`, so it must stay alive until the download ends or its component
  // is destroyed.
  void Receive(const std::string& path, Outcome& out, bool uncompress = false) {
    www->Receive(
        std::make_shared<Request>("GET", server.Url(path)),
        [&out](std::vector<uint8_t> bytes) {
          out.bytes = std::move(bytes);
          ++out.calls;
        },
        [&out](float p) { out.progress.push_back(p); },
        [&out](const std::exception& e) {
          out.error = e.what();
          ++out.calls;
        },
        uncompress);
  }

  std::string Bytes(const Outcome& out) { return out.bytes ? std::string(out.bytes->begin(), out.bytes->end()) : ""; }

  // Initialised before the constructor body runs, which writes it to disk.
  const std::string content = http_test::Pattern(300000);
  SimpleWWW* www = nullptr;
  std::vector<std::pair<std::string, std::string>> reports;
};

TEST_F(SimpleWWWTest, DeliversTheBodyWithRisingProgressEndingAtOne) {
  EXPECT_EQ(www->sceneObject()->name(), "SimpleWWW");
  EXPECT_TRUE(www->sceneObject()->keptAcrossScenes());
  Outcome out;
  Receive("/res/file.bin", out);
  // The download is registered inside the Receive call, before any frame is stepped.
  EXPECT_EQ(www->RunningCount(), 1u);
  ASSERT_TRUE(Pump([&] { return out.ended(); }));
  EXPECT_EQ(out.calls, 1);
  EXPECT_EQ(Bytes(out), content);
  ASSERT_FALSE(out.progress.empty());
  EXPECT_TRUE(std::is_sorted(out.progress.begin(), out.progress.end()));
  // Exactly one report of 1: the transfer must not report it by itself when the last byte arrives,
  // since the value is kept for success.
  EXPECT_EQ(std::count(out.progress.begin(), out.progress.end(), 1.0f), 1);
  EXPECT_EQ(out.progress.back(), 1.0f);
  EXPECT_EQ(www->RunningCount(), 0u);
  EXPECT_EQ(server.RequestCount("/res/file.bin"), 1u);
}

TEST_F(SimpleWWWTest, RetriesFailuresOneSecondApartAndSucceedsOnTheThirdAttempt) {
  // Two failing answers, then the real file, which uses up all three attempts.
  server.SetFault("/res/file.bin", Fault{.status = 503, .times = 2});
  Outcome out;
  Receive("/res/file.bin", out);
  double started = engine.time().unscaledTime();
  ASSERT_TRUE(Pump([&] { return out.ended(); }, 0.05f));
  EXPECT_EQ(Bytes(out), content);
  EXPECT_FALSE(out.error);
  EXPECT_EQ(server.RequestCount("/res/file.bin"), 3u);
  // Three attempts have two pauses of one second between them. The clock is read after Receive, so
  // the sum is at least 2.
  EXPECT_GE(engine.time().unscaledTime() - started, 2.0);
  std::string url = server.Url("/res/file.bin");
  EXPECT_TRUE(Logged("Try again Link url : " + url + " , time : 1"));
  EXPECT_TRUE(Logged("Try again Link url : " + url + " , time : 2"));
  // Failures that a later attempt makes good are not reported.
  EXPECT_TRUE(reports.empty());
}

// Clients that failed together come back apart: each pause is the second
// plus its drawn share of it.
TEST_F(SimpleWWWTest, EachPauseBeforeARetryAddsItsDrawnShare) {
  SimpleWWW::SetRetryJitter([] { return 0.6; });
  server.SetFault("/res/file.bin", Fault{.status = 503, .times = 1});
  Outcome out;
  Receive("/res/file.bin", out);
  const std::string retry = "Try again Link url : " + server.Url("/res/file.bin") + " , time : 1";
  ASSERT_TRUE(Pump([&] { return Logged(retry); }, 0));
  engine.Step(1.5f);
  engine.Step(0.0f);
  EXPECT_EQ(server.RequestCount("/res/file.bin"), 1u) << "1 + 0.6 s have not passed";
  engine.Step(0.2f);
  ASSERT_TRUE(Pump([&] { return out.ended(); }, 0));
  EXPECT_EQ(server.RequestCount("/res/file.bin"), 2u);
  EXPECT_EQ(Bytes(out), content);
}

TEST_F(SimpleWWWTest, FinalFailuresReachTheErrorCallbackOnceAndTheCdnReporter) {
  struct Case {
    const char* path;
    Fault fault;
    size_t attempts;
    std::string errorStart;
  };
  const Case cases[] = {
      {"/res/file.bin", Fault{.status = 404}, 3, "404 Not Found"},
      {"/res/file.bin", Fault{.dropAfter = 10}, 3, "transfer closed"},
      // A page served in place of the file is not retried.
      {"/res/file.bin", Fault{.htmlPage = true}, 1, "<html><head><title>Portal"},
  };
  for (const Case& c : cases) {
    // Log and reports are emptied so that the attempt counts belong to this case.
    server.ClearLog();
    reports.clear();
    server.SetFault(c.path, c.fault);
    Outcome out;
    Receive(c.path, out);
    ASSERT_TRUE(Pump([&] { return out.ended(); }, 0.1f)) << c.fault.ToString();
    ASSERT_TRUE(out.error) << c.fault.ToString();
    // For the HTML case the error text is the page itself, so only its beginning is compared.
    EXPECT_TRUE(out.error->starts_with(c.errorStart)) << *out.error;
    EXPECT_EQ(out.calls, 1);
    EXPECT_FALSE(out.bytes);
    EXPECT_EQ(server.RequestCount(c.path), c.attempts) << c.fault.ToString();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_pair(server.Url(c.path), *out.error));
    // Nothing more happens afterwards.
    for (int i = 0; i < 100; ++i) engine.Step(0.1f);
    // The 100 frames cover 10 s, well beyond the one-second retry pause, so a stray further
    // attempt would have shown up.
    EXPECT_EQ(out.calls, 1);
    EXPECT_EQ(server.RequestCount(c.path), c.attempts);
  }
}

TEST_F(SimpleWWWTest, StalledTransferTimesOutAfterFifteenSecondsWithoutProgressThreeTimes) {
  server.SetFault("/res/file.bin", Fault{.stallAfter = 1000});
  Outcome out;
  Receive("/res/file.bin", out);
  // 1000 of 300000 bytes, about 0.0033. It is compared with == below, so it is computed in double
  // and rounded to float once.
  const float stalledAt = static_cast<float>(1000.0 / double(content.size()));
  // Time-outs logged 15.5 s after the last progress, give or take the one
  // short frame in which the transport's last bytes may have been counted.
  auto timeouts = [&] {
    size_t n = 0;
    // Matches whole lines: 15.5 is 14.9 + 0.6, and 15.52 adds one more 0.02 s frame.
    for (const std::string& line : Log()) {
      n += (line == "passTime=15.5 checkTime=15" || line == "passTime=15.52 checkTime=15");
    }
    return n;
  };
  for (int attempt = 1; attempt <= 3; ++attempt) {
    // All the bytes before the stall arrive and count as progress ...
    size_t seen = out.progress.size();
    // The size check is needed from the second attempt on, when the list still ends with the same
    // value from the attempt before.
    ASSERT_TRUE(Pump([&] { return out.progress.size() > seen && out.progress.back() == stalledAt; })) << attempt;
    // ... then nothing for almost 15 s is still within the limit, and more is not.
    engine.Step(14.9f);
    EXPECT_EQ(server.RequestCount("/res/file.bin"), size_t(attempt));
    EXPECT_EQ(timeouts(), size_t(attempt - 1));
    // Brings the silence to 15.5 s, past the limit of 15, so the attempt is given up in this step.
    engine.Step(0.6f);
    if (attempt < 3) {
      EXPECT_TRUE(Logged("TimeOut Try again Link url : " + server.Url("/res/file.bin") + " , time : " +
                         std::to_string(attempt)));
      engine.Step(1.0f);  // the pause before the next attempt
    }
  }
  EXPECT_EQ(timeouts(), 3u);
  // After the third time-out the error arrives in the same step, with no further pause.
  EXPECT_EQ(out.error, "请求超时");
  EXPECT_EQ(out.calls, 1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].second, "请求超时");
  // The server is still holding its stalled answers, so reaching zero shows that the client
  // dropped the transfers itself. Only then are the stalls released.
  ASSERT_TRUE(Pump([] { return engine::WebTransport::InFlight() == 0; }));
  server.ReleaseStalls();
}

TEST_F(SimpleWWWTest, TransferThatKeepsProgressingIsNeverTimedOut) {
  // One piece of the body per frame: the test lets each go.
  server.SetFault("/res/file.bin", Fault{.chunkBytes = 20000, .paced = true});
  Outcome out;
  Receive("/res/file.bin", out);
  double started = engine.time().unscaledTime();
  while (!out.ended()) {
    // Ten seconds of engine time per frame, but bytes arrive between frames.
    uint64_t seen = engine::WebTransport::ActivityCount();
    server.AllowPieces(1);
    if (engine::WebTransport::InFlight() > 0) {
      ASSERT_TRUE(engine::WebTransport::WaitForActivity(seen, std::chrono::seconds(10)));
    }
    engine.Step(10.0f);
  }
  EXPECT_EQ(Bytes(out), content);
  EXPECT_GT(engine.time().unscaledTime() - started, 60.0);
  EXPECT_EQ(server.RequestCount("/res/file.bin"), 1u);
}

TEST_F(SimpleWWWTest, DecompressesOnTheWorkersBeforeDeliveringAndReportsDamage) {
  std::vector<uint8_t> plain(content.begin(), content.end());
  auto packed = DeflateStream(StreamFormat::Zlib, plain);
  Write("res/file.jz", std::string(packed.begin(), packed.end()));

  Outcome out;
  Receive("/res/file.jz", out, true);
  ASSERT_TRUE(Pump([&] { return out.ended(); }));
  EXPECT_EQ(Bytes(out), content);
  EXPECT_EQ(out.progress.back(), 1.0f);

  // Damages the body from its first byte; the transfer itself still succeeds, and only inflating
  // fails.
  server.SetFault("/res/file.jz", Fault{.corruptFrom = 0});
  Outcome damaged;
  Receive("/res/file.jz", damaged, true);
  ASSERT_TRUE(Pump([&] { return damaged.ended(); }));
  ASSERT_TRUE(damaged.error);
  EXPECT_TRUE(damaged.error->starts_with("Uncompress url:" + server.Url("/res/file.jz") + " error:")) << *damaged.error;
  EXPECT_FALSE(damaged.bytes);
  // The final 1 is held back until the body has been inflated, so a damaged file never reports
  // completion.
  EXPECT_EQ(std::count(damaged.progress.begin(), damaged.progress.end(), 1.0f), 0);
}

TEST_F(SimpleWWWTest, UploadPostsRawBytesWithExactlyThreeHeadersAndNoRetry) {
  std::vector<uint8_t> data = {'r', 'e', 'p', 0, 1};
  int finished = 0;
  std::optional<std::string> error;
  www->Send(std::make_shared<Request>("POST", server.Url("/upload")), data, [&] { ++finished; },
            [&](const std::exception& e) { error = e.what(); });
  ASSERT_TRUE(Pump([&] { return finished > 0; }));
  auto log = server.RequestLog();
  ASSERT_EQ(log.size(), 1u);
  // Built from both iterators because the data contains a zero byte, which would end a C string
  // early.
  EXPECT_EQ(log[0].body, std::string(data.begin(), data.end()));
  std::vector<std::string> names;
  for (const auto& [name, value] : log[0].headers) names.push_back(name);
  std::sort(names.begin(), names.end());
  // Comparing the complete sorted list also catches headers the transport might add on its own.
  EXPECT_EQ(names, (std::vector<std::string>{"Connection", "Content-Length", "Content-Type", "Host"}));
  EXPECT_EQ(log[0].Header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(log[0].Header("Content-Length"), "5");
  EXPECT_EQ(log[0].Header("Connection"), "close");

  server.SetFault("/upload", Fault{.status = 500});
  www->Send(std::make_shared<Request>("POST", server.Url("/upload")), data, [&] { ++finished; },
            [&](const std::exception& e) { error = e.what(); });
  ASSERT_TRUE(Pump([&] { return error.has_value(); }));
  EXPECT_EQ(error, "500 Internal Server Error");
  // Still 1 from the first upload: the failed one must not call the success action.
  EXPECT_EQ(finished, 1);
  // One request for each Send, so the 500 was not retried.
  EXPECT_EQ(server.RequestCount("/upload"), 2u);
}

TEST_F(SimpleWWWTest, DestroyingTheComponentStopsItsDownloadsWithoutCallbacks) {
  server.SetFault("/res/file.bin", Fault{.stallAfter = 1000});
  Outcome out;
  Receive("/res/file.bin", out);
  // A null request is ignored; if it did call back, it would raise the count checked at the end.
  www->Receive(nullptr, [&](std::vector<uint8_t>) { ++out.calls; });
  // Waits until bytes have arrived, so the component is destroyed in the middle of a transfer.
  ASSERT_TRUE(Pump([&] { return !out.progress.empty() && out.progress.back() > 0; }));
  engine::SceneObject::Destroy(www->sceneObject());
  engine.Step(0.02f);
  EXPECT_EQ(SimpleWWW::Instance(), nullptr);
  // The stalled server would not end the transfer, so this passes only if destroying the component
  // aborts it.
  ASSERT_TRUE(Pump([] { return engine::WebTransport::InFlight() == 0; }));
  EXPECT_EQ(out.calls, 0);
  server.ReleaseStalls();
}

TEST_F(SimpleWWWTest, SecondCreationLogsAndKeepsTheFirst) {
  EXPECT_EQ(SimpleWWW::CreateInstance(), www);
  EXPECT_TRUE(Logged("SimpleWWW.Instance already exist"));
}

TEST(RequestTest, UncompressTwiceThrows) {
  // Uncompress runs on the engine's worker pool, so an engine is needed even though nothing is
  // transferred.
  engine::Engine engine;
  auto packed = DeflateStream(StreamFormat::Zlib, std::vector<uint8_t>{'a', 'b'});
  auto request = std::make_shared<Request>("GET", "http://example.invalid/");
  request->SetBytes(packed);
  request->Uncompress();
  // Already set when Uncompress returns, which is what makes the second call throw whether or not
  // the worker has finished.
  EXPECT_TRUE(request->sent());
  try {
    request->Uncompress();
    FAIL() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Request has already completed.");
  }
  // The result is written by a worker; it may be read only after the pool is idle.
  engine.workers().WaitIdle();
  ASSERT_TRUE(request->isDone());
  EXPECT_EQ(*request->bytes(), (std::vector<uint8_t>{'a', 'b'}));
  EXPECT_FALSE(request->exception());
}

}  // namespace
