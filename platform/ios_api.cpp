/*
 * Keeps key and value text in an in-process map that is read and written only while the current
 * engine reports the iPhone platform; elsewhere reads give an empty string and writes are dropped.
 */
#include "platform/ios_api.h"

#include <functional>
#include <map>

#include "engine/engine.h"
#include "platform/platform_reset.h"

namespace tessera {
namespace {

std::map<std::string, std::string, std::less<>>& Keychain() {
  EnlistPlatformState();
  static std::map<std::string, std::string, std::less<>> keychain;
  return keychain;
}

}  // namespace

bool IosAPI::IsIos() {
  auto* engine = engine::Engine::TryCurrent();
  return engine && engine->application().platform() == engine::RuntimePlatform::IPhonePlayer;
}

std::string IosAPI::GetKeychainValue(std::string_view key) {
  if (!IsIos()) return {};
  auto& keychain = Keychain();
  auto it = keychain.find(key);
  // A missing key and a key stored with empty text look the same to the caller.
  return it == keychain.end() ? std::string() : it->second;
}

void IosAPI::SetKeychainValue(std::string_view key, std::string_view value) {
  if (!IsIos()) return;
  Keychain()[std::string(key)] = std::string(value);
}

// Has no platform check, so it clears the store even when no engine is current.
void IosAPI::Reset() { Keychain().clear(); }

}  // namespace tessera
