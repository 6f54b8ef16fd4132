/*
 * Turns a map picture and optional masks into a navigation grid, a configuration and a set of
 * square PNG tiles. BuildMap reads and checks its inputs first, has BuildNavigationGrid classify
 * the cells from the masks, counts them for the report and then writes navigation, configuration
 * and tiles in that order. Masks are sampled at the picture's pixel coordinates, which is why
 * their sizes must match. A std::exception ends the build and comes back as an Error result; files
 * written by then stay in place.
 */
#include "world/authoring/map_builder.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "io/file_io.h"
#include "io/json_helper.h"
#include "pathfinding/graph_serializer.h"
#include "world/authoring/picture_file.h"
#include "world/map_asset_paths.h"

namespace tessera::authoring {
namespace {

using pathfinding::Error;
using pathfinding::GridGraph;
namespace NodeFlags = pathfinding::NodeFlags;

// One effect file supplies all four lists, which BuildMap moves into the configuration's lists of
// the same names.
struct EffectLists {
  std::vector<GridMapEffectData> fgEffectList;
  std::vector<GridMapEffectData> bgEffectList;
  std::vector<GridMapEffectData> tfEffectList;
  std::vector<GridMapEffectData> mcEffectList;
  TESSERA_JSON_FIELDS(fgEffectList, bgEffectList, tfEffectList, mcEffectList)
};

// A parse error is rethrown with the kind of file and its path in front. Reading sits outside the
// try, so its errors pass unchanged.
template <class T>
T ReadJsonFile(const std::string& path, const char* what) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  try {
    return JsonHelper::Parse<T>(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string(what) + " " + path + ": " + e.what());
  }
}

void CheckSameSize(const engine::DecodedImage& picture, const std::optional<engine::DecodedImage>& mask,
                   const std::string& path) {
  if (mask && (mask->width != picture.width || mask->height != picture.height)) {
    throw std::runtime_error("mask " + path + " is " + std::to_string(mask->width) + "x" +
                             std::to_string(mask->height) + ", the map picture " + std::to_string(picture.width) +
                             "x" + std::to_string(picture.height));
  }
}

void Write(const std::filesystem::path& root, const std::string& assetPath, std::span<const uint8_t> bytes,
           MapBuildReport& report) {
  ReplaceFileBytes(root / assetPath, bytes);
  report.written.push_back(assetPath);
}

}  // namespace

bool IsLight(const engine::DecodedImage& image, int x, int y) {
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return false;
  const uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
  // Light means a mean of at least 128 over red, green and blue and an alpha of at least 128:
  // (255, 129, 0) sums to 384 and just passes.
  return p[0] + p[1] + p[2] >= 3 * 128 && p[3] >= 128;
}

GridGraph BuildNavigationGrid(int width, int height, int cellPixels, const MapMasks& masks) {
  // Rounds up, so a partial cell at the edge counts: 1000 pixels at 32 per cell give 1031 / 32 =
  // 32 cells.
  const int xGrid = (width + cellPixels - 1) / cellPixels;
  const int yGrid = (height + cellPixels - 1) / cellPixels;
  // 100 pixels make one world unit, so a 32-pixel cell is 0.32 wide.
  const float size = static_cast<float>(cellPixels) / 100.0f;
  GridGraph grid({.width = xGrid,
                  .depth = yGrid,
                  .nodeSize = size,
                  .center = {xGrid * size / 2, yGrid * size / 2, 0},
                  .plane = pathfinding::GridPlane::XY,
                  .neighbours = pathfinding::Connectivity::Eight,
                  .cutCorners = false},
                 0);
  for (int cy = 0; cy < yGrid; ++cy) {
    for (int cx = 0; cx < xGrid; ++cx) {
      // The pixel at the centre decides for the whole cell. In a picture 1000 pixels wide with 32
      // per cell, column 31 samples 992 + 16 = 1008, which is past the picture.
      const int px = cx * cellPixels + cellPixels / 2, py = cy * cellPixels + cellPixels / 2;
      if (px >= width || py >= height) continue;  // past the picture: closed
      const bool sky = masks.sky && IsLight(*masks.sky, px, py);
      // Sky takes precedence: a cell light in the sky mask is walkable with tag 1 even where the
      // walkable mask is dark. Without a walkable mask, each cell whose centre is inside the
      // picture is open.
      const bool walkable = sky || !masks.walkable || IsLight(*masks.walkable, px, py);
      const bool transparent = masks.transparent && IsLight(*masks.transparent, px, py);
      grid.SetFlags(grid.Index({cx, cy}), NodeFlags::Make(walkable, sky ? 1u : 0u, transparent));
    }
  }
  return grid;
}

