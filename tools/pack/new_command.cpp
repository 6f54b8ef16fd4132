/*
 * Writes a small starting project from texts compiled in as constants, two pictures drawn in
 * memory and API stubs generated by DescribeScriptApi(). Parsing the command line merely stores an
 * action in `run`; the disk is touched when PackMain calls that action. The action first refuses a
 * target that is already in use, then writes the files, whose parent folders are made on the way,
 * and ends by printing the command that starts the player on them.
 */
#include "tools/pack/new_command.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "boot/bindings/script_api.h"
#include "engine/render/image_codec.h"
#include "io/file_io.h"

namespace fs = std::filesystem;

namespace tessera::pack {
namespace {

// The raw string ends at the first closing parenthesis directly followed by a double quote, so Lua
// code added here must not contain that pair; print("a (b)") would cut the chunk short.
constexpr std::string_view MAIN_LUA = R"(-- The game's entry chunk: the host runs it once and calls the functions of
-- the table it returns: start() once, update(deltaTime) every frame,
-- lateupdate() after every frame's updates.
local game = {}
local frames = 0

function game.start()
  -- The launcher's loading screen goes once the game is up.
  if Utils.HideGameLoading then Utils.HideGameLoading() end
  print("game: start")
end

function game.update(deltaTime)
  frames = frames + 1
  if frames % 60 == 0 then print("game: frame", frames) end
end

function game.lateupdate()
end

return game
)";

// The interface root every package needs: the launcher hands over to the
// scripts on it.
constexpr std::string_view GAME_ROOT = R"({"name": "GameRoot",
 "transform": {"position": [1000, 1000, 0]},
 "components": [
  {"type": "UIRoot"},
  {"type": "UICamera"},
  {"type": "Camera", "properties": {"depth": 1, "clearFlags": "Depth"}}]}
)";

constexpr std::string_view SETTINGS = R"({
  "channel": "dev",
  "httpRoot": "http://127.0.0.1:8080/cdn",
  "resdir": "game",
  "updateMode": 2,
  "showUpdateLog": true,
  "resVersion": 1,
  "svnVersion": 1
}
)";

// The library folder named here has to match the one the action writes tessera.lua to, or the
// editor won't find the stubs.
constexpr std::string_view LUARC = R"({
  "runtime": {"version": "LuaJIT"},
  "workspace": {"library": [".luals"], "checkThirdParty": false},
  "diagnostics": {"globals": ["cjson"]}
}
)";

void Write(const fs::path& path, std::span<const uint8_t> bytes) {
  CreateParentFolder(path);
  WriteFileBytes(path, bytes);
}

void WriteText(const fs::path& path, std::string_view text) {
  Write(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// A 512 x 256 meadow with a darker path, and its walkable mask: light on the
// path's band across the middle.
void WritePictures(const fs::path& art) {
  constexpr int kWidth = 512, kHeight = 256;
  // Filling with 255 makes both pictures opaque, since the loop sets just the three colour bytes
  // of a pixel. The mask is copied from the map, so the sizes agree as `map build` demands.
  engine::DecodedImage map{kWidth, kHeight, std::vector<uint8_t>(size_t(kWidth) * kHeight * 4, 255)};
  engine::DecodedImage walkable = map;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Rows 64 to 191 are the path. With the default 32-pixel cells the centres lie at y = 16,
      // 48, 80 and so on, so cell rows 2 to 5 of 8 become walkable.
      const bool path = y >= 64 && y < 192;
      uint8_t* p = map.pixels.data() + (size_t(y) * kWidth + x) * 4;
      p[0] = path ? 170 : 80;
      p[1] = path ? 140 : 160;
      p[2] = path ? 90 : 70;
      uint8_t* m = walkable.pixels.data() + (size_t(y) * kWidth + x) * 4;
      m[0] = m[1] = m[2] = path ? 255 : 0;
    }
  }
  Write(art / "map.png", engine::EncodePng(map));
  Write(art / "walkable.png", engine::EncodePng(walkable));
}

}  // namespace

void AddNewCommand(CLI::App& app, std::function<int(Console&)>& run) {
  auto dir = std::make_shared<std::string>();
  auto* command = app.add_subcommand("new", "Make a starting project that runs in development mode as made");
  command->add_option("DIR", *dir, "Project folder to make (missing or empty)")->required();
  command->callback([&run, dir] {
    run = [dir](Console& console) {
      const fs::path root(*dir);
      std::error_code ec;
      // A missing folder and an empty one both pass. The test comes before the first write, so a
      // refused folder keeps its contents.
      if (fs::exists(root, ec) && (!fs::is_directory(root, ec) || !fs::is_empty(root, ec))) {
        throw std::runtime_error(*dir + ": exists and is not an empty folder; not touched");
      }
      WriteText(root / "scripts/main.lua", MAIN_LUA);
      WriteText(root / "assets/UI/GameRoot.prefab", GAME_ROOT);
      WriteText(root / "settings.json", SETTINGS);
      WriteText(root / ".luarc.json", LUARC);
      WriteText(root / ".luals/tessera.lua", DescribeScriptApi().stubs);
      WritePictures(root / "art");
      console.out << "made " << *dir << ": scripts/main.lua, assets/UI/GameRoot.prefab, settings.json, art/, "
                  << ".luarc.json\nrun it: tessera-player --data " << (root / "data").string() << " --scripts "
                  << (root / "scripts").string() << " --window\n";
      return 0;
    };
  });
}

}  // namespace tessera::pack
