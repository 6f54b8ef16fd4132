/*
 * Gives tests scratch folders, encoded pictures and file access, and steps an Engine until a
 * condition holds. SolidPng makes a plain PNG, which can be written as a loose file, and
 * TexturePayloadOf puts texture settings in front of it, the form a texture asset has inside a
 * bundle.
 */
#pragma once
// Test helpers: a scratch folder, small pictures and bundle files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/bundle/bundle_writer.h"
#include "engine/bundle/texture_payload.h"
#include "engine/engine.h"
#include "engine/render/image_codec.h"

namespace tessera::engine::testing {

// The random suffix keeps test runs from sharing a folder. The caller removes it when done.
inline std::filesystem::path ScratchFolder(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() /
             ("tessera-" + name + "-" + std::to_string(std::random_device{}()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Copies the characters without a terminating zero: Bytes("hello") is 5 bytes.
inline std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A PNG of one colour.
inline std::vector<uint8_t> SolidPng(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  // Pixels are four bytes each in RGBA order, so a 3x1 picture holds 12 bytes before encoding.
  DecodedImage image{w, h, {}};
  for (int i = 0; i < w * h; ++i) image.pixels.insert(image.pixels.end(), {r, g, b, a});
  return EncodePng(image);
}

inline std::vector<uint8_t> TexturePayloadOf(std::vector<uint8_t> png, TextureWrapMode wrap = TextureWrapMode::Clamp) {
  return EncodeTexturePayload({wrap, FilterMode::Bilinear, false}, png);
}

// Creates parent folders first, so nested paths work directly. The stream closes on return, before
// the caller opens the file.
inline void WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs frames until `done` (worker jobs finish before each frame), at most `frames`.
template <class Done>
bool Settle(Engine& engine, Done done, int frames = 50) {
  // The condition is tested before each frame, so nothing runs if it already holds. The check
  // after the loop covers the last frame; the default 50 frames advance the engine by one second.
  for (int i = 0; i < frames; ++i) {
    if (done()) return true;
    engine.workers().WaitIdle();
    engine.Step(0.02f);
  }
  return done();
}

// {"$ref": {...}} text for packed JSON.
inline std::string RefJson(const std::string& bundle, const std::string& asset, const std::string& kind) {
  // The parts are inserted without escaping, so they must not contain quotes or backslashes.
  return R"({"$ref": {"bundle": ")" + bundle + R"(", "asset": ")" + asset + R"(", "kind": ")" + kind + R"("}})";
}

}  // namespace tessera::engine::testing
