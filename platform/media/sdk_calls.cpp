/*
 * Keeps the recorded calls in one process-wide list that grows in call order until Clear or an
 * engine reset empties it.
 */
#include "platform/media/sdk_calls.h"

#include <mutex>

#include "engine/engine.h"

namespace tessera {
namespace {

// The first use of the list also adds its reset hook, once per process.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  static std::once_flag hooked;
  std::call_once(hooked, [] { engine::Engine::AddResetHook("platform.SdkCalls", [] { calls.clear(); }); });
  return calls;
}

}  // namespace

void SdkCalls::Record(std::string call) { Calls().push_back(std::move(call)); }
// This is the live list, so a held reference also shows later calls.
const std::vector<std::string>& SdkCalls::All() { return Calls(); }
void SdkCalls::Clear() { Calls().clear(); }

}  // namespace tessera
