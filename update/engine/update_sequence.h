#pragma once
// UpdateSequence: the update steps of the launch in their fixed order, for
// callers that want the whole update without screens of their own (the
// headless update driver, tests, benchmarks): static configuration,
// reconciling the data folder with the package, the version manifest of
// the fastest CDN, the resource update, the game version, the script
// update and its validation. The launcher runs the same steps one by one
// with its tips and analytics in between.
//
//   UpdateSequence sequence(*AssetUpdate::Instance());
//   sequence.Start();
//   StepUntil(engine, [&] { return sequence.ended(); });
//
// `ended()` turns true when the last step finished, when the static
// configuration failed (`staticConfigError`), when a fatal error reached the
// error handler and no batch download is running any more, or when the user
// declined a download (an empty error).
// Main thread; the engine must outlive the sequence's steps.

#include <optional>
#include <string>
#include <vector>

#include "update/engine/asset_update.h"

namespace tessera {

struct UpdateSequenceOptions {
  bool isTestHttpRoot = false;
  bool isTestVersionConfig = false;
};

class UpdateSequence {
 public:
  using Options = UpdateSequenceOptions;
  explicit UpdateSequence(AssetUpdate& update, Options options = {});

  // Installs the tip and error handlers (each tip also goes to `tips`) and starts.
  void Start();

  // After an error, once a running batch has ended too (its other transfers finish first).
  bool ended() const {
    return finished || staticConfigError.has_value() || (!errors.empty() && !update_.state().isDownloadAsset);
  }
  bool finished = false;                     // every step completed
  std::optional<std::string> staticConfigError;  // the static configuration's onError text
  std::vector<std::string> errors;           // texts of the error handler ("" = quit)
  std::vector<std::string> tips;             // texts of the log handler
  std::string step;                          // the step running or last finished

 private:
  AssetUpdate& update_;
  Options options_;
};

}  // namespace tessera
