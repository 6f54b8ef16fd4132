#pragma once
// IosAPI: the iOS native plugin package (keychain, image picker, push,
// game centre and store helpers). Its native side is not part of this
// system; off iOS, and on iOS for everything but the keychain, each
// operation gives its neutral value. The keychain is kept by a stand-in
// store for the life of the process (the device's keychain would outlive
// the app), so the device identifier logic runs for real.
//
// Static state, main thread only; cleared when the engine is torn down.

#include <string>
#include <string_view>

namespace tessera {

class IosAPI {
 public:
  static bool IsIos();
  // The keychain entry, or "" when there is none (or off iOS).
  static std::string GetKeychainValue(std::string_view key);
  // Stores the entry (iOS only).
  static void SetKeychainValue(std::string_view key, std::string_view value);

  static void Reset();
};

}  // namespace tessera
