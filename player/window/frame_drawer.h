#pragma once
// FrameDrawer: draws one frame of the render model with an SDL renderer.
//
// Cameras come in depth order (RenderFrame). Each camera clears its
// pixel rectangle (solid colour and skybox: its background colour; depth
// and nothing: not at all), then draws what it sees, back to front within
// each render queue: the renderers of the frame (mesh renderers with their
// filter's mesh, skinned meshes, lines), and the interface's draw calls
// (UIDrawCall::Sorted) of the panels it shows, and the Spine skeletons
// (SkeletonAnimation) of the engine's scene on layers it sees, each shown
// region attachment a quad in its slot's and attachment's colour at its
// bone's world transform, slot by slot in draw order, and the Live2D
// characters (Live2dHandler) with a model on layers it sees, each drawable
// of the model in the model's order a filled polygon of its outline (as of
// the model's last Update) in one plain colour for its texture number,
// placed by the model's drawing matrix (canvas to world, which holds the
// character's transform as of when the model was shown). A panel is shown by the
// render camera of the UI camera whose interface tree holds the panel, or,
// without one, by the deepest camera that sees the panel's layer.
//
// Each sub-mesh is drawn with the material of the same index: its main
// texture (with the "_MainTex" offset and scale), the vertex colours
// multiplied by the material's "_Color" and by the opacity colour
// "_ColorAlpha" (white with the wanted alpha), alpha-blended. Clipped
// interface batches are cut to their clip rectangle. Drawing is unlit:
// ambient light, fog and lightmaps do not change the picture.
//
// The drawing surface is the renderer's output; screen pixels count from
// its bottom-left corner, as the engine's Screen does. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/vector.h"
#include "player/window/texture_cache.h"

struct SDL_Renderer;
struct SDL_Vertex;

namespace tessera::engine {
class Camera;
class Material;
class Mesh;
class Texture;
class Transform;
class UIDrawCall;
struct RenderFrame;
struct UIGeometry;
}  // namespace tessera::engine

namespace tessera::player {

// The plain colour Live2D drawables of texture number `texture` are filled
// with: opaque, the same for every frame and every model.
engine::Color Live2DDrawableColor(int texture);

struct FrameStats {
  int batches = 0;    // geometry submissions
  int triangles = 0;  // triangles submitted
};

class FrameDrawer {
 public:
  explicit FrameDrawer(SDL_Renderer* renderer) : renderer_(renderer), textures_(renderer) {}

  // Draws `frame` into the renderer's target (not presented).
  void Draw(const engine::RenderFrame& frame);
  // Draws quads over what is drawn (an overlay): positions in surface
  // pixels from the top-left corner, alpha-blended, with `texture` (none:
  // the vertex colours alone). Not counted in lastFrame().
  void DrawScreenGeometry(const engine::UIGeometry& geometry, const std::shared_ptr<engine::Texture>& texture);
  const FrameStats& lastFrame() const { return stats_; }
  const TextureCache& textures() const { return textures_; }

 private:
  struct Item;
  void DrawView(engine::Camera& camera, std::vector<Item>& items);
  void DrawMesh(const engine::Camera& camera, const engine::Mesh& mesh, int subMesh, const engine::Material& material,
                const engine::Transform* transform);
  void DrawLine(const engine::Camera& camera, const Item& item);
  void DrawSkeleton(const engine::Camera& camera, const Item& item);
  void DrawLive2D(const engine::Camera& camera, const Item& item);
  void Submit(const engine::Material* material, const std::vector<SDL_Vertex>& vertices,
              const std::vector<int>& indices);
  bool SetClip(const engine::Camera& camera, const engine::UIDrawCall* clip);

  SDL_Renderer* renderer_;
  TextureCache textures_;
  FrameStats stats_;
  int surfaceHeight_ = 0;
};

}  // namespace tessera::player
