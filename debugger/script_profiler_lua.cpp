/*
 * Gathers script time in three maps held by Impl: whole stacks, the time of a function itself, and
 * its total time. The host's phase observer opens and closes a phase; samples that arrive in
 * between are filed under that phase, others under the engine root. When a phase or a frame ends,
 * the wall time its samples did not cover is added to the phase or to engine, so time without
 * samples still shows. The observer and the sampler reach Impl through raw pointers, which is why
 * the destructor detaches them before Impl is freed.
 */
#include "debugger/script_profiler.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <vector>

#include "boot/lua_host/lua_main.h"
#include "lua/lua_api.h"
#include "lua/lua_state.h"
#include "lua/state_core.h"

#if !defined(TESSERA_PUC_LUA)
#include <luajit.h>
#endif

namespace tessera::debugger {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kEngine = "engine";
#if defined(TESSERA_PUC_LUA)
// A sample walks the stack and names its frames: every ten thousand
// instructions keeps that cost small and still samples far finer than a
// millisecond.
constexpr int kInstructionsPerSample = 10000;
#else
constexpr int kSampleMs = 1;
#endif

double MicrosecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

}  // namespace

struct ScriptProfiler::Impl {
  static Impl* active;

  lua_State* L = nullptr;
  std::shared_ptr<lua::detail::StateCore> core;  // tells whether the state has closed
  std::map<std::string, double> folded;
  std::map<std::string, double> self;
  std::map<std::string, double> total;
  const char* phase = nullptr;
  Clock::time_point phaseStart;
  Clock::time_point lastSample = Clock::now();
  double sampledInPhase = 0;
  double sampledOutside = 0;
  double phasesThisFrame = 0;

  // The last name in the string is the running function and gets the time as its own. A name that
  // occurs more than once gets it once in its total, so recursion is not counted twice: 1000 us
  // for "a:f;b:g;a:f" adds 1000 to the totals of a:f and b:g, and 1000 to the own time of a:f.
  void AddSample(const std::string& rootFirstStack, double microseconds) {
    const std::string prefix = std::string("frame;") + (phase ? phase : kEngine);
    folded[prefix + ";" + rootFirstStack] += microseconds;
    (phase ? sampledInPhase : sampledOutside) += microseconds;
    std::set<std::string> seen;
    std::size_t start = 0;
    std::string leaf;
    while (start <= rootFirstStack.size()) {
      std::size_t end = rootFirstStack.find(';', start);
      if (end == std::string::npos) end = rootFirstStack.size();
      leaf = rootFirstStack.substr(start, end - start);
      if (seen.insert(leaf).second) total[leaf] += microseconds;
      start = end + 1;
    }
    self[leaf] += microseconds;
  }

  void OnPhase(const char* name, bool entering) {
    if (entering) {
      phase = name;
      phaseStart = Clock::now();
      lastSample = phaseStart;
      sampledInPhase = 0;
      return;
    }
    const double elapsed = MicrosecondsSince(phaseStart);
    phasesThisFrame += elapsed;
    // Files what the samples left uncovered: 5000 us elapsed with 3000 sampled puts 2000 on the
    // phase itself. When the samples add up to more than the clock measured, nothing is added and
    // they stand as they are.
    if (elapsed > sampledInPhase) folded[std::string("frame;") + name] += elapsed - sampledInPhase;
    phase = nullptr;
    lastSample = Clock::now();
  }

#if defined(TESSERA_PUC_LUA)
  static void CountHook(lua_State* T, lua_Debug*) {
    if (active == nullptr) return;
    std::vector<std::string> frames;
    lua_Debug ar;
    for (int level = 0; lua_getstack(T, level, &ar) && level < 64; ++level) {
      lua_getinfo(T, "Sn", &ar);
      std::string chunk = ar.source[0] == '@' || ar.source[0] == '=' ? ar.source + 1 : ar.short_src;
      if (*ar.what == 'C') chunk = "[C]";
      frames.push_back(chunk + ":" + (ar.name ? ar.name : std::to_string(ar.linedefined)));
    }
    std::string stack;
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) stack += (stack.empty() ? "" : ";") + *it;
    const double weight = MicrosecondsSince(active->lastSample);
    active->lastSample = Clock::now();
    active->AddSample(stack, weight);
  }
