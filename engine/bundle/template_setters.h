#pragma once
// How scene templates set component properties. A template lists each
// component as {"type": "Camera", "enabled": true, "properties": {...}};
// for every property the instantiation calls, in this order:
//   1. the component's own SetTemplateProperty, when it implements
//      TemplateConfigurable;
//   2. the setters registered for the component's class or its bases, for
//      classes one cannot change (the engine's own components have theirs
//      built in), latest registration first, until one takes it.
// A setter returns false for a property it does not know; the template
// then logs a warning and goes on. Setters run on the main thread after the
// whole instance exists (so $object references resolve) and before the
// instance becomes active (so Awake sees the values).
//
//   class Map3DLightmapData : public engine::Component, public engine::TemplateConfigurable {
//     bool SetTemplateProperty(std::string_view name, const engine::TemplateValue& v) override {
//       if (name == "nearTextureList") { for (size_t i = 0; i < v.size(); ++i) near.push_back(v[i].AsAsset<Texture>()); return true; }
//       return false;
//     }
//   };
//   engine::TemplateSetters::Register<engine::Camera>([](engine::Camera& c, std::string_view name, const engine::TemplateValue& v) { ... });
//
// Registrations are dropped when the engine is destroyed (the built-in
// setters stay).

#include <functional>
#include <string_view>
#include <typeindex>

#include "engine/bundle/template_value.h"
#include "engine/scene/component.h"

namespace tessera::engine {

class TemplateConfigurable {
 public:
  virtual ~TemplateConfigurable() = default;
  virtual bool SetTemplateProperty(std::string_view name, const TemplateValue& value) = 0;
};

class TemplateSetters {
 public:
  using Setter = std::function<bool(Component&, std::string_view name, const TemplateValue& value)>;
  // For components whose class is `T` or derives from it.
  template <class T>
  static void Register(std::function<bool(T&, std::string_view, const TemplateValue&)> setter) {
    Add([](Component& c) { return dynamic_cast<T*>(&c) != nullptr; },
        [setter = std::move(setter)](Component& c, std::string_view name, const TemplateValue& v) {
          return setter(static_cast<T&>(c), name, v);
        });
  }
  // True when some setter took the property.
  static bool Apply(Component& component, std::string_view name, const TemplateValue& value);

 private:
  static void Add(std::function<bool(Component&)> matches, Setter setter);
};

}  // namespace tessera::engine
