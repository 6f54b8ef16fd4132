#pragma once
// Map2DTile: one displayed 256-pixel tile of a 2D map, pooled across maps.
//
// A tile is an instance of the tile template ("Map2d/grid/mapgrid" scene
// template: a unit quad with a mesh renderer) whose material shows the tile
// picture as "_MainTex". Idle tiles wait, parented to the inactive holder
// object "MapTile" at world (1.28, 1.28, 100), on a stack for the next map
// (Get / Recycle). Without the template asset a plain quad with an unlit
// material is made instead (the missing asset is logged once per engine).
//
// Tiles are shared: the pool and a map's tile array hold them. The pool and
// the template are cleared when the engine is torn down. Main thread only.

#include <memory>

#include "engine/render/material.h"
#include "engine/render/texture.h"
#include "engine/scene/scene_object.h"

namespace tessera {

class Map2DTile : public std::enable_shared_from_this<Map2DTile> {
 public:
  // An idle tile (its picture cleared), or a new one.
  static std::shared_ptr<Map2DTile> Get();
  // Idle tiles on the stack now.
  static std::size_t PooledCount();
  // The holder of idle tiles, or null before the first Get.
  static engine::SceneObject* Holder();

  engine::SceneObject* sceneObject() const { return _go.get(); }
  const std::shared_ptr<engine::Material>& mat() const { return _mat; }
  bool isDone() const { return _isDone; }
  const std::shared_ptr<engine::Texture>& texture() const { return _texture; }

  // Shows `texture` ("_MainTex"); isDone tells whether there is one.
  void SetTexture(std::shared_ptr<engine::Texture> texture);
  // Back to the holder and the idle stack; the shown picture's memory is
  // released and "_MainTex" cleared.
  void Recycle();
  // Destroys the shown picture and the tile's object.
  void Release();

  Map2DTile(engine::SceneObject* go, std::shared_ptr<engine::Material> mat) : _go(go), _mat(std::move(mat)) {}

 private:
  engine::Ref<engine::SceneObject> _go;
  std::shared_ptr<engine::Material> _mat;
  std::shared_ptr<engine::Texture> _texture;
  bool _isDone = false;
};

}  // namespace tessera
