#include "platform/platform_reset.h"

#include "engine/core/per_engine.h"
#include "platform/android_api.h"
#include "platform/android_java_class.h"
#include "platform/ios_api.h"
#include "platform/platform_api.h"
#include "platform/sp_sdk.h"

namespace tessera {

namespace {

void ResetPlatformState() {
  SPSDK::Reset();
  PlatformAPI::Reset();
  AndroidAPI::Reset();
  IosAPI::Reset();
  AndroidJavaRuntime::Reset();
}

}  // namespace

void EnlistPlatformState() { engine::PerEngineReset<&ResetPlatformState>(); }

}  // namespace tessera
