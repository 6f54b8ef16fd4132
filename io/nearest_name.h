#pragma once
// The known name a mistyped one was most likely meant to be, for error
// messages that suggest a correction. Stateless; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessera {

// The candidate closest to `typed` by edit distance (case ignored), when it is
// close enough to be a plausible typo: at most a third of the longer name's
// letters differ, and never more than three. Ties go to the earlier candidate.
std::optional<std::string> NearestName(std::string_view typed, const std::vector<std::string>& candidates);

// " (did you mean 'X'?)" or "" when no candidate is near.
std::string DidYouMean(std::string_view typed, const std::vector<std::string>& candidates);

}  // namespace tessera
