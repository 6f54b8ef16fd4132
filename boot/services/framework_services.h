#pragma once
// The framework's services, as one list in the order they are made. The
// launch stage is what the launcher makes before the update (settings,
// log facade, HTTP, asset manager ...); the host stage is what the Lua host
// makes before its state opens (gestures, tweens, the server link, path
// finding ...). The launcher runs both stages, the player's development
// mode too, so a game sees the same framework either way; only the update
// engine belongs to the launcher alone.

#include <functional>
#include <span>
#include <string_view>

namespace tessera {

enum class ServiceStage { Launch, Host };

struct FrameworkService {
  std::string_view name;
  ServiceStage stage;
  void (*create)();  // null: the launcher's own (the update engine)
};

std::span<const FrameworkService> FrameworkServices();

// Makes the stage's services in list order. `launcherOwn` makes the
// launcher's own entries; without it they are left out, as are the
// services named in `leaveOut`.
void CreateFrameworkServices(ServiceStage stage, const std::function<void()>& launcherOwn = {},
                             std::span<const std::string_view> leaveOut = {});

}  // namespace tessera
