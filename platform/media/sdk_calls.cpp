/*
 * Appends reported calls to one list per engine; All returns that list by reference, so a later
 * Record or Clear shows through it.
 */
#include "platform/media/sdk_calls.h"


#include "engine/core/per_engine.h"
#include "engine/engine.h"

namespace tessera {
namespace {

struct CallsSlot {
  std::vector<std::string> calls;
};

std::vector<std::string>& Calls() { return engine::PerEngine<CallsSlot>().calls; }

}  // namespace

void SdkCalls::Record(std::string call) { Calls().push_back(std::move(call)); }
const std::vector<std::string>& SdkCalls::All() { return Calls(); }
void SdkCalls::Clear() { Calls().clear(); }

}  // namespace tessera
