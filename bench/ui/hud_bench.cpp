// 500 heads-up trees with labels, moved by a script once per iteration:
//   BatchedCall    - the script keeps one list for Hud.BatchCall (a target
//                    and auto-update record for each Hud, the game and
//                    interface cameras named once for the batch), refreshes
//                    every target in it, and hands the list over whole; the
//                    framework reads it by index;
//   BatchedCallPerHudCameras - a kept list with a record per Hud and
//                    camera as well, handed over unchanged;
//   BatchedCallUnpacked - the list built afresh and passed through unpack
//                    as separate arguments (the older form: it stops working
//                    at a few hundred Huds, where unpack runs out of stack);
//   IndividualSets - the same four fields set one script call at a time
//                    (the baseline). Goal: BatchedCall at least 5x faster.
// Both then run nothing else, so the figures are the scripts' update cost;
// the *Frame variants add the late step (positioning and label rebuilds) the
// host runs either way, for scale.
//
// A heads-up label's rebuild of 200 characters (LabelRebuild) against
// laying the same text out with the same settings through TextLayout
// directly (DirectLayout, the baseline). Goal: within 1.3x.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/support/lua_garbage_meter.h"
#include "engine/engine.h"
#include "engine/render/camera.h"
#include "engine/render/texture.h"
#include "engine/ui/text/text_layout.h"
#include "engine/ui/text/ui_font_face.h"
#include "lua/engine_bindings/engine_bindings.h"
#include "lua/lua_binding.h"
#include "timing/update_manager.h"
#include "ui/hud.h"
#include "ui/ui_label_hud.h"
#include "ui/ui_lua.h"

