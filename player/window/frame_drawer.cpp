/*
 * Draws a frame with SDL's 2D renderer by projecting the scene's meshes, lines, interface, Spine
 * skeletons and Live2D models to flat triangles. For each camera view, Draw collects Items, sorts
 * them and passes them to DrawView, which sets the clip, clears the background and calls the
 * drawing method for each kind. SDL keeps no depth here, so the order of drawing alone decides
 * what covers what. Those methods hand their triangles to Submit, which counts them. They turn the
 * engine's upward y into SDL's downward y with surfaceHeight_, which Draw must have set.
 * DrawScreenGeometry takes window coordinates and bypasses cameras and counts.
 */
#include "player/window/frame_drawer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <span>

#include "engine/engine.h"
#include "engine/render/camera.h"
#include "engine/render/layer.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/render_model.h"
#include "engine/render/renderer.h"
#include "engine/runtimes/spine/skeleton_animation.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/ui_camera.h"
#include "engine/ui/ui_draw_call.h"
#include "engine/ui/ui_geometry.h"
#include "engine/ui/ui_panel.h"
#include "player/window/polygon_triangulation.h"
#include "presentation/live2d_handler.h"

namespace tessera::player {

using engine::Camera;
using engine::Color;
using engine::Material;
using engine::Mesh;
using engine::Transform;
using engine::UIDrawCall;
using engine::Vector2;
using engine::Vector3;

// One thing to draw in one view. `kind` tells which of the pointers are set; the others stay null.
// The pointers are borrowed from the scene and are used only while Draw runs. Draw fills Items by
// position, so the order of the fields must not change without its initialisers.
struct FrameDrawer::Item {
  enum class Kind { MeshPart, Line, Interface, Skeleton, Live2D } kind;
  int queue = 0;
  int sortingOrder = 0;
  float distance = 0;  // from the camera along its view, for back-to-front order
  // Set for mesh parts and interface draw calls, the two kinds that go through DrawMesh.
  const Mesh* mesh = nullptr;
  int subMesh = 0;
  const Material* material = nullptr;
  // Null for interface items, whose vertices are already in world space.
  const Transform* transform = nullptr;
  const engine::LineRenderer* line = nullptr;
  const UIDrawCall* drawCall = nullptr;
  const engine::spine::SkeletonAnimation* skeleton = nullptr;
  const engine::live2d::Live2DModel* live2d = nullptr;
};

engine::Color Live2DDrawableColor(int texture) {
  // Far apart hues, so neighbouring parts of a character stand apart.
  static constexpr Color kPalette[] = {{0.95f, 0.80f, 0.70f, 1}, {0.85f, 0.25f, 0.30f, 1}, {0.30f, 0.45f, 0.85f, 1},
                                       {0.35f, 0.75f, 0.40f, 1}, {0.95f, 0.75f, 0.20f, 1}, {0.60f, 0.35f, 0.75f, 1},
                                       {0.25f, 0.75f, 0.80f, 1}, {0.55f, 0.40f, 0.25f, 1}};
  constexpr int size = static_cast<int>(std::size(kPalette));
  // The doubled remainder keeps negative numbers in range, since C++ gives -1 % 8 as -1: adding 8
  // makes it 7, the last colour. Texture 9 wraps to colour 1.
  return kPalette[size_t(((texture % size) + size) % size)];
}

namespace {

// A colour property, white when the material neither holds nor declares it.
Color ColorOf(const Material& material, std::string_view name) {
  const auto* value = material.Resolve(name);
  return value ? value->AsColor() : Color::white();
}

Color Multiply(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// `t` is not clamped. DrawLine passes values from 0 to 1.
Color Lerp(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

SDL_Color ToSdl(Color c) {
  // Clamping comes first because a value beyond 1 would wrap around in a byte. 0.5 becomes 127.5
  // and is rounded to 128.
  auto byte = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

// The material's tint: its colour times its opacity colour.
Color TintOf(const Material* material) {
  // Without a material the tint is white, which leaves the other colours unchanged when
  // multiplied.
  return material ? Multiply(ColorOf(*material, "_Color"), ColorOf(*material, "_ColorAlpha")) : Color::white();
}

// The shown Spine skeletons below `object`, in scene order.
void CollectSkeletons(const engine::SceneObject& object, std::vector<const engine::spine::SkeletonAnimation*>& out) {
  // An inactive object ends the descent, so its whole subtree is left out.
  if (!object.activeInHierarchy()) return;
  for (const auto* s : object.GetComponents<engine::spine::SkeletonAnimation>()) {
    // DrawSkeleton dereferences the skeleton without a check and relies on this filter.
    if (s->isActiveAndEnabled() && s->valid()) out.push_back(s);
  }
  for (const auto& child : object.children()) CollectSkeletons(*child, out);
}

// The Live2D characters below `object` showing a model, in scene order.
void CollectLive2D(const engine::SceneObject& object, std::vector<const Live2dHandler*>& out) {
  if (!object.activeInHierarchy()) return;
  for (const auto* h : object.GetComponents<Live2dHandler>()) {
    // A handler can be without a model or hold a released one. Both are dropped here, because Draw
    // and DrawLive2D use the model unchecked.
    if (h->isActiveAndEnabled() && h->live2DModel && !h->live2DModel->released()) out.push_back(h);
  }
  for (const auto& child : object.children()) CollectLive2D(*child, out);
}

// An object counts as being under itself. A null object or a null ancestor gives false.
bool IsUnder(const engine::SceneObject* object, const engine::SceneObject* ancestor) {
  for (; object; object = object->parent()) {
    if (object == ancestor) return true;
  }
  return false;
}

// The camera that shows `panel` (see the header), or null.
const Camera* CameraForPanel(const engine::UIPanel& panel, const engine::RenderFrame& frame) {
  // Two passes: first an interface camera that is part of this frame, sees the panel's layer and
  // has the panel below its event root; failing that, whichever view sees the layer.
  const engine::SceneObject* object = panel.sceneObject();
  if (!object) return nullptr;
  const int layer = engine::GetLayer(*object);
  auto inFrame = [&](const Camera* camera) {
    return std::any_of(frame.views.begin(), frame.views.end(),
                       [camera](const engine::RenderFrame::View& v) { return v.camera == camera; });
  };
  for (const engine::UICamera* ui : engine::UICamera::list()) {
    const Camera* camera = ui->cachedCamera();
    if (camera && inFrame(camera) && camera->CanSeeLayer(layer) && IsUnder(object, ui->eventRoot())) return camera;
  }
  // The views are searched from the back, so among several that see the layer the one drawn last
  // gets the panel, and later views do not paint over it.
  for (auto it = frame.views.rbegin(); it != frame.views.rend(); ++it) {
    if (it->camera->CanSeeLayer(layer)) return it->camera;
  }
  return nullptr;
}

}  // namespace

// Draws the whole frame. Interface draw calls, skeletons and characters are gathered once, then
// each view picks out what its camera shows.
void FrameDrawer::Draw(const engine::RenderFrame& frame) {
  stats_ = {};
  int width = 0;
  // The height has to be read before a view is drawn, since the clip rectangles and the flipping
  // of y depend on it. Reading it each frame follows a resized window.
  SDL_GetRendererOutputSize(renderer_, &width, &surfaceHeight_);
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  // Parts of the window that no camera covers stay black.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);

  // Each draw call goes to one camera at most, so a panel is not drawn twice when several cameras
  // see its layer. A call whose panel has no camera is left out.
  std::map<const Camera*, std::vector<const UIDrawCall*>> interface;
  for (const UIDrawCall* dc : UIDrawCall::Sorted()) {
    if (!dc->panel() || !dc->mesh() || dc->mesh()->vertexCount() == 0) continue;
    if (const Camera* camera = CameraForPanel(*dc->panel(), frame)) interface[camera].push_back(dc);
  }

  std::vector<const engine::spine::SkeletonAnimation*> skeletons;
  std::vector<const Live2dHandler*> characters;
  // Without a current engine both lists stay empty and only the frame's renderers and interface
  // are drawn.
  if (const engine::Engine* engine = engine::Engine::TryCurrent()) {
    for (const auto& root : engine->roots()) {
      CollectSkeletons(*root, skeletons);
      CollectLive2D(*root, characters);
    }
  }

  for (const auto& view : frame.views) {
    Camera& camera = *view.camera;
    std::vector<Item> items;
    for (const auto* s : skeletons) {
      if (!camera.CanSeeLayer(engine::GetLayer(*s->sceneObject()))) continue;
      // Skeletons and characters have no material to take a queue from, so they go among the
      // transparent items with sorting order 0. Their distance is that of the object's position,
      // not of its bounds.
      Item item{Item::Kind::Skeleton, engine::render_queue::TRANSPARENT, 0,
                camera.WorldToViewportPoint(s->transform().position()).z};
      item.transform = &s->transform();
      item.skeleton = s;
      items.push_back(item);
    }
    for (const Live2dHandler* h : characters) {
      if (!camera.CanSeeLayer(engine::GetLayer(*h->sceneObject()))) continue;
      Item item{Item::Kind::Live2D, engine::render_queue::TRANSPARENT, 0,
                camera.WorldToViewportPoint(h->transform().position()).z};
      item.transform = &h->transform();
      item.live2d = h->live2DModel.get();
      items.push_back(item);
    }
    // Renderers are ordered by the centre of their bounds. A large object gets a single distance,
    // so things that pass through each other cannot be sorted correctly by it.
    auto distanceTo = [&](const engine::Renderer& r) { return camera.WorldToViewportPoint(r.bounds().center).z; };
    for (engine::Renderer* r : view.renderers) {
      const auto& materials = r->sharedMaterials();
      const float distance = distanceTo(*r);
      if (const auto* line = dynamic_cast<const engine::LineRenderer*>(r)) {
        // A line may lack a material. It then sorts as transparent and is drawn in its own colours
        // without a texture.
        const Material* material = materials.empty() ? nullptr : materials.front().get();
        items.push_back({Item::Kind::Line, material ? material->renderQueue() : engine::render_queue::TRANSPARENT,
                         r->sortingOrder(), distance, nullptr, 0, material, &r->transform(), line});
        continue;
      }
      const Mesh* mesh = nullptr;
      if (dynamic_cast<const engine::MeshRenderer*>(r)) {
        if (const auto* filter = r->sceneObject()->GetComponent<engine::MeshFilter>()) mesh = filter->sharedMesh().get();
      } else if (const auto* skinned = dynamic_cast<const engine::SkinnedMeshRenderer*>(r)) {
        mesh = skinned->sharedMesh().get();
      }
      // Reached with null when a renderer has no mesh, and also for renderer types not handled
      // above.
      if (!mesh) continue;
      // Sub-meshes and materials are paired by index and the surplus on either side is ignored:
      // three sub-meshes with two materials give two parts.
      const int parts = std::min(mesh->subMeshCount(), static_cast<int>(materials.size()));
      for (int i = 0; i < parts; ++i) {
        const Material* material = materials[size_t(i)].get();
        if (!material) continue;
        items.push_back({Item::Kind::MeshPart, material->renderQueue(), r->sortingOrder(), distance, mesh, i, material,
                         &r->transform()});
      }
    }
    // Minus infinity puts interface items after all others of the same queue and sorting order 0,
    // so they cover the scene there. A scene item with a higher queue or sorting order still comes
    // later and covers them.
    for (const UIDrawCall* dc : interface[&camera]) {
      items.push_back({Item::Kind::Interface, dc->renderQueue(), 0, -std::numeric_limits<float>::infinity(),
                       dc->mesh().get(), 0, dc->dynamicMaterial().get(), nullptr, nullptr, dc});
    }
    // Lower queue first, then lower sorting order, then the farther item: at distances 10 and 4 in
    // one queue, 10 is drawn first and 4 covers it. The sort must be stable, because interface
    // calls and the parts of one mesh tie on all three keys and have to keep the order in which
    // they were added.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
      if (a.queue != b.queue) return a.queue < b.queue;
      if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
      return a.distance > b.distance;
    });
    DrawView(camera, items);
  }
  SDL_RenderSetClipRect(renderer_, nullptr);
  // Told to the textures only after the last view, because Submit fetches from them during the
  // views.
  textures_.EndFrame();
}

// Draws the sorted items of one camera. The camera's clip is in force on entry to each item, and a
// case that changes it must set it back.
void FrameDrawer::DrawView(Camera& camera, std::vector<Item>& items) {
  // A camera whose rectangle covers no pixel draws nothing, not even its background.
  if (!SetClip(camera, nullptr)) return;
  const auto flags = camera.clearFlags();
  // A skybox is drawn as the plain background colour. With other clear flags, what earlier cameras
  // drew stays visible underneath.
  if (flags == engine::CameraClearFlags::SolidColor || flags == engine::CameraClearFlags::Skybox) {
    SDL_Color c = ToSdl(camera.backgroundColor());
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, 255);
    // A filled rectangle respects the clip, whereas SDL_RenderClear would wipe the whole window,
    // including the views of other cameras.
    SDL_RenderFillRect(renderer_, nullptr);
  }
  // SDL uses this mode for geometry without a texture; textured geometry follows the blend mode of
  // its texture.
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  for (const Item& item : items) {
    switch (item.kind) {
      case Item::Kind::MeshPart:
        DrawMesh(camera, *item.mesh, item.subMesh, *item.material, item.transform);
        break;
      case Item::Kind::Line:
        DrawLine(camera, item);
        break;
      case Item::Kind::Interface:
        // The call is skipped when its panel's clip leaves no visible area. The camera's own clip
        // is restored either way for the next item.
        if (SetClip(camera, item.drawCall)) DrawMesh(camera, *item.mesh, 0, *item.material, nullptr);
        SetClip(camera, nullptr);
        break;
      case Item::Kind::Skeleton:
        DrawSkeleton(camera, item);
        break;
      case Item::Kind::Live2D:
        DrawLive2D(camera, item);
        break;
    }
  }
}

// Limits drawing to the camera's rectangle, further narrowed by the draw call's clip if it has
// one. Returns false when nothing is left; the previous clip then stays set, so the caller must
// not draw.
bool FrameDrawer::SetClip(const Camera& camera, const UIDrawCall* clip) {
  const engine::Rect r = camera.pixelRect();
  float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
  if (clip && clip->clipped()) {
    const engine::Rect c = clip->clipRect();
    // The clip rectangle is flat and in world units, so it is projected at the depth of its panel.
    const float z = clip->panel()->transform().position().z;
    const Vector3 a = camera.WorldToScreenPoint({c.x, c.y, z});
    const Vector3 b = camera.WorldToScreenPoint({c.x + c.width, c.y + c.height, z});
    // The two projected corners may come out in either order, so the smaller and larger are picked
    // before intersecting with the camera's rectangle.
    x0 = std::max(x0, std::min(a.x, b.x));
    y0 = std::max(y0, std::min(a.y, b.y));
    x1 = std::min(x1, std::max(a.x, b.x));
    y1 = std::min(y1, std::max(a.y, b.y));
  }
  // The edges are rounded, not the width and height, so two rectangles that share an edge still
  // meet at the same pixel.
  const int left = static_cast<int>(std::lround(x0)), right = static_cast<int>(std::lround(x1));
  const int bottom = static_cast<int>(std::lround(y0)), top = static_cast<int>(std::lround(y1));
  if (right <= left || top <= bottom) return false;
  // SDL counts rows from the top. On a surface 600 high, bottom 100 and top 300 give y = 300 and
  // height 200.
  const SDL_Rect rect{left, surfaceHeight_ - top, right - left, top - bottom};
  SDL_RenderSetClipRect(renderer_, &rect);
  return true;
}

void FrameDrawer::DrawMesh(const Camera& camera, const Mesh& mesh, int subMesh, const Material& material,
                           const Transform* transform) {
  const auto& positions = mesh.vertices();
  const auto& uvs = mesh.uv();
  const auto& colors = mesh.colors();
  // Texture coordinates and colours are used only when there is one for each vertex. Otherwise the
  // coordinates are zero and the colour is the tint alone.
  const bool hasUv = uvs.size() == positions.size();
  const bool hasColors = colors.size() == positions.size();
  const Color tint = TintOf(&material);
  Vector2 uvScale{1, 1}, uvOffset;
  // Scale and offset apply before the flip: v = 1 with scale 0.5 and offset 0.25 becomes 0.75, and
  // 0.25 for SDL.
  if (const auto* main = material.Resolve("_MainTex")) {
    uvScale = main->scale;
    uvOffset = main->offset;
  }

  std::vector<SDL_Vertex> vertices(positions.size());
  std::vector<bool> behind(positions.size(), false);
  for (size_t i = 0; i < positions.size(); ++i) {
    // Without a transform the positions are taken as world coordinates, which is how interface
    // meshes arrive.
    const Vector3 world = transform ? transform->TransformPoint(positions[i]) : positions[i];
    const Vector3 s = camera.WorldToScreenPoint(world);
    // In a perspective view a point at or behind the eye has no usable projection. The small lower
    // bound keeps the test working when the near plane is set to zero.
    behind[i] = !camera.orthographic() && s.z < std::max(camera.nearClipPlane(), 1e-4f);
    const Vector2 uv = hasUv ? uvs[i] : Vector2{};
    // Whole pixels: quads that share an edge (map tiles) then meet exactly,
    // with no seam where the renderer would round their sides apart.
    vertices[i].position = {std::round(s.x), std::round(static_cast<float>(surfaceHeight_) - s.y)};
    vertices[i].color = ToSdl(hasColors ? Multiply(colors[i], tint) : tint);
    // Texture coordinates start at the bottom-left in the engine, the top-left in SDL.
    vertices[i].tex_coord = {uv.x * uvScale.x + uvOffset.x, 1.0f - (uv.y * uvScale.y + uvOffset.y)};
  }
  std::vector<int> indices;
  const auto& triangles = mesh.GetTriangles(subMesh);
  indices.reserve(triangles.size());
  // Three indices make a triangle; one or two left over at the end are ignored.
  for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
    const int a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
    const int count = static_cast<int>(positions.size());
    // An index outside the vertices would make SDL_RenderGeometry refuse the whole batch, so only
    // the triangle that has it is dropped.
    if (std::min({a, b, c}) < 0 || std::max({a, b, c}) >= count) continue;
    // A triangle with a corner before the near plane is left out whole; it is not cut at the
    // plane.
    if (behind[size_t(a)] || behind[size_t(b)] || behind[size_t(c)]) continue;
    indices.insert(indices.end(), {a, b, c});
  }
  Submit(&material, vertices, indices);
}

