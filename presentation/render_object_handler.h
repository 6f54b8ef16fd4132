#pragma once
// RenderObjectHandler: the materials of one displayed object (a character,
// a prop) and the shader values scripts change on all of them at once.
//
// Three standing values (shadowHeight as "_Terrain", matColor as
// "_ColorAlpha", outline as "_Outline") are remembered once set and given
// to every material added later. Fades tween a material's "_Alpha" on game
// time, or on real time when isIndependentUpdate. Pending per-material
// actions run on DoMatsActionList.
//
// Every handler is registered under its instance id while it lives, so the
// scripts' batch call (BatchCall, bound in presentation_lua) can reach many
// handlers in one call (GetBatchObject). Renderer operations work on the
// renderer's own material copies (Renderer::materials). Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/math/vector.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/scene/component.h"

namespace tessera {

class RenderObjectHandler : public engine::Component {
 public:
  static constexpr int flagShadowHeight = 1;
  static constexpr int flagMatColor = 2;
  static constexpr int flagOutline = 4;

  using MaterialPtr = std::shared_ptr<engine::Material>;
  using MatsAction = std::function<void(engine::Material&)>;

  // The handler registered under an instance id, or null (destroyed or never made).
  static RenderObjectHandler* GetBatchObject(int64_t id);

  const std::vector<MaterialPtr>& matList() const { return _matList; }
  int setflag() const { return _setflag; }
  bool isIndependentUpdate = false;

  // Standing values: stored, flagged and set on every material now.
  void set_shadowHeight(float value);
  void set_matColor(engine::Color value);
  void set_outline(float value);
  float shadowHeight() const { return _shadowHeight; }
  engine::Color matColor() const { return _matColor; }
  float outline() const { return _outline; }

  // Replaces the list (null entries skipped); new materials get the standing values.
  void SetMats(std::vector<MaterialPtr> materials);
  // Replaces the list by the distinct materials of every renderer under `go`
  // (inactive ones included), in renderer order.
  void SetMatsObject(engine::SceneObject* go);

  void SetMatsColor(std::string_view key, engine::Color value);
  void SetMatsFloat(std::string_view key, float value);
  void SetMatsInt(std::string_view key, int value);
  void SetMatsVector(std::string_view key, engine::Vector4 value);

  // Appends a copy of `mat` to the renderer's materials and drives it.
  void RenderAddMat(engine::Renderer* rend, const MaterialPtr& mat);
  // Drives the renderer's materials not driven yet.
  void AddRenderObj(engine::Renderer* rend);
  // Keeps the renderer's first `cnt` materials; the others are dropped and destroyed.
  void RenderResizeMatCnt(engine::Renderer* rend, int cnt);
  // RenderResizeMatCnt, then stops driving the renderer's remaining materials.
  void DelRenderObj(engine::Renderer* rend, int oriMatCnt);
  // The renderer keeps the materials whose name lacks `name`; the others are
  // dropped from the list and destroyed (when the list is not empty).
  void RenderDelMat(engine::Renderer* rend, std::string_view name);

  // "_Alpha" of the materials whose name contains `name`: 0 to 1 (show) or
  // 1 to 0 (hide) over `time` seconds, at once when `time` <= 0; a running
  // fade of the same material stops first.
  void FadeShow(std::string_view name, float time);
  void FadeHide(std::string_view name, float time);
  bool IsFading(const engine::Material& material) const;

  void PushMatsAction(MatsAction action);
  void DoMatsAction(const MatsAction& action);
  void DoMatsActionList();

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  struct FadeState {
    std::weak_ptr<engine::Material> material;
    float from, to, duration, elapsed;
    bool realTime;
  };

  void ApplyStanding(engine::Material& material) const;
  bool Drives(const engine::Material* material) const;
  void StartFade(std::string_view name, float time, float from, float to);
  void StopFade(const engine::Material* material);
  void Drop(const engine::Material* material);

  std::vector<MaterialPtr> _matList;
  std::vector<MatsAction> _actionList;
  std::vector<FadeState> _fades;
  int _setflag = 0;
  float _shadowHeight = 0;
  engine::Color _matColor = engine::Color::white();
  float _outline = 0;
};

// The distinct materials (own copies) of every renderer under `go`,
// inactive ones included, in renderer order.
std::vector<std::shared_ptr<engine::Material>> CollectMaterials(engine::SceneObject* go);

}  // namespace tessera
