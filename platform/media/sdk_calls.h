#pragma once
// The record of calls the analytics, push, crash-report, Facebook and
// sharing bridges made to their vendor SDKs. The desktop has none of those
// SDKs: each bridge answers neutrally and records, in order, the call it
// would have made, so a run (or a test) can see what the game reported.
// Credentials appear only as "set" or "unset", never as values.
// Main thread only; cleared when the engine is torn down.

#include <string>
#include <vector>

namespace tessera {

class SdkCalls {
 public:
  static void Record(std::string call);
  static const std::vector<std::string>& All();
  static void Clear();
};

}  // namespace tessera
