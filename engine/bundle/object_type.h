#pragma once
// The kind of engine object a load asks for: an exact class and a test for
// "is this object of that class or one derived from it". ObjectType::Any()
// is the general object kind (no restriction).
//
//   bundle->LoadAsset("LoginBg", ObjectType::Of<Texture>());   // Texture2D matches too
//   ObjectType::Of<Texture>().IsExactly(*tex2d)                 // false

#include <string>
#include <typeindex>
#include <typeinfo>

#include "engine/core/object.h"

namespace tessera::engine {

class ObjectType {
 public:
  template <class T>
  static ObjectType Of() {
    return ObjectType(typeid(T), [](const Object& o) { return dynamic_cast<const T*>(&o) != nullptr; });
  }
  static ObjectType Any() { return Of<Object>(); }

  bool IsAny() const { return type_ == std::type_index(typeid(Object)); }
  // The object is of this class or derived from it.
  bool Matches(const Object& o) const { return isInstance_(o); }
  // The object's own class is exactly this one (or this is Any()).
  bool IsExactly(const Object& o) const { return IsAny() || std::type_index(typeid(o)) == type_; }
  std::type_index type() const { return type_; }
  bool operator==(const ObjectType& o) const { return type_ == o.type_; }

 private:
  using Test = bool (*)(const Object&);
  ObjectType(std::type_index type, Test test) : type_(type), isInstance_(test) {}
  std::type_index type_;
  Test isInstance_;
};

}  // namespace tessera::engine
