/*
 * Turns command-line options into calls of the 2D and 3D map builders and reports what they made.
 * Each subcommand fills a shared options object while parsing, then its callback stores the real
 * work in the caller's run function. Builder failures come back as results and are rethrown here
 * as exceptions. The 2D path also checks the picture's size before building and adds the shared
 * tile template afterwards.
 */
#include "tools/pack/map_commands.h"

#include <fmt/format.h>

#include <charconv>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/render/image_codec.h"
#include "io/file_io.h"
#include "tools/pack/progress_bar.h"
#include "world/authoring/map3d_builder.h"
#include "world/authoring/map_builder.h"

namespace tessera::pack {
namespace {

// The tile template every 2D map shares: a unit quad whose material (an
// unlit textured one) shows the tile picture the map sets on it, and the
// map folder's bundle settings clamping the tile pictures at their edges,
// so neighbouring tiles meet without a seam of the opposite edge's colour.
// Each file is written only where the game has none of its own.
struct TemplateFile {
  // Relative to the output folder, with forward slashes.
  std::string_view path;
  std::string_view text;
};
// The prefab refers to its material by asset path, so that reference and the second entry's path
// must change together. The quad is one unit wide and centred on its origin, and its texture
// coordinates run from 0 to 1, so one tile picture covers it exactly once.
constexpr TemplateFile TILE_TEMPLATE_FILES[] = {
    {"Map2d/grid/mapgrid.prefab",
     R"({"name": "mapgrid",
 "components": [
  {"type": "MeshFilter", "properties": {"sharedMesh": {"name": "TileQuad",
    "vertices": [[-0.5, -0.5, 0], [0.5, -0.5, 0], [0.5, 0.5, 0], [-0.5, 0.5, 0]],
    "uv": [[0, 0], [1, 0], [1, 1], [0, 1]], "triangles": [0, 2, 1, 0, 3, 2]}}},
  {"type": "MeshRenderer", "properties": {"sharedMaterial": {"$asset": "Map2d/grid/mapgrid.mat"}}}]}
)"},
    {"Map2d/grid/mapgrid.mat", R"({"shader": "Unlit/Texture"})"
                               "\n"},
    {"Map2d/bundle.json", R"({"wrapMode": "Clamp"})"
                          "\n"},
};

void WriteTileTemplateIfMissing(const std::string& outputFolder, Console& console) {
  for (const TemplateFile& file : TILE_TEMPLATE_FILES) {
    const std::filesystem::path path = std::filesystem::path(outputFolder) / file.path;
    // Checked file by file: a game with its own prefab but no material keeps the prefab and gains
    // only the material.
    if (std::filesystem::exists(path)) continue;
    // In a fresh output folder the template's parent folders may not exist yet; where they do,
    // this call changes nothing.
    std::filesystem::create_directories(path.parent_path());
    ReplaceFileBytes(path, std::span(reinterpret_cast<const uint8_t*>(file.text.data()), file.text.size()));
    console.out << "wrote " << file.path << "\n";
  }
}

// Printed below the options in the help of "map build". It is only text, so a change to the
// builder's tile size, mask threshold or units has to be repeated here. In the transfer example, x
// 2.5 and y 1.0 at 100 pixels per unit lie 250 pixels from the left edge and 100 from the bottom.
constexpr std::string_view MAP_BUILD_FORMATS = R"(Inputs:
  Pictures are PNG files; every mask has the map picture's size. A mask is
  light at a pixel when the mean of its red, green and blue is at least 128
  and its alpha at least 128; a cell takes the mask's value at its centre.
  Without --walkable every cell is walkable. Sky cells are walkable only for
  flying characters, whatever the walkable mask says.
  The picture is cut into 256-pixel tiles (the last ones padded transparent);
  its width and height must be whole multiples of --cell.
  --transfers FILE: a JSON array of transfer points, in world units
  (100 pixels each, origin at the picture's lower-left corner):
    [{"idx": 1, "pos": {"x": 2.5, "y": 1.0}, "size": {"x": 0.5, "y": 0.5}}]
  --effects FILE: a JSON object with any of the lists "fgEffectList",
  "bgEffectList", "tfEffectList", "mcEffectList" of the map configuration.)";

// A CLI11 validator accepts by returning an empty string; other text is the error shown to the
// user.
CLI::Validator PositiveMapId() {
  return CLI::Validator(
      [](const std::string& text) {
        int id = 0;
        // Comparing the end pointer refuses trailing characters such as "12a". A number too large
        // for an int is consumed whole but leaves id at 0, so the test for a positive id below
        // refuses it.
        const bool whole = !text.empty() && std::from_chars(text.data(), text.data() + text.size(), id).ptr ==
                                                text.data() + text.size();
        return whole && id > 0 ? std::string() : "a map number is a positive whole number, not " + text;
      },
      "POSITIVE");
}

// A grid whose last cells hang past the picture's edge closes them, which a
// designer rarely means: the picture must divide into whole cells.
void CheckWholeCells(const std::string& picturePath, int cellPixels) {
  int width = 0, height = 0;
  if (!engine::PeekImageSize(ReadFileBytes(picturePath), width, height)) return;  // the build names a bad picture
  // With cells of 32 pixels, 1024 x 640 passes as 32 x 20 cells, while 1000 x 640 is refused
  // because 1000 leaves a remainder of 8. The cell size must not be zero here, which the range
  // check on --cell ensures for a given value.
  if (width % cellPixels == 0 && height % cellPixels == 0) return;
  throw std::runtime_error(fmt::format(
      "the picture {} is {} x {} pixels, which does not divide into cells of {} pixels; use a cell size that divides "
      "both sides (--cell) or resize the picture",
      picturePath, width, height, cellPixels));
}

void AddBuild(CLI::App& map, std::function<int(Console&)>& run) {
  auto* build = map.add_subcommand("build", "Build a 2D map's tiles, navigation grid and configuration from pictures");
  build->footer(std::string(MAP_BUILD_FORMATS));
  // Held by shared pointer because CLI11 writes into its members during parsing, after this
  // function has returned; the callback and the stored command keep it alive until the build.
  auto options = std::make_shared<authoring::MapBuildOptions>();
  build->add_option("--id", options->mapId, "Map number, positive")->required()->check(PositiveMapId());
  build->add_option("--picture", options->picture, "The whole map picture (PNG)")->required()->check(CLI::ExistingFile);
  build->add_option("--walkable", options->walkable, "Mask: light where characters may walk")->check(CLI::ExistingFile);
  build->add_option("--transparent", options->transparent, "Mask: light where characters show half see-through")
      ->check(CLI::ExistingFile);
  build->add_option("--sky", options->sky, "Mask: light where only flying characters may go")->check(CLI::ExistingFile);
  build->add_option("--cell", options->cellPixels, "Grid cell side in pixels (default 32)")
      ->check(CLI::Range(1, authoring::TILE_PIXELS * 16));
  build->add_option("--transfers", options->transfers, "JSON array of transfer points")->check(CLI::ExistingFile);
  build->add_option("--effects", options->effects, "JSON object of effect lists")->check(CLI::ExistingFile);
  build->add_option("-o,--output", options->outputFolder, "Folder of source assets to write into")->required();
  build->callback([&run, options] {
    run = [=](Console& console) {
      // A private copy, because the progress callback set below refers to a local progress bar and
      // must not stay behind in the shared options.
      authoring::MapBuildOptions opts = *options;
      CheckWholeCells(opts.picture, opts.cellPixels);
      // The lambda is called at once to limit the bar's lifetime: it is destroyed before an error
      // is thrown or the summary is printed. After that opts.progress refers to a dead object and
      // must not be called.
      pathfinding::Result<authoring::MapBuildReport> built = [&] {
        ProgressBar bar(console.out, console.isTerminal, "map");
        opts.progress = [&](size_t done, size_t total) { bar.Update(done, total); };
        return authoring::BuildMap(opts);
      }();
      if (!built) throw std::runtime_error(built.ErrorMessage());
      const authoring::MapBuildReport& r = built.Value();
      // Comes after the error check, so a failed build adds no template files.
      WriteTileTemplateIfMissing(opts.outputFolder, console);
      console.out << fmt::format(
          "wrote map {} to {}: {} x {} tiles, {} x {} cells ({} walkable, {} transparent, {} sky), {} files\n",
          opts.mapId, opts.outputFolder, r.xTile, r.yTile, r.xGrid, r.yGrid, r.walkableCells, r.transparentCells,
          r.skyCells, r.written.size());
      // Only a warning: the map is already written and the command still returns 0. It goes to the
      // error stream, apart from the summary.
      if (r.walkableCells == 0) {
        console.err << fmt::format(
            "tessera-pack: warning: no cell of map {} is walkable: characters cannot walk on it (is the --walkable "
            "mask light where they may walk?)\n",
            opts.mapId);
      }
      return 0;
    };
  });
}

// Follows the same pattern as the 2D command, but without a progress bar, a check of the picture
// against the cell size or a tile template.
void AddBuild3D(CLI::App& map, std::function<int(Console&)>& run) {
  auto* build = map.add_subcommand("build3d", "Build a 3D map's height table, grid and configuration from a height picture");
  auto options = std::make_shared<authoring::Map3DBuildOptions>();
  build->add_option("--id", options->mapId, "Map number, positive")->required()->check(PositiveMapId());
  build->add_option("--height", options->heightPicture, "Grey height picture (PNG), one sample per pixel")
      ->required()
      ->check(CLI::ExistingFile);
  build->add_option("--walkable", options->walkable, "Mask: light where characters may walk")->check(CLI::ExistingFile);
  build->add_option("--origin-x", options->originX, "World x of the first pixel column (default 0)");
  build->add_option("--origin-z", options->originZ, "World z of the bottom pixel row (default 0)");
  // The lower bound rules out zero and negative spacing. At a step of 0.35, a row of 101 samples
  // has 100 gaps and so spans 35 world units.
  build->add_option("--step", options->step, "World units between samples (default 0.35)")->check(CLI::Range(0.01f, 1000.0f));
  build->add_option("--low", options->low, "Height of black (default 0)");
  build->add_option("--high", options->high, "Height of white (default 10)");
  build->add_option("--cell", options->cell, "Grid cell side in world units (default 0.5)")->check(CLI::Range(0.01f, 1000.0f));
  build->add_option("-o,--output", options->outputFolder, "Folder of source assets to write into")->required();
  build->callback([&run, options] {
    run = [=](Console& console) {
      // No callback to local state is added, so the shared options can be passed without a copy.
      auto built = authoring::BuildMap3D(*options);
      if (!built) throw std::runtime_error(built.ErrorMessage());
      const authoring::Map3DBuildReport& r = built.Value();
      console.out << fmt::format("wrote 3D map {} to {}: {} x {} height samples, {} x {} cells ({} walkable), {} files\n",
                                 options->mapId, options->outputFolder, r.samplesX, r.samplesZ, r.xGrid, r.yGrid,
                                 r.walkableCells, r.written.size());
      return 0;
    };
  });
}

}  // namespace

void AddMapCommands(CLI::App& app, std::function<int(Console&)>& run) {
  auto* map = app.add_subcommand("map", "Maps: build a 2D map from pictures, build3d a 3D map's ground");
  // Exactly one subcommand must be given, so "map" alone is a parse error and just one of the two
  // callbacks sets run.
  map->require_subcommand(1);
  AddBuild(*map, run);
  AddBuild3D(*map, run);
}

}  // namespace tessera::pack
