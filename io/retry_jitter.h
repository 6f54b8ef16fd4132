#pragma once
// The wait before a retry: its spacing plus a share of the spacing drawn
// from 0 up to 1 for each wait, so clients that failed together (an outage
// of a CDN or a service) do not all come back in step. Thread-safe.

#include <functional>

namespace tessera {

class RetryJitter {
 public:
  // Gives the share of each wait; empty: a random draw.
  using Draw = std::function<double()>;

  // spacing * (1 + share), the share clamped to 0..1.
  static double Wait(double spacing, const Draw& draw = {});
  static double RandomShare();
};

}  // namespace tessera
