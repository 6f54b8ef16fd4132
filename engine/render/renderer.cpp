/*
 * Manages the renderers' material lists and works out their world boxes. One vector holds either
 * the shared materials or this renderer's own, and instanced_ tells which: reading materials() or
 * material() swaps in copies once, and the shared setters clear the flag so that the next such
 * read copies again. MeshFilter treats its mesh the same way through ownMesh_. The bounds()
 * overrides box a mesh or a point list, and fall back to Renderer::bounds(), a box without size at
 * the object's position, when there is nothing to measure.
 */
#include "engine/render/renderer.h"

#include "engine/scene/scene_object.h"

namespace tessera::engine {
namespace {

// The world box around a local box moved by the object's transform.
Bounds ToWorld(const Transform& t, const Bounds& local) {
  Vector3 lo = local.min(), hi = local.max();
  // Starts at corner 0 so that the world origin is not taken in by mistake. Bits 0, 1 and 2 of i
  // then choose hi for x, y and z: i = 5 gives (hi.x, lo.y, hi.z). Rotation can push any corner
  // outermost, so all eight count.
  Bounds world{t.TransformPoint(lo), {}};
  for (int i = 1; i < 8; ++i) {
    Vector3 corner{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    world.Encapsulate(t.TransformPoint(corner));
  }
  return world;
}

}  // namespace

void Renderer::set_sharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
  sharedMaterials_ = std::move(materials);
  instanced_ = false;
}

std::shared_ptr<Material> Renderer::sharedMaterial() const {
  return sharedMaterials_.empty() ? nullptr : sharedMaterials_.front();
}

void Renderer::set_sharedMaterial(std::shared_ptr<Material> material) {
  if (sharedMaterials_.empty()) {
    sharedMaterials_.push_back(std::move(material));
  } else {
    sharedMaterials_.front() = std::move(material);
  }
  instanced_ = false;
}

const std::vector<std::shared_ptr<Material>>& Renderer::materials() {
  if (!instanced_) {
    for (auto& m : sharedMaterials_) {
      if (!m) continue;
      auto copy = Material::CopyOf(*m);
      copy->set_name(m->name() + " (Instance)");
      m = std::move(copy);
    }
    instanced_ = true;
  }
  return sharedMaterials_;
}

void Renderer::set_materials(std::vector<std::shared_ptr<Material>> materials) {
  sharedMaterials_ = std::move(materials);
  instanced_ = true;
}

std::shared_ptr<Material> Renderer::material() {
  const auto& list = materials();
  return list.empty() ? nullptr : list.front();
}

void Renderer::set_material(std::shared_ptr<Material> material) {
  // Called for its effect: the other slots become copies and instanced_ is set, so the material
  // stored below is later returned as given, not copied.
  materials();
  if (sharedMaterials_.empty()) {
    sharedMaterials_.push_back(std::move(material));
  } else {
    sharedMaterials_.front() = std::move(material);
  }
}

Bounds Renderer::bounds() const {
  return sceneObject() ? Bounds{transform().position(), {}} : Bounds{};
}

const std::shared_ptr<Mesh>& MeshFilter::mesh() {
  if (!ownMesh_) {
    sharedMesh_ = sharedMesh_ ? Mesh::CopyOf(*sharedMesh_) : std::make_shared<Mesh>();
    ownMesh_ = true;
  }
  return sharedMesh_;
}

Bounds MeshRenderer::bounds() const {
  auto* owner = sceneObject();
  auto* filter = owner ? owner->GetComponent<MeshFilter>() : nullptr;
  if (!filter || !filter->sharedMesh()) return Renderer::bounds();
  return ToWorld(transform(), filter->sharedMesh()->bounds());
}

Bounds SkinnedMeshRenderer::bounds() const {
  if (!sceneObject() || !sharedMesh_) return Renderer::bounds();
  return ToWorld(transform(), sharedMesh_->bounds());
}

void LineRenderer::SetPosition(int index, Vector3 p) {
  if (index >= 0 && index < positionCount()) positions_[size_t(index)] = p;
}

Bounds LineRenderer::bounds() const {
  if (positions_.empty()) return Renderer::bounds();
  auto point = [&](Vector3 p) { return useWorldSpace ? p : transform().TransformPoint(p); };
  Bounds b{point(positions_.front()), {}};
  for (const auto& p : positions_) b.Encapsulate(point(p));
  // Extents are half sizes, so half the wider end is added: widths 1 and 3 add 1.5 on every axis.
  float w = std::max(startWidth, endWidth) * 0.5f;
  b.extents += Vector3{w, w, w};
  return b;
}

}  // namespace tessera::engine
