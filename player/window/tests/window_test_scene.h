#pragma once
// A small scene for the window's tests on a 200 x 100 window: an
// orthographic main camera at the origin looking along +z with one world
// unit per pixel (world x -100..100, y -50..50) and quads with their own
// materials. Screen pixel (x, y) from the bottom-left shows world point
// (x - 100, y - 50).

#include <cstdlib>
#include <memory>

#include "engine/engine.h"
#include "engine/render/camera.h"
#include "engine/render/image_codec.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"

namespace tessera::player::testing {

inline constexpr int kWidth = 200;
inline constexpr int kHeight = 100;

// The tests draw with SDL's dummy video driver unless the environment names
// another (the Xvfb run sets x11).
inline void UseDummyVideoUnlessSet() { setenv("SDL_VIDEODRIVER", "dummy", /*overwrite=*/0); }

inline std::shared_ptr<engine::Mesh> QuadMesh(float w, float h) {
  auto mesh = std::make_shared<engine::Mesh>();
  mesh->set_vertices({{-w / 2, -h / 2, 0}, {w / 2, -h / 2, 0}, {w / 2, h / 2, 0}, {-w / 2, h / 2, 0}});
  mesh->set_uv({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  mesh->set_triangles({0, 2, 1, 0, 3, 2});
  mesh->RecalculateBounds();
  return mesh;
}

// A w x h quad centred at world (x, y, z); returns its material.
inline std::shared_ptr<engine::Material> AddQuad(const std::string& name, float x, float y, float z, float w,
                                                 float h) {
  auto* object = engine::SceneObject::Create(name);
  object->transform().set_position({x, y, z});
  object->AddComponent<engine::MeshFilter>()->set_sharedMesh(QuadMesh(w, h));
  auto shader = engine::Shader::Find("Unlit/Transparent");
  auto material = std::make_shared<engine::Material>(shader ? shader : std::make_shared<engine::Shader>("Unlit"));
  object->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(material);
  return material;
}

inline engine::Camera* AddWorldCamera(engine::Color background) {
  auto* object = engine::SceneObject::Create("Main Camera");
  auto* camera = object->AddComponent<engine::Camera>();
  camera->set_orthographic(true);
  camera->set_orthographicSize(kHeight / 2.0f);
  camera->set_nearClipPlane(0.1f);
  camera->set_clearFlags(engine::CameraClearFlags::SolidColor);
  camera->set_backgroundColor(background);
  return camera;
}

struct Rgb {
  int r, g, b;
};

// The pixel at screen (x, y) from the bottom-left.
inline Rgb PixelAt(const engine::DecodedImage& image, int x, int y) {
  const size_t at = (size_t(y) * size_t(image.width) + size_t(x)) * 4;
  return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2]};
}

// Whether every pixel of the w x h block at screen (x, y) is within
// `tolerance` of `want` in each channel.
inline bool RegionIs(const engine::DecodedImage& image, int x, int y, int w, int h, Rgb want, int tolerance = 8) {
  for (int j = y; j < y + h; ++j) {
    for (int i = x; i < x + w; ++i) {
      Rgb p = PixelAt(image, i, j);
      if (std::abs(p.r - want.r) > tolerance || std::abs(p.g - want.g) > tolerance ||
          std::abs(p.b - want.b) > tolerance) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace tessera::player::testing
