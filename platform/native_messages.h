#pragma once
// Messages from the native side of the app. A native plugin addresses a
// scene object by name, names a method and passes one string (empty for
// methods without an argument); the message runs on the main thread at the
// start of the next frame, where the object's receiver handles it.
//
//   NativeMessages::Send("PlatformAPI", "OnPower", "2085");   // any thread
//   engine.Step(dt);                                          // delivered here
//
// A message for an object that does not exist, or a method its receiver
// does not know, is logged as a warning and dropped.

#include <string>
#include <string_view>

namespace tessera {

// Implemented by components that receive native messages.
class NativeMessageReceiver {
 public:
  virtual ~NativeMessageReceiver() = default;
  // Handles `method` with its argument; false for a method it does not know.
  virtual bool OnNativeMessage(std::string_view method, std::string_view argument) = 0;
};

class NativeMessages {
 public:
  // Thread-safe. Dropped when no engine runs.
  static void Send(std::string objectName, std::string method, std::string argument);
  // Delivers now, on the main thread (what Send's queued delivery does).
  static bool Deliver(std::string_view objectName, std::string_view method, std::string_view argument);
};

}  // namespace tessera
