#pragma once
// The launch scene: the "GameLauncher" object, whose component runs the
// launch and which is also the UI root its views go under (it carries the
// root and the UI camera), so destroying it removes the launch screen too. Register adds the toolkit's and the
// launcher's component types to the engine and the scene under kName; the
// framework's own components (LuaMain) must be registered too
// (RegisterFrameworkComponents), since the hand-over adds the Lua host by
// type name.

#include <string_view>

namespace tessera {
namespace engine {
class Engine;
}

class LaunchScene {
 public:
  static constexpr std::string_view kName = "Launch";
  static void Register(engine::Engine& engine);
  static void Build(engine::Engine& engine);
};

}  // namespace tessera
