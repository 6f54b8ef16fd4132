#pragma once
// A named node of the scene tree. Owned by the engine (roots) or by its
// parent (children); callers hold raw pointers within a frame and
// engine::Ref<T> across frames. Destroy() marks the object and everything
// below it destroyed at once; the engine calls OnDestroy and frees them at
// the end of the frame.

#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "engine/core/object.h"
#include "engine/scene/component.h"
#include "engine/scene/transform.h"

namespace tessera::engine {

class Engine;

class SceneObject : public Object {
 public:
  // Creates an active object as a root of the current engine's scene, or as
  // a child of `parent`.
  static SceneObject* Create(std::string name, SceneObject* parent = nullptr);

  struct PrivateTag {
   private:
    friend class SceneObject;
    PrivateTag() = default;
  };
  SceneObject(PrivateTag, std::string name);
  ~SceneObject() override;

  Transform& transform() { return *transform_; }
  const Transform& transform() const { return *transform_; }

  bool activeSelf() const { return active_; }
  bool activeInHierarchy() const;
  void SetActive(bool active);

  SceneObject* parent() const { return parent_; }
  const std::vector<std::shared_ptr<SceneObject>>& children() const { return children_; }
  // nullptr makes it a root. Keeps the world position when asked to.
  void SetParent(SceneObject* parent, bool worldPositionStays = true);
  // Child (or deeper descendant) by "/"-separated path of names.
  SceneObject* FindChild(std::string_view path) const;
  // The first active object in the scene with this name, or, when the name
  // contains "/", the object at that path from a root.
  static SceneObject* Find(std::string_view nameOrPath);

  // Components. Adding by type name uses the engine's component registry and
  // returns nullptr for an unknown name.
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto component = std::make_shared<T>(std::forward<Args>(args)...);
    T* raw = component.get();
    Attach(std::move(component), typeid(T));
    return raw;
  }
  Component* AddComponent(std::string_view typeName);
  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> found;
    for (const auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) found.push_back(t);
    }
    return found;
  }
  template <class T>
  T* GetComponentInChildren() const {
    if (auto* t = GetComponent<T>()) return t;
    for (const auto& child : children_) {
      if (auto* t = child->GetComponentInChildren<T>()) return t;
    }
    return nullptr;
  }
  Component* GetComponent(std::string_view typeName) const;
  const std::vector<std::shared_ptr<Component>>& components() const { return components_; }

  // Keeps this root object (and its children) when the scene changes.
  void DontDestroyOnLoad();
  bool keptAcrossScenes() const;

  // Destroys a scene object or a component (the Transform cannot be destroyed alone).
  static void Destroy(Object* object);

 private:
  friend class Engine;
  void Attach(std::shared_ptr<Component> component, const std::type_info& type);
  void MarkTreeDestroyed();
  void OnHierarchyActiveChanged();

  Engine* engine_ = nullptr;
  SceneObject* parent_ = nullptr;
  std::vector<std::shared_ptr<SceneObject>> children_;
  std::vector<std::shared_ptr<Component>> components_;
  Transform* transform_ = nullptr;
  bool active_ = true;
  bool keepAcrossScenes_ = false;
  bool tornDown_ = false;        // its components and children are destroyed
  bool squeezePending_ = false;  // torn-down children wait to leave children_
};

// A non-owning reference that reads as null once the object is destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(T* object) {  // NOLINT: implicit from raw pointer is the point
    if (object) weak_ = std::static_pointer_cast<T>(object->shared_from_this());
  }
  T* get() const {
    auto strong = weak_.lock();
    return strong && !strong->IsDestroyed() ? strong.get() : nullptr;
  }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() { weak_.reset(); }

 private:
  std::weak_ptr<T> weak_;
};

}  // namespace tessera::engine
