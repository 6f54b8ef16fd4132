/*
 * Keeps the list of playing tweens and moves each of them forward once per frame. New tweens are
 * appended to the list, Update advances them by scaled or real time, and Sweep drops the killed
 * ones and those a sequence has taken over, before and after the pass. Killing only marks a tween,
 * so a dead one can stay listed until the next Sweep.
 */
#include "engine/runtimes/tween/tween_manager.h"

#include <algorithm>
#include <string>

#include "engine/core/per_engine.h"
#include "engine/engine.h"
#include "engine/log/engine_log.h"
#include "engine/scene/scene_object.h"

namespace tessera::engine::tween {
namespace {

// The library's one instance (reset with the engine).
struct ManagerSlot {
  // Non-owning: it reads as null once the manager is destroyed, and Instance() then builds
  // another.
  Ref<TweenManager> current;
};

Ref<TweenManager>& Current() { return PerEngine<ManagerSlot>().current; }

const TweenSettings kDefaults{};

}  // namespace

const TweenSettings& ActiveTweenSettings() {
  TweenManager* manager = TweenManager::TryInstance();
  return manager ? manager->settings : kDefaults;
}

void TweenLog(TweenLogLevel level, std::string_view message) {
  // Levels compare by number: with Warnings (2) active, ErrorsOnly (1) passes and Verbose (3) is
  // dropped. None needs its own test, since 0 is never above the active level.
  if (level == TweenLogLevel::None || static_cast<int>(level) > static_cast<int>(ActiveTweenSettings().logLevel)) return;
  std::string text = "Tween: " + std::string(message);
  switch (level) {
    case TweenLogLevel::ErrorsOnly: EngineLog::Write(LogKind::Error, text); break;
    case TweenLogLevel::Warnings: EngineLog::Write(LogKind::Warning, text); break;
    default: EngineLog::Write(LogKind::Log, text); break;
  }
}

TweenManager* TweenManager::TryInstance() { return Current().get(); }

TweenManager& TweenManager::Instance() {
  if (TweenManager* manager = Current().get()) return *manager;
  SceneObject* holder = SceneObject::Create("[Tweens]");
  holder->DontDestroyOnLoad();
  auto* manager = holder->AddComponent<TweenManager>();
  Current() = manager;
  return *manager;
}

void TweenManager::Init(const TweenSettings& settings) { Instance().settings = settings; }

std::shared_ptr<Tweener> TweenManager::NewTweener() {
  std::shared_ptr<Tweener> tweener;
  if (settings.recycleTweens && !pool_.empty()) {
    tweener = std::move(pool_.back());
    pool_.pop_back();
    tweener->Reset();
  } else {
    tweener = std::make_shared<Tweener>(Tweener::PassKey{});
  }
  Add(tweener);
  return tweener;
}

void TweenManager::Add(std::shared_ptr<Tween> tween) {
  TweenLog(TweenLogLevel::Verbose, "tween created");
  active_.push_back(std::move(tween));
}

void TweenManager::Update() {
  Sweep();
  const Time& time = Engine::Current().time();
  const double scaled = time.deltaTime();
  const double real = time.unscaledDeltaTime();
  // Callbacks may append tweens while this runs. The count taken here leaves those for the next
  // frame, and indexing survives a reallocation of the vector.
  const size_t count = active_.size();
  for (size_t i = 0; i < count; ++i) {
    std::shared_ptr<Tween> tween = active_[i];  // kept alive through its callbacks
    if (tween->IsActive() && !tween->inSequence()) tween->Advance(tween->independentUpdate() ? real : scaled);
  }
  Sweep();
}

void TweenManager::Sweep() {
  // A tween placed in a sequence (possibly from a callback during the pass)
  // leaves here; the sequence drives it now.
  std::erase_if(active_, [this](const std::shared_ptr<Tween>& tween) {
    // Tested before the killed state, so a child killed inside its sequence is dropped here and
    // not pooled while the sequence still holds it.
    if (tween->inSequence()) return true;
    if (tween->IsActive()) return false;
    if (settings.recycleTweens) {
      if (auto tweener = std::dynamic_pointer_cast<Tweener>(tween)) {
        tweener->Reset();
        tweener->killed_ = true;  // reads as killed until it is handed out again
        pool_.push_back(std::move(tweener));
      }
    }
    return true;
  });
}

int TweenManager::Kill(const Object* target, bool complete) {
  if (!target) return 0;
  int killed = 0;
  // Kill fires callbacks that may add tweens to active_, so the loop walks a copy. Tweens made by
  // those callbacks are not killed.
  auto snapshot = active_;
  for (auto& tween : snapshot) {
    // The target is compared by address only, never dereferenced. IsActive is read at each turn
    // because an earlier callback may have killed this tween already.
    if (tween->IsActive() && !tween->inSequence() && tween->targetKey_ == target) {
      tween->Kill(complete);
      ++killed;
    }
  }
  return killed;
}

int TweenManager::KillAll(bool complete) {
  int killed = 0;
  auto snapshot = active_;
  for (auto& tween : snapshot) {
    if (tween->IsActive() && !tween->inSequence()) {
      tween->Kill(complete);
      ++killed;
    }
  }
  return killed;
}

bool TweenManager::IsTweening(const Object* target) const {
  return target && std::any_of(active_.begin(), active_.end(), [target](const std::shared_ptr<Tween>& t) {
           return t->IsActive() && !t->inSequence() && t->targetKey_ == target;
         });
}

size_t TweenManager::ActiveCount() const {
  return size_t(std::count_if(active_.begin(), active_.end(), [](const std::shared_ptr<Tween>& t) {
    return t->IsActive() && !t->inSequence();
  }));
}

void TweenManager::OnDestroy() {
  for (auto& tween : active_) tween->Discard();
  active_.clear();
  pool_.clear();
  // A manager marked destroyed already reads as null through the Ref, hence the second test. A
  // slot that names another live manager is left alone.
  if (Current().get() == this || !Current()) Current().reset();
}

}  // namespace tessera::engine::tween
