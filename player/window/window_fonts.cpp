/*
 * Turns a ':'-separated folder list into font search folders and checks whether one of them holds
 * the launch font. AddWindowFontFolders reads the environment and passes the result through
 * FontFolders.
 */
#include "player/window/window_fonts.h"

#include <cstdlib>
#include <filesystem>

#include "engine/ui/text/true_type_font.h"
#include "logging/game_debug.h"

#ifndef TESSERA_FONT_FOLDERS
#define TESSERA_FONT_FOLDERS "/usr/share/fonts/truetype/wqy"
#endif

namespace tessera::player {

std::vector<std::string> FontFolders(const char* environment) {
  const std::string_view list = environment ? std::string_view(environment) : std::string_view(TESSERA_FONT_FOLDERS);
  std::vector<std::string> folders;
  size_t at = 0;
  // The bound includes list.size() so the last part is handled; "::/a:" gives empty parts at 0 and
  // 1, "/a" at 2, an empty one at 5, then stops at 6.
  while (at <= list.size()) {
    size_t end = list.find(':', at);
    if (end == std::string_view::npos) end = list.size();
    if (end > at) folders.emplace_back(list.substr(at, end - at));
    at = end + 1;
  }
  return folders;
}

bool AddWindowFontFolders() {
  const std::vector<std::string> folders = FontFolders(std::getenv("TESSERA_FONT_FOLDERS"));
  bool found = false;
  for (const std::string& folder : folders) {
    // With an error code, a folder that cannot be examined is skipped instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) continue;
    engine::TrueTypeFont::AddSearchFolder(folder);
    // Later folders are still added once the font is found.
    found = found || std::filesystem::is_regular_file(std::filesystem::path(folder) / LAUNCHER_FONT, ec);
  }
  if (!found) {
    std::string searched;
    for (const std::string& folder : folders) searched += (searched.empty() ? "" : ":") + folder;
    GameDebug::LogWarning("window: the launch screen's font " + std::string(LAUNCHER_FONT) + " is in none of \"" +
                                  searched +
                                  "\" (TESSERA_FONT_FOLDERS); its Chinese text draws as blocks. "
                                  "scripts/install-deps installs it (fonts-wqy-microhei)");
  }
  return found;
}

}  // namespace tessera::player
