/*
 * Turns template JSON into a checked document with its assets already resolved, and builds scene
 * objects from it. Parse reads the JSON, checks the node tree, then resolves the asset references
 * into a map keyed by the address of the JSON value. Instantiate works in two passes over an
 * inactive tree: BuildNode creates objects and components and queues their properties, then
 * ApplyProperties sets them, so a property may refer to an object built later. The document stays
 * unchanged after Parse because the map and the queued properties point into it.
 */
#include "engine/bundle/scene_template.h"

#include <map>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "engine/bundle/json_refs.h"
#include "engine/bundle/template_setters.h"
#include "engine/engine.h"
#include "engine/log/engine_log.h"
#include "engine/render/camera.h"
#include "engine/render/layer.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_object.h"

namespace tessera::engine {

// The map keys are addresses inside doc, so both must live together, and changing doc after
// ResolveAll would break the lookups.
struct SceneTemplate::Data {
  rapidjson::Document doc;
  std::map<const rapidjson::Value*, std::shared_ptr<Asset>> assets;  // resolved $ref values
  std::string rootName;
  int nodes = 0;
};

namespace {

using rapidjson::Value;

// Deepest nesting of any JSON value in a template (nodes and property values).
constexpr int MAX_VALUE_DEPTH = 256;

// A missing member and one that is not a text both give the fallback. The explicit length keeps
// texts with embedded zero characters whole.
std::string Text(const Value& node, const char* key, std::string fallback = {}) {
  auto it = node.FindMember(key);
  return it != node.MemberEnd() && it->value.IsString() ? std::string(it->value.GetString(), it->value.GetStringLength())
                                                        : fallback;
}

const Value* Array(const Value& node, const char* key) {
  auto it = node.FindMember(key);
  return it != node.MemberEnd() && it->value.IsArray() ? &it->value : nullptr;
}

// Checks the node tree's shape; counts nodes.
std::string CheckNode(const Value& node, int depth, int& nodes) {
  if (!node.IsObject()) return "a template node is not an object";
  // Tested before going down, so the recursion here and later in BuildNode is bounded. The root
  // has depth 0, so a node at depth 64 passes and one at 65 is refused.
  if (depth > SceneTemplate::MAX_DEPTH) return "template nested too deeply";
  if (++nodes > SceneTemplate::MAX_NODES) return "template has too many nodes";
  for (const char* key : {"name"}) {
    if (node.HasMember(key) && !node[key].IsString()) return std::string("template node ") + key + " is not a text";
  }
  for (const char* key : {"components", "children"}) {
    if (node.HasMember(key) && !node[key].IsArray()) return std::string("template node ") + key + " is not a list";
  }
  if (node.HasMember("transform") && !node["transform"].IsObject()) return "template node transform is not an object";
  if (const Value* comps = Array(node, "components")) {
    for (const auto& c : comps->GetArray()) {
      // BuildNode and ApplyProperties rely on these checks: they read components and iterate
      // properties without testing for an object again.
      if (!c.IsObject() || !c.HasMember("type") || !c["type"].IsString()) return "template component without a type";
      if (c.HasMember("properties") && !c["properties"].IsObject()) return "template component properties are not an object";
    }
  }
  if (const Value* kids = Array(node, "children")) {
    for (const auto& k : kids->GetArray()) {
      if (auto error = CheckNode(k, depth + 1, nodes); !error.empty()) return error;
    }
  }
  return {};
}

// Resolves every asset reference anywhere in the document, without recursion.
std::string ResolveAll(const Value& root, AssetBundle* bundle, std::map<const Value*, std::shared_ptr<Asset>>& out) {
  // An explicit stack is used because property values may nest far deeper than the nodes that
  // CheckNode has bounded.
  std::vector<std::pair<const Value*, int>> stack{{&root, 0}};
  while (!stack.empty()) {
    auto [v, depth] = stack.back();
    stack.pop_back();
    // Each node level costs two value levels, the children list and the node itself. A node at the
    // limit of 64 lies at 128 and its property values start at 132, so a legal tree leaves ample
    // room below 256.
    if (depth > MAX_VALUE_DEPTH) return "template values nested too deeply";
    // Tested before the plain object case, since a reference is itself a JSON object; its inner
    // members are not walked.
    if (json_refs::IsAssetRef(*v)) {
      out[v] = json_refs::Resolve(*v, bundle);
    } else if (v->IsObject()) {
      for (auto it = v->MemberBegin(); it != v->MemberEnd(); ++it) stack.push_back({&it->value, depth + 1});
    } else if (v->IsArray()) {
      for (const auto& e : v->GetArray()) stack.push_back({&e, depth + 1});
    }
  }
  return {};
}

// The engine's own components, known to every template.
void EnsureEngineComponents(ComponentRegistry& r) {
  // The Has tests make repeated calls harmless and leave a type already registered under that name
  // in place.
  if (!r.Has("Camera")) r.Register<Camera>("Camera");
  if (!r.Has("MeshFilter")) r.Register<MeshFilter>("MeshFilter");
  if (!r.Has("MeshRenderer")) r.Register<MeshRenderer>("MeshRenderer");
  if (!r.Has("SkinnedMeshRenderer")) r.Register<SkinnedMeshRenderer>("SkinnedMeshRenderer");
  if (!r.Has("LineRenderer")) r.Register<LineRenderer>("LineRenderer");
  if (!r.Has("TrailRenderer")) r.Register<TrailRenderer>("TrailRenderer");
}

// Resolves references for one instance. It borrows the template's asset map and the instance's
// root, so it must not outlive the Instantiate call that creates it.
class InstanceContext : public TemplateContext {
 public:
  InstanceContext(const std::map<const Value*, std::shared_ptr<Asset>>& assets, SceneObject* root)
      : assets_(assets), root_(root) {}
  // Looks up by address, not content, so the value must be the very one inside the template's
  // document, not a copy.
  std::shared_ptr<Asset> AssetAt(const Value& ref) const override {
    auto it = assets_.find(&ref);
    return it == assets_.end() ? nullptr : it->second;
  }
  SceneObject* ObjectAt(std::string_view path) const override { return path.empty() ? root_ : root_->FindChild(path); }
  Component* ComponentAt(std::string_view path, std::string_view type) const override {
    SceneObject* obj = ObjectAt(path);
    if (!obj) return nullptr;
    // An empty type means the transform, which is reached through the object itself and not
    // through GetComponent.
    if (type.empty() || type == "Transform") return &obj->transform();
    return obj->GetComponent(type);
  }

