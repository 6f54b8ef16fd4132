#pragma once
// ResourceDeltaDownloader: the batch's way to fetch a changed resource as a
// binary delta from the file the installation holds. Before the batch
// starts, the CDN's delta document of the new version is read (and its
// signature checked when signatures are on); a document that is missing,
// unreadable or refused leaves every file to be fetched whole. A file is
// fetched as a delta only when the document offers one from the CRC the
// installation holds, smaller than the full file. The delta is downloaded
// like a resource (streamed, resumable under the partial folder), applied
// on a worker to a temporary file beside the resource, and the result kept
// only when its size, MD5 and CRC are the expected ones. Any failure is
// logged, and the caller then fetches the full file.

#include <functional>
#include <optional>
#include <string>

#include "engine/routine/routine.h"
#include "update/res_delta_config.h"
#include "update/res_info.h"

namespace tessera {

class AssetUpdate;
struct UpdateState;

class ResourceDeltaDownloader {
 public:
  struct Plan {
    ResDeltaInfo delta;
    std::string basePath;  // the file the installation holds for delta.baseCRC
  };

  ResourceDeltaDownloader(AssetUpdate& update, UpdateState& state) : update_(update), state_(state) {}

  // Reads the delta document of `version` when one of `toFetch` (entries
  // to be downloaded) replaces a file the installation holds.
  template <class Entries>
  engine::Routine Prepare(int version, const Entries& toFetch) {
    bool useful = false;
    for (const ResInfo& entry : toFetch) useful = useful || HeldBase(entry).has_value();
    return useful ? FetchDocument(version) : Nothing();
  }
  void Forget() { document_.reset(); }

  // The delta to take for `entry`, if any.
  std::optional<Plan> PlanFor(const ResInfo& entry) const;
  // Fetches and applies the delta; `stored` tells whether the resource is
  // now at `localPath`. `fetched` is called once the network transfer has
  // ended (the delta is applied after it). Main thread.
  engine::Routine Download(Plan plan, ResInfo entry, std::string localPath, std::function<void()> fetched,
                           bool& stored);

 private:
  // The installation's file of the current version of `entry`'s resource,
  // when it is a plain file of its own and `entry` replaces it.
  std::optional<std::string> HeldBase(const ResInfo& entry) const;
  engine::Routine FetchDocument(int version);
  static engine::Routine Nothing() { co_return; }

  AssetUpdate& update_;
  UpdateState& state_;
  std::optional<ResDeltaConfig> document_;
};

}  // namespace tessera
