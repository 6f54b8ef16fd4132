#pragma once
// The drawing pass of the render model. Run at the drawing point of each
// frame (Install sets it as the engine's draw callback): for each enabled
// camera in depth order it collects the renderers on active objects that
// are enabled, on a layer the camera draws and inside its view; it updates
// each renderer's isVisible(), calls OnBecameVisible / OnBecameInvisible on
// the components of the renderer's object that implement RenderListener,
// and OnPostRender of every registered post-render hook after each camera.
// A drawer (the window) receives the frame to draw; headless players pass
// none. Main thread only.

#include <cstdint>
#include <functional>
#include <vector>

namespace tessera::engine {

class Camera;
class Engine;
class Renderer;

// Implemented by components that want the visibility reports of the
// renderer on their object.
class RenderListener {
 public:
  virtual ~RenderListener() = default;
  virtual void OnBecameVisible() {}
  virtual void OnBecameInvisible() {}
};

struct RenderFrame {
  struct View {
    Camera* camera;
    std::vector<Renderer*> renderers;  // in scene order
  };
  std::vector<View> views;  // in camera depth order
};

class RenderModel {
 public:
  using Drawer = std::function<void(const RenderFrame&)>;
  using PostRenderHook = std::function<void(Camera&)>;

  // Sets the engine's draw callback to run Draw with `drawer`.
  static void Install(Engine& engine, Drawer drawer = {});
  // One drawing pass (see the file comment).
  static RenderFrame Draw(Engine& engine, const Drawer& drawer = {});
  // Called after each camera's renderers were drawn; returns an id.
  static uint64_t AddPostRenderHook(PostRenderHook hook);
  static void RemovePostRenderHook(uint64_t id);
};

}  // namespace tessera::engine
