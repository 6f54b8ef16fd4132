#pragma once
// The static state of the update library (folders, settings, versions,
// service identifiers) is put back with every engine's teardown; enlisted
// the first time any of that state is touched.

namespace tessera {

void EnlistUpdateState();

}  // namespace tessera
