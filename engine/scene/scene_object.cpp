/*
 * Maintains the scene tree: creating, moving, finding, activating and destroying nodes and their
 * components. Activity depends on the whole chain of ancestors, so SetActive and SetParent pass
 * changes down through OnHierarchyActiveChanged, which also gives components their delayed Awake.
 * Destruction has two steps: the subtree is marked at once, so lookups skip it, and the engine is
 * handed the top object to finish later.
 */
#include "engine/scene/scene_object.h"

#include <algorithm>

#include "engine/engine.h"

namespace tessera::engine {

SceneObject::SceneObject(PrivateTag, std::string name) : Object(std::move(name)) {}
SceneObject::~SceneObject() = default;

SceneObject* SceneObject::Create(std::string name, SceneObject* parent) {
  Engine& engine = Engine::Current();
  auto object = std::make_shared<SceneObject>(PrivateTag{}, std::move(name));
  SceneObject* raw = object.get();
  raw->engine_ = &engine;
  // engine_ and the place in the tree must be set before the Transform is added, because Attach
  // uses the engine and checks the ancestors' activity. `raw` stays valid because ownership passes
  // to the engine or the parent.
  engine.Adopt(std::move(object), parent);
  raw->AddComponent<Transform>();
  raw->transform_ = raw->GetComponent<Transform>();
  return raw;
}

bool SceneObject::activeInHierarchy() const {
  for (const SceneObject* o = this; o; o = o->parent_) {
    if (!o->active_ || o->IsDestroyed()) return false;
  }
  return true;
}

void SceneObject::SetActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  OnHierarchyActiveChanged();
}

void SceneObject::OnHierarchyActiveChanged() {
  bool live = activeInHierarchy();
  // Copies: callbacks may add components or children.
  auto components = components_;
  for (auto& c : components) {
    if (c->IsDestroyed()) continue;
    if (live && !c->awoken_) {
      // Set before the call, so Awake runs once even if it changes the object's activity and
      // re-enters this method.
      c->awoken_ = true;
      Engine::Guard([&] { c->Awake(); });
    }
    // Guarded apart from Awake, so an exception there does not keep the component from being
    // enabled.
    Engine::Guard([&] { c->RefreshEnabledState(); });
  }
  auto children = children_;
  for (auto& child : children) child->OnHierarchyActiveChanged();
}

void SceneObject::SetParent(SceneObject* parent, bool worldPositionStays) {
  if (parent == parent_ || parent == this || IsDestroyed()) return;
  for (SceneObject* p = parent; p; p = p->parent_) {
    if (p == this) return;  // would make a cycle
  }
  // Read before relinking, since the same local values give another world pose under a new parent.
  // Only position and rotation are restored, not world scale.
  Vector3 worldPos = transform_->position();
  Quaternion worldRot = transform_->rotation();
  bool wasLive = activeInHierarchy();

  // Keeps the object alive between being erased from the old list and added to the new one.
  std::shared_ptr<SceneObject> self = std::static_pointer_cast<SceneObject>(shared_from_this());
  auto& from = parent_ ? parent_->children_ : engine_->roots_;
  std::erase(from, self);
  parent_ = parent;
  if (parent) {
    parent->children_.push_back(self);
  } else {
    engine_->roots_.push_back(self);
  }
  if (worldPositionStays) {
    transform_->set_position(worldPos);
    transform_->set_rotation(worldRot);
  }
  if (wasLive != activeInHierarchy()) OnHierarchyActiveChanged();
}

SceneObject* SceneObject::FindChild(std::string_view path) const {
  const SceneObject* current = this;
  while (!path.empty() && current) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Empty parts are skipped, so "a//b" and "/a/b" find the same object as "a/b".
    if (part.empty()) continue;
    const SceneObject* next = nullptr;
    // The first child with a matching name is followed without going back: if two are called "a"
    // and only the second holds "b", "a/b" finds nothing. Inactive children match too.
    for (const auto& child : current->children_) {
      if (!child->IsDestroyed() && child->name() == part) {
        next = child.get();
        break;
      }
    }
    current = next;
  }
  // An empty path leaves `current` at this object, which counts as not found.
  return const_cast<SceneObject*>(current == this ? nullptr : current);
}

