/*
 * Keeps a per-engine registry of live draw calls and turns each batch's filled geometry into a
 * mesh and material. Creating, resetting or destroying a batch marks the render queues stale, and
 * the next read reassigns them for all listed panels in one pass. Recorded texture names outlive
 * their draw calls, which the atlas release test relies on.
 */
#include "engine/ui/ui_draw_call.h"

#include <algorithm>

#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/core/per_engine.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/ui/ui_panel.h"

namespace tessera::engine {
namespace {

struct Registry {
  std::vector<UIDrawCall*> live;
  std::set<std::string, std::less<>> usedTextureNames;
  bool queuesDirty = true;
  uint64_t nextOrder = 0;
};
Registry& State() { return PerEngine<Registry>(); }

std::string_view WithoutV2(std::string_view name) {
  return name.starts_with("V2_") ? name.substr(3) : name;
}

}  // namespace

UIDrawCall::UIDrawCall(UIPanel* panel, std::shared_ptr<Texture> texture, std::shared_ptr<Material> material)
    : panel_(panel), mesh_(std::make_shared<Mesh>()), order_(State().nextOrder++) {
  Reset(std::move(texture), std::move(material));
  // Registered only after Reset has succeeded, so a throw while the material is made leaves no
  // dangling pointer in the list.
  State().live.push_back(this);
  State().queuesDirty = true;
}

UIDrawCall::~UIDrawCall() {
  std::erase(State().live, this);
  State().queuesDirty = true;
}

void UIDrawCall::Reset(std::shared_ptr<Texture> texture, std::shared_ptr<Material> material) {
  // Must be decided before baseMaterial_ is overwritten below. When only the texture changes, the
  // existing material copy is kept and just gets the new picture.
  const bool newMaterial = !material_ || material != baseMaterial_;
  texture_ = std::move(texture);
  baseMaterial_ = std::move(material);
  textureName_ = texture_ ? texture_->name() : std::string();
  // Kept without the "V2_" prefix: the release test asks by atlas name.
  if (!textureName_.empty()) State().usedTextureNames.emplace(WithoutV2(textureName_));
  if (newMaterial) {
    material_ = baseMaterial_ ? Material::CopyOf(*baseMaterial_)
                              : std::make_shared<Material>(Shader::Find("Unlit/Transparent Colored"));
  }
  material_->set_mainTexture(texture_);
  State().queuesDirty = true;
}

void UIDrawCall::Commit() {
  mesh_->Clear();
  mesh_->set_vertices(geometry_.verts);
  mesh_->set_uv(geometry_.uvs);
  mesh_->set_colors(geometry_.cols);
  const auto& indices = UIGeometry::QuadIndices(geometry_.size());
  // The shared index list can be longer than this batch needs, so only its own part is copied: 8
  // vertices make 2 quads and take 12 indices.
  mesh_->set_triangles(std::vector<int>(indices.begin(), indices.begin() + long(geometry_.size() / 4 * 6)));
  mesh_->RecalculateBounds();
  if (clipped_) {
    material_->SetVector("_ClipRange", {clipRect_.x, clipRect_.y, clipRect_.x + clipRect_.width,
                                        clipRect_.y + clipRect_.height});
    material_->SetVector("_ClipArgs", {clipSoftness_.x, clipSoftness_.y, 0, 0});
  }
}

void UIDrawCall::InvalidateRenderQueues() { State().queuesDirty = true; }

int UIDrawCall::renderQueue() const {
  AssignRenderQueues();
  return renderQueue_;
}

// Automatic panels share one counter from 3000 in list order: with 3 and 2 draw calls they get
// 3000-3002 and 3003-3004. An Explicit panel puts all its calls on its starting queue; any other
// mode counts up from that start. Neither moves the shared counter.
void UIDrawCall::AssignRenderQueues() {
  Registry& r = State();
  if (!r.queuesDirty) return;
  r.queuesDirty = false;
  int automatic = 3000;
  for (UIPanel* panel : UIPanel::list()) {
    const auto& calls = panel->drawCalls_;
    if (panel->renderQueue_ == UIPanel::RenderQueue::Automatic) panel->startingRenderQueue_ = automatic;
    for (size_t i = 0; i < calls.size(); ++i) {
      int q = panel->startingRenderQueue_;
      if (panel->renderQueue_ != UIPanel::RenderQueue::Explicit) q += static_cast<int>(i);
      calls[i]->renderQueue_ = q;
      calls[i]->material_->set_renderQueue(q);
    }
    if (panel->renderQueue_ == UIPanel::RenderQueue::Automatic) automatic += static_cast<int>(calls.size());
  }
}

std::vector<UIDrawCall*> UIDrawCall::activeList() {
  std::vector<UIDrawCall*> out;
  for (UIDrawCall* dc : State().live) {
    if (dc->panel_ && dc->panel_->isActiveAndEnabled()) out.push_back(dc);
  }
  return out;
}

std::vector<UIDrawCall*> UIDrawCall::Sorted() {
  // The comparison reads renderQueue_ directly, so the queues must be brought up to date first.
  AssignRenderQueues();
  auto out = activeList();
  std::stable_sort(out.begin(), out.end(), [](const UIDrawCall* a, const UIDrawCall* b) {
    return a->renderQueue_ != b->renderQueue_ ? a->renderQueue_ < b->renderQueue_ : a->order_ < b->order_;
  });
  return out;
}

const std::set<std::string, std::less<>>& UIDrawCall::usedTextureNameSet() { return State().usedTextureNames; }

bool UIDrawCall::IsAtlasActive(std::string_view atlasName) {
  for (const UIDrawCall* dc : activeList()) {
    if (WithoutV2(dc->textureName_) == atlasName) return true;
  }
  return false;
}

// A first check on an idle atlas succeeds even if its name was never recorded. Success erases the
// name, so a later call with firstCheck false returns false until Reset records the name again.
// Pass the name without "V2_".
bool UIDrawCall::IsAtlasCanUnload(std::string_view atlasName, bool firstCheck) {
  auto& used = State().usedTextureNames;
  const bool active = IsAtlasActive(atlasName);
  auto erase = [&] {
    if (auto it = used.find(atlasName); it != used.end()) used.erase(it);
  };
  if (firstCheck && !active) {
    erase();
    return true;
  }
  if (!used.contains(atlasName)) return false;
  if (active) return false;
  erase();
  return true;
}

}  // namespace tessera::engine
