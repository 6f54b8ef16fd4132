#pragma once
// ConfigFileSaver: saves one configuration file of the data folder (the
// installation's resource configuration, the deferred-resource list) either
// at once or in the background.
//
//   ConfigFileSaver saver(GameResPath::DataFile(GameResPath::RESCONFIG_FILE));
//   saver.SaveAsync([&] { return config.SerializeToMemoryStream(); });  // during downloads
//   saver.SaveNow(config.SerializeToMemoryStream());                     // at pause and exit
//
// Background saves are coalesced: while one is running, further requests are
// dropped (the state is saved again at the next trigger). The state is
// serialised on the calling thread; compressing and writing happen on a
// worker. A failed background save is logged as an exception and leaves the
// previous file in place. Saves never go back in time: a background save
// that was requested before a later one finished does not overwrite it.
//
// Thread: call from the main thread. Safe to destroy while a background save
// runs (the save finishes on its own).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace tessera::engine {
class WorkerPool;
}

namespace tessera {

class ConfigFileSaver {
 public:
  explicit ConfigFileSaver(std::filesystem::path path, bool compress = true);
  ~ConfigFileSaver();
  ConfigFileSaver(const ConfigFileSaver&) = delete;
  ConfigFileSaver& operator=(const ConfigFileSaver&) = delete;

  // Writes now. Throws FileError (the old file then stays).
  void SaveNow(std::span<const uint8_t> bytes);
  // Starts a background save of what `serialise` returns, on `pool` (the
  // current engine's workers when null). False, without calling
  // `serialise`, while an earlier background save is still running.
  bool SaveAsync(const std::function<std::vector<uint8_t>()>& serialise, engine::WorkerPool* pool = nullptr);
  bool IsSaving() const;

  const std::filesystem::path& path() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace tessera
