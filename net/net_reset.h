#pragma once
// Enlists the server connection's static state with the engine: when an
// engine is torn down the packet key and mask return to the built-in ones
// with scrambling on, and the buffer and record pools are emptied.

namespace tessera {

void EnlistNetState();

}  // namespace tessera
