#pragma once
// AnimationState: what plays on a skeleton, by track. Each track has a
// current entry and a queue of entries waiting their turn; tracks apply in
// index order, so higher tracks override lower ones on the bones they key.
//
//   TrackEntry& idle = state.SetAnimation(0, "idle", true);      // replaces track 0
//   TrackEntry& jump = state.AddAnimation(0, "jump", false, 0);  // after idle's current loop
//   jump.OnComplete([](TrackEntry&) { ... });
//   state.Update(frameSeconds);  state.Apply(skeleton);
//
// Time: an entry's track time advances by the frame time × the state's
// timeScale × its own timeScale (0 freezes everything). A queued entry's
// delay counts from the start of the entry before it: it becomes current
// once that entry's track time reaches the delay, carrying the overshoot.
// A delay <= 0 given to AddAnimation is added to the end of the entry
// before it (its duration, or the end of its current loop when it loops).
// An entry made current with a delay first waits that long.
//
// Notifications (start: the entry began playing; complete: it finished a
// play-through, for a looping entry once per loop, at most once per update;
// end: it left its track) are only delivered from Update, after the frame's
// time has been applied, so a listener added right after SetAnimation or
// AddAnimation never misses one and may itself change the state (its
// changes are notified in the same delivery). An entry is freed when it
// has ended and its notifications are delivered. Main thread only.

#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/runtimes/spine/skeleton_data.h"

namespace tessera::engine::spine {

class Skeleton;

class TrackEntry {
 public:
  using Listener = std::function<void(TrackEntry&)>;

  const Animation& animation() const { return *animation_; }
  int trackIndex() const { return track_; }
  bool loop = false;
  float timeScale = 1;
  // Seconds before this entry plays (see the file comment).
  float delay() const { return delay_; }
  // Seconds played so far.
  float trackTime() const { return trackTime_; }
  // The animation time shown: within one loop, or held at the end.
  float AnimationTime() const;
  bool started() const { return started_; }

  void OnStart(Listener listener) { start_.push_back(std::move(listener)); }
  void OnComplete(Listener listener) { complete_.push_back(std::move(listener)); }
  void OnEnd(Listener listener) { end_.push_back(std::move(listener)); }

 private:
  friend class AnimationState;
  const Animation* animation_ = nullptr;
  int track_ = 0;
  float delay_ = 0;
  float trackTime_ = 0;
  bool started_ = false;
  bool ended_ = false;
  bool completedOnce_ = false;
  std::vector<Listener> start_, complete_, end_;
};

class AnimationState {
 public:
  explicit AnimationState(std::shared_ptr<const SkeletonData> data);

  const SkeletonData& data() const { return *data_; }
  float timeScale = 1;

  // Plays `animation` on `track` now, ending what played or waited there.
  // Throws std::invalid_argument for an unknown name or a negative track.
  TrackEntry& SetAnimation(int track, std::string_view animation, bool loop);
  // Queues `animation` after the last entry of `track` (see the file comment).
  TrackEntry& AddAnimation(int track, std::string_view animation, bool loop, float delay);
  // The entry playing on `track`, or null.
  TrackEntry* GetCurrent(int track) const;
  // Entries waiting on `track`.
  size_t QueuedCount(int track) const;
  int TrackCount() const { return int(tracks_.size()); }

  // Ends every entry of every track (notified at the next Update).
  void ClearTracks();
  void ClearTrack(int track);

  // Advances every track by `seconds` and delivers the notifications.
  void Update(float seconds);
  // Poses the skeleton's bones and slots with every track's current entry.
  void Apply(Skeleton& skeleton) const;

 private:
  struct Track {
    std::shared_ptr<TrackEntry> current;
    std::deque<std::shared_ptr<TrackEntry>> queue;
  };
  enum class Kind { Start, Complete, End };
  struct Notice {
    Kind kind;
    std::shared_ptr<TrackEntry> entry;
  };

  const Animation& Find(std::string_view name) const;
  Track& TrackAt(int track);
  std::shared_ptr<TrackEntry> NewEntry(int track, std::string_view animation, bool loop);
  void End(const std::shared_ptr<TrackEntry>& entry);
  void Advance(Track& track, float seconds);
  void Begin(Track& track, std::shared_ptr<TrackEntry> entry, float carried);
  void Play(const std::shared_ptr<TrackEntry>& entry, float seconds);
  void Deliver();

  std::shared_ptr<const SkeletonData> data_;
  std::vector<Track> tracks_;
  std::vector<Notice> notices_;
  bool delivering_ = false;
};

}  // namespace tessera::engine::spine
