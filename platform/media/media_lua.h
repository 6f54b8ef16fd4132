#pragma once
// Script bindings of the media services (register after the engine bindings):
//   PhotoReaderManager  Instance, MaxSize (read and write),
//                       :ReadAndCropPhoto(file, w, h, fn), :ReadAndCompressPhoto(file, w, h, fn),
//                       :PickImage(file, allowsEditing, cropSize, compress, resizeVector, fn),
//                       :SetCallback(fn); fn(result) gets a PickImageResult number once
//   QRCodeUtil          Encode(text, size) / Encode(text, width, height, type) -> texture,
//                       Decode(texture, cropWidth, cropHeight) -> result (.Text) or nil
//   CameraTextureHelper CameraDevices ({name, isFrontFacing} tables), HasCameraDevices,
//                       GetNewCameraTexture(width, height, onlyBackCamera, fps)
//   engine.Texture, engine.Texture2D, engine.CameraTexture (deviceName,
//                       requestedWidth/Height/FPS, isPlaying, Play(), Stop())
//   TalkingData, XinGeSdk, FBHelper, ShareSDKManager  their script operations

#include "lua/lua_state.h"

namespace tessera {

void RegisterMediaBindings(lua::LuaState& state);
void RegisterPhotoReaderManager(lua::LuaState& state);
void RegisterQRCodeUtil(lua::LuaState& state);  // also the textures and CameraTextureHelper
void RegisterSdkBridges(lua::LuaState& state);

}  // namespace tessera
