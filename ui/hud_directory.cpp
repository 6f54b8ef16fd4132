/*
 * Maintains the id table and the walk order side by side. Add grows the table before it probes, so
 * that at most half the slots are filled; the probe loops have no other bound and rely on the
 * empty slots this leaves. Remove closes the gap it makes, since a probe stops at the first empty
 * slot.
 */
#include "ui/hud_directory.h"

#include <algorithm>

namespace tessera {

void HudDirectory::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
  mask_ = slots_.size() - 1;
  count_ = 0;
  for (const Slot& s : old) {
    if (s.hud) {
      size_t i = Home(s.id);
      while (slots_[i].hud) i = (i + 1) & mask_;
      slots_[i] = s;
      ++count_;
    }
  }
}

void HudDirectory::Add(int32_t id, Hud* hud) {
  // With 64 slots, 32 entries fit; the 33rd gives 66 > 64 and doubles the table to 128.
  if ((count_ + 1) * 2 > slots_.size()) Grow();
  size_t i = Home(id);
  while (slots_[i].hud && slots_[i].id != id) i = (i + 1) & mask_;
  if (!slots_[i].hud) ++count_;
  if (slots_[i].hud) order_.erase(slots_[i].hud);
  slots_[i] = {id, hud};
  order_.push_back(hud);
}

void HudDirectory::Remove(int32_t id, const Hud* hud) {
  order_.erase(const_cast<Hud*>(hud));
  if (slots_.empty()) return;
  size_t i = Home(id);
  while (slots_[i].hud && slots_[i].id != id) i = (i + 1) & mask_;
  // The id may since have been added for another Hud, whose entry must stay.
  if (!slots_[i].hud || slots_[i].hud != hud) return;
  // Backward-shift deletion keeps every probe run unbroken.
  size_t hole = i;
  for (size_t j = (i + 1) & mask_; slots_[j].hud; j = (j + 1) & mask_) {
    const size_t home = Home(slots_[j].id);
    // Move j into the hole when its home does not lie in (hole, j].
    const bool between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
    if (!between) {
      slots_[hole] = slots_[j];
      hole = j;
    }
  }
  slots_[hole] = Slot{};
  --count_;
}

}  // namespace tessera
