/*
 * Loads the sample skeleton for tests: the JSON text is read from the source tree under
 * TESSERA_SOURCE_DIR, then parsed into shared SkeletonData.
 */
#pragma once
// The runtime's small hand-made sample skeleton, for tests.

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/runtimes/spine/skeleton_json.h"

namespace tessera::engine::spine::testing {

// A file that cannot be opened gives an empty string, so the failure shows up in the parse.
inline std::string ReadHeroJson() {
  std::ifstream in(std::string(TESSERA_SOURCE_DIR) + "/engine/runtimes/spine/tests/data/hero.json");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A failed parse fails the test but still returns an empty skeleton, so callers never get null.
inline std::shared_ptr<SkeletonData> LoadHero() {
  auto read = ReadSkeletonJson(ReadHeroJson());
  EXPECT_TRUE(read.ok()) << read.error();
  return read.ok() ? read.value() : std::make_shared<SkeletonData>();
}

}  // namespace tessera::engine::spine::testing
