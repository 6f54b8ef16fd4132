/*
 * Both constructors draw instance ids from one process-wide atomic counter, so objects created
 * concurrently get different ids.
 */
#include "engine/core/object.h"

#include <atomic>

namespace tessera::engine {
namespace {
std::atomic<int64_t> nextInstanceId{1};
}

Object::Object() : instanceId_(nextInstanceId.fetch_add(1)) {}
Object::Object(std::string name) : name_(std::move(name)), instanceId_(nextInstanceId.fetch_add(1)) {}
Object::~Object() = default;

}  // namespace tessera::engine
