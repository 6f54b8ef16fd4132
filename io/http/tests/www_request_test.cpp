/*
 * Runs the request component against the fixture's server while the test itself steps the engine.
 * A test starts a request, pumps until a callback or isDone shows the end, then compares the
 * result or the server's log. The component has to be created first, since the requests go through
 * that one instance.
 */
#include "io/http/www_request.h"

#include <gtest/gtest.h>

#include "http_fixture.h"

using namespace tessera;

namespace {

class WWWRequestTest : public http_test::HttpFixture {
 protected:
  WWWRequestTest() { Write("a.txt", "alpha"); }
};

TEST_F(WWWRequestTest, SingleKeptInstance) {
  EXPECT_EQ(WWWRequest::Instance(), nullptr);
  WWWRequest* made = WWWRequest::CreateInstance();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->sceneObject()->name(), "WWWRequest");
  EXPECT_TRUE(made->sceneObject()->keptAcrossScenes());
  // A second creation logs a message and hands back the first object.
  EXPECT_EQ(WWWRequest::CreateInstance(), made);
  EXPECT_TRUE(Logged("WWWRequest.Instance already exist"));
  EXPECT_EQ(WWWRequest::Instance(), made);
}

TEST_F(WWWRequestTest, GetCallsBackOnceWithTheFinishedRequestAndReleasesTheCallback) {
  WWWRequest* www = WWWRequest::CreateInstance();
  // The lambda captures a copy of this token, so its use count tells whether the callback is still
  // alive.
  auto token = std::make_shared<int>(0);
  std::vector<std::shared_ptr<engine::WebRequest>> calls;
  auto request = www->Get(server.Url("/a.txt"), [&calls, token](const std::shared_ptr<engine::WebRequest>& r) {
    calls.push_back(r);
  });
  // One owner is the local variable, the other the single stored callback; a leftover copy of the
  // callback would make it 3.
  EXPECT_EQ(token.use_count(), 2);
  ASSERT_TRUE(Pump([&] { return !calls.empty(); }));
  // Extra frames give a wrongly repeated call the chance to show up.
  for (int i = 0; i < 3; ++i) engine.Step(0.02f);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], request);
  EXPECT_EQ(request->text(), "alpha");
  EXPECT_EQ(token.use_count(), 1);  // the callback is gone

  // An error is for the script to read, not interpreted here.
  calls.clear();
  auto missing = www->Get(server.Url("/missing.txt"), [&calls](const auto& r) { calls.push_back(r); });
  ASSERT_TRUE(Pump([&] { return !calls.empty(); }));
  EXPECT_EQ(missing->error(), "404 Not Found");
  EXPECT_EQ(missing->responseCode(), 404);
}

TEST_F(WWWRequestTest, GetWithoutCallbackStillRunsAndPostSendsHeadersAndData) {
  WWWRequest* www = WWWRequest::CreateInstance();
  // With no callback to signal the end, the test polls the request itself.
  auto request = www->Get(server.Url("/a.txt"));
  ASSERT_TRUE(Pump([&] { return request->isDone(); }));
  EXPECT_EQ(server.RequestCount("/a.txt"), 1u);

  std::shared_ptr<engine::WebRequest> posted;
  auto post = www->Post(server.Url("/login"), {{"Content-Type", "application/json"}, {"X-Token", "t1"}},
                        {'{', '}'}, [&](const auto& r) { posted = r; });
  ASSERT_TRUE(Pump([&] { return posted != nullptr; }));
  EXPECT_EQ(posted->text(), "ok");
  auto log = server.RequestLog();
  EXPECT_EQ(log.back().method, "POST");
  EXPECT_EQ(log.back().body, "{}");
  EXPECT_EQ(log.back().Header("Content-Type"), "application/json");
  EXPECT_EQ(log.back().Header("X-Token"), "t1");
}

}  // namespace
