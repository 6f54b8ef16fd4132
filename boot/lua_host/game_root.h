#pragma once
// Starts the game: the "GameRoot" object, kept across scenes, made from the
// interface root template "UI/GameRoot.prefab" when the asset manager has
// it (else an empty object, logged), with the Lua host added by type name.
// The launcher's hand-over and the player's development mode both start
// the game this way.

#include <string>

namespace tessera {

class LuaMain;

struct GameRootStart {
  LuaMain* host = nullptr;
  std::string error;  // empty: the host started
};

// `fromTemplate` false: an empty object without asking for the template.
GameRootStart StartGameRoot(bool fromTemplate = true);

}  // namespace tessera
