/*
 * Takes the smaller of two CPU counts: the calling thread's affinity mask and the cgroup quota.
 * The quota search turns small system files into text for CpusOfQuota and stops at the first limit
 * found. Nothing is cached, so every call reads the current state.
 */
#include "engine/jobs/cpu_count.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace tessera::engine {
namespace {

std::optional<std::size_t> ParseCount(std::string_view text) {
  std::size_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits, so "max" and "-1" both come back as no count.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::size_t AffinityCpuCount() {
#if defined(__linux__)
  // Sized for machines with more CPUs than a cpu_set_t holds.
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (!set) break;
    const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
    const bool read = sched_getaffinity(0, bytes, set) == 0;
    const int count = read ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (read) return std::size_t(std::max(count, 1));
    // EINVAL means the kernel's mask is larger than this set, so the size doubles and the call is
    // retried.
    if (errno != EINVAL) break;
  }
#endif
  // hardware_concurrency may return 0 when the count is unknown.
  return std::max(1u, std::thread::hardware_concurrency());
}

// A file that cannot be opened gives an empty string, which CpusOfQuota reads as no limit.
std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The cpu.max of this process's own cgroup (v2), then the v1 quota pair.
std::optional<std::size_t> QuotaCpuCount() {
#if defined(__linux__)
  std::istringstream groups(ReadSmallFile("/proc/self/cgroup"));
  for (std::string line; std::getline(groups, line);) {
    if (line.rfind("0::", 0) != 0) continue;
    if (auto cpus = CpusOfQuota(ReadSmallFile("/sys/fs/cgroup" + line.substr(3) + "/cpu.max"))) return cpus;
  }
  if (auto cpus = CpusOfQuota(ReadSmallFile("/sys/fs/cgroup/cpu.max"))) return cpus;
  std::string quota = ReadSmallFile("/sys/fs/cgroup/cpu/cpu.cfs_quota_us");
  std::string period = ReadSmallFile("/sys/fs/cgroup/cpu/cpu.cfs_period_us");
  // On blank text find_last_not_of gives npos, and npos + 1 wraps to 0, so everything is erased.
  auto trim = [](std::string& s) { s.erase(s.find_last_not_of(" \n") + 1); };
  trim(quota);
  trim(period);
  if (!quota.empty() && quota != "-1") return CpusOfQuota(quota + " " + period);
#endif
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> CpusOfQuota(std::string_view cpuMax) {
  while (!cpuMax.empty() && (cpuMax.back() == '\n' || cpuMax.back() == ' ')) cpuMax.remove_suffix(1);
  const std::size_t space = cpuMax.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  auto quota = ParseCount(cpuMax.substr(0, space));
  auto period = ParseCount(cpuMax.substr(space + 1));
  if (!quota || !period || *quota == 0 || *period == 0) return std::nullopt;
  // Rounds up: 150000 over 100000 becomes 249999 / 100000, which is 2.
  return std::max<std::size_t>(1, (*quota + *period - 1) / *period);
}

std::size_t UsableCpuCount() {
  std::size_t cpus = AffinityCpuCount();
  if (auto quota = QuotaCpuCount()) cpus = std::min(cpus, *quota);
  return cpus;
}

}  // namespace tessera::engine