// Turns each segment between neighbouring points into a quad facing the screen. Segments have
// their own corners, so no joint is built where two of them meet.
void FrameDrawer::DrawLine(const Camera& camera, const Item& item) {
  const auto& line = *item.line;
  const auto& points = line.positions();
  // With at least two points `last` is 1 or more, which the divisions by it need.
  if (points.size() < 2) return;
  const Vector3 up = camera.transform().rotation() * Vector3{0, 1, 0};
  const Color tint = TintOf(item.material);
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
  const size_t last = points.size() - 1;
  struct Point {
    Vector2 screen;
    float halfWidth;  // pixels
    Color color;
    bool behind;
  };
  std::vector<Point> projected;
  for (size_t i = 0; i < points.size(); ++i) {
    // Width and colour run by point number and not by length: the second of five points is at
    // 0.25, however far it lies from the first.
    const float t = static_cast<float>(i) / static_cast<float>(last);
    const Vector3 world = line.useWorldSpace ? points[i] : item.transform->TransformPoint(points[i]);
    const float width = line.startWidth + (line.endWidth - line.startWidth) * t;
    const Vector3 s = camera.WorldToScreenPoint(world);
    // The width is turned into pixels by projecting a second point, moved by the width along the
    // camera's up direction. At 100 pixels a unit a width of 0.2 gives 20 pixels, so half is 10.
    // In perspective the line gets thinner with distance.
    const Vector3 edge = camera.WorldToScreenPoint(world + up * width);
    const float halfWidth = Vector2{edge.x - s.x, edge.y - s.y}.Magnitude() * 0.5f;
    projected.push_back({{s.x, static_cast<float>(surfaceHeight_) - s.y}, halfWidth,
                         Multiply(Lerp(line.startColor, line.endColor, t), tint),
                         !camera.orthographic() && s.z < std::max(camera.nearClipPlane(), 1e-4f)});
  }
  for (size_t i = 0; i < last; ++i) {
    const Point& a = projected[i];
    const Point& b = projected[i + 1];
    if (a.behind || b.behind) continue;
    Vector2 d = b.screen - a.screen;
    const float length = d.Magnitude();
    // A segment this short has no reliable direction, and dividing by its length could divide by
    // zero.
    if (length < 1e-3f) continue;
    // The unit normal in window coordinates: a segment running right, (10, 0), gives (0, 1), which
    // points down. The sides -1 and 1 lie on either side of the line by half its width.
    const Vector2 n{-d.y / length, d.x / length};
    const float u0 = static_cast<float>(i) / static_cast<float>(last), u1 = static_cast<float>(i + 1) / static_cast<float>(last);
    const int base = static_cast<int>(vertices.size());
    auto add = [&](const Point& p, float side, float u, float v) {
      const Vector2 at = p.screen + n * (p.halfWidth * side);
      vertices.push_back({{at.x, at.y}, ToSdl(p.color), {u, v}});
    };
    add(a, -1, u0, 1);
    add(a, 1, u0, 0);
    add(b, 1, u1, 0);
    add(b, -1, u1, 1);
    // The corners go around the quad, and the two triangles share the diagonal from the first
    // corner to the third.
    indices.insert(indices.end(), {base, base + 1, base + 2, base + 2, base + 3, base});
  }
  Submit(item.material, vertices, indices);
}

