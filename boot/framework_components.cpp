/*
 * Ties component types to the names they are created by. The core components are registered here
 * one by one, and the interface, presentation and world modules then add their own to the same
 * registry.
 */
#include "boot/framework_components.h"

#include "assets/scene_object_container.h"
#include "boot/lua_host/lua_main.h"
#include "engine/scene/component_registry.h"
#include "io/data_container.h"
#include "io/http/simple_www.h"
#include "io/http/www_request.h"
#include "io/zip_manager.h"
#include "net/network_manager.h"
#include "presentation/presentation_components.h"
#include "timing/cs_timer.h"
#include "timing/js_timer.h"
#include "timing/timer.h"
#include "ui/ui_components.h"
#include "world/world_components.h"

namespace tessera {

void RegisterFrameworkComponents(engine::ComponentRegistry& registry) {
  // The string, not the C++ type name, is what a lookup uses: the launcher's hand-over calls
  // AddComponent("LuaMain") and reports "LuaMain is not registered" when it gets no such
  // component. Changing a string therefore breaks callers that the compiler cannot point out.
  registry.Register<LuaMain>("LuaMain");
  registry.Register<DataContainer>("DataContainer");
  registry.Register<ZipManager>("ZipManager");
  registry.Register<NetworkManager>("NetworkManager");
  registry.Register<SimpleWWW>("SimpleWWW");
  registry.Register<WWWRequest>("WWWRequest");
  registry.Register<Timer>("Timer");
  registry.Register<CSTimer>("CSTimer");
  registry.Register<JSTimer>("JSTimer");
  registry.Register<SceneObjectContainer>("SceneObjectContainer");
  // Interface, presentation and map components scripts and templates add by
  // name (Hud, UILabelHUD, SpineHandler, Map2DWalker ...).
  RegisterUiComponents(registry);
  RegisterPresentationComponents(registry);
  RegisterWorldComponents(registry);
}

}  // namespace tessera
