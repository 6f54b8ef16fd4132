// Tearing scenes down against building them, at 1k, 10k and 100k objects,
// each object with one behaviour besides its transform:
//   Create          - N root objects made (the baseline);
//   DestroyEach     - N root objects destroyed one call each, then a frame;
//   DestroyChildren - N children of one parent destroyed one call each;
//   DestroyTree     - one parent with N children destroyed in one call;
//   ChangeScene     - a scene of N root objects replaced by an empty one.
// Goal: every teardown per object within a small factor of Create at every
// size (linear: the time per object stays flat from 1k to 100k).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/engine.h"

namespace {

using namespace tessera::engine;

class Behaviour : public Component {
 public:
  void Update() override { ++frames; }
  int frames = 0;
};

std::vector<SceneObject*> MakeObjects(int count, SceneObject* parent = nullptr) {
  std::vector<SceneObject*> made;
  made.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    SceneObject* o = SceneObject::Create("Object", parent);
    o->AddComponent<Behaviour>();
    made.push_back(o);
  }
  return made;
}

void Report(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Scene_Create(benchmark::State& state) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<Engine>();
    state.ResumeTiming();
    benchmark::DoNotOptimize(MakeObjects(n));
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
  Report(state);
}

// Times `teardown` (and the frame that finishes it) over a started scene
// that `build` makes; building and freeing the engine are not timed.
template <class Build, class Teardown>
void TimeTeardown(benchmark::State& state, Build build, Teardown teardown) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<Engine>();
    engine->RegisterScene("Empty", [](Engine&) {});
    auto built = build(n);
    engine->Step(0.016f);  // started, as a live scene is
    state.ResumeTiming();
    teardown(*engine, built);
    engine->Step(0.016f);
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
  Report(state);
}

void DestroyEach(Engine&, const std::vector<SceneObject*>& objects) {
  for (SceneObject* o : objects) SceneObject::Destroy(o);
}

void BM_Scene_DestroyEach(benchmark::State& state) {
  TimeTeardown(state, [](int n) { return MakeObjects(n); }, DestroyEach);
}

void BM_Scene_DestroyChildren(benchmark::State& state) {
  TimeTeardown(state, [](int n) { return MakeObjects(n, SceneObject::Create("Parent")); }, DestroyEach);
}

void BM_Scene_DestroyTree(benchmark::State& state) {
  TimeTeardown(
      state,
      [](int n) {
        SceneObject* parent = SceneObject::Create("Parent");
        MakeObjects(n, parent);
        return parent;
      },
      [](Engine&, SceneObject* parent) { SceneObject::Destroy(parent); });
}

void BM_Scene_ChangeScene(benchmark::State& state) {
  TimeTeardown(state, [](int n) { return MakeObjects(n); }, [](Engine& engine, auto&) { engine.LoadScene("Empty"); });
}

// The engines above are freed with the timer paused.
#define TEARDOWN_SIZES ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Scene_Create) TEARDOWN_SIZES;
BENCHMARK(BM_Scene_DestroyEach) TEARDOWN_SIZES;
BENCHMARK(BM_Scene_DestroyChildren) TEARDOWN_SIZES;
BENCHMARK(BM_Scene_DestroyTree) TEARDOWN_SIZES;
BENCHMARK(BM_Scene_ChangeScene) TEARDOWN_SIZES;

}  // namespace