namespace {

using namespace tessera;
using engine::SceneObject;

constexpr int kHuds = 500;

std::shared_ptr<engine::UIFont> MakeFont() {
  auto font = std::make_shared<engine::UIFont>("Bench");
  font->set_size(16);
  font->set_lineHeight(18);
  font->set_texture(std::make_shared<engine::Texture>(256, 256));
  for (char32_t c = 32; c < 127; ++c) {
    font->glyphs()[c] = engine::UIGlyph{int(c % 16) * 16, int(c / 16) * 16, c == ' ' ? 0 : 9, 16, 0, 1, 10, {}};
  }
  font->set_material(std::make_shared<engine::Material>(std::make_shared<engine::Shader>("GUI/Text Shader")));
  return font;
}

struct Scene {
  Scene() {
    state.SetErrorSink([](std::string_view message, std::string_view) { throw std::runtime_error(std::string(message)); });
    lua::RegisterEngineBindings(state);
    RegisterUiBindings(state);
    auto* world = SceneObject::Create("World")->AddComponent<engine::Camera>();
    auto* ui = SceneObject::Create("UI")->AddComponent<engine::Camera>();
    ui->set_orthographic(true);
    Set("worldCam", world);
    Set("uiCam", ui);
    lua_State* L = state.L();
    lua_newtable(L);
    lua_setglobal(L, "huds");
    lua_newtable(L);
    lua_setglobal(L, "targets");
    lua_newtable(L);
    lua_setglobal(L, "ids");
    SceneObject* root = SceneObject::Create("HudRoot");
    for (int i = 0; i < kHuds; ++i) {
      SceneObject* target = SceneObject::Create("T");
      target->transform().set_position({float(i % 20) - 10, float(i / 20) - 12, 30});
      SceneObject* h = SceneObject::Create("H", root);
      Hud* hud = h->AddComponent<Hud>();
      UILabelHUD* label = SceneObject::Create("L", h)->AddComponent<UILabelHUD>();
      label->set_bitmapFont(font);
      label->set_text("Player " + std::to_string(i));
      Store("huds", i, hud);
      Store("targets", i, &target->transform());
      lua_getglobal(L, "ids");
      lua_pushinteger(L, hud->hudId());
      lua_rawseti(L, -2, i + 1);
      lua_pop(L, 1);
    }
    engine.Step(0.016f);
    state.DoString(R"(
      function batchedUnpacked()
        local args, n = {0}, 1
        for i = 1, #huds do
          local id = ids[i]
          args[n + 1], args[n + 2], args[n + 3] = id, 1, targets[i]
          args[n + 4], args[n + 5], args[n + 6] = id, 2, worldCam
          args[n + 7], args[n + 8], args[n + 9] = id, 3, uiCam
          args[n + 10], args[n + 11], args[n + 12] = id, 4, true
          n = n + 12
        end
        args[1] = #huds * 4
        Hud.BatchCall(unpack(args, 1, n))
      end
      -- Lists built once and kept, as a script's HUD system keeps its
      -- list between frames and refreshes the entries that change: one
      -- naming the two cameras once for the whole batch, one with a record
      -- per Hud and camera.
      local kept, keptPerHud
      local function keep()
        kept = {#huds * 2, gameCamera = worldCam, uiCamera = uiCam}
        keptPerHud = {#huds * 4}
        for i = 1, #huds do
          local id, n = ids[i], #kept
          kept[n + 1], kept[n + 2], kept[n + 3] = id, 1, targets[i]
          kept[n + 4], kept[n + 5], kept[n + 6] = id, 4, true
          n = #keptPerHud
          keptPerHud[n + 1], keptPerHud[n + 2], keptPerHud[n + 3] = id, 1, targets[i]
          keptPerHud[n + 4], keptPerHud[n + 5], keptPerHud[n + 6] = id, 2, worldCam
          keptPerHud[n + 7], keptPerHud[n + 8], keptPerHud[n + 9] = id, 3, uiCam
          keptPerHud[n + 10], keptPerHud[n + 11], keptPerHud[n + 12] = id, 4, true
        end
      end
      function batched()
        if not kept then keep() end
        for i = 1, #huds do kept[(i - 1) * 6 + 4] = targets[i] end
        Hud.BatchCall(kept)
      end
      function batchedPerHudCameras()
        if not kept then keep() end
        Hud.BatchCall(keptPerHud)
      end
      function individual()
        for i = 1, #huds do
          local h = huds[i]
          h.target = targets[i]
          h.gameCamera = worldCam
          h.uiCamera = uiCam
          h.isAutoUpdate = true
        end
      end
    )");
  }
  template <class T>
  void Set(const char* name, T* object) {
    lua::Push(state.L(), object);
    lua_setglobal(state.L(), name);
  }
  template <class T>
  void Store(const char* table, int i, T* object) {
    lua_getglobal(state.L(), table);
    lua::Push(state.L(), object);
    lua_rawseti(state.L(), -2, i + 1);
    lua_pop(state.L(), 1);
  }
  void Call(const char* fn) {
    lua_getglobal(state.L(), fn);
    if (lua_pcall(state.L(), 0, 0, 0) != 0) throw std::runtime_error(lua_tostring(state.L(), -1));
  }
  void LateStep() {
    Hud::CallUpdateAll();
    UpdateManager::CallLateUpdate();
  }

  engine::Engine engine;
  lua::LuaState state;
  std::shared_ptr<engine::UIFont> font = MakeFont();
};

void RunHuds(benchmark::State& st, const char* fn, bool frame) {
  Scene scene;
  for (auto _ : st) {
    scene.Call(fn);
    if (frame) scene.LateStep();
  }
  st.SetItemsProcessed(st.iterations() * kHuds);
}

void BM_Hud_BatchedCall(benchmark::State& st) { RunHuds(st, "batched", false); }
void BM_Hud_BatchedCallPerHudCameras(benchmark::State& st) { RunHuds(st, "batchedPerHudCameras", false); }
void BM_Hud_BatchedCallUnpacked(benchmark::State& st) { RunHuds(st, "batchedUnpacked", false); }
void BM_Hud_IndividualSets(benchmark::State& st) { RunHuds(st, "individual", false); }
void BM_Hud_BatchedCallFrame(benchmark::State& st) { RunHuds(st, "batched", true); }
void BM_Hud_IndividualSetsFrame(benchmark::State& st) { RunHuds(st, "individual", true); }
BENCHMARK(BM_Hud_BatchedCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Hud_BatchedCallPerHudCameras)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Hud_BatchedCallUnpacked)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Hud_IndividualSets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Hud_BatchedCallFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Hud_IndividualSetsFrame)->Unit(benchmark::kMicrosecond);

// The garbage one batched update of every HUD leaves and the collector's time for it.
void BM_Hud_BatchedCallGarbage(benchmark::State& st) {
  Scene scene;
  tessera::bench::MeasureLuaGarbage(st, scene.state.L(), [&] { scene.Call("batched"); });
}
BENCHMARK(BM_Hud_BatchedCallGarbage)->Unit(benchmark::kMicrosecond);

// 200 characters of words and spaces.
std::string Text200() {
  std::string text;
  const char* words[] = {"guild ", "lord ", "of ", "the ", "silver ", "coast ", "[FF0000]rank[-] "};
  for (int i = 0; text.size() < 200; ++i) text += words[i % 7];
  text.resize(200);
  return text;
}

void BM_Label_LabelRebuild(benchmark::State& st) {
  engine::Engine engine;
  auto font = MakeFont();
  UILabelHUD* label = SceneObject::Create("L")->AddComponent<UILabelHUD>();
  label->set_bitmapFont(font);
  label->set_text(Text200());
  label->GenerateMesh();
  for (auto _ : st) {
    label->GenerateMesh();
    benchmark::DoNotOptimize(label->mesh()->vertexCount());
  }
  st.SetItemsProcessed(st.iterations() * 200);
}

void BM_Label_DirectLayout(benchmark::State& st) {
  engine::Engine engine;
  auto font = MakeFont();
  engine::UIFontFace face(font);
  const std::string text = Text200();
  engine::TextSettings s;
  s.face = &face;
  s.alignment = engine::TextAlignment::Center;
  engine::TextOutput out;
  for (auto _ : st) {
    engine::TextLayout::Print(text, s, out);
    benchmark::DoNotOptimize(out.glyphs.size());
  }
  st.SetItemsProcessed(st.iterations() * 200);
}
BENCHMARK(BM_Label_LabelRebuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Label_DirectLayout)->Unit(benchmark::kMicrosecond);

}  // namespace
