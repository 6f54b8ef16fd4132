#pragma once
// Publishes the server connection to scripts:
//   TcpClient  New(), Update, SetCallback, IsConnected, Connect(ip, port)
//              (nil, or the failure text), Send(data), BatchSend(count,
//              data1, ..., dataN), Close, Release; frameProcessCount (read
//              and write), serverIp, serverPort (read).
//              The callback is called as callback(event1, data1, event2,
//              data2, ...) with up to 100 pairs: each event the TcpEvent
//              code, each data a Lua string of exactly the event's bytes,
//              or nil.
//   Utils      SetTcpParerXorKey(key), StringToByte(s), ByteToString(b)
//              (byte arrays cross as Lua strings holding exactly those bytes).

namespace tessera {
namespace lua {
class LuaState;
}

void RegisterNetBindings(lua::LuaState& state);

void RegisterTcpClient(lua::LuaState& state);
// Adds the packet functions to the `Utils` table (created if missing).
void RegisterNetUtils(lua::LuaState& state);

}  // namespace tessera
