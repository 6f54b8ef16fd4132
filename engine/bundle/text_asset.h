#pragma once
// A text or bytes asset: the file's bytes as they are, readable as UTF-8
// text. Main thread once loaded.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/asset.h"

namespace tessera::engine {

class TextAsset : public Asset {
 public:
  TextAsset(std::string name, std::vector<uint8_t> bytes) : Asset(std::move(name)), bytes_(std::move(bytes)) {}

  std::span<const uint8_t> bytes() const { return bytes_; }
  std::string_view text() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }

 protected:
  void OnDestroyAsset() override {
    bytes_.clear();
    bytes_.shrink_to_fit();
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace tessera::engine
