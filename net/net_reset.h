#pragma once
// Registers, once, the engine reset hook of the server connection: when an
// engine is torn down the packet key and mask return to the built-in ones
// with scrambling on, and the buffer and record pools are emptied.

namespace tessera {

void RegisterNetResetHook();

}  // namespace tessera
