#pragma once
// Reads a skeleton from the Spine editor's JSON export: the "skeleton"
// header (hash, editor version, size), "bones", "slots", "skins" (array
// form, or the older object form), "events" and "animations".
//
// Animations keep bone rotate/translate/scale/shear timelines (combined
// and, from editor 4.0 on, per-axis ones), slot attachment timelines and
// event keys; every other timeline only counts towards the duration.
// Curves are "stepped", linear, or Bézier: four numbers per channel,
// absolute (time, value) pairs from 4.0 on, 0..1 fractions of the key span
// before (the "curve": c1 with "c2".."c4" members of 3.8 as well).
//
// Outside input: nothing is trusted. A bone or slot naming an unknown or
// later bone, a timeline naming an unknown bone, slot or event, or a file
// that is not a JSON object is refused with a message; numbers are kept
// finite and bounded. Never throws.

#include <memory>
#include <string_view>

#include "engine/runtimes/common/load_result.h"
#include "engine/runtimes/spine/skeleton_data.h"

namespace tessera::engine::spine {

runtimes::LoadResult<std::shared_ptr<SkeletonData>> ReadSkeletonJson(std::string_view json);

}  // namespace tessera::engine::spine
