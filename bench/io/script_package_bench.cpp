// The script package against plain LZ4 decoding of the same entries, on a
// package of about 2 MiB (compressed), in the same binary:
//   LoadAndReadAll  decrypt + parse the file form, then Load every entry
//   ReadAll         Load every entry of a loaded package
//   PlainLz4        LZ4_decompress_safe of every entry into a buffer of its size
//   Decrypt         the XXTEA pass alone
// Goal: within 1.3x of PlainLz4.

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "script_package/lua_script.h"

namespace {

using tessera::LuaScript;

// About 2 MiB of LZ4 blocks: script-like files of 4 to 60 KiB.
const LuaScript& Package() {
  static const LuaScript package = [] {
    LuaScript script;
    std::mt19937 rng(2024);
    const char* words[] = {"local ", "function ", "return ", "end\n", "self.", "if ", " then\n", "value", " = ",
                           "nil", "{", "}", "table.insert(", ")", ", ", "for i = 1, #list do\n", "\t", "ui_", "msg"};
    size_t packed = 0;
    for (int i = 0; packed < (size_t(2) << 20); ++i) {
      std::string text;
      size_t size = 4096 + rng() % (56 << 10);
      while (text.size() < size) {
        if (rng() % 4 == 0) {
          text += std::to_string(rng() % 1000000);
        } else {
          text += words[rng() % std::size(words)];
        }
      }
      auto info = LuaScript::MakeFileInfo("module" + std::to_string(i / 20) + "/file" + std::to_string(i) + ".lua",
                                          {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
      packed += info.compressData.size();
      script.Put(std::move(info));
    }
    script.scriptVersion = 1;
    return script;
  }();
  return package;
}

void Counters(benchmark::State& state) {
  size_t packed = 0, plain = 0;
  for (const auto& [name, info] : Package().fileDict()) {
    packed += info.compressData.size();
    plain += size_t(info.uncompressLength);
  }
  state.counters["entries"] = double(Package().fileDict().size());
  state.counters["packedMiB"] = double(packed) / (1 << 20);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain));
}

void BM_Package_LoadAndReadAll(benchmark::State& state) {
  auto file = Package().GetEncryptByte();
  for (auto _ : state) {
    LuaScript script;
    script.LoadFrom(std::span<const uint8_t>(file));
    for (const auto& [name, info] : script.fileDict()) benchmark::DoNotOptimize(script.Load(name));
  }
  Counters(state);
}

void BM_Package_ReadAll(benchmark::State& state) {
  const LuaScript& script = Package();
  for (auto _ : state) {
    for (const auto& [name, info] : script.fileDict()) benchmark::DoNotOptimize(script.Load(name));
  }
  Counters(state);
}

void BM_Package_PlainLz4(benchmark::State& state) {
  std::vector<std::pair<const std::vector<uint8_t>*, int>> blocks;
  for (const auto& [name, info] : Package().fileDict()) blocks.emplace_back(&info.compressData, info.uncompressLength);
  for (auto _ : state) {
    for (const auto& [block, size] : blocks) {
      std::vector<uint8_t> out(static_cast<size_t>(size));
      benchmark::DoNotOptimize(LZ4_decompress_safe(reinterpret_cast<const char*>(block->data()),
                                                   reinterpret_cast<char*>(out.data()), int(block->size()), size));
      benchmark::DoNotOptimize(out);
    }
  }
  Counters(state);
}

void BM_Package_Decrypt(benchmark::State& state) {
  auto file = Package().GetEncryptByte();
  for (auto _ : state) benchmark::DoNotOptimize(LuaScript::Decrypt(file));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

BENCHMARK(BM_Package_LoadAndReadAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Package_ReadAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Package_PlainLz4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Package_Decrypt)->Unit(benchmark::kMillisecond);

}  // namespace
