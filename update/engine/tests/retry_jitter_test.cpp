// Retries of the update's fetches wait the spacing plus a drawn share of
// it, so clients that failed together do not come back together.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/engine.h"
#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"
#include "engine/web/step_until.h"
#include "testing/log_capture.h"
#include "testing/test_server.h"
#include "update/engine/update_fetcher.h"

namespace tessera {
namespace {

struct Host : engine::Component {};

struct JitteredClient {
  explicit JitteredClient(double share) {
    settings.retryJitter = [share] { return share; };
  }
  UpdateSettings settings;
  UpdateFetcher fetcher{settings};
  FetchResult result;
};

TEST(RetryJitter, EachWaitIsTheSpacingPlusItsDrawnShare) {
  tessera::testing::LogCapture log;
  tessera::testing::TestServer server({});  // no files: every attempt fails with 404
  engine::Engine engine;  // after the server: its connections close first
  Host* host = engine::SceneObject::Create("host")->AddComponent<Host>();
  JitteredClient none(0.0), most(0.75);
  host->StartRoutine(none.fetcher.FetchWithRetry(server.Url("/none"), none.result, 2, 2.0f));
  host->StartRoutine(most.fetcher.FetchWithRetry(server.Url("/most"), most.result, 2, 2.0f));
  auto retries = [&] {
    auto messages = log.Messages();
    return std::count_if(messages.begin(), messages.end(),
                         [](const std::string& m) { return m.starts_with("Try again Link url : "); });
  };
  // Both first attempts fail before any time passes, so both waits start together.
  ASSERT_TRUE(engine::StepUntil(engine, [&] { return retries() == 2; }, 0));
  engine.Step(2.25f);
  ASSERT_TRUE(engine::StepUntil(engine, [&] { return server.RequestCount("/none") == 2; }, 0));
  EXPECT_EQ(server.RequestCount("/most"), 1u);  // its wait is 2 + 0.75 * 2 = 3.5 s
  engine.Step(1.5f);
  ASSERT_TRUE(engine::StepUntil(engine, [&] { return server.RequestCount("/most") == 2; }, 0));
  ASSERT_TRUE(engine::StepUntil(engine, [&] { return !most.result.error.empty(); }, 0));
  EXPECT_EQ(most.result.error, "Load url error:" + server.Url("/most"));
}

}  // namespace
}  // namespace tessera
