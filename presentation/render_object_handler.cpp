/*
 * Keeps a list of shared materials and writes shader values to all of them, at once or over
 * several frames as a fade. SetMats, AddRenderObj and RenderAddMat fill the list and run
 * ApplyStanding on each material before it joins, so newcomers match the standing values set so
 * far. Single materials leave through Drop, which also ends their fade. StartFade queues the fades
 * that Update advances each frame. GetBatchObject finds a handler only after its Awake has entered
 * it in the map.
 */
#include "presentation/render_object_handler.h"

#include <algorithm>
#include <map>
#include <string>

#include "engine/core/per_engine.h"
#include "engine/engine.h"
#include "engine/scene/scene_object.h"
#include "presentation/material_utils.h"

namespace tessera {
namespace {

constexpr std::string_view TERRAIN = "_Terrain";
constexpr std::string_view COLOR_ALPHA = "_ColorAlpha";
constexpr std::string_view OUTLINE = "_Outline";
constexpr std::string_view ALPHA = "_Alpha";

// Instance id -> handler; a destroyed handler leaves a null entry.
struct BatchObjectMap {
  std::map<int64_t, engine::Ref<RenderObjectHandler>> objects;
};
std::map<int64_t, engine::Ref<RenderObjectHandler>>& BatchObjects() { return engine::PerEngine<BatchObjectMap>().objects; }

// An empty `part` is found in every text, so an empty name selects all materials.
bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

}  // namespace

std::vector<std::shared_ptr<engine::Material>> CollectMaterials(engine::SceneObject* go) {
  return MaterialUtils::GetMaterialsSceneObject(go);
}

RenderObjectHandler* RenderObjectHandler::GetBatchObject(int64_t id) {
  auto& objects = BatchObjects();
  const auto it = objects.find(id);
  return it == objects.end() ? nullptr : it->second.get();
}

void RenderObjectHandler::Awake() { BatchObjects()[InstanceId()] = this; }

void RenderObjectHandler::OnDestroy() {
  auto& objects = BatchObjects();
  // Looking up with find, not [], keeps a handler that was never registered from adding an entry
  // on its way out.
  if (const auto it = objects.find(InstanceId()); it != objects.end()) it->second.reset();
}

// Only values whose bit is set are written, so a material keeps its own setting for the rest. With
// _setflag 5 (1 + 4) it gets "_Terrain" and "_Outline", and its "_ColorAlpha" stays as it was.
void RenderObjectHandler::ApplyStanding(engine::Material& material) const {
  if (_setflag & flagShadowHeight) material.SetFloat(TERRAIN, _shadowHeight);
  if (_setflag & flagMatColor) material.SetColor(COLOR_ALPHA, _matColor);
  if (_setflag & flagOutline) material.SetFloat(OUTLINE, _outline);
}

// Compares addresses, so two copies of the same material count as different ones.
bool RenderObjectHandler::Drives(const engine::Material* material) const {
  return std::any_of(_matList.begin(), _matList.end(), [&](const MaterialPtr& m) { return m.get() == material; });
}

// List entry and fade must go together: a fade left behind would keep writing "_Alpha" to a
// material this handler no longer drives.
void RenderObjectHandler::Drop(const engine::Material* material) {
  std::erase_if(_matList, [&](const MaterialPtr& m) { return m.get() == material; });
  StopFade(material);
}

void RenderObjectHandler::set_shadowHeight(float value) {
  _shadowHeight = value;
  _setflag |= flagShadowHeight;
  SetMatsFloat(TERRAIN, value);
}

void RenderObjectHandler::set_matColor(engine::Color value) {
  _matColor = value;
  _setflag |= flagMatColor;
  SetMatsColor(COLOR_ALPHA, value);
}

void RenderObjectHandler::set_outline(float value) {
  _outline = value;
  _setflag |= flagOutline;
  SetMatsFloat(OUTLINE, value);
}

void RenderObjectHandler::SetMats(std::vector<MaterialPtr> materials) {
  _matList.clear();
  for (MaterialPtr& material : materials) {
    if (!material) continue;
    ApplyStanding(*material);
    _matList.push_back(std::move(material));
  }
}

void RenderObjectHandler::SetMatsObject(engine::SceneObject* go) { SetMats(CollectMaterials(go)); }

// These four setters write once and remember nothing: a material added later does not get the
// value, unlike with the standing values above.
void RenderObjectHandler::SetMatsColor(std::string_view key, engine::Color value) {
  for (const MaterialPtr& m : _matList) m->SetColor(key, value);
}
void RenderObjectHandler::SetMatsFloat(std::string_view key, float value) {
  for (const MaterialPtr& m : _matList) m->SetFloat(key, value);
}
void RenderObjectHandler::SetMatsInt(std::string_view key, int value) {
  for (const MaterialPtr& m : _matList) m->SetInt(key, value);
}
void RenderObjectHandler::SetMatsVector(std::string_view key, engine::Vector4 value) {
  for (const MaterialPtr& m : _matList) m->SetVector(key, value);
}

void RenderObjectHandler::RenderAddMat(engine::Renderer* rend, const MaterialPtr& mat) {
  const MaterialPtr added = MaterialUtils::RenderAddMat(rend, mat);
  if (!added) return;
  ApplyStanding(*added);
  _matList.push_back(added);
}

void RenderObjectHandler::AddRenderObj(engine::Renderer* rend) {
  if (!engine::IsAlive(rend)) return;
  for (const MaterialPtr& material : rend->materials()) {
    // The check runs against the growing list, so calling this twice for one renderer, or a
    // material sitting in two of its slots, adds no second entry.
    if (!material || Drives(material.get())) continue;
    ApplyStanding(*material);
    _matList.push_back(material);
  }
}

void RenderObjectHandler::RenderResizeMatCnt(engine::Renderer* rend, int cnt) {
  const auto removed = MaterialUtils::RenderResizeMatCnt(rend, cnt);
  if (!removed) return;
  for (const MaterialPtr& material : *removed) {
    if (!material) continue;
    // Drop comes before Destroy so that neither the list nor a fade still refers to the material
    // when it is destroyed.
    Drop(material.get());
    material->Destroy();
  }
}

void RenderObjectHandler::DelRenderObj(engine::Renderer* rend, int oriMatCnt) {
  if (!engine::IsAlive(rend)) return;
  RenderResizeMatCnt(rend, oriMatCnt);
  for (const MaterialPtr& material : rend->materials()) Drop(material.get());
}

void RenderObjectHandler::RenderDelMat(engine::Renderer* rend, std::string_view name) {
  if (!engine::IsAlive(rend)) return;
  std::vector<MaterialPtr> kept, dropped;
  // Null entries go to `kept`, so empty slots stay in the renderer's array.
  for (const MaterialPtr& material : rend->materials()) {
    (material && Contains(material->name(), name) ? dropped : kept).push_back(material);
  }
  if (dropped.empty()) return;
  // The renderer is given its reduced array first, before any dropped material is destroyed.
  rend->set_materials(std::move(kept));
  if (_matList.empty()) return;
  for (const MaterialPtr& material : dropped) {
    Drop(material.get());
    material->Destroy();
  }
}

void RenderObjectHandler::FadeShow(std::string_view name, float time) { StartFade(name, time, 0.0f, 1.0f); }
void RenderObjectHandler::FadeHide(std::string_view name, float time) { StartFade(name, time, 1.0f, 0.0f); }

void RenderObjectHandler::StartFade(std::string_view name, float time, float from, float to) {
  for (const MaterialPtr& material : _matList) {
    if (!Contains(material->name(), name)) continue;
    // Ending the old fade first leaves one fade per material; two would both write "_Alpha" in the
    // same frame. The new fade starts at `from`, wherever the old one had got to.
    StopFade(material.get());
    if (time > 0) {
      material->SetFloat(ALPHA, from);
      // The clock is fixed here: changing isIndependentUpdate later affects new fades only.
      // Durations stored here are above zero, which the division in Update relies on.
      _fades.push_back({material, from, to, time, 0.0f, isIndependentUpdate});
    } else {
      material->SetFloat(ALPHA, to);
    }
  }
}

void RenderObjectHandler::StopFade(const engine::Material* material) {
  std::erase_if(_fades, [&](const FadeState& f) {
    const auto m = f.material.lock();
    return !m || m.get() == material;
  });
}

bool RenderObjectHandler::IsFading(const engine::Material& material) const {
  return std::any_of(_fades.begin(), _fades.end(), [&](const FadeState& f) { return f.material.lock().get() == &material; });
}

void RenderObjectHandler::Update() {
  if (_fades.empty()) return;
  const engine::Time& time = engine::Engine::Current().time();
  std::erase_if(_fades, [&](FadeState& fade) {
    const auto material = fade.material.lock();
    if (!material || material->IsDestroyed()) return true;
    fade.elapsed += fade.realTime ? time.unscaledDeltaTime() : time.deltaTime();
    // Capping t at 1 makes the last write exactly `to`, even after a long frame. Hiding over 2
    // seconds, 0.5 seconds in: t = 0.25 and alpha = 1 + (0 - 1) * 0.25 = 0.75.
    const float t = std::min(fade.elapsed / fade.duration, 1.0f);
    material->SetFloat(ALPHA, fade.from + (fade.to - fade.from) * t);
    return t >= 1.0f;
  });
}

void RenderObjectHandler::PushMatsAction(MatsAction action) {
  // Empty functions are left out because calling one throws.
  if (action) _actionList.push_back(std::move(action));
}

void RenderObjectHandler::DoMatsAction(const MatsAction& action) {
  if (!action) return;
  for (const MaterialPtr& material : _matList) action(*material);
}

void RenderObjectHandler::DoMatsActionList() {
  // The list is taken over before anything runs, so an action pushed by a running action waits for
  // the next call. Each material gets all actions in push order before the next material's turn.
  const std::vector<MatsAction> actions = std::move(_actionList);
  _actionList.clear();
  for (const MaterialPtr& material : _matList) {
    for (const MatsAction& action : actions) action(*material);
  }
}

}  // namespace tessera
