#pragma once
// FBHelper: Facebook login, sharing and Graph queries for the scripts. The
// desktop has no Facebook SDK: a stand-in answers instead, initialising at
// once, logging in the user configured with SetDesktopUser (none: the login
// is cancelled), failing link shares, and answering the two Graph queries
// from the configured user. Every SDK call is recorded (SdkCalls).
// Static, main thread only; cleared with the engine.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessera {

class FBHelper {
 public:
  using LoginCallback = std::function<void(std::string_view userId, std::string_view accessToken)>;
  using ShareCallback = std::function<void(bool success)>;
  using GraphCallback = std::function<void(std::string_view json)>;

  struct DesktopUser {
    std::string id;
    std::string name;
    std::string accessToken;
  };
  // Who logs in on the desktop (nothing: every login is cancelled).
  static void SetDesktopUser(std::optional<DesktopUser> user);

  static void Init();
  static void FbLogin(LoginCallback callback);
  static void FbLogout();
  static void FBShareLink(std::string_view uri, std::string_view contentTitle, std::string_view contentDesc,
                          std::string_view picUri, ShareCallback callback);
  static void GetMyInfo(GraphCallback callback);
  static void GetFBFriendInGame(GraphCallback callback);

  static bool IsInitialized();
  static bool IsLoggedIn();
};

}  // namespace tessera
