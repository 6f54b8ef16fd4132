/*
 * Exposes the photo manager to scripts and starts the registration of the other media bindings.
 * Each request method unpacks its script arguments and passes them on, with the optional script
 * function turned into a native callback by ToCallback. Results reach the script as plain numbers.
 */
#include "lua/engine_bindings/engine_values_lua.h"
#include "lua/lua_binding.h"
#include "platform/media/media_lua.h"
#include "platform/media/photo_reader_manager.h"

namespace tessera {
namespace {

// std::function needs a copyable target, so the script function sits in a shared holder that all
// copies use. A missing function gives an empty callback, which CallBack skips. CROP_SUCC arrives
// in the script as 2.
PhotoReaderManager::Callback ToCallback(std::optional<lua::ScriptFunction> fn) {
  if (!fn || !*fn) return {};
  auto holder = std::make_shared<lua::ScriptFunction>(std::move(*fn));
  return [holder](PickImageResult result) { holder->Call(int(result)); };
}

}  // namespace

void RegisterPhotoReaderManager(lua::LuaState& state) {
  // MaxSize is written through the returned reference and is read when a picture is written, so a
  // change also affects a request already under way.
  state.Class<PhotoReaderManager>("PhotoReaderManager")
      .Base<engine::Component>()
      .StaticProperty("Instance", [] { return PhotoReaderManager::Instance(); })
      .StaticProperty(
          "MaxSize", [] { return PhotoReaderManager::MaxSize(); }, [](int size) { PhotoReaderManager::MaxSize() = size; })
      .Method("ReadAndCropPhoto",
              [](PhotoReaderManager& m, std::string file, int w, int h, std::optional<lua::ScriptFunction> fn) {
                m.ReadAndCropPhoto(file, w, h, ToCallback(std::move(fn)));
              })
      .Method("ReadAndCompressPhoto",
              [](PhotoReaderManager& m, std::string file, int w, int h, std::optional<lua::ScriptFunction> fn) {
                m.ReadAndCompressPhoto(file, w, h, ToCallback(std::move(fn)));
              })
      .Method("PickImage",
              [](PhotoReaderManager& m, std::string file, bool allowsEditing, engine::Vector2 cropSize, bool compress,
                 engine::Vector2 resize, std::optional<lua::ScriptFunction> fn) {
                m.PickImage(file, allowsEditing, cropSize, compress, resize, ToCallback(std::move(fn)));
              })
      .Method("SetCallback", [](PhotoReaderManager& m, std::optional<lua::ScriptFunction> fn) {
        // Passing no function drops the callback of a pending request.
        m.SetCallback(ToCallback(std::move(fn)));
      });
}

void RegisterMediaBindings(lua::LuaState& state) {
  RegisterPhotoReaderManager(state);
  RegisterQRCodeUtil(state);
  RegisterSdkBridges(state);
}

}  // namespace tessera