 private:
  const std::map<const Value*, std::shared_ptr<Asset>>& assets_;
  SceneObject* root_;
};

// A component whose properties wait until the whole tree exists; the JSON pointer belongs to the
// template.
struct PendingProperties {
  Component* component;
  const Value* properties;
};

void Place(SceneObject& obj, const Value& node) {
  auto it = node.FindMember("transform");
  if (it == node.MemberEnd()) return;
  TemplateValue t(&it->value, nullptr);
  Transform& tr = obj.transform();
  // Each reader gets the current value as its fallback, so a missing or malformed entry leaves
  // that part of the placement as it was. No context is needed because placement holds plain
  // numbers.
  tr.set_localPosition(t["position"].AsVector3(tr.localPosition()));
  tr.set_localRotation(t["rotation"].AsRotation(tr.localRotation()));
  tr.set_localScale(t["scale"].AsVector3(tr.localScale()));
}

// Fills an object that the caller has already created and named, then recurses into its children.
// The "active" flag is also the caller's task: the loop below sets it for children, Instantiate
// for the root.
void BuildNode(const Value& node, SceneObject& obj, const std::string& templateName, std::vector<PendingProperties>& pending) {
  Place(obj, node);
  if (auto it = node.FindMember("layer"); it != node.MemberEnd() && it->value.IsInt()) SetLayer(obj, it->value.GetInt());
  if (const Value* comps = Array(node, "components")) {
    for (const auto& c : comps->GetArray()) {
      std::string type = Text(c, "type");
      Component* component = obj.AddComponent(type);
      if (!component) {
        EngineLog::LogWarning("template " + templateName + ": unknown component type " + type + " on " + obj.name());
        // Only this component is lost; the object, its other components and its children are still
        // built.
        continue;
      }
      if (auto e = c.FindMember("enabled"); e != c.MemberEnd() && e->value.IsBool()) component->set_enabled(e->value.GetBool());
      if (auto p = c.FindMember("properties"); p != c.MemberEnd()) pending.push_back({component, &p->value});
    }
  }
  if (const Value* kids = Array(node, "children")) {
    for (const auto& k : kids->GetArray()) {
      SceneObject* child = SceneObject::Create(Text(k, "name", "GameObject"), &obj);
      if (auto a = k.FindMember("active"); a != k.MemberEnd() && a->value.IsBool()) child->SetActive(a->value.GetBool());
      BuildNode(k, *child, templateName, pending);
    }
  }
}

// Offers each property to the component itself first, then to the registered setters. An exception
// costs just the property that threw it, and the remaining ones are still applied.
void ApplyProperties(const PendingProperties& p, const InstanceContext& ctx, const std::string& templateName) {
  Component& c = *p.component;
  for (auto it = p.properties->MemberBegin(); it != p.properties->MemberEnd(); ++it) {
    std::string_view name(it->name.GetString(), it->name.GetStringLength());
    TemplateValue value(&it->value, &ctx);
    bool taken = false;
    try {
      if (auto* own = dynamic_cast<TemplateConfigurable*>(&c)) taken = own->SetTemplateProperty(name, value);
      if (!taken) taken = TemplateSetters::Apply(c, name, value);
    } catch (const std::exception& e) {
      EngineLog::LogWarning("template " + templateName + ": property " + std::string(name) + " of " + c.typeName() +
                            " failed: " + e.what());
      continue;
    }
    if (!taken) {
      EngineLog::LogWarning("template " + templateName + ": " + c.typeName() + " has no property " + std::string(name));
    }
  }
}

}  // namespace

void RegisterEngineComponents(ComponentRegistry& registry) { EnsureEngineComponents(registry); }

SceneTemplate::SceneTemplate() : data_(std::make_unique<Data>()) {}
SceneTemplate::~SceneTemplate() = default;

BundleResult<std::shared_ptr<SceneTemplate>> SceneTemplate::Parse(std::span<const uint8_t> json, AssetBundle* bundle) {
  using R = BundleResult<std::shared_ptr<SceneTemplate>>;
  // The constructor is private, which rules out make_shared.
  std::shared_ptr<SceneTemplate> t(new SceneTemplate());
  auto& doc = t->data_->doc;
  // Iterative parsing keeps deeply nested input from using up the call stack before the depth
  // checks can run. Parsing stops after the first complete value, so text following it is ignored.
  doc.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag>(reinterpret_cast<const char*>(json.data()),
                                                                               json.size());
  if (doc.HasParseError()) {
    return R::Fail(std::string("template is not JSON: ") + rapidjson::GetParseError_En(doc.GetParseError()) + " at " +
                   std::to_string(doc.GetErrorOffset()));
  }
  // The shape check comes first, so no asset is resolved for a template that is refused for its
  // shape.
  if (auto error = CheckNode(doc, 0, t->data_->nodes); !error.empty()) return R::Fail(error);
  if (auto error = ResolveAll(doc, bundle, t->data_->assets); !error.empty()) return R::Fail(error);
  t->data_->rootName = Text(doc, "name", "GameObject");
  return t;
}

const std::string& SceneTemplate::rootName() const { return data_->rootName; }
int SceneTemplate::nodeCount() const { return data_->nodes; }

SceneObject* SceneTemplate::Instantiate(SceneObject* parent) const {
  if (IsDestroyed()) return nullptr;
  EnsureEngineComponents(Engine::Current().components());
  const Value& root = data_->doc;
  SceneObject* obj = SceneObject::Create(data_->rootName, parent);
  // Built inactive, so no component wakes before its properties are set.
  obj->SetActive(false);
  std::vector<PendingProperties> pending;
  BuildNode(root, *obj, name(), pending);
  // Created after BuildNode, when object paths can be looked up in the finished tree.
  InstanceContext ctx(data_->assets, obj);
  for (const auto& p : pending) ApplyProperties(p, ctx, name());
  auto active = root.FindMember("active");
  // The root becomes active unless the template has a boolean false here; a missing flag or a
  // value such as 0 counts as active.
  obj->SetActive(active == root.MemberEnd() || !active->value.IsBool() || active->value.GetBool());
  return obj;
}

}  // namespace tessera::engine
