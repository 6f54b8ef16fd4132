/*
 * Exposes the cloud storage calls to Lua as static functions of one script class. Uploads and
 * downloads pass straight through, while the two callback setters wrap a script function in a C++
 * callback that stays registered until the next set. Passing nil to a setter clears its callback.
 */
#include "platform/cloud/qiniu_cloud_lua.h"

#include "engine/web/web_request.h"
#include "lua/lua_binding.h"
#include "platform/cloud/qiniu_cloud.h"

namespace tessera {

void RegisterQiniuCloud(lua::LuaState& state) {
  state.Class<QiniuCloud>("QiniuCloud")
      .Static("SetUploadCallback",
              [](std::optional<lua::ScriptFunction> fn) {
                if (!fn) return QiniuCloud::SetUploadCallback(nullptr);
                // The wrapper owns the script function through a shared pointer, so copies of the
                // callback refer to one function, which lives as long as the last copy.
                auto holder = std::make_shared<lua::ScriptFunction>(std::move(*fn));
                // A script error ends this frame's delivery (CallUpdate logs it).
                QiniuCloud::SetUploadCallback([holder](const std::string& key, bool ok) { holder->CallOrThrow(key, ok); });
              })
      .Static("SetDownloadCallback",
              [](std::optional<lua::ScriptFunction> fn) {
                if (!fn) return QiniuCloud::SetDownloadCallback(nullptr);
                auto holder = std::make_shared<lua::ScriptFunction>(std::move(*fn));
                QiniuCloud::SetDownloadCallback(
                    [holder](const std::string& key, const std::shared_ptr<engine::WebRequest>& request) {
                      // A null request reaches the script as nil, its sign that the download
                      // failed.
                      if (request) holder->Call(key, request);
                      else holder->Call(key, nullptr);
                    });
              })
      .Static("UploadFile", [](std::string filePath, std::string key, std::optional<std::string> mineType) {
        QiniuCloud::UploadFile(filePath, key, mineType.value_or(""));
      })
      .Static("DownloadFile", [](std::string key) { QiniuCloud::DownloadFile(key); })
      .Static("SetAppID", [](std::string domain, std::string bucket) { QiniuCloud::SetAppID(domain, bucket); });
}

}  // namespace tessera
