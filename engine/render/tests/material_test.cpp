/*
 * Checks how materials fall back to their shader's defaults, how shaders are found and released,
 * and how renderers copy materials and follow their mesh. Each test makes its Engine first,
 * because the shader registry and the globals are reset when an engine is destroyed. The renderer
 * tests keep their own pointers to the shared material or mesh, so they can compare it with what
 * the renderer holds after a read.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"

namespace tessera::engine {
namespace {

TEST(MaterialTest, ValuesFallBackToShaderDefaults) {
  Engine engine;
  auto shader = std::make_shared<Shader>("Game/Char", render_queue::TRANSPARENT);
  shader->DeclareProperty("_ColorAlpha", ShaderPropertyValue::OfColor(Color::white()));
  shader->DeclareProperty("_Outline", ShaderPropertyValue::Float(0.25f));
  Material m(shader);
  EXPECT_EQ("Game/Char", m.name());
  EXPECT_TRUE(m.HasProperty("_Outline"));
  EXPECT_FALSE(m.HasProperty("_Missing"));
  EXPECT_FLOAT_EQ(0.25f, m.GetFloat("_Outline"));
  EXPECT_EQ(Color::white(), m.GetColor("_ColorAlpha"));
  EXPECT_EQ(render_queue::TRANSPARENT, m.renderQueue());

  m.SetColor("_ColorAlpha", {1, 1, 1, 0.5f});
  m.SetInt("_Stencil", 3);
  m.set_renderQueue(3100);
  EXPECT_EQ((Color{1, 1, 1, 0.5f}), m.GetColor("_ColorAlpha"));
  EXPECT_EQ((Vector4{1, 1, 1, 0.5f}), m.GetVector("_ColorAlpha"));
  EXPECT_FLOAT_EQ(3.0f, m.GetFloat("_Stencil"));
  EXPECT_EQ(3100, m.renderQueue());
  // -1 takes back the material's own queue of 3100, and the shader's queue shows through again.
  m.set_renderQueue(-1);
  EXPECT_EQ(render_queue::TRANSPARENT, m.renderQueue());

  auto tex = std::make_shared<Texture2D>(4, 4);
  m.SetTexture("_MainTex", tex);
  // Only the offset is set here, so the scale has to stay at its default of (1, 1).
  m.SetTextureOffset("_MainTex", {0.5f, 0});
  EXPECT_EQ(tex, m.mainTexture());
  EXPECT_EQ((Vector2{0.5f, 0}), m.GetTextureOffset("_MainTex"));
  EXPECT_EQ((Vector2{1, 1}), m.GetTextureScale("_MainTex"));

  auto copy = Material::CopyOf(m);
  // m never stored _Outline, so it keeps answering 0.25 from the shader after the copy is changed.
  // The texture is not duplicated: both materials point to the same one.
  copy->SetFloat("_Outline", 1);
  EXPECT_FLOAT_EQ(0.25f, m.GetFloat("_Outline"));
  EXPECT_EQ(tex, copy->mainTexture());
}

TEST(MaterialTest, FindAnswersBuiltInsAndLiveLoadedShaders) {
  Engine engine;
  EXPECT_NE(nullptr, Shader::Find("Unlit/Texture"));
  EXPECT_EQ(nullptr, Shader::Find("Game/GrayScene"));
  {
    auto loaded = std::make_shared<Shader>("Game/GrayScene");
    Shader::Register(loaded);
    EXPECT_EQ(loaded, Shader::Find("Game/GrayScene"));
  }
  // The block held the last strong reference, so the registry's weak entry has expired and Find
  // drops it.
  EXPECT_EQ(nullptr, Shader::Find("Game/GrayScene")) << "released shaders are not kept alive";

  Shader::SetGlobalVector("_WorldShadowDir", {1, 2, 3, 0});
  EXPECT_EQ((Vector4{1, 2, 3, 0}), Shader::GetGlobalVector("_WorldShadowDir"));
}

TEST(MaterialTest, GlobalsResetWithTheEngine) {
  { Engine engine; Shader::SetGlobalFloat("_T", 2); }
  // The first engine is already destroyed here, and its reset hook has emptied the globals.
  Engine engine;
  EXPECT_EQ(nullptr, Shader::FindGlobal("_T"));
}

TEST(RendererTest, MaterialsAreCopiedOncePerRenderer) {
  Engine engine;
  auto shared = std::make_shared<Material>(Shader::Find("Unlit/Texture"));
  shared->set_name("Body");
  auto* a = SceneObject::Create("a")->AddComponent<MeshRenderer>();
  auto* b = SceneObject::Create("b")->AddComponent<MeshRenderer>();
  // The same material fills both slots on purpose: copies are made per slot, so own[0] and own[1]
  // must differ from each other as well as from the shared one.
  a->set_sharedMaterials({shared, shared});
  b->set_sharedMaterial(shared);

  EXPECT_EQ(shared, a->sharedMaterial());
  const auto& own = a->materials();
  ASSERT_EQ(2u, own.size());
  EXPECT_NE(shared, own[0]);
  EXPECT_NE(own[0], own[1]);
  EXPECT_EQ("Body (Instance)", own[0]->name());
  auto first = own[0];
  EXPECT_EQ(first, a->material()) << "second read returns the same copies";
  EXPECT_EQ(first, a->sharedMaterial()) << "the copies replace the shared ones";
  first->SetFloat("_X", 1);
  EXPECT_FLOAT_EQ(0, shared->GetFloat("_X"));
  // Nothing has read b's materials(), so it still holds the shared material.
  EXPECT_EQ(shared, b->sharedMaterial());
}

TEST(RendererTest, MeshBoundsFollowTheObject) {
  Engine engine;
  auto* obj = SceneObject::Create("quad");
  obj->transform().set_localPosition({10, 0, 0});
  auto mesh = std::make_shared<Mesh>();
  mesh->set_vertices({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}});
  EXPECT_TRUE(mesh->set_triangles({0, 1, 2, 0, 2, 3}));
  EXPECT_FALSE(mesh->set_triangles({0, 1, 4})) << "index out of range";
  EXPECT_FALSE(mesh->set_triangles({0, 1})) << "not whole triangles";
  // The two refused lists leave the earlier one in place: two triangles, six indices.
  EXPECT_EQ(6u, mesh->triangles().size());
  mesh->RecalculateBounds();
  obj->AddComponent<MeshFilter>()->set_sharedMesh(mesh);
  auto* r = obj->AddComponent<MeshRenderer>();
  // The quad spans -1 to 1 in x and y, so its half sizes are (1, 1, 0), and the object's position
  // moves the centre to x = 10.
  EXPECT_EQ((Bounds{{10, 0, 0}, {1, 1, 0}}), r->bounds());
  // With one vertex left only index 0 is valid, and both triangles also use higher ones, so
  // neither can stay.
  mesh->set_vertices({{0, 0, 0}});
  EXPECT_TRUE(mesh->triangles().empty()) << "triangles beyond the new vertices are dropped";
}

}  // namespace
}  // namespace tessera::engine
