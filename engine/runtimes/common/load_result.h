#pragma once
// What the runtimes' readers of outside files return: the value, or the
// message saying why there is none (the engine's one result type). Readers
// never throw on bad input.

#include "engine/bundle/bundle_result.h"

namespace tessera::engine::runtimes {

template <class T>
using LoadResult = BundleResult<T>;

}  // namespace tessera::engine::runtimes
