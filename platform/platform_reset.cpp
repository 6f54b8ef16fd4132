/*
 * Registers, once per process, one engine hook that clears the static state of the platform
 * classes; the Java runtime goes last, after the classes that use it.
 */
#include "platform/platform_reset.h"

#include <mutex>

#include "engine/engine.h"
#include "platform/android_api.h"
#include "platform/android_java_class.h"
#include "platform/ios_api.h"
#include "platform/platform_api.h"
#include "platform/sp_sdk.h"

namespace tessera {

void RegisterPlatformResetHook() {
  static std::once_flag once;
  std::call_once(once, [] {
    engine::Engine::AddResetHook("platform", [] {
      SPSDK::Reset();
      PlatformAPI::Reset();
      AndroidAPI::Reset();
      IosAPI::Reset();
      AndroidJavaRuntime::Reset();
    });
  });
}

}  // namespace tessera
