#pragma once
// Publishes the data services to scripts:
//   MD5Hashing   HashString(text) / HashString(encoding, text), HashFile(path), HashBytes(bytes)
//   IOHelper     Exists, Delete, Copy, Move, CreateDirectory, ClearDirectory
//   FileHandler  CreateText, CreateByte, OpenText, AppendText, OpenByte (statics, nil on failure),
//                ReadText, ReadByte, ReadCompressText, WriteText, WriteByte, WriteCompressText,
//                Close (methods), ReadByteToString(handle), WriteStringToByte(handle, s)
//   DataContainer  floatValue, sceneObjectValue (a component)
// Byte arrays cross as Lua strings holding exactly those bytes.
// RegisterDataContainer needs the engine classes (lua/engine_bindings) first.

namespace tessera {
namespace lua {
class LuaState;
}

void RegisterIoBindings(lua::LuaState& state);

void RegisterMD5Hashing(lua::LuaState& state);
void RegisterIOHelper(lua::LuaState& state);
void RegisterFileHandler(lua::LuaState& state);
void RegisterDataContainer(lua::LuaState& state);

}  // namespace tessera
