#pragma once
// The windowed player's TrueType fonts: the folders a scene's labels find
// their font files in by name ("trueTypeFont": "wqy-microhei.ttc"), so the
// launcher's built-in views draw their Chinese text with a CJK font.
//
// The folders come from the environment variable TESSERA_FONT_FOLDERS
// (separated by ':') when it is set, else from the build setting
// TESSERA_FONT_FOLDERS (CMake, default the Debian font package
// fonts-wqy-microhei's folder). Folders that do not exist are left out.
// When no folder holds the built-in views' font the player says so once,
// naming the package to install; those labels then draw blocks in place of
// their glyphs and nothing else changes. Main thread; call after the
// engine is made (the engine's reset clears the folders).

#include <string>
#include <string_view>
#include <vector>

namespace tessera::player {

// The font file the launcher's built-in views name.
inline constexpr std::string_view LAUNCHER_FONT = "wqy-microhei.ttc";

// The folders to search, in order: `environment` (the variable's value, or
// null when unset) or else the build setting, split at ':'.
std::vector<std::string> FontFolders(const char* environment);

// Adds the existing folders of FontFolders(getenv(...)) to the TrueType
// font search; false (after the one message) when none holds LAUNCHER_FONT.
bool AddWindowFontFolders();

}  // namespace tessera::player
