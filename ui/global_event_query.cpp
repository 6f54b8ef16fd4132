/*
 * Keeps the queried script function in per-engine state and exposes it as null unless valid, so
 * Invoke can test one pointer.
 */
#include "ui/global_event_query.h"

#include "engine/core/per_engine.h"

namespace tessera {
namespace {

struct Query {
  lua::ScriptFunction function;
};
Query& State() { return engine::PerEngine<Query>(); }

}  // namespace

void GlobalEventQuery::Set(lua::ScriptFunction callback) { State().function = std::move(callback); }

const lua::ScriptFunction* GlobalEventQuery::Function() {
  const auto& fn = State().function;
  return fn.valid() ? &fn : nullptr;
}

}  // namespace tessera
