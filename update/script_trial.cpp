/*
 * Keeps the last script package while a newer one proves that it starts, and puts it back after
 * repeated failures. Begin copies the current script file, so it must run before the new package
 * replaces it. StartAttempted counts a start and StartSucceeded ends the trial; RollBackIfFailing
 * acts on the count. The record is written to disk so that the count outlives the process.
 */
#include "update/script_trial.h"

#include <fmt/format.h>

#include "io/file_io.h"
#include "logging/game_debug.h"
#include "update/config_file.h"
#include "update/game_res_path.h"
#include "update/json_record.h"

namespace fs = std::filesystem;

namespace tessera {

std::string ScriptTrial::Rollback::Step() const { return fmt::format("{}->{}", from, to); }

ScriptTrial::ScriptTrial(fs::path dataFolder) : dataFolder_(std::move(dataFolder)) {
  fs::path path = dataFolder_ / RECORD_FILE;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return;
  auto text = ReadConfigText(path);
  auto read = text ? ReadJsonRecord<Record>(text.value()) : ReadResult<Record>(ReadError{text.error()});
  if (read) {
    record_ = read.value();
  } else {
    // A record that cannot be read ends the trial rather than block the game.
    GameDebug::LogError("The script trial record is unreadable and is dropped: " + read.error());
  }
  // Without the kept package there is nothing to go back to, so the trial is dropped;
  // rejectedVersion stays.
  if (record_.version > 0 && !fs::is_regular_file(dataFolder_ / PREVIOUS_FILE, ec)) record_.version = 0;
}

void ScriptTrial::Begin(std::optional<int> installedVersion, int version) {
  // A running trial keeps its first package: going from 5 to 6 and on to 7 before 6 has started
  // still leaves 5 to return to.
  if (!onTrial()) {
    if (!installedVersion || *installedVersion >= version) return;
    try {
      WriteConfigFile(dataFolder_ / PREVIOUS_FILE, ReadFileBytes(dataFolder_ / GameResPath::SCRIPT_FILE), false);
    } catch (const std::exception& e) {
      GameDebug::LogError(std::string("The script package cannot be kept for a rollback: ") + e.what());
      return;
    }
    record_.previousVersion = *installedVersion;
  }
  record_.version = version;
  record_.failedStarts = 0;
  Save();
  GameDebug::Log(fmt::format("Script version {} is on trial; version {} is kept until it starts",
                             version, record_.previousVersion));
}

void ScriptTrial::StartAttempted() {
  if (!onTrial()) return;
  // Saved before the outcome is known, so a start that crashes the process counts too.
  ++record_.failedStarts;
  Save();
}

void ScriptTrial::StartSucceeded() {
  if (!onTrial()) return;
  GameDebug::Log(fmt::format("Script version {} started: its trial is over", record_.version));
  EndTrial();
}

void ScriptTrial::EndTrial() {
  record_.version = 0;
  record_.previousVersion = 0;
  record_.failedStarts = 0;
  // The record is saved first: a stop before the removal leaves a spare file, not a trial without
  // its package.
  Save();
  std::error_code ec;
  fs::remove(dataFolder_ / PREVIOUS_FILE, ec);
}

std::optional<ScriptTrial::Rollback> ScriptTrial::RollBackIfFailing() {
  if (!onTrial() || record_.failedStarts < FAILED_STARTS_TO_ROLL_BACK) return std::nullopt;
  // Copied now because EndTrial zeroes both versions.
  Rollback rollback{record_.version, record_.previousVersion};
  try {
    WriteConfigFile(dataFolder_ / GameResPath::SCRIPT_FILE, ReadFileBytes(dataFolder_ / PREVIOUS_FILE), false);
  } catch (const std::exception& e) {
    GameDebug::LogError(std::string("The kept script package cannot be put back: ") + e.what());
    // The trial and its count stay, so the next call tries again.
    return std::nullopt;
  }
  // Must precede EndTrial, which clears version and saves this field with the rest. The maximum
  // keeps an earlier, higher rejection.
  record_.rejectedVersion = std::max(record_.rejectedVersion, record_.version);
  EndTrial();
  GameDebug::LogError(fmt::format(
      "Script version {} failed to start {} times in a row: back to version {}, and version {} is not installed "
      "again until a newer one is published",
      rollback.from, FAILED_STARTS_TO_ROLL_BACK, rollback.to, rollback.from));
  return rollback;
}

void ScriptTrial::Forget() {
  // Unlike EndTrial, this also forgets rejectedVersion.
  record_ = Record{};
  std::error_code ec;
  fs::remove(dataFolder_ / RECORD_FILE, ec);
  fs::remove(dataFolder_ / PREVIOUS_FILE, ec);
}

void ScriptTrial::Save() {
  std::string text = JsonHelper::ToJson(record_);
  try {
    WriteConfigFile(dataFolder_ / RECORD_FILE, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                    false);
  } catch (const std::exception& e) {
    // The trial goes on in memory, but a restart sees the record last written.
    GameDebug::LogError(std::string("The script trial record cannot be written: ") + e.what());
  }
}

}  // namespace tessera
