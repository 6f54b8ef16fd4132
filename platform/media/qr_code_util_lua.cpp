/*
 * Makes textures, QR coding and camera lookup available to scripts. The Marshal specialization
 * turns a camera device into a Lua table, while QR results are handed over as objects with read
 * access to their two texts. The Encode and Decode wrappers adapt optional arguments and missing
 * results to what a script can pass and receive.
 */
#include "lua/lua_binding.h"
#include "platform/media/camera_texture_helper.h"
#include "platform/media/media_lua.h"
#include "platform/media/qr_code_util.h"

namespace tessera {
namespace lua {

// A camera device as the table {name = ..., isFrontFacing = ...}.
template <>
struct Marshal<CameraDevice> {
  // Conversion goes one way: a script table is not accepted as a device.
  static bool Get(lua_State*, int, CameraDevice&) { return false; }
  static void Push(lua_State* L, const CameraDevice& device) {
    // The table has room for two named entries. Each value is pushed on top of it, so the table is
    // at -2 when lua_setfield stores and pops the value.
    lua_createtable(L, 0, 2);
    lua_pushlstring(L, device.name.data(), device.name.size());
    lua_setfield(L, -2, "name");
    lua_pushboolean(L, device.isFrontFacing);
    lua_setfield(L, -2, "isFrontFacing");
  }
};

}  // namespace lua

void RegisterQRCodeUtil(lua::LuaState& state) {
  using engine::Texture;
  using engine::Texture2D;
  // Base classes are registered ahead of the classes that name them: Texture, then Texture2D, then
  // CameraTexture.
  state.Class<Texture>("engine.Texture")
      .Base<engine::Object>()
      .Property("width", &Texture::width)
      .Property("height", &Texture::height);
  state.Class<Texture2D>("engine.Texture2D").Base<Texture>();
  state.Class<CameraTexture>("engine.CameraTexture")
      .Base<Texture2D>()
      .Property("deviceName", [](const CameraTexture& c) { return c.deviceName(); })
      .Field("requestedWidth", &CameraTexture::requestedWidth)
      .Field("requestedHeight", &CameraTexture::requestedHeight)
      .Field("requestedFPS", &CameraTexture::requestedFPS)
      .Property("isPlaying", &CameraTexture::isPlaying)
      .Method("Play", &CameraTexture::Play)
      .Method("Stop", &CameraTexture::Stop);

  state.Class<QRCodeResult>("QRCodeResult")
      .Property("Text", &QRCodeResult::Text)
      .Property("BarcodeFormat", &QRCodeResult::BarcodeFormat);
  state.Class<QRCodeUtil>("QRCodeUtil")
      .Static("Encode",
              [](std::string text, int width, std::optional<int> height, std::optional<int> type) {
                // Without a height the picture is square and uses level L, even if a type was
                // given. The raw pointer stays valid because QRCodeUtil keeps the texture in its
                // own list.
                if (!height) return QRCodeUtil::Encode(text, width).get();
                // The mask keeps the level within the four enum values, so 5 becomes 1, which is
                // M.
                return QRCodeUtil::Encode(text, width, *height, ErrorCorrectionType(type.value_or(0) & 3)).get();
              })
      .Static("Decode", [](Texture* texture, int cropWidth, int cropHeight) -> std::shared_ptr<QRCodeResult> {
        auto found = QRCodeUtil::Decode(texture, cropWidth, cropHeight);
        // The result moves to the heap so that the script can share ownership; a null pointer
        // stands for no code found.
        return found ? std::make_shared<QRCodeResult>(std::move(*found)) : nullptr;
      });

  state.Class<CameraTextureHelper>("CameraTextureHelper")
      .StaticProperty("CameraDevices", [] { return CameraTextureHelper::CameraDevices(); })
      .StaticProperty("HasCameraDevices", [] { return CameraTextureHelper::HasCameraDevices(); })
      .Static("GetNewCameraTexture", [](int width, int height, bool onlyBackCamera, int fps) {
        return CameraTextureHelper::GetNewCameraTexture(width, height, onlyBackCamera, fps).get();
      });
}

}  // namespace tessera
