/*
 * Maps names to component factories and C++ types back to names; registering a name or type again
 * replaces its earlier entry.
 */
#include "engine/scene/component_registry.h"

namespace tessera::engine {

void ComponentRegistry::Register(std::string name, std::type_index type, Factory factory) {
  // Copied here first, because the next line moves `name` away.
  names_[type] = name;
  factories_[std::move(name)] = std::move(factory);
}

std::shared_ptr<Component> ComponentRegistry::Create(std::string_view name) const {
  auto it = factories_.find(name);
  return it == factories_.end() ? nullptr : it->second();
}

std::string ComponentRegistry::NameOf(std::type_index type) const {
  auto it = names_.find(type);
  return it == names_.end() ? std::string() : it->second;
}

bool ComponentRegistry::Has(std::string_view name) const { return factories_.find(name) != factories_.end(); }

}  // namespace tessera::engine
