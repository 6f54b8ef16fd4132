/*
 * Turns a height picture, and a walkable mask if given, into a height table, a navigation grid and
 * a small configuration. BuildMap3D checks the options, samples the pixels into JSON text and
 * parses that text back into the table from which it takes the ground height of each grid cell.
 * The three files are written after both the table and the grid are complete. Failed checks throw,
 * and BuildMap3D turns a std::exception into an Error result.
 */
#include "world/authoring/map3d_builder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "io/file_io.h"
#include "pathfinding/graph_serializer.h"
#include "world/authoring/map_builder.h"
#include "world/authoring/picture_file.h"
#include "world/map_asset_paths.h"

namespace tessera::authoring {
namespace {

using pathfinding::GridGraph;

std::string HeightText(float height) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, height).ptr;  // shortest form that reads back the same
  return std::string(text, end);
}

void CheckFinite(float value, const char* what) {
  if (!std::isfinite(value)) throw std::runtime_error(std::string(what) + " must be a finite number");
}

void WriteText(const std::filesystem::path& root, const std::string& assetPath, const std::string& text,
               std::vector<std::string>& written) {
  ReplaceFileBytes(root / assetPath, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  written.push_back(assetPath);
}

}  // namespace

pathfinding::Result<Map3DBuildReport> BuildMap3D(const Map3DBuildOptions& options) {
  try {
    if (options.heightPicture.empty()) throw std::runtime_error("no height picture given");
    if (options.outputFolder.empty()) throw std::runtime_error("no output folder given");
    CheckFinite(options.originX, "origin x");
    CheckFinite(options.originZ, "origin z");
    CheckFinite(options.low, "low height");
    CheckFinite(options.high, "high height");
    // Keys carry two decimals: closer samples would share keys.
    if (!(options.step >= 0.01f) || !std::isfinite(options.step)) throw std::runtime_error("step must be at least 0.01");
    // The negated comparison, here and for the step, also refuses NaN, which a plain test for cell
    // <= 0 would let through.
    if (!(options.cell > 0.0f) || !std::isfinite(options.cell)) throw std::runtime_error("cell must be positive");
    const engine::DecodedImage heights = ReadPicture(options.heightPicture);
    const auto walkable = ReadOptionalPicture(options.walkable);
    if (walkable && (walkable->width != heights.width || walkable->height != heights.height)) {
      throw std::runtime_error("walkable mask " + options.walkable + " differs in size from the height picture");
    }

    Map3DHeightData::Record record;
    record.step = options.step;
    record.minPos = {options.originX, 0, options.originZ};
    // The last sample sits width - 1 steps from the origin: 11 pixels at step 0.5 from origin 0
    // end at 5, not 5.5.
    record.maxPos = {options.originX + static_cast<float>(heights.width - 1) * options.step, 0,
                     options.originZ + static_cast<float>(heights.height - 1) * options.step};
    for (int px = 0; px < heights.width; ++px) {
      auto& column = record.data[Map3DHeightData::SampleKey(options.originX + static_cast<float>(px) * options.step)];
      for (int py = 0; py < heights.height; ++py) {
        const uint8_t* p = heights.pixels.data() + (static_cast<std::size_t>(py) * heights.width + px) * 4;
        // The sum is an int, so it cannot wrap at 255. Pixel (51, 102, 153) adds up to 306, grey
        // is 306 / 765 = 0.4, and with heights from 0 to 10 the sample becomes 4.
        const float grey = static_cast<float>(p[0] + p[1] + p[2]) / (3.0f * 255.0f);
        column[Map3DHeightData::SampleKey(options.originZ + static_cast<float>(py) * options.step)] =
            HeightText(options.low + grey * (options.high - options.low));
      }
    }
    const std::string heightJson = JsonHelper::ToJson(record);
    // Reading back the text that will be stored makes the node heights agree with the height file,
    // and a table that does not parse ends the build before anything is written.
    auto table = Map3DHeightData::Parse(heightJson);
    if (!table) throw std::runtime_error("height table: " + table.ErrorMessage());

    // The grid covers each sample's pixel, centred on the sample.
    const float cornerX = options.originX - options.step / 2, cornerZ = options.originZ - options.step / 2;
    const float extentX = static_cast<float>(heights.width) * options.step;
    const float extentZ = static_cast<float>(heights.height) * options.step;
    // Rounded up so that the far edge is covered: 5.5 units with cells of 2 make 2.75, so 3 cells.
    // The counts stay double until the limit has been checked, since a huge extent might not fit
    // an int.
    const double xCells = std::ceil(extentX / options.cell), zCells = std::ceil(extentZ / options.cell);
    if (xCells * zCells > static_cast<double>(GridGraph::MAX_NODES)) {
      throw std::runtime_error("too many grid cells; use larger cells");
    }
    const int xGrid = std::max(1, static_cast<int>(xCells)), yGrid = std::max(1, static_cast<int>(zCells));
    GridGraph grid({.width = xGrid,
                    .depth = yGrid,
                    .nodeSize = options.cell,
                    .center = {cornerX + xGrid * options.cell / 2, 0, cornerZ + yGrid * options.cell / 2},
                    .plane = pathfinding::GridPlane::XZ,
                    .neighbours = pathfinding::Connectivity::Eight,
                    .cutCorners = false},
                   0);
    Map3DBuildReport report;
    for (int cz = 0; cz < yGrid; ++cz) {
      for (int cx = 0; cx < xGrid; ++cx) {
        const int index = grid.Index({cx, cz});
        const pathfinding::Vec3 centre = grid.CellCenter({cx, cz});
        // Counted from the corner, half a step before the first sample: with origin 0 and step 0.5
        // a centre at 0.5 gives 0.75 / 0.5 = 1.5, so pixel 1, whose sample is at 0.5.
        const int px = static_cast<int>(std::floor((centre.x - cornerX) / options.step));
        const int py = static_cast<int>(std::floor((centre.z - cornerZ) / options.step));
        // Centres in the outer half pixel or past the picture lie beyond the sampled range, so
        // they take the height at its edge.
        const float ground = table.Value().GetHeight(std::clamp(centre.x, record.minPos.x, record.maxPos.x),
                                                     std::clamp(centre.z, record.minPos.z, record.maxPos.z));
        grid.SetPosition(index, {centre.x, ground, centre.z});
        if (px < 0 || py < 0 || px >= heights.width || py >= heights.height) continue;
        const bool open = !walkable || IsLight(*walkable, px, py);
        grid.SetFlags(index, pathfinding::NodeFlags::Make(open));
        report.walkableCells += open;
      }
    }
    pathfinding::GraphSet graphs;
    graphs.grids.push_back(std::move(grid));
    report.samplesX = heights.width;
    report.samplesZ = heights.height;
    report.xGrid = xGrid;
    report.yGrid = yGrid;

    const std::filesystem::path root(options.outputFolder);
    const std::vector<std::byte> nav = pathfinding::GraphSerializer::Save(graphs);
    // No earlier step writes, so errors up to here leave the output folder untouched.
    ReplaceFileBytes(root / map_paths::Map3DNavigation(options.mapId),
                   std::span(reinterpret_cast<const uint8_t*>(nav.data()), nav.size()));
    report.written.push_back(map_paths::Map3DNavigation(options.mapId));
    WriteText(root, map_paths::Map3DHeight(options.mapId), heightJson, report.written);
    WriteText(root, map_paths::Map3DConfig(options.mapId), JsonHelper::ToJson(Map3DConfig{options.mapId}),
              report.written);
    return report;
  } catch (const std::exception& e) {
    return pathfinding::Error{e.what()};
  }
}

}  // namespace tessera::authoring
