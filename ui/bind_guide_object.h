#pragma once
// BindGuideObject: tags an interface object with the id of a tutorial guide
// step (0: not defined, logged as an error when the component starts).

#include <cstdint>

#include "engine/scene/component.h"

namespace tessera {

class BindGuideObject : public engine::Component {
 public:
  int32_t guideId = 0;

  int32_t GetGuideId() const { return guideId; }
  void Start() override;
};

}  // namespace tessera
