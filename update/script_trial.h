#pragma once
// ScriptTrial: a newly installed script version runs on trial, with the
// package it replaced kept beside it in the data folder, until its `main`
// and `start` have run once without error. A start is counted before
// `main` runs, so a process killed while starting counts as a failure too.
// After two failed starts in a row the kept package goes back in place and
// the version is marked rejected: the update leaves it alone until the CDN
// announces a newer one.
//
// The record is a small JSON file written atomically; the kept package is
// written before the record names it. Main thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "io/json_helper.h"

namespace tessera {

class ScriptTrial {
 public:
  static constexpr std::string_view PREVIOUS_FILE = "script_previous";
  static constexpr std::string_view RECORD_FILE = "scriptTrial.json";
  static constexpr int FAILED_STARTS_TO_ROLL_BACK = 2;
  // The analytics event of a rollback; its step is "{from}->{to}".
  static constexpr std::string_view ROLLBACK_EVENT = "ScriptRollback";

  struct Record {
    int version = 0;          // on trial; 0: no trial
    int previousVersion = 0;  // of the kept package
    int failedStarts = 0;     // starts counted since the version was installed
    int rejectedVersion = 0;  // the newest version rolled back; 0: none
    TESSERA_JSON_FIELDS(version, previousVersion, failedStarts, rejectedVersion)
  };

  struct Rollback {
    int from = 0;
    int to = 0;
    std::string Step() const;
  };

  explicit ScriptTrial(std::filesystem::path dataFolder);

  // Before a package of `version` replaces the data folder's "script",
  // whose loadable version is `installedVersion` (none when it does not
  // load): the current file is kept as the previous package. While a trial
  // is under way its kept package stays, being the last one known to start.
  void Begin(std::optional<int> installedVersion, int version);

  bool onTrial() const { return record_.version > 0; }
  const Record& record() const { return record_; }
  // True when `version` was rolled back and nothing newer was announced since.
  bool Rejected(int version) const { return record_.rejectedVersion > 0 && version <= record_.rejectedVersion; }

  // The host counts a start before `main` runs...
  void StartAttempted();
  // ...and ends the trial once `start` returned: the kept package goes.
  void StartSucceeded();
  // After enough failed starts, the kept package replaces "script" and the
  // version is rejected; logged as an error. Nothing otherwise.
  std::optional<Rollback> RollBackIfFailing();

  // The data folder is cleaned: the trial, its kept package and its verdicts go.
  void Forget();

 private:
  void Save();
  void EndTrial();  // the kept package goes

  std::filesystem::path dataFolder_;
  Record record_;
};

}  // namespace tessera
