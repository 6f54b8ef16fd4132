#pragma once
// One input of the AMR file reader: the bytes as a received voice file
// (magic checked, frames decoded) and, unchecked, as frames from offset 0.
// Shared by the fuzz target and the corpus replay test.

#include <cmath>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "platform/voice/amr_dll.h"
#include "platform/voice/audio_record.h"

namespace tessera::fuzz {

inline void ReadAmrInput(std::span<const uint8_t> bytes) {
  auto file = AudioRecord::DecodeAmrFile(bytes);
  if (file.error.empty() == file.samples.empty()) throw std::logic_error("AMR file: samples and error disagree");
  if (file.samples.size() % AmrDLL::FRAME_SAMPLES != 0) throw std::logic_error("AMR file: partial frame");
  for (float s : file.samples) {
    if (!(std::fabs(s) <= 1.0001f)) throw std::logic_error("AMR file: sample out of range");
  }
  (void)AmrDLL::Decode(bytes, 0);
}

}  // namespace tessera::fuzz
