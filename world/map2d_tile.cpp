/*
 * Hands out the tiles that display a 2D map's pictures and takes them back for reuse. Get takes a
 * tile from the idle stack or, when that holds no live one, builds it from the template or as a
 * plain quad. SetTexture then gives it a picture, Recycle strips the picture and stacks the tile
 * again, and Release ends a tile without pooling it. Stack, holder and template live in one Pool
 * per engine.
 */
#include "world/map2d_tile.h"

#include <vector>

#include "assets/resource_manager.h"
#include "engine/bundle/scene_template.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/core/per_engine.h"
#include "engine/render/shader.h"
#include "logging/game_debug.h"
#include "world/map_asset_paths.h"

namespace tessera {
namespace {

constexpr engine::Vector3 MAP_ORIGIN{1.28f, 1.28f, 100.0f};

struct Pool {
  engine::Ref<engine::SceneObject> holder;
  std::shared_ptr<engine::SceneTemplate> tileTemplate;
  bool templateTried = false;
  std::vector<std::shared_ptr<Map2DTile>> idle;
};
Pool& ThePool() { return engine::PerEngine<Pool>(); }

// Makes the holder again if its object was destroyed, as the Ref then reads null. Being inactive,
// it keeps the tiles under it from showing.
engine::SceneObject* EnsureHolder(Pool& pool) {
  if (!pool.holder) {
    auto* holder = engine::SceneObject::Create("MapTile");
    holder->transform().set_position(MAP_ORIGIN);
    holder->SetActive(false);
    pool.holder = holder;
  }
  return pool.holder.get();
}

// A unit quad in the x-y plane facing -z, as the tile template holds.
engine::SceneObject* MakeQuad(engine::SceneObject* parent) {
  auto* go = engine::SceneObject::Create("mapgrid", parent);
  auto mesh = std::make_shared<engine::Mesh>();
  mesh->set_vertices({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}});
  mesh->set_uv({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  // Corners run bottom left, bottom right, top right, top left, so both triangles turn clockwise
  // seen from -z.
  mesh->set_triangles({0, 2, 1, 0, 3, 2});
  mesh->RecalculateBounds();
  go->AddComponent<engine::MeshFilter>()->set_sharedMesh(mesh);
  auto shader = engine::Shader::Find("Unlit/Texture");
  go->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(
      std::make_shared<engine::Material>(shader ? shader : std::make_shared<engine::Shader>("Unlit/Texture")));
  return go;
}

}  // namespace

std::size_t Map2DTile::PooledCount() { return ThePool().idle.size(); }
engine::SceneObject* Map2DTile::Holder() { return ThePool().holder.get(); }

// The tile returned still sits under the inactive holder; it shows once the caller gives it an
// active parent.
std::shared_ptr<Map2DTile> Map2DTile::Get() {
  Pool& pool = ThePool();
  engine::SceneObject* holder = EnsureHolder(pool);
  while (!pool.idle.empty()) {
    std::shared_ptr<Map2DTile> tile = std::move(pool.idle.back());
    pool.idle.pop_back();
    if (!tile->sceneObject()) continue;  // destroyed while idle (the holder went with a scene)
    tile->_isDone = false;
    return tile;
  }
  // A failed load counts as tried too, so later tiles go straight to the quad.
  if (!pool.templateTried) {
    pool.templateTried = true;
    pool.tileTemplate =
        std::dynamic_pointer_cast<engine::SceneTemplate>(ResourceManager::Load(map_paths::Map2DTileTemplate()));
    if (!pool.tileTemplate) GameDebug::LogError("加载" + map_paths::Map2DTileTemplate() + "错误");
  }
  engine::SceneObject* go = pool.tileTemplate ? pool.tileTemplate->Instantiate(holder) : MakeQuad(holder);
  auto* renderer = go ? go->GetComponentInChildren<engine::Renderer>() : nullptr;
  if (!renderer) {
    if (go) engine::SceneObject::Destroy(go);
    go = MakeQuad(holder);
    renderer = go->GetComponent<engine::Renderer>();
  }
  return std::make_shared<Map2DTile>(go, renderer->material());
}

void Map2DTile::SetTexture(std::shared_ptr<engine::Texture> texture) {
  if (_mat) _mat->SetTexture("_MainTex", texture);
  // Must come before the move below, which leaves `texture` null.
  _isDone = texture != nullptr;
  _texture = std::move(texture);
}

// Expects a tile that is not on the stack already.
void Map2DTile::Recycle() {
  Pool& pool = ThePool();
  engine::SceneObject* go = _go.get();
  if (go) go->SetParent(EnsureHolder(pool), false);
  _isDone = false;
  if (_texture) ResourceManager::UnloadAsset(_texture.get());
  _texture.reset();
  if (_mat) _mat->SetTexture("_MainTex", nullptr);
  // A tile whose object is gone is not worth keeping.
  if (go) pool.idle.push_back(shared_from_this());
}

void Map2DTile::Release() {
  if (_texture) _texture->Destroy();
  _texture.reset();
  _isDone = false;
  if (engine::SceneObject* go = _go.get()) engine::SceneObject::Destroy(go);
}

}  // namespace tessera
