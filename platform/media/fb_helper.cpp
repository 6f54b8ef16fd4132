/*
 * Imitates the login SDK with per-engine state: whether it is initialised, who would log in, and
 * who is logged in. FbLogin copies the configured user into the logged-in slot, and the Graph
 * queries answer only while that slot is filled. Callbacks run before the calling method returns,
 * so callers must be ready for an answer at once. The operations are recorded through SdkCalls,
 * which leaves a trace of what a real SDK would have been asked.
 */
#include "platform/media/fb_helper.h"


#include "engine/core/per_engine.h"
#include "logging/game_debug.h"
#include "engine/engine.h"
#include "platform/media/sdk_calls.h"

namespace tessera {
namespace {

struct State {
  bool initialized = false;
  std::optional<FBHelper::DesktopUser> desktopUser;
  std::optional<FBHelper::DesktopUser> loggedIn;
  FBHelper::LoginCallback _luaCallback;
};

State& TheState() { return engine::PerEngine<State>(); }

// Puts a backslash before each quote and backslash, so the name a"b becomes "a\"b" in the JSON
// text.
std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string UserJson(const FBHelper::DesktopUser& user) {
  return "{\"id\":" + Quote(user.id) + ",\"name\":" + Quote(user.name) +
         ",\"picture\":{\"data\":{\"is_silhouette\":true,\"url\":\"\"}}}";
}

void InitSdk() {
  State& state = TheState();
  if (state.initialized) return;
  SdkCalls::Record("Facebook.Init()");
  state.initialized = true;  // the stand-in completes at once
}

void Activate() { SdkCalls::Record("Facebook.ActivateApp()"); }

// A Graph request: logged out logs "Not Login in" and calls nothing.
void Graph(std::string_view query, FBHelper::GraphCallback callback, std::string answer) {
  State& state = TheState();
  if (!state.loggedIn) {
    GameDebug::Log("Not Login in");
    return;
  }
  SdkCalls::Record("Facebook.API(GET " + std::string(query) + ")");
  GameDebug::Log(answer);
  if (callback) callback(answer);
}

}  // namespace

void FBHelper::SetDesktopUser(std::optional<DesktopUser> user) { TheState().desktopUser = std::move(user); }

void FBHelper::Init() {
  if (!TheState().initialized) InitSdk();
  Activate();
}

void FBHelper::FbLogin(LoginCallback callback) {
  State& state = TheState();
  state._luaCallback = std::move(callback);
  // Activation is recorded here only when login has to initialise first, whereas Init() records it
  // on every call.
  if (!state.initialized) {
    InitSdk();
    Activate();
  }
  SdkCalls::Record("Facebook.LogInWithReadPermissions(public_profile)");
  // On this path the callback is not called, and a user logged in earlier stays logged in.
  if (!state.desktopUser) {
    GameDebug::Log("User cancelled login");
    return;
  }
  state.loggedIn = state.desktopUser;
  if (state._luaCallback) {
    // Runs a copy, because the callback may call FbLogin again and so replace the stored function
    // while it is running.
    auto login = state._luaCallback;
    login(state.loggedIn->id, state.loggedIn->accessToken);
  }
}

void FBHelper::FbLogout() {
  SdkCalls::Record("Facebook.LogOut()");
  // The configured desktop user stays, so a later FbLogin succeeds again.
  TheState().loggedIn.reset();
}

void FBHelper::FBShareLink(std::string_view uri, std::string_view contentTitle, std::string_view contentDesc,
                           std::string_view picUri, ShareCallback callback) {
  SdkCalls::Record("Facebook.ShareLink(" + std::string(uri) + ", " + std::string(contentTitle) + ", " +
                   std::string(contentDesc) + ", " + std::string(picUri) + ")");
  // No share dialog on the desktop: the share does not happen.
  GameDebug::Log("ShareLink Faild");
  if (callback) callback(false);
}

void FBHelper::GetMyInfo(GraphCallback callback) {
  const auto& user = TheState().loggedIn;
  // The empty answer for a missing user is never delivered, since Graph returns before using it.
  Graph("me?fields=id,name,picture", std::move(callback), user ? UserJson(*user) : "");
}

void FBHelper::GetFBFriendInGame(GraphCallback callback) {
  GameDebug::Log("GetFBFriendInGame");
  Graph("me/friends?fields=id,name,picture", std::move(callback), "{\"data\":[],\"summary\":{\"total_count\":0}}");
}

bool FBHelper::IsInitialized() { return TheState().initialized; }
bool FBHelper::IsLoggedIn() { return TheState().loggedIn.has_value(); }

}  // namespace tessera
