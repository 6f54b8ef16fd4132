/*
 * Numbers each state as it is handed over and writes it unless a newer one is already on disk.
 * Blocking and background saves end in the same locked Write on a shared block. The worker's job
 * co-owns that block, so the saver may go while the job runs. The saving flag admits one
 * background save at a time; SaveNow ignores it.
 */
#include "update/config_file_saver.h"

#include <atomic>
#include <mutex>

#include "logging/game_debug.h"
#include "engine/engine.h"
#include "update/config_file.h"

namespace tessera {

struct ConfigFileSaver::Shared {
  std::filesystem::path path;
  bool compress;
  std::atomic<bool> saving{false};
  std::atomic<uint64_t> nextSequence{0};
  std::mutex writeMutex;
  uint64_t lastWritten = 0;  // sequence number of the state on disk

  // Writes the state numbered `sequence` unless a newer one is on disk already.
  void Write(uint64_t sequence, std::span<const uint8_t> bytes) {
    std::lock_guard lock(writeMutex);
    // Background save 1 may get the lock after SaveNow has written 2: 1 < 2, so the older state is
    // dropped.
    if (sequence < lastWritten) return;
    WriteConfigFile(path, bytes, compress);
    // Skipped when the write throws, so a failed save does not shut out an older state still
    // waiting.
    lastWritten = sequence;
  }
};

ConfigFileSaver::ConfigFileSaver(std::filesystem::path path, bool compress) : shared_(std::make_shared<Shared>()) {
  shared_->path = std::move(path);
  shared_->compress = compress;
}

ConfigFileSaver::~ConfigFileSaver() = default;

void ConfigFileSaver::SaveNow(std::span<const uint8_t> bytes) { shared_->Write(++shared_->nextSequence, bytes); }

bool ConfigFileSaver::SaveAsync(const std::function<std::vector<uint8_t>()>& serialise, engine::WorkerPool* pool) {
  if (shared_->saving.exchange(true)) return false;
  std::vector<uint8_t> bytes;
  try {
    bytes = serialise();
  } catch (...) {
    shared_->saving = false;
    throw;
  }
  uint64_t sequence = ++shared_->nextSequence;
  if (!pool) pool = &engine::Engine::Current().workers();
  pool->Submit([shared = shared_, sequence, bytes = std::move(bytes)] {
    try {
      shared->Write(sequence, bytes);
    } catch (const std::exception& e) {
      GameDebug::LogException(e);
    }
    shared->saving = false;
  });
  return true;
}

bool ConfigFileSaver::IsSaving() const { return shared_->saving; }

const std::filesystem::path& ConfigFileSaver::path() const { return shared_->path; }

}  // namespace tessera
