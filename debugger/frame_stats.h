#pragma once
// Frame statistics: each frame's time and the host's script and collector
// time are gathered for one second of game time; then the figures of that
// second (the mean frame and the slowest, the Lua heap, the native handles
// scripts hold by class, the bundles loaded, the draw calls) make one line
// of text. Main thread only.

#include <string>

namespace tessera::debugger {

class FrameStats {
 public:
  // A frame has ended: its wall time and its game time, in seconds.
  // Returns true when a second of game time is complete (see line()).
  bool EndFrame(double frameSeconds, double gameSeconds);
  // What a drawn frame submitted (a window's frames; headless frames draw nothing).
  void AddDrawn(int drawCalls, int quads) {
    drawCalls_ += drawCalls;
    quads_ += quads;
    ++framesDrawn_;
  }
  // The last complete second:
  // "stats: frame 16.7 ms (slowest 18.2 ms), script 0.4 ms, collector 0.1 ms, lua 812 KB,
  //  bundles 3, draw calls 12, quads 340, handles SceneObject 4 (1 destroyed), Transform 2"
  // (draw calls and quads per drawn frame, only when frames were drawn)
  const std::string& line() const { return line_; }

 private:
  void Summarise();

  double gameSeconds_ = 0;
  int frames_ = 0;
  double frameTotal_ = 0;
  double frameSlowest_ = 0;
  double scriptTotal_ = 0;
  double collectorTotal_ = 0;
  long drawCalls_ = 0;
  long quads_ = 0;
  int framesDrawn_ = 0;
  std::string line_;
};

}  // namespace tessera::debugger
