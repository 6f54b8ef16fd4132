/*
 * Compares two resource configurations by bundle name and produces the download and delete lists.
 * One pass over the new manifest looks each entry up in the old configuration, and a second pass
 * goes the other way to find names that vanished.
 */
#include "update/res_patch_info.h"

#include <limits>

#include "update/mini_res_config.h"
#include "update/res_config.h"

namespace tessera {

std::optional<ResPatchInfo> ResPatchInfo::Generate(const ResConfig* oldConfig, const ResConfig* newConfig,
                                                   bool minNeedUpdate, const MiniResConfig* deferred) {
  if (!oldConfig || !newConfig) return std::nullopt;
  if (oldConfig->Version == newConfig->Version && !minNeedUpdate) return std::nullopt;
  ResPatchInfo plan;
  plan.CurVer = oldConfig->Version;
  plan.CurSvnVer = oldConfig->svnVersion;
  plan.CurLz4CRC = oldConfig->lz4CRC;
  plan.CurLzmaCRC = oldConfig->lzmaCRC;
  plan.EndVer = newConfig->Version;
  plan.EndSvnVer = newConfig->svnVersion;
  plan.EndLz4CRC = newConfig->lz4CRC;
  plan.EndLzmaCRC = newConfig->lzmaCRC;
  for (const ResInfo& entry : newConfig->Manifest) {
    const ResInfo* old = oldConfig->GetResInfo(entry.bundleName);
    // The null test comes first, so the CRC is read only from an existing entry. With
    // minNeedUpdate, an entry with equal CRCs is still fetched if replaceResConfig holds its name.
    bool fetch = !old || old->CRC != entry.CRC ||
                 (minNeedUpdate && deferred && deferred->replaceResConfig.contains(entry.bundleName.view()));
    if (fetch) {
      plan.updateList.push_back(entry);
      // Sizes come from outside: the total saturates instead of wrapping.
      if (__builtin_add_overflow(plan.TotalFileSize, entry.size, &plan.TotalFileSize)) {
        // The builtin has already stored the wrapped sum, so it is overwritten here. A further
        // positive size overflows again and ends at the same maximum.
        plan.TotalFileSize = std::numeric_limits<int64_t>::max();
      }
    }
  }
  // A name in both configurations with different CRCs appears in updateList only.
  for (const ResInfo& entry : oldConfig->Manifest) {
    if (!newConfig->GetResInfo(entry.bundleName)) plan.removeList.push_back(entry.bundleName.str());
  }
  return plan;
}

}  // namespace tessera
