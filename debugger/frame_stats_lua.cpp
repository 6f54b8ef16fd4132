/*
 * Adds each frame's times to running totals until the summed game time reaches a second, then
 * turns the totals into one line of text and starts again from zero. The Lua heap, the bundles and
 * the handles are not summed but read once, when the line is made.
 */
#include "debugger/frame_stats.h"

#include <algorithm>
#include <cstdio>

#include "boot/lua_host/lua_main.h"
#include "engine/bundle/asset_bundle.h"
#include "lua/lua_api.h"
#include "lua/lua_state.h"

namespace tessera::debugger {
namespace {

std::string Milliseconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f ms", seconds * 1000);
  return text;
}

}  // namespace

bool FrameStats::EndFrame(double frameSeconds, double gameSeconds) {
  ++frames_;
  frameTotal_ += frameSeconds;
  frameSlowest_ = std::max(frameSlowest_, frameSeconds);
  if (const LuaMain* host = LuaMain::Instance()) {
    scriptTotal_ += host->scriptSeconds();
    collectorTotal_ += host->collectorSeconds();
  }
  gameSeconds_ += gameSeconds;
  // The 1e-9 absorbs rounding: ten frames of 0.1 s add up to 0.9999999999999999, which still
  // completes the second on the tenth.
  if (gameSeconds_ + 1e-9 < 1.0) return false;
  // Has to run before the resets below, since it reads the totals they clear.
  Summarise();
  gameSeconds_ = 0;
  frames_ = 0;
  frameTotal_ = frameSlowest_ = scriptTotal_ = collectorTotal_ = 0;
  drawCalls_ = quads_ = 0;
  framesDrawn_ = 0;
  return true;
}

void FrameStats::Summarise() {
  const double n = std::max(frames_, 1);
  line_ = "stats: frame " + Milliseconds(frameTotal_ / n) + " (slowest " + Milliseconds(frameSlowest_) +
          "), script " + Milliseconds(scriptTotal_ / n) + ", collector " + Milliseconds(collectorTotal_ / n);
  const LuaMain* host = LuaMain::Instance();
  lua::LuaState* state = host ? host->luaState() : nullptr;
  if (state != nullptr) line_ += ", lua " + std::to_string(lua_gc(state->L(), LUA_GCCOUNT, 0)) + " KB";
  line_ += ", bundles " + std::to_string(engine::AssetBundle::GetAllLoadedAssetBundles().size());
  if (framesDrawn_ > 0) {
    // Whole-number division: 100 draw calls over 60 drawn frames show as 1.
    line_ += ", draw calls " + std::to_string(drawCalls_ / framesDrawn_) + ", quads " + std::to_string(quads_ / framesDrawn_);
  }
  if (state == nullptr) return;
  auto census = state->objects().Census();
  std::sort(census.begin(), census.end(), [](const auto& a, const auto& b) {
    // Most handles first, living and destroyed together; equal totals go by name. The loop below
    // prints the first eight classes.
    return a.alive + a.gone != b.alive + b.gone ? a.alive + a.gone > b.alive + b.gone : a.name < b.name;
  });
  line_ += ", handles";
  for (std::size_t i = 0; i < census.size() && i < 8; ++i) {
    line_ += (i == 0 ? " " : ", ") + census[i].name + " " + std::to_string(census[i].alive);
    if (census[i].gone > 0) line_ += " (" + std::to_string(census[i].gone) + " destroyed)";
  }
  if (census.empty()) line_ += " none";
}

}  // namespace tessera::debugger
