// Scripts using WWWRequest against the loopback test server.

#include "io/http/www_request_lua.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/engine.h"
#include "engine/web/step_until.h"
#include "io/http/www_request.h"
#include "lua/engine_bindings/engine_bindings.h"
#include "lua/tests/lua_test_fixture.h"
#include "testing/test_server.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;

class WWWRequestLuaTest : public lua::testing::LuaTest {
 protected:
  void SetUp() override {
    std::ofstream(root / "a.txt") << "alpha";
    lua::RegisterEngineBindings(state);
    RegisterWebRequest(state);
    RegisterWWWRequest(state);
    // Scripts use WWWRequest.Instance, so the component must exist before the first one runs.
    WWWRequest::CreateInstance();
    Run("URL = '" + server.BaseUrl() + "'");
  }
  // Runs before the members are destroyed, so server and engine still exist here.
  void TearDown() override {
    LuaTest::TearDown();
    fs::remove_all(root);
  }
  static fs::path MakeRoot() {
    fs::path root = fs::temp_directory_path() / ("tessera_http_lua_" + std::to_string(::getpid()) + "_" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root);
    return root;
  }
  // Evaluates the Lua condition between frames; globals that are not set yet are nil, so
  // conditions must tolerate that.
  bool PumpUntil(const std::string& condition) {
    return engine::StepUntil(engine, [&] { return Eval("return " + condition) == "true"; });
  }

  fs::path root = MakeRoot();
  tessera::testing::TestServer server{{.root = root}};
  engine::Engine engine;
};

TEST_F(WWWRequestLuaTest, GetCallsTheScriptOnceWithTheFinishedRequest) {
  Run(R"(
    calls = 0
    req = WWWRequest.Instance:Get(URL .. "/a.txt", function(r)
      calls = calls + 1
      same, text, err, code, done = rawequal(r, req), r.text, r.error, r.responseCode, r.isDone
      length = r:GetResponseHeader("Content-Length")
    end)
    missing = WWWRequest.Instance:Get(URL .. "/missing.txt", function(r) missingError = r.error end)
  )");
  ASSERT_TRUE(PumpUntil("calls == 1 and missingError ~= nil"));
  // Extra frames give a wrongly repeated callback the chance to raise `calls`.
  for (int i = 0; i < 3; ++i) engine.Step(0.02f);
  EXPECT_EQ(Eval("return calls"), "1");
  // The values joined in order: same object, "alpha", no error, 200, done, and a length of 5. The
  // first also shows that the callback runs after Get has returned, because `req` is assigned only
  // then.
  EXPECT_EQ(Eval("return tostring(same) .. text .. tostring(err) .. code .. tostring(done) .. length"),
            "truealphanil200true5");
  EXPECT_EQ(Eval("return missingError"), "404 Not Found");
  EXPECT_TRUE(errors.empty());
}

TEST_F(WWWRequestLuaTest, PostAndGetWithoutCallback) {
  Run(R"(
    plain = WWWRequest.Instance:Get(URL .. "/a.txt")
    WWWRequest.Instance:Post(URL .. "/login", {["Content-Type"] = "application/json", ["X-Seq"] = 7},
                             '{"id":1}', function(r) posted = r.text end)
  )");
  ASSERT_TRUE(PumpUntil("posted ~= nil and plain.isDone"));
  // "ok" is the server's answer to the POST; "alpha" is the body of the request made without a
  // callback.
  EXPECT_EQ(Eval("return posted .. plain.bytes"), "okalpha");
  auto log = server.RequestLog();
  ASSERT_EQ(log.size(), 2u);
  // The two requests run side by side and may reach the server in either order.
  const auto& post = log[0].method == "POST" ? log[0] : log[1];
  EXPECT_EQ(post.body, R"({"id":1})");
  EXPECT_EQ(post.Header("Content-Type"), "application/json");
  // The script passed the number 7; numeric header values are sent as text.
  EXPECT_EQ(post.Header("X-Seq"), "7");

  // A numeric header name is refused, although a numeric value is accepted above.
  EXPECT_EQ(ErrorOf("WWWRequest.Instance:Post(URL, {[1] = 'x'}, 'data')"),
            "WWWRequest.Post: header names and values must be strings");
  EXPECT_EQ(ErrorOf("WWWRequest.Instance:Get()"), "invalid arguments to method: WWWRequest.Get");
}

}  // namespace
}  // namespace tessera
