/*
 * Plays animations on tracks and reports their progress to listeners. Update first advances every
 * track, where Play and End only record notices, and then Deliver calls the listeners, so no
 * listener runs while the tracks are being walked. Apply is a separate step that writes the
 * started entries into a skeleton. Entries are shared between a track and the pending notices,
 * which keeps an ended entry alive until its listeners have been told.
 */
#include "engine/runtimes/spine/animation_state.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/log/engine_log.h"
#include "engine/runtimes/spine/skeleton.h"

namespace tessera::engine::spine {
namespace {

// More tracks than any character uses; refuses indexes that would allocate wildly.
constexpr int kMaxTracks = 64;

}  // namespace

float TrackEntry::AnimationTime() const {
  const float duration = animation_->duration;
  // A looping entry of duration 2 with 5 s played shows 1 s; without looping it is held at 2.
  if (loop && duration > 0) return std::fmod(trackTime_, duration);
  return std::min(trackTime_, duration);
}

AnimationState::AnimationState(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {}

const Animation& AnimationState::Find(std::string_view name) const {
  const Animation* animation = data_->FindAnimation(name);
  if (!animation) throw std::invalid_argument("Animation not found: " + std::string(name));
  return *animation;
}

AnimationState::Track& AnimationState::TrackAt(int track) {
  if (track < 0 || track >= kMaxTracks) {
    throw std::invalid_argument("track index out of range: " + std::to_string(track));
  }
  // Growing the vector can move the tracks, so a Track reference must not be kept across a call
  // with a higher index.
  if (size_t(track) >= tracks_.size()) tracks_.resize(size_t(track) + 1);
  return tracks_[size_t(track)];
}

std::shared_ptr<TrackEntry> AnimationState::NewEntry(int track, std::string_view animation, bool loop) {
  auto entry = std::make_shared<TrackEntry>();
  entry->animation_ = &Find(animation);
  entry->track_ = track;
  entry->loop = loop;
  return entry;
}

TrackEntry& AnimationState::SetAnimation(int track, std::string_view animation, bool loop) {
  // The entry is made first because an unknown name throws there, leaving what is playing on the
  // track undisturbed.
  auto entry = NewEntry(track, animation, loop);
  ClearTrack(track);
  TrackAt(track).current = entry;
  return *entry;
}

TrackEntry& AnimationState::AddAnimation(int track, std::string_view animation, bool loop, float delay) {
  auto entry = NewEntry(track, animation, loop);
  Track& t = TrackAt(track);
  const TrackEntry* last = !t.queue.empty() ? t.queue.back().get() : t.current.get();
  if (!last) {
    entry->delay_ = std::max(0.0f, delay);
    t.current = entry;
    return *entry;
  }
  // Turns a relative delay into one counted from the start of the previous entry. For a loop of
  // duration 1 with 2.3 s played, 0 becomes 3, the end of the current loop. For a single play of
  // duration 2 not yet begun, -0.5 becomes 1.5, overlapping its last half second. One already held
  // past its end uses its track time, so the handover comes at the next chance.
  if (delay <= 0) {
    const float duration = last->animation_->duration;
    if (duration <= 0) {
      delay += last->trackTime_;
    } else if (last->loop) {
      delay += duration * (1 + std::floor(last->trackTime_ / duration));
    } else {
      delay += std::max(duration, last->trackTime_);
    }
  }
  entry->delay_ = std::max(0.0f, delay);
  t.queue.push_back(entry);
  return *entry;
}

// The entry returned may still be waiting out its delay; started() tells the difference.
TrackEntry* AnimationState::GetCurrent(int track) const {
  return track >= 0 && size_t(track) < tracks_.size() ? tracks_[size_t(track)].current.get() : nullptr;
}

size_t AnimationState::QueuedCount(int track) const {
  return track >= 0 && size_t(track) < tracks_.size() ? tracks_[size_t(track)].queue.size() : 0;
}

void AnimationState::End(const std::shared_ptr<TrackEntry>& entry) {
  // The flag limits each entry to one end notice. Queued entries that never started get one too
  // when their track is cleared.
  if (!entry || entry->ended_) return;
  entry->ended_ = true;
  notices_.push_back({Kind::End, entry});
}

void AnimationState::ClearTrack(int track) {
  if (track < 0 || size_t(track) >= tracks_.size()) return;
  Track& t = tracks_[size_t(track)];
  End(t.current);
  for (const auto& queued : t.queue) End(queued);
  t.current.reset();
  t.queue.clear();
}

void AnimationState::ClearTracks() {
  for (int i = 0; i < int(tracks_.size()); ++i) ClearTrack(i);
}

// Moves one entry on by `seconds` of its track time: it starts once any
// wait is over, then notes completed play-throughs.
void AnimationState::Play(const std::shared_ptr<TrackEntry>& entry, float seconds) {
  TrackEntry& e = *entry;
  if (!e.started_) {
    // Only an entry made current with a delay waits here; a queued entry's
    // delay was counted on the entry before it.
    const float wait = e.delay_ - e.trackTime_;
    if (wait > seconds) {
      e.trackTime_ += seconds;
      return;
    }
    // While waiting, trackTime_ counts the wait. With a delay of 0.5 and 0.2 already waited, a
    // step of 0.4 uses 0.3 to finish waiting, and the entry starts with 0.1 played.
    seconds -= std::max(0.0f, wait);
    e.trackTime_ = 0;
    e.started_ = true;
    notices_.push_back({Kind::Start, entry});
  }
  const float before = e.trackTime_;
  e.trackTime_ += seconds;
  const float after = e.trackTime_;
  const float duration = e.animation_->duration;
  bool complete;
  if (duration <= 0) {
    complete = before == 0 && !e.completedOnce_;
  } else if (e.loop) {
    // Compares whole loops before and after the step, so a step spanning several loops still gives
    // one notice.
    complete = std::floor(after / duration) > std::floor(before / duration);
  } else {
    complete = before < duration && after >= duration;
  }
  if (complete) {
    e.completedOnce_ = true;
    notices_.push_back({Kind::Complete, entry});
  }
}

void AnimationState::Advance(Track& track, float seconds) {
  std::shared_ptr<TrackEntry> current = track.current;
  if (!current) return;
  Play(current, std::max(0.0f, seconds * current->timeScale));
  // Hand over to queued entries whose delay the current one has reached,
  // each taking the time played past its delay.
  while (!track.queue.empty() && current->started_ && current->trackTime_ >= track.queue.front()->delay_) {
    std::shared_ptr<TrackEntry> next = track.queue.front();
    track.queue.pop_front();
    const float carried = current->trackTime_ - next->delay_;
    End(current);
    // The delay has been used up on the previous entry; left in place, Play would make the new
    // entry wait for it again.
    next->delay_ = 0;
    track.current = next;
    Play(next, carried);
    current = next;
  }
}

void AnimationState::Update(float seconds) {
  if (seconds < 0 || !std::isfinite(seconds)) seconds = 0;
  // Time only runs forwards: negative scales read as frozen.
  for (Track& track : tracks_) Advance(track, std::max(0.0f, seconds * timeScale));
  Deliver();
}

void AnimationState::Deliver() {
  if (delivering_) return;  // a listener's changes join the delivery under way
  delivering_ = true;
  // Indexed, with the size read again each round, because listeners can append notices and
  // reallocate the vector. The notice is copied for the same reason.
  for (size_t i = 0; i < notices_.size(); ++i) {
    const Notice notice = notices_[i];
    TrackEntry& entry = *notice.entry;
    // A copy: a listener may add listeners to the entry it is told about.
    const std::vector<TrackEntry::Listener> listeners =
        notice.kind == Kind::Start ? entry.start_ : notice.kind == Kind::Complete ? entry.complete_ : entry.end_;
    for (const auto& listener : listeners) {
      try {
        listener(entry);
      } catch (const std::exception& e) {
        EngineLog::LogException(e);
      }
    }
  }
  notices_.clear();
  delivering_ = false;
}

void AnimationState::Apply(Skeleton& skeleton) const {
  for (const Track& track : tracks_) {
    if (track.current && track.current->started_) {
      track.current->animation_->Apply(skeleton, track.current->AnimationTime());
    }
  }
}

}  // namespace tessera::engine::spine