// Starts from zeroed pixels, so the part of an edge tile past the picture stays transparent black.
// Rows keep the picture's order.
engine::DecodedImage CutTile(const engine::DecodedImage& picture, int i, int j) {
  engine::DecodedImage tile{TILE_PIXELS, TILE_PIXELS,
                            std::vector<uint8_t>(static_cast<std::size_t>(TILE_PIXELS) * TILE_PIXELS * 4, 0)};
  const int x0 = i * TILE_PIXELS, y0 = j * TILE_PIXELS;
  // The picture columns left for this tile, at most TILE_PIXELS; the limit keeps each row's copy
  // from running into the next source row.
  const int columns = std::clamp(picture.width - x0, 0, TILE_PIXELS);
  for (int row = 0; row < TILE_PIXELS && y0 + row < picture.height; ++row) {
    const uint8_t* from = picture.pixels.data() + (static_cast<std::size_t>(y0 + row) * picture.width + x0) * 4;
    std::memcpy(tile.pixels.data() + static_cast<std::size_t>(row) * TILE_PIXELS * 4, from,
                static_cast<std::size_t>(columns) * 4);
  }
  return tile;
}

pathfinding::Result<MapBuildReport> BuildMap(const MapBuildOptions& options) {
  try {
    if (options.picture.empty()) throw std::runtime_error("no map picture given");
    if (options.outputFolder.empty()) throw std::runtime_error("no output folder given");
    if (options.cellPixels < 1 || options.cellPixels > 4096) {
      throw std::runtime_error("cell size must be 1 to 4096 pixels");
    }
    const engine::DecodedImage picture = ReadPicture(options.picture);
    const auto walkable = ReadOptionalPicture(options.walkable);
    const auto transparent = ReadOptionalPicture(options.transparent);
    const auto sky = ReadOptionalPicture(options.sky);
    CheckSameSize(picture, walkable, options.walkable);
    CheckSameSize(picture, transparent, options.transparent);
    CheckSameSize(picture, sky, options.sky);

    GridMapConfig config;
    config.id = std::to_string(options.mapId);
    config.xTile = (picture.width + TILE_PIXELS - 1) / TILE_PIXELS;
    config.yTile = (picture.height + TILE_PIXELS - 1) / TILE_PIXELS;
    if (!options.transfers.empty()) {
      config.transferList = ReadJsonFile<std::vector<GridMapTransferData>>(options.transfers, "transfer file");
    }
    if (!options.effects.empty()) {
      EffectLists effects = ReadJsonFile<EffectLists>(options.effects, "effect file");
      config.fgEffectList = std::move(effects.fgEffectList);
      config.bgEffectList = std::move(effects.bgEffectList);
      config.tfEffectList = std::move(effects.tfEffectList);
      config.mcEffectList = std::move(effects.mcEffectList);
    }
    // Same rounding as in BuildNavigationGrid, done first so that an oversized grid is refused
    // before it is built. The product is 64-bit: 50000 x 50000 one-pixel cells are 2.5 billion,
    // too many for a 32-bit int.
    const std::int64_t cells = std::int64_t{(picture.width + options.cellPixels - 1) / options.cellPixels} *
                               ((picture.height + options.cellPixels - 1) / options.cellPixels);
    if (cells > GridGraph::MAX_NODES) throw std::runtime_error("too many grid cells; use larger cells");
    pathfinding::GraphSet graphs;
    // A null pointer stands for an absent mask. The others point into the local pictures above,
    // which outlive the call.
    graphs.grids.push_back(BuildNavigationGrid(picture.width, picture.height, options.cellPixels,
                                               {walkable ? &*walkable : nullptr,
                                                transparent ? &*transparent : nullptr, sky ? &*sky : nullptr}));
    const GridGraph& grid = graphs.grids.front();

    MapBuildReport report;
    report.xTile = config.xTile;
    report.yTile = config.yTile;
    report.xGrid = grid.Width();
    report.yGrid = grid.Depth();
    for (const std::uint32_t flags : grid.AllFlags()) {
      // Counts ground cells only: sky cells are walkable too, but carry tag 1 and are counted
      // apart. A transparent cell can also count as one of the others.
      report.walkableCells += NodeFlags::Walkable(flags) && NodeFlags::Tag(flags) == 0;
      report.transparentCells += NodeFlags::Transparent(flags);
      report.skyCells += NodeFlags::Tag(flags) == 1;
    }

    const std::filesystem::path root(options.outputFolder);
    // One step per tile plus one each for navigation and configuration: 3 x 2 tiles make 8.
    const std::size_t steps = static_cast<std::size_t>(config.xTile) * config.yTile + 2;
    std::size_t done = 0;
    const auto advance = [&] {
      if (options.progress) options.progress(++done, steps);
    };
    const std::vector<std::byte> nav = pathfinding::GraphSerializer::Save(graphs);
    Write(root, map_paths::Map2DNavigation(options.mapId),
          std::span(reinterpret_cast<const uint8_t*>(nav.data()), nav.size()), report);
    advance();
    const std::string json = config.ToJson();
    Write(root, map_paths::Map2DConfig(options.mapId),
          std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()), report);
    advance();
    for (int i = 0; i < config.xTile; ++i) {
      for (int j = 0; j < config.yTile; ++j) {
        const std::vector<uint8_t> png = engine::EncodePng(CutTile(picture, i, j));
        if (png.empty()) throw std::runtime_error("could not encode tile " + std::to_string(i) + "_" + std::to_string(j));
        Write(root, map_paths::Map2DTile(options.mapId, i, j), png, report);
        advance();
      }
    }
    return report;
  } catch (const std::exception& e) {
    return Error{e.what()};
  }
}

}  // namespace tessera::authoring
