#pragma once
// Component types by name, so scripts and scene templates can add
// components by type name ("LuaMain", "Map2DWalker").

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>

#include "engine/scene/component.h"

namespace tessera::engine {

class ComponentRegistry {
 public:
  using Factory = std::function<std::shared_ptr<Component>()>;

  template <class T>
  void Register(std::string name) {
    Register(std::move(name), typeid(T), [] { return std::make_shared<T>(); });
  }
  void Register(std::string name, std::type_index type, Factory factory);

  std::shared_ptr<Component> Create(std::string_view name) const;
  // The registered name of a type, or empty.
  std::string NameOf(std::type_index type) const;
  bool Has(std::string_view name) const;

 private:
  std::map<std::string, Factory, std::less<>> factories_;
  std::map<std::type_index, std::string> names_;
};

}  // namespace tessera::engine
