#pragma once
// The static state of the update library (folders, settings, versions,
// service identifiers) is cleared by one engine reset hook, registered the
// first time any of that state is touched.

namespace tessera {

void RegisterUpdateResetHook();

}  // namespace tessera
