/*
 * Exposes web requests and the component that starts them to Lua. Script arguments are converted
 * first: a function becomes a C++ callback and a header table becomes a map, then the component's
 * Get or Post runs and its request goes back to the script. The same request type is what the
 * callback receives, so its class must be registered for scripts to read the result.
 */
#include "io/http/www_request_lua.h"

#include <stdexcept>

#include "engine/web/web_request.h"
#include "io/http/www_request.h"
#include "lua/lua_binding.h"

namespace tessera {
namespace {

using engine::WebRequest;

// The callback for WWWRequest: calls the script function once with the
// request. The function reference goes when WWWRequest drops the callback.
WWWRequest::Callback ToCallback(std::optional<lua::ScriptFunction> fn) {
  // Nil and an empty reference both give an empty callback, which WWWRequest skips when the
  // request ends.
  if (!fn || !*fn) return {};
  // std::function may copy its target; the shared holder lets such copies use one function
  // reference, which is released with the last of them.
  auto holder = std::make_shared<lua::ScriptFunction>(std::move(*fn));
  return [holder](const std::shared_ptr<WebRequest>& request) { holder->Call(request); };
}

// A script table of header names and values (strings; numbers as text).
WWWRequest::HeaderTable ToHeaders(const std::optional<lua::Table>& table) {
  WWWRequest::HeaderTable headers;
  if (!table) return headers;
  lua_State* L = table->L;
  // The nil key starts the traversal. Each lua_next then leaves the key at -2 and the value at -1.
  lua_pushnil(L);
  while (lua_next(L, table->index) != 0) {
    int valueType = lua_type(L, -1);
    // The key's type is checked before lua_tolstring, which would turn a number key into a string
    // in place and confuse the next lua_next. Number values are accepted, so 5 is stored as "5".
    if (lua_type(L, -2) != LUA_TSTRING || (valueType != LUA_TSTRING && valueType != LUA_TNUMBER)) {
      // Removes both key and value, so the stack is back at its starting height before the throw.
      lua_pop(L, 2);
      throw std::invalid_argument("WWWRequest.Post: header names and values must be strings");
    }
    size_t nameLength = 0;
    size_t valueLength = 0;
    const char* name = lua_tolstring(L, -2, &nameLength);
    const char* value = lua_tolstring(L, -1, &valueLength);  // converts the value slot only
    // Copied by length, which keeps embedded zero bytes, and before the pop, after which the
    // value's pointer may no longer be valid.
    headers[std::string(name, nameLength)] = std::string(value, valueLength);
    // Only the value goes; lua_next needs the key to find the next entry.
    lua_pop(L, 1);
  }
  return headers;
}

}  // namespace

void RegisterWebRequest(lua::LuaState& state) {
  state.Class<WebRequest>("engine.WebRequest")
      .Property("url", [](const WebRequest& r) { return r.url(); })
      .Property("method", [](const WebRequest& r) { return r.method(); })
      .Property("isDone", [](const WebRequest& r) { return r.isDone(); })
      .Property("error", [](const WebRequest& r) { return r.error(); })
      .Property("text", [](const WebRequest& r) { return std::string(r.text()); })
      .Property("bytes", [](const WebRequest& r) { return r.bytes(); })
      .Property("responseCode", [](const WebRequest& r) { return static_cast<double>(r.responseCode()); })
      .Property("downloadProgress", [](const WebRequest& r) { return r.downloadProgress(); })
      .Property("uploadProgress", [](const WebRequest& r) { return r.uploadProgress(); })
      .Property("downloadedBytes", [](const WebRequest& r) { return static_cast<double>(r.downloadedBytes()); })
      .Method("GetResponseHeader",
              [](const WebRequest& r, std::string_view name) -> std::optional<std::string> {
                // A found header is copied into an owned string; a missing one gives an empty
                // optional.
                auto value = r.GetResponseHeader(name);
                return value ? std::optional<std::string>(*value) : std::nullopt;
              })
      .Method("Abort", [](WebRequest& r) { r.Abort(); })
      .Method("Dispose", [](WebRequest& r) { r.Dispose(); });
}

void RegisterWWWRequest(lua::LuaState& state) {
  state.Class<WWWRequest>("WWWRequest")
      .Base<engine::Component>()
      .StaticProperty("Instance", []() { return WWWRequest::Instance(); })
      .Method("Get",
              [](WWWRequest& www, std::string url, std::optional<lua::ScriptFunction> fn) {
                return www.Get(std::move(url), ToCallback(std::move(fn)));
              })
      .Method("Post", [](WWWRequest& www, std::string url, std::optional<lua::Table> headers, lua::Bytes data,
                         std::optional<lua::ScriptFunction> fn) {
        // Arguments are converted before Post is entered, so a bad header table throws with
        // nothing sent. Without a table the header map is empty.
        return www.Post(std::move(url), ToHeaders(headers), std::vector<uint8_t>(data.begin(), data.end()),
                        ToCallback(std::move(fn)));
      });
}

}  // namespace tessera