void FrameDrawer::DrawSkeleton(const Camera& camera, const Item& item) {
  const engine::spine::Skeleton& skeleton = *item.skeleton->skeleton();
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
  // Slots in draw order; each shown region a quad in one batch, so later
  // slots cover earlier ones.
  for (const engine::spine::Slot& slot : skeleton.slots()) {
    const engine::spine::RegionAttachment* region = slot.region();
    // A slot can show nothing at the moment.
    if (!region) continue;
    const SDL_Color color = ToSdl(Multiply(slot.color, region->color));
    if (color.a == 0) continue;
    const engine::spine::Bone& bone = skeleton.bones()[size_t(slot.data->bone)];
    // Indices count within the shared vertex list, so each quad starts from the number of vertices
    // already there.
    const int base = static_cast<int>(vertices.size());
    bool behind = false;
    // The index pattern below needs four corners in order around the quad. Each goes from the bone
    // into the skeleton's space and then through the object's transform into the world.
    for (const Vector2 corner : region->Corners()) {
      const Vector2 at = bone.LocalToWorld(corner);
      const Vector3 s = camera.WorldToScreenPoint(item.transform->TransformPoint({at.x, at.y, 0}));
      behind = behind || (!camera.orthographic() && s.z < std::max(camera.nearClipPlane(), 1e-4f));
      vertices.push_back({{s.x, static_cast<float>(surfaceHeight_) - s.y}, color, {0, 0}});
    }
    if (behind) {
      // The quad's corners are taken back when one is before the near plane, so only quads that
      // are drawn leave vertices in the batch.
      vertices.resize(size_t(base));
      continue;
    }
    indices.insert(indices.end(), {base, base + 1, base + 2, base + 2, base + 3, base});
  }
  // No material is passed, so regions appear as flat colour and the zero texture coordinates have
  // no effect.
  Submit(nullptr, vertices, indices);
}

