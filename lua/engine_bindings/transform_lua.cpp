// engine.Transform: position, rotation, scale and the parent chain.

#include "engine/scene/transform.h"
#include "lua/class_builder.h"
#include "lua/engine_bindings/engine_bindings.h"
#include "lua/engine_bindings/engine_values_lua.h"

namespace tessera::lua {

// Properties without a setter, such as lossyScale and childCount, are derived from other state and
// can only be read.
void RegisterTransform(LuaState& state) {
  using engine::Transform;
  using engine::Vector3;
  // There are two ways to change the parent. Assigning `parent` calls SetParent with one argument
  // and leaves the rest to its C++ signature, while the script method SetParent fills in the
  // second argument itself. Neither tests the pointer, so a null parent is handed on to
  // Transform::SetParent as it is.
  state.Class<Transform>("engine.Transform")
      .Base<engine::Component>()
      .Property("position", &Transform::position, &Transform::set_position)
      .Property("localPosition", &Transform::localPosition, &Transform::set_localPosition)
      .Property("localScale", &Transform::localScale, &Transform::set_localScale)
      .Property("eulerAngles", &Transform::eulerAngles, &Transform::set_eulerAngles)
      .Property("localEulerAngles", &Transform::localEulerAngles, &Transform::set_localEulerAngles)
      .Property("lossyScale", &Transform::lossyScale)
      .Property("parent", &Transform::parent, [](Transform& t, Transform* parent) { t.SetParent(parent); })
      .Property("childCount", &Transform::childCount)
      .Method("SetParent",
              [](Transform& t, Transform* parent, std::optional<bool> worldPositionStays) {
                // Leaving out the third script argument means true: child:SetParent(p) passes
                // true, and child:SetParent(p, false) passes false.
                t.SetParent(parent, worldPositionStays.value_or(true));
              })
      // Children are numbered from 0; out of range gives nil.
      .Method("GetChild", &Transform::GetChild)
      .Method("Find", [](Transform& t, std::string_view path) { return t.Find(path); })
      .Method("Translate", &Transform::Translate)
      .Method("TransformPoint", &Transform::TransformPoint)
      .Method("InverseTransformPoint", &Transform::InverseTransformPoint);
}

}  // namespace tessera::lua
