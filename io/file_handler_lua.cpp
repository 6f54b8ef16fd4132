/*
 * Binds FileHandler to Lua, so that scripts can open files and move text and bytes through a
 * handle. Calls without arguments bind straight to the class, while the others pass through
 * lambdas taking std::optional, which turn nil text into an empty string and skip the write for
 * nil bytes.
 */
#include "io/file_handler.h"
#include "io/io_lua.h"
#include "lua/lua_binding.h"

namespace tessera {

void RegisterFileHandler(lua::LuaState& state) {
  using Path = std::optional<std::string>;  // nil reads as an empty path: no handle
  using Handle = std::shared_ptr<FileHandler>;
  state.Class<FileHandler>("FileHandler")
      .Static("CreateText", [](Path path) { return FileHandler::CreateText(path.value_or("")); })
      .Static("CreateByte", [](Path path) { return FileHandler::CreateByte(path.value_or("")); })
      .Static("OpenText", [](Path path) { return FileHandler::OpenText(path.value_or("")); })
      .Static("AppendText", [](Path path) { return FileHandler::AppendText(path.value_or("")); })
      .Static("OpenByte", [](Path path) { return FileHandler::OpenByte(path.value_or("")); })
      .Method("ReadText", &FileHandler::ReadText)
      .Method("ReadByte", &FileHandler::ReadByte)
      .Method("ReadCompressText", &FileHandler::ReadCompressText)
      .Method("WriteText", [](FileHandler& h, std::optional<std::string> text) { h.WriteText(text.value_or("")); })
      .Method("WriteByte",
              [](FileHandler& h, std::optional<lua::Bytes> data) {
                // Nil data makes no call at all, unlike WriteText, where nil still writes an empty
                // string.
                if (data) h.WriteByte(*data);
              })
      .Method("WriteCompressText",
              [](FileHandler& h, std::optional<std::string> text) { h.WriteCompressText(text.value_or("")); })
      .Method("Close", &FileHandler::Close)
      .Static("ReadByteToString",
              [](Handle h) -> std::optional<std::vector<uint8_t>> {
                // As a static call this takes the handle as an argument, so a nil handle can be
                // answered with no value.
                if (!h) return std::nullopt;
                return h->ReadByte();
              })
      .Static("WriteStringToByte", [](Handle h, std::optional<lua::Bytes> data) {
        if (h && data) h->WriteByte(*data);
      });
}

}  // namespace tessera
