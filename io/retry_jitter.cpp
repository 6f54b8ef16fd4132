/*
 * Stretches a retry's spacing by a share from the caller's Draw or, without one, from a generator
 * kept per thread, which needs no lock.
 */
#include "io/retry_jitter.h"

#include <algorithm>
#include <random>

namespace tessera {

double RetryJitter::RandomShare() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}

double RetryJitter::Wait(double spacing, const Draw& draw) {
  double share = draw ? draw() : RandomShare();
  return spacing * (1.0 + std::clamp(share, 0.0, 1.0));
}

}  // namespace tessera