void FrameDrawer::DrawLive2D(const Camera& camera, const Item& item) {
  const engine::live2d::Live2DModel& model = *item.live2d;
  // The points come in the model's canvas coordinates; its own matrix takes them to the world, not
  // the item's transform.
  const engine::Matrix4x4& toWorld = model.GetMatrix();
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
  std::vector<Vector2> outline;
  // Drawables in the model's order, one batch, so later ones cover earlier ones.
  for (int d = 0; d < model.GetDrawableCount(); ++d) {
    const std::span<const float> points = model.GetTransformedPoints(d);
    const SDL_Color color = ToSdl(Live2DDrawableColor(model.GetDrawable(d)->texture));
    // Emptied for each drawable, because the triangulation numbers its points from 0 and `base`
    // moves those numbers to the drawable's place in the batch.
    outline.clear();
    const int base = static_cast<int>(vertices.size());
    bool behind = false;
    // The points are a flat list of x and y pairs.
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
      outline.push_back({points[i], points[i + 1]});
      const Vector3 s = camera.WorldToScreenPoint(toWorld.MultiplyPoint({points[i], points[i + 1], 0}));
      behind = behind || (!camera.orthographic() && s.z < std::max(camera.nearClipPlane(), 1e-4f));
      vertices.push_back({{s.x, static_cast<float>(surfaceHeight_) - s.y}, color, {0, 0}});
    }
    if (behind) {
      // Dropping the vertices again keeps `base` right for the next drawable.
      vertices.resize(size_t(base));
      continue;
    }
    // The outline is triangulated in canvas coordinates, where it is drawn flat.
    for (const int i : TriangulateOutline(outline)) indices.push_back(base + i);
  }
  Submit(nullptr, vertices, indices);
}

