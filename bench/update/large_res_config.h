#pragma once
// A resource configuration shaped like a game's, for the benchmarks: grouped
// names, digests, a few dependencies each on resources of shared groups.
// The same count always gives the same configuration.

#include "update/res_config.h"

namespace tessera {

ResConfig MakeLargeResConfig(int entries);

}  // namespace tessera
