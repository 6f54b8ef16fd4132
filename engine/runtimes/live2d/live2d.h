#pragma once
// Process-wide set-up of the Live2D runtime. Every user initialises it and
// disposes it when done; it stays up while any user has not disposed, so
// one character shutting down never cuts off another still showing its
// model. Starts clean with every engine. Main thread only.

namespace tessera::engine::live2d {

class Live2D {
 public:
  static void Init();
  // Ends one Init; the runtime shuts down with the last. Extra calls do nothing.
  static void Dispose();
  static bool IsInitialized();
  static int users();
};

}  // namespace tessera::engine::live2d
