#pragma once
// The static state of the platform library (plugin classes, the facade's
// battery values and bound classes, the channel SDK bridge's callback) is
// put back with every engine's teardown; enlisted on first use.

namespace tessera {

void EnlistPlatformState();

}  // namespace tessera
