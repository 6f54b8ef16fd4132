/*
 * Keeps everything reported to it in one process-wide record behind a single mutex; setters copy
 * values in, getters copy them out.
 */
#include "logging/crasheye.h"

#include <mutex>

namespace tessera {
namespace {

// With 256 reports held, the next one first drops the oldest.
constexpr size_t kMaxRecordedExceptions = 256;

struct Record {
  std::mutex mutex;
  std::string appVersion;
  std::vector<std::pair<std::string, std::string>> extraData;
  std::vector<Crasheye::ScriptException> exceptions;
};

// Built on first use, so a call made during another file's static initialisation still finds it
// ready.
Record& State() {
  static Record record;
  return record;
}

}  // namespace

void Crasheye::SetAppVersion(std::string_view version) {
  std::lock_guard lock(State().mutex);
  State().appVersion = version;
}

// Appends without looking for the key, so a repeated key yields two entries.
void Crasheye::AddExtraData(std::string_view key, std::string_view value) {
  std::lock_guard lock(State().mutex);
  State().extraData.emplace_back(key, value);
}

void Crasheye::SendScriptException(std::string_view message, std::string_view stack, std::string_view kind) {
  std::lock_guard lock(State().mutex);
  auto& exceptions = State().exceptions;
  // A long run that keeps failing must not grow without bound: keep the latest reports.
  if (exceptions.size() >= kMaxRecordedExceptions) exceptions.erase(exceptions.begin());
  exceptions.push_back({std::string(message), std::string(stack), std::string(kind)});
}

std::string Crasheye::AppVersion() {
  std::lock_guard lock(State().mutex);
  return State().appVersion;
}

std::vector<std::pair<std::string, std::string>> Crasheye::ExtraData() {
  std::lock_guard lock(State().mutex);
  return State().extraData;
}

// The copy is made under the lock, so the caller can walk it while other threads add reports.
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
