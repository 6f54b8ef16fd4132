/*
 * Keeps crash-report data in memory: the app version, extra key and value pairs, and script
 * exceptions. The static methods share one process-wide record and take its mutex for each access,
 * so they may be called from several threads.
 */
#include "boot/logging/crasheye.h"

#include <mutex>

namespace tessera {
namespace {

struct Record {
  std::mutex mutex;
  std::string appVersion;
  std::vector<std::pair<std::string, std::string>> extraData;
  std::vector<Crasheye::ScriptException> exceptions;
};

// Built on first use, so callers need no set-up step.
Record& State() {
  static Record record;
  return record;
}

}  // namespace

void Crasheye::SetAppVersion(std::string_view version) {
  std::lock_guard lock(State().mutex);
  State().appVersion = version;
}

void Crasheye::AddExtraData(std::string_view key, std::string_view value) {
  std::lock_guard lock(State().mutex);
  // Appends without looking for the key: adding the same key twice keeps both entries, in order.
  State().extraData.emplace_back(key, value);
}

void Crasheye::SendScriptException(std::string_view message, std::string_view stack, std::string_view kind) {
  std::lock_guard lock(State().mutex);
  State().exceptions.push_back({std::string(message), std::string(stack), std::string(kind)});
}

std::string Crasheye::AppVersion() {
  std::lock_guard lock(State().mutex);
  return State().appVersion;
}

std::vector<std::pair<std::string, std::string>> Crasheye::ExtraData() {
  std::lock_guard lock(State().mutex);
  // The copy is made while the lock is held, so the caller can read it freely afterwards.
  return State().extraData;
}

std::vector<Crasheye::ScriptException> Crasheye::ScriptExceptions() {
  std::lock_guard lock(State().mutex);
  return State().exceptions;
}

void Crasheye::Reset() {
  std::lock_guard lock(State().mutex);
  State().appVersion.clear();
  State().extraData.clear();
  State().exceptions.clear();
}

}  // namespace tessera
