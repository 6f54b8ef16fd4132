// A script stores a voice file in the cloud and fetches it back.

#include <filesystem>
#include <fstream>

#include "engine/engine.h"
#include "engine/web/step_until.h"
#include "io/http/www_request_lua.h"
#include "lua/engine_bindings/engine_bindings.h"
#include "lua/tests/lua_test_fixture.h"
#include "platform/cloud/qiniu_cloud.h"
#include "platform/cloud/qiniu_cloud_lua.h"
#include "platform/cloud/stand_in/storage_stand_in.h"

namespace tessera {
namespace {

// Drives the binding from Lua against the local storage server. The script sees the sample file's
// path as the global `file`, and results reach it only when a test calls CallUpdate, directly or
// through Pump.
class QiniuCloudLuaTest : public lua::testing::LuaTest {
 protected:
  void SetUp() override {
    lua::RegisterEngineBindings(state);
    // Registered before the cloud binding, whose download callback hands this type to the script.
    RegisterWebRequest(state);
    RegisterQiniuCloud(state);
    QiniuCloud::SetSettings({"lua-test-access", "lua-test-secret", "voice", storage.Domain(), storage.UploadUrl()});
    std::ofstream(file) << "#!AMR\nvoice";
    Run("file = '" + file.string() + "'");
  }
  void TearDown() override {
    std::filesystem::remove(file);
    LuaTest::TearDown();
  }
  // Steps the engine and delivers cloud results until the Lua condition holds; the condition is
  // evaluated after each delivery.
  bool Pump(const std::string& condition) {
    return engine::StepUntil(engine, [&] {
      QiniuCloud::CallUpdate();
      return Eval("return " + condition) == "true";
    });
  }

  std::filesystem::path file = std::filesystem::temp_directory_path() / ("tessera_cloud_lua_" + std::to_string(::getpid()));
  cloud_test::StorageStandIn storage{{"lua-test-access", "lua-test-secret", "voice"}};
  engine::Engine engine;
};

TEST_F(QiniuCloudLuaTest, UploadThenDownload) {
  Run(R"(
    results = {}
    QiniuCloud.SetUploadCallback(function(key, ok) results[#results + 1] = key .. '=' .. tostring(ok) end)
    QiniuCloud.SetDownloadCallback(function(key, request)
      results[#results + 1] = key .. ':' .. (request and request.text or 'nil')
    end)
    QiniuCloud.UploadFile(file, 'm/1.amr', 'audio/amr')
  )");
  // Long enough for the queued upload to get its thread; waiting before that would find nothing
  // started.
  engine.Step(0.15f);
  QiniuCloud::WaitForUploads();
  ASSERT_TRUE(Pump("#results == 1"));
  EXPECT_EQ(Eval("return results[1]"), "m/1.amr=true");
  Run("QiniuCloud.DownloadFile('m/1.amr') QiniuCloud.DownloadFile('m/2.amr')");
  ASSERT_TRUE(Pump("#results == 3"));
  // The two downloads may finish in either order, so the results are sorted. ':' sorts before '=',
  // which puts the downloaded m/1.amr ahead of its upload entry.
  EXPECT_EQ(Eval("table.sort(results) return table.concat(results, ' ')"),
            "m/1.amr:#!AMR\nvoice m/1.amr=true m/2.amr:nil");
  // Only the mime type is optional; a call without a key is rejected before any upload is queued.
  EXPECT_EQ(ErrorOf("QiniuCloud.UploadFile(file)"), "invalid arguments to method: QiniuCloud.UploadFile");
}

TEST_F(QiniuCloudLuaTest, AFailingCallbackIsLoggedAndTheNextFrameGoesOn) {
  Run(R"(
    calls = 0
    QiniuCloud.SetUploadCallback(function(key, ok) calls = calls + 1 error('broken ' .. key) end)
    QiniuCloud.UploadFile(file, 'a', '')
    QiniuCloud.UploadFile(file, 'b', '')
  )");
  engine.Step(0.15f);
  QiniuCloud::WaitForUploads();
  // Both results are waiting, but the first script error ends this delivery, so the count is 1.
  // The second result stays queued for the next call.
  QiniuCloud::CallUpdate();
  EXPECT_EQ(Eval("return calls"), "1");
  QiniuCloud::CallUpdate();
  EXPECT_EQ(Eval("return calls"), "2");
}

}  // namespace
}  // namespace tessera
