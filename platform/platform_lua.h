#pragma once
// Publishes the platform services to scripts:
//   PlatformAPI  every device operation and native message of the facade
//                as static functions (nil where a device answers nothing);
//                BATTERY_STATUS_CHARGING, batteryLevelOfAndroid,
//                batteryChargingOfAndroid (read and write), NET_STATE_NONE,
//                NET_STATE_2G, NET_STATE_3G, NET_STATE_WIFI,
//                DEVICE_UNIQUE_IDENTIFIER_KEY (read).
//   SPSDK        New() and the channel SDK operations; SetCallback(fn)
//                (fn(json) receives every SDK result), OnSdkCallback(json),
//                CallStatic / CallStaticInt / CallStaticString /
//                CallStaticBool / CallStaticLong(classPath, methodName,
//                signature, ...) with the arguments after the signature
//                read by its "_"-separated codes ("s" string, "i" int, other
//                nil). A plugin error inside a script operation becomes a
//                Lua error.

namespace tessera {
namespace lua {
class LuaState;
}

void RegisterPlatformBindings(lua::LuaState& state);
void RegisterPlatformAPI(lua::LuaState& state);
void RegisterSPSDK(lua::LuaState& state);

}  // namespace tessera