#else
  static void JitSample(void* data, lua_State* T, int samples, int vmstate) {
    auto* self = static_cast<Impl*>(data);
    std::size_t length = 0;
    // The negative depth dumps up to 64 frames from the root down, the order AddSample expects. Z
    // drops the separator after the last frame; with it AddSample would take an empty name for the
    // leaf.
    const char* text = luaJIT_profile_dumpstack(T, "FZ;", -64, &length);
    std::string stack(text, length);
    if (vmstate == 'G') stack += ";(collector)";
    self->AddSample(stack, samples * kSampleMs * 1000.0);
  }
#endif
};

ScriptProfiler::Impl* ScriptProfiler::Impl::active = nullptr;

ScriptProfiler::ScriptProfiler(lua::LuaState& state) : impl_(std::make_unique<Impl>()) {
  impl_->L = state.L();
  impl_->core = state.core();
  Impl::active = impl_.get();
  LuaMain::SetPhaseObserver([impl = impl_.get()](const char* name, bool entering) { impl->OnPhase(name, entering); });
#if defined(TESSERA_PUC_LUA)
  lua_sethook(impl_->L, Impl::CountHook, LUA_MASKCOUNT, kInstructionsPerSample);
#else
  const std::string mode = "i" + std::to_string(kSampleMs);
  luaJIT_profile_start(impl_->L, mode.c_str(), Impl::JitSample, impl_.get());
#endif
}

ScriptProfiler::~ScriptProfiler() {
  Impl::active = nullptr;
  LuaMain::SetPhaseObserver(nullptr);
  // L is a raw copy that dangles once the state has closed, so the shared core is asked before any
  // Lua call.
  if (impl_->core->L == nullptr) return;
#if defined(TESSERA_PUC_LUA)
  lua_sethook(impl_->L, nullptr, 0, 0);
#else
  luaJIT_profile_stop(impl_->L);
#endif
}

void ScriptProfiler::EndFrame(double seconds) {
  // Phases come off at their full elapsed time, which already includes the samples inside them, so
  // sampledOutside is the one sample sum subtracted here. A frame of 16000 us with 5000 in phases
  // and 4000 sampled outside them leaves 7000 for engine.
  const double outside = seconds * 1e6 - impl_->phasesThisFrame - impl_->sampledOutside;
  if (outside > 0) impl_->folded[std::string("frame;") + kEngine] += outside;
  impl_->phasesThisFrame = 0;
  impl_->sampledOutside = 0;
}

bool ScriptProfiler::WriteFolded(const std::string& path, std::string& error) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const auto& [stack, microseconds] : impl_->folded) {
    const auto whole = static_cast<long long>(microseconds + 0.5);
    if (whole > 0) out << stack << ' ' << whole << '\n';
  }
  // A failed open leaves the stream in a failed state as well, so the single check after the flush
  // covers opening, writing and flushing.
  out.flush();
  if (!out) {
    error = "cannot write the profile " + path;
    return false;
  }
  return true;
}

std::string ScriptProfiler::Summary(std::size_t rows) const {
  std::vector<std::pair<double, std::string>> bySelf;
  for (const auto& [name, microseconds] : impl_->self) bySelf.emplace_back(microseconds, name);
  std::sort(bySelf.rbegin(), bySelf.rend());
  std::string out = "profile:   self ms   total ms  function\n";
  char line[512];
  for (std::size_t i = 0; i < bySelf.size() && i < rows; ++i) {
    const auto& [selfUs, name] = bySelf[i];
    std::snprintf(line, sizeof line, "profile: %9.2f  %9.2f  %s\n", selfUs / 1000, impl_->total[name] / 1000,
                  name.c_str());
    out += line;
  }
  return out;
}

}  // namespace tessera::debugger
