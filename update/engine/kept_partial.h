#pragma once
// Where a resource's interrupted download is kept to be continued: beside
// the download folder, named by the resource's path and expected MD5, so a
// part is only ever joined to the rest of the same file. Main thread.

#include <cstdint>
#include <optional>

#include "engine/routine/routine.h"
#include "update/engine/download_file_sink.h"
#include "update/engine/update_fetcher.h"
#include "update/res_info.h"
#include "update/res_patch_info.h"

namespace tessera {

struct KeptPartial {
  // The entry's resumable file; none when it has no MD5 to check a joined
  // file against.
  static std::optional<ResumableFile> For(const ResInfo& entry);
  // The bytes the plan's downloads already hold in their kept parts: room
  // they do not need again.
  static int64_t Bytes(const ResPatchInfo& plan);
  // Fetches the entry's file into its kept part, continuing what an earlier
  // attempt or run left there; an entry without one starts over in
  // `localPath` + ".tmp". Release once the fetched file has been taken.
  static engine::Routine Fetch(UpdateFetcher& fetcher, ResInfo entry, std::string url, std::string localPath,
                               uint64_t maxBytes, FileFetchResult& out);
  // The fetched file was stored or refused: its validator goes too.
  static void Release(const ResInfo& entry);
};

}  // namespace tessera
