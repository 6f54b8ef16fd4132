#pragma once
// TweenManager: the component that plays every tween, once per frame in its
// Update, on a persistent scene object "[Tweens]" made on first use. Tweens
// are advanced in the order they were made; a tween made during the pass
// first moves in the next frame. Holds the library's settings.
//
//   TweenManager::Init({.recycleTweens = false, .safeMode = true,
//                       .logLevel = TweenLogLevel::ErrorsOnly});
//   Move(hero->transform(), {3, 0, 0}, 0.5f)->SetEase(Ease::OutBack).SetDelay(0.1f);
//   TweenManager::Instance().Kill(&hero->transform());
//
// Main thread only; needs a running Engine. Tearing the engine down drops
// every tween without firing its callbacks.

#include <memory>
#include <vector>

#include "engine/runtimes/tween/tween.h"
#include "engine/runtimes/tween/tween_settings.h"
#include "engine/runtimes/tween/tweener.h"
#include "engine/scene/component.h"

namespace tessera::engine::tween {

class TweenManager : public Component {
 public:
  // The manager, made on first use.
  static TweenManager& Instance();
  static TweenManager* TryInstance();
  // Makes the manager when needed and applies `settings`.
  static void Init(const TweenSettings& settings);

  TweenSettings settings;

  // Kills the playing tweens (not sequence children) whose target is
  // `target`; returns how many.
  int Kill(const Object* target, bool complete = false);
  int KillAll(bool complete = false);
  bool IsTweening(const Object* target) const;
  // Tweens played by the manager itself (sequence children not counted).
  size_t ActiveCount() const;
  // Killed tweeners kept for reuse (recycling on).
  size_t PooledCount() const { return pool_.size(); }

  void Update() override;
  void OnDestroy() override;

  // For the tween factories: a fresh or reused tweener, already playing.
  std::shared_ptr<Tweener> NewTweener();
  void Add(std::shared_ptr<Tween> tween);

 private:
  void Sweep();

  std::vector<std::shared_ptr<Tween>> active_;
  std::vector<std::shared_ptr<Tweener>> pool_;
};

}  // namespace tessera::engine::tween