// Draws over the finished picture in window coordinates with y already counted from the top, so
// only the texture coordinates are flipped. The batch is not added to the stats.
void FrameDrawer::DrawScreenGeometry(const engine::UIGeometry& geometry,
                                     const std::shared_ptr<engine::Texture>& texture) {
  if (geometry.empty()) return;
  std::vector<SDL_Vertex> vertices(geometry.size());
  for (size_t i = 0; i < geometry.size(); ++i) {
    vertices[i].position = {geometry.verts[i].x, geometry.verts[i].y};
    vertices[i].color = ToSdl(geometry.cols[i]);
    vertices[i].tex_coord = {geometry.uvs[i].x, 1.0f - geometry.uvs[i].y};
  }
  const auto& quads = engine::UIGeometry::QuadIndices(geometry.size());
  // The clip is lifted so that the geometry can reach the whole window.
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  // Four vertices make a quad of six indices: 8 vertices give 12. The integer division leaves out
  // an incomplete last quad. Without a texture the quads are plain colour.
  SDL_RenderGeometry(renderer_, texture ? textures_.Get(texture) : nullptr, vertices.data(),
                     static_cast<int>(vertices.size()), quads.data(), static_cast<int>(geometry.size() / 4 * 6));
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
}

// The common end of the mesh, line, skeleton and Live2D paths: one call is one batch with a single
// texture. Empty input is dropped, as happens when all triangles were behind the camera.
void FrameDrawer::Submit(const Material* material, const std::vector<SDL_Vertex>& vertices,
                         const std::vector<int>& indices) {
  if (vertices.empty() || indices.empty()) return;
  SDL_Texture* texture = material ? textures_.Get(material->mainTexture()) : nullptr;
  // SDL returns 0 on success, so a batch that it refuses does not count in the stats.
  if (SDL_RenderGeometry(renderer_, texture, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                         static_cast<int>(indices.size())) == 0) {
    ++stats_.batches;
    stats_.triangles += static_cast<int>(indices.size() / 3);
  }
}

}  // namespace tessera::player
