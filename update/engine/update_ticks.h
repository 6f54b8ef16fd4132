#pragma once
// The cache-defeating query value of remote manifest addresses ("?ver="):
// the local time in ticks (100-nanosecond units since 0001-01-01), in decimal.

#include <string>

namespace tessera {

std::string UpdateTicks();

}  // namespace tessera
