/*
 * Keeps a per-engine list of setters, each paired with a test for the component class it serves,
 * and finds the one that takes a given template property. The built-in setters enter the list on
 * first use, so later registrations sit behind them and, as Apply walks from the end, are asked
 * before them. The functions for renderers, mesh filters and cameras translate template values
 * into engine calls and return false for names they do not know, which passes the property on.
 */
#include "engine/bundle/template_setters.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "engine/core/per_engine.h"
#include "engine/engine.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"

namespace tessera::engine {
namespace {

// The setter may be called only after matches has returned true for the same component, because it
// casts to its class unchecked.
struct Entry {
  std::function<bool(Component&)> matches;
  TemplateSetters::Setter setter;
};

struct SetterList {
  std::vector<Entry> entries;
  size_t builtIn = 0;  // the first entries are the engine's own
  bool seeded = false;
};

void SeedBuiltIns(SetterList& list);

// Access to the list goes through here so that the built-ins are in place before anything is added
// or applied.
SetterList& List() {
  auto& list = PerEngine<SetterList>();
  if (!list.seeded) {
    // SeedBuiltIns takes the list as a parameter and does not come back through List().
    list.seeded = true;
    SeedBuiltIns(list);
    list.builtIn = list.entries.size();
  }
  return list;
}

template <class T>
void Add(SetterList& list, bool (*fn)(T&, std::string_view, const TemplateValue&)) {
  list.entries.push_back({[](Component& c) { return dynamic_cast<T*>(&c) != nullptr; },
                          [fn](Component& c, std::string_view n, const TemplateValue& v) { return fn(static_cast<T&>(c), n, v); }});
}

// An element that is not a Material becomes a null entry instead of being skipped, so later
// materials keep their slots.
std::vector<std::shared_ptr<Material>> Materials(const TemplateValue& v) {
  std::vector<std::shared_ptr<Material>> list;
  for (size_t i = 0; i < v.size(); ++i) list.push_back(v[i].AsAsset<Material>());
  return list;
}

// A malformed element yields a default point, so the count and the indices of the others do not
// shift.
std::vector<Vector3> Points(const TemplateValue& v) {
  std::vector<Vector3> points;
  for (size_t i = 0; i < v.size(); ++i) points.push_back(v[i].AsVector3());
  return points;
}

// An inline mesh: {"vertices": [[x,y,z]...], "uv": [[u,v]...], "colors": [...], "triangles": [...]}.
std::shared_ptr<Mesh> InlineMesh(const TemplateValue& v) {
  auto mesh = std::make_shared<Mesh>();
  mesh->set_name(v["name"].AsString("Mesh"));
  mesh->set_vertices(Points(v["vertices"]));
  std::vector<Vector2> uv;
  for (size_t i = 0; i < v["uv"].size(); ++i) uv.push_back(v["uv"][i].AsVector2());
  mesh->set_uv(std::move(uv));
  std::vector<Color> colors;
  for (size_t i = 0; i < v["colors"].size(); ++i) colors.push_back(v["colors"][i].AsColor());
  mesh->set_colors(std::move(colors));
  std::vector<int> triangles;
  for (size_t i = 0; i < v["triangles"].size(); ++i) triangles.push_back(v["triangles"][i].AsInt());
  // The exception reaches ApplyProperties, which logs it; the mesh is dropped before any component
  // receives it.
  if (!mesh->set_triangles(std::move(triangles))) throw std::invalid_argument("mesh triangles out of range");
  mesh->RecalculateBounds();
  return mesh;
}

// Takes an asset reference or an inline mesh. Anything else gives null, and the callers still pass
// that null on as the new mesh.
std::shared_ptr<Mesh> MeshValue(const TemplateValue& v) {
  if (v.IsAsset()) return v.AsAsset<Mesh>();
  if (v.IsObject()) return InlineMesh(v);
  return nullptr;
}

// The comma expressions run the setter and then yield true, so a known name counts as taken
// whatever its value. False is left for unknown names.
bool SetRenderer(Renderer& r, std::string_view n, const TemplateValue& v) {
  if (n == "sharedMaterials") return r.set_sharedMaterials(Materials(v)), true;
  if (n == "materials") return r.set_materials(Materials(v)), true;
  if (n == "sharedMaterial") return r.set_sharedMaterial(v.AsAsset<Material>()), true;
  if (n == "material") return r.set_material(v.AsAsset<Material>()), true;
  if (n == "lightmapIndex") return r.set_lightmapIndex(v.AsInt(-1)), true;
  if (n == "lightmapScaleOffset") return r.set_lightmapScaleOffset(v.AsVector4({1, 1, 0, 0})), true;
  if (n == "sortingOrder") return r.set_sortingOrder(v.AsInt()), true;
  return false;
}

bool SetMeshFilter(MeshFilter& f, std::string_view n, const TemplateValue& v) {
  if (n == "sharedMesh" || n == "mesh") return f.set_sharedMesh(MeshValue(v)), true;
  return false;
}

bool SetSkinned(SkinnedMeshRenderer& r, std::string_view n, const TemplateValue& v) {
  if (n == "sharedMesh") return r.set_sharedMesh(MeshValue(v)), true;
  return false;
}

bool SetLine(LineRenderer& r, std::string_view n, const TemplateValue& v) {
  if (n == "positions") return r.SetPositions(Points(v)), true;
  if (n == "useWorldSpace") return r.useWorldSpace = v.AsBool(true), true;
  if (n == "startWidth") return r.startWidth = v.AsFloat(1), true;
  if (n == "endWidth") return r.endWidth = v.AsFloat(1), true;
  if (n == "startColor") return r.startColor = v.AsColor(), true;
  if (n == "endColor") return r.endColor = v.AsColor(), true;
  return false;
}

// Fallbacks here serve values of the wrong kind, since a property absent from the template never
// reaches a setter. The end width falls back to 0, unlike the 1 used for lines.
bool SetTrail(TrailRenderer& r, std::string_view n, const TemplateValue& v) {
  if (n == "time") return r.time = v.AsFloat(5), true;
  if (n == "startWidth") return r.startWidth = v.AsFloat(1), true;
  if (n == "endWidth") return r.endWidth = v.AsFloat(0), true;
  if (n == "startColor") return r.startColor = v.AsColor(), true;
  if (n == "endColor") return r.endColor = v.AsColor(), true;
  return false;
}

CameraClearFlags ClearFlags(const TemplateValue& v) {
  // Clamping keeps the cast within the range 0 to 3: 7 becomes 3 and -2 becomes 0.
  if (v.IsNumber()) return CameraClearFlags(std::clamp(v.AsInt(), 0, 3));
  std::string s = v.AsString();
  if (s == "SolidColor") return CameraClearFlags::SolidColor;
  if (s == "Depth") return CameraClearFlags::Depth;
  if (s == "Nothing") return CameraClearFlags::Nothing;
  // Unrecognised text ends here as well, without a warning.
  return CameraClearFlags::Skybox;
}

bool SetCamera(Camera& c, std::string_view n, const TemplateValue& v) {
  if (n == "orthographic") return c.set_orthographic(v.AsBool()), true;
  if (n == "orthographicSize") return c.set_orthographicSize(v.AsFloat(5)), true;
  if (n == "fieldOfView") return c.set_fieldOfView(v.AsFloat(60)), true;
  if (n == "nearClipPlane") return c.set_nearClipPlane(v.AsFloat(0.3f)), true;
  if (n == "farClipPlane") return c.set_farClipPlane(v.AsFloat(1000)), true;
  if (n == "depth") return c.set_depth(v.AsFloat()), true;
  // The fallback ~0 has every bit set, so a malformed mask excludes no layer.
  if (n == "cullingMask") return c.set_cullingMask(v.AsInt(~0)), true;
  if (n == "eventMask") return c.set_eventMask(v.AsInt(~0)), true;
  if (n == "clearFlags") return c.set_clearFlags(ClearFlags(v)), true;
  if (n == "backgroundColor") return c.set_backgroundColor(v.AsColor()), true;
  if (n == "rect") return c.set_rect(v.AsRect({0, 0, 1, 1})), true;
  if (n == "aspect") return c.set_aspect(v.AsFloat()), true;
  if (n == "isMainCamera") return c.set_isMainCamera(v.AsBool()), true;
  return false;
}

// Order matters: Renderer is added first and so asked last. If a component matches both Renderer
// and a later class, the later setter sees the name first and SetRenderer gets what that one
// refuses.
void SeedBuiltIns(SetterList& list) {
  Add<Renderer>(list, SetRenderer);
  Add<MeshFilter>(list, SetMeshFilter);
  Add<SkinnedMeshRenderer>(list, SetSkinned);
  Add<LineRenderer>(list, SetLine);
  Add<TrailRenderer>(list, SetTrail);
  Add<Camera>(list, SetCamera);
}

}  // namespace

void TemplateSetters::Add(std::function<bool(Component&)> matches, Setter setter) {
  List().entries.push_back({std::move(matches), std::move(setter)});
}

bool TemplateSetters::Apply(Component& component, std::string_view name, const TemplateValue& value) {
  // Walks from the newest entry to the oldest: with the six built-ins and one registration, i runs
  // from 6 down to 0. The list is fetched again on each round because a setter may have changed
  // it; entries appended meanwhile lie above i and are not asked for this property.
  for (size_t i = List().entries.size(); i-- > 0;) {
    auto& entries = List().entries;
    if (i >= entries.size() || !entries[i].matches(component)) continue;
    // The copy keeps the running function alive if a registration makes the vector reallocate its
    // entries.
    Setter setter = entries[i].setter;  // a setter may register another
    if (setter(component, name, value)) return true;
  }
  return false;
}

}  // namespace tessera::engine
