#pragma once
// How many CPUs this process may really run on: the CPUs its affinity mask
// allows, cut down to its control group's CPU quota. A phone's big cores, a
// `taskset` or a container limit all make this smaller than the machine's
// core count, and a pool sized to the machine would only queue threads.

#include <cstddef>
#include <optional>
#include <string_view>

namespace tessera::engine {

// At least 1.
std::size_t UsableCpuCount();

// The CPUs a cgroup v2 "cpu.max" text ("QUOTA PERIOD", or "max PERIOD")
// grants, rounded up; nothing when it sets no limit or cannot be read.
std::optional<std::size_t> CpusOfQuota(std::string_view cpuMax);

}  // namespace tessera::engine