namespace {
SceneObject* FindActiveByName(const std::vector<std::shared_ptr<SceneObject>>& level, std::string_view name) {
  for (const auto& o : level) {
    // Skipping an inactive object skips its whole subtree. The search is depth first, so a match
    // deep under the first root comes before a later root.
    if (o->IsDestroyed() || !o->activeSelf()) continue;
    if (o->name() == name) return o.get();
    if (auto* found = FindActiveByName(o->children(), name)) return found;
  }
  return nullptr;
}
}  // namespace

SceneObject* SceneObject::Find(std::string_view nameOrPath) {
  Engine& engine = Engine::Current();
  size_t slash = nameOrPath.find('/');
  if (slash == std::string_view::npos) return FindActiveByName(engine.roots(), nameOrPath);
  std::string_view rootName = nameOrPath.substr(0, slash);
  // Roots may share a name, so the search goes on until one of them leads to an active object.
  for (const auto& root : engine.roots()) {
    if (root->IsDestroyed() || root->name() != rootName) continue;
    SceneObject* found = root->FindChild(nameOrPath.substr(slash + 1));
    if (found && found->activeInHierarchy()) return found;
  }
  return nullptr;
}

void SceneObject::Attach(std::shared_ptr<Component> component, const std::type_info& type) {
  Component* raw = component.get();
  raw->owner_ = this;
  raw->typeName_ = engine_->components().NameOf(type);
  components_.push_back(std::move(component));
  engine_->Register(raw);
  // On an inactive object Awake waits until OnHierarchyActiveChanged finds it live. Owner, type
  // name and registration are set by now, so Awake can use them.
  if (activeInHierarchy()) {
    raw->awoken_ = true;
    Engine::Guard([raw] { raw->Awake(); });
    Engine::Guard([raw] { raw->RefreshEnabledState(); });
  }
}

Component* SceneObject::AddComponent(std::string_view typeName) {
  auto component = engine_->components().Create(typeName);
  if (!component) return nullptr;
  Component* raw = component.get();
  // The pointer is a plain Component, so typeid of the object itself is needed to get the concrete
  // type that NameOf looks up.
  const std::type_info& type = typeid(*raw);
  Attach(std::move(component), type);
  return raw;
}

Component* SceneObject::GetComponent(std::string_view typeName) const {
  for (const auto& c : components_) {
    if (!c->IsDestroyed() && c->typeName() == typeName) return c.get();
  }
  return nullptr;
}

void SceneObject::DontDestroyOnLoad() {
  SceneObject* root = this;
  while (root->parent_) root = root->parent_;
  // The mark goes on the root, so calling this on a child keeps the whole tree.
  root->keepAcrossScenes_ = true;
}

bool SceneObject::keptAcrossScenes() const {
  const SceneObject* root = this;
  while (root->parent_) root = root->parent_;
  // Read from the current root, so moving an object under another tree can change the answer.
  return root->keepAcrossScenes_;
}

void SceneObject::MarkTreeDestroyed() {
  MarkDestroyed();
  for (auto& c : components_) c->MarkDestroyed();
  for (auto& child : children_) child->MarkTreeDestroyed();
}

void SceneObject::Destroy(Object* object) {
  // The early return on a destroyed object keeps it from being queued twice.
  if (!object || object->IsDestroyed()) return;
  Engine& engine = Engine::Current();
  if (auto* so = dynamic_cast<SceneObject*>(object)) {
    so->MarkTreeDestroyed();
    engine.QueueDestroy(so);
  } else if (auto* c = dynamic_cast<Component*>(object)) {
    // transform_ is a raw pointer that SceneObject dereferences unchecked, so the Transform has to
    // last as long as its object.
    if (dynamic_cast<Transform*>(c)) return;
    c->MarkDestroyed();
    engine.QueueDestroy(c);
  }
}

}  // namespace tessera::engine
