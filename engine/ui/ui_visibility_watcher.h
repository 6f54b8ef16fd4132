#pragma once
// IVisibilityWatcher: a component that decides whether a character is in
// view by its own means (a walker's visibility check), for heads-up trees
// that follow the character. While watching() is true, visible() is its
// last verdict and replaces the screen test. Implemented next to
// engine::Component; found by a cast from the component. Main thread only.

namespace tessera::engine {

class IVisibilityWatcher {
 public:
  virtual ~IVisibilityWatcher() = default;
  virtual bool watching() const = 0;
  virtual bool visible() const = 0;
};

}  // namespace tessera::engine
