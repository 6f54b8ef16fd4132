#pragma once
// The static state of the platform library (plugin classes, the facade's
// battery values and bound classes, the channel SDK bridge's callback) is
// cleared by one engine reset hook, registered on first use.

namespace tessera {

void RegisterPlatformResetHook();

}  // namespace tessera
