#pragma once
// The update engine's view of the client as the launcher gives it: the
// localisation table, the analytics bridge, the platform facade's network
// and storage facts, the launcher's built-in dialog, the upload service's
// patch size, the asset manager's load queue and the build's identity for
// the blacklist. Main thread.

#include "update/engine/update_host.h"

namespace tessera {

UpdateHost MakeLauncherUpdateHost();

}  // namespace tessera
