// Gesture sequences from injected touches and mouse, frame by frame.

#include "engine/runtimes/gesture/touch_gestures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"

namespace tessera::engine {
namespace {

// The enumerator's value is the index, so the strings must stay in the order of GestureType, and a
// new type needs its string at the same place.
const char* Name(GestureType t) {
  static const char* names[] = {"TouchStart", "TouchDown", "TouchUp", "LongTapStart", "SwipeStart", "Swipe",
                                "SwipeEnd", "SwipeStart2Finger", "Swipe2Finger", "SwipeEnd2Finger", "Pinch",
                                "Cancel"};
  return names[static_cast<int>(t)];
}

// Records each gesture event as one line of text, so a test can compare a whole sequence, order
// included. Positions and deltas are cut to integers, and "n" is the finger count the event
// carries. Members initialise in declaration order, so engine exists before Instance() is called.
class TouchGesturesTest : public ::testing::Test {
 protected:
  TouchGesturesTest() : gestures(TouchGestures::Instance()) {
    gestures.Subscribe([this](const GestureEvent& e) {
      std::string text = Name(e.type);
      switch (e.type) {
        case GestureType::TouchDown:
        case GestureType::TouchUp:
          text += " " + std::to_string(int(e.position.x)) + "," + std::to_string(int(e.position.y)) + " n" +
                  std::to_string(e.fingers);
          break;
        case GestureType::Swipe:
        case GestureType::Swipe2Finger:
          text += " " + std::to_string(int(e.swipe.x)) + "," + std::to_string(int(e.swipe.y));
          break;
        case GestureType::Pinch:
          text += " " + std::to_string(int(e.pinchDelta));
          break;
        default:
          break;
      }
      if (e.simulated) text += " (mouse)";
      events.push_back(text);
    });
  }
  // Empties the record, so a second call would return only the events since the first.
  std::vector<std::string> Take() { return std::exchange(events, {}); }
  Input& input() { return engine.input(); }

  Engine engine;
  TouchGestures& gestures;
  std::vector<std::string> events;
};

using Events = std::vector<std::string>;

TEST_F(TouchGesturesTest, ATapIsDownThenUp) {
  input().InjectTouchBegin(0, {100, 100});
  engine.Step(0.016f);
  EXPECT_EQ(gestures.touchCount(), 1);
  input().InjectTouchEnd(0, {102, 101});
  engine.Step(0.016f);
  // TouchUp carries the fingers still down after the lift, hence n0 for the only finger.
  EXPECT_EQ(Take(), (Events{"TouchStart", "TouchDown 100,100 n1", "TouchUp 102,101 n0"}));
  EXPECT_EQ(gestures.touchCount(), 0);
}

TEST_F(TouchGesturesTest, ASwipeStartsBeyondTheThresholdAndEndsBeforeTheLift) {
  input().InjectTouchBegin(0, {100, 100});
  engine.Step(0.016f);
  input().InjectTouchMove(0, {105, 100});  // within the threshold
  engine.Step(0.016f);
  input().InjectTouchMove(0, {130, 100});
  engine.Step(0.016f);
  input().InjectTouchMove(0, {150, 110});
  engine.Step(0.016f);
  input().InjectTouchEnd(0, {150, 110});
  engine.Step(0.016f);
  // The first step is 25, not 30: it is measured from the previous position (130 - 105), not from
  // where the touch began. The step inside the threshold is therefore not reported at all. The
  // second is 150 - 130 and 110 - 100.
  EXPECT_EQ(Take(), (Events{"TouchStart", "TouchDown 100,100 n1", "SwipeStart", "Swipe 25,0", "Swipe 20,10",
                            "SwipeEnd", "TouchUp 150,110 n0"}));
}

TEST_F(TouchGesturesTest, AHeldFingerLongTapsOnce) {
  input().InjectTouchBegin(0, {10, 10});
  // The steps go on after the long tap is reported, which would show a repeated LongTapStart.
  for (int i = 0; i < 40; ++i) engine.Step(0.02f);  // 0.8 s
  input().InjectTouchEnd(0, {10, 10});
  engine.Step(0.02f);
  EXPECT_EQ(Take(), (Events{"TouchStart", "TouchDown 10,10 n1", "LongTapStart", "TouchUp 10,10 n0"}));
}

TEST_F(TouchGesturesTest, TwoFingersSwipeTogetherOrPinch) {
  input().InjectTouchBegin(0, {100, 100});
  engine.Step(0.016f);
  input().InjectTouchBegin(1, {200, 100});
  engine.Step(0.016f);
  // Both move up: a two-finger swipe.
  input().InjectTouchMove(0, {100, 120});
  input().InjectTouchMove(1, {200, 120});
  engine.Step(0.016f);
  // Apart: a pinch of +40 (no swipe step).
  input().InjectTouchMove(0, {80, 120});
  input().InjectTouchMove(1, {220, 120});
  // The distance between the fingers grows from 200 - 100 = 100 to 220 - 80 = 140, while their
  // midpoint stays at 150,120.
  engine.Step(0.016f);
  input().InjectTouchEnd(1, {220, 120});
  engine.Step(0.016f);
  input().InjectTouchEnd(0, {80, 120});
  engine.Step(0.016f);
  // Lifting one finger ends the two-finger swipe before its TouchUp, which still counts one
  // finger. The finger left behind starts no swipe of its own, so its lift gives only TouchUp.
  EXPECT_EQ(Take(), (Events{"TouchStart", "TouchDown 100,100 n1", "TouchDown 200,100 n2", "SwipeStart2Finger",
                            "Swipe2Finger 0,20", "Pinch 40", "SwipeEnd2Finger", "TouchUp 220,120 n1",
                            "TouchUp 80,120 n0"}));
}

TEST_F(TouchGesturesTest, TheMouseIsOneSimulatedFinger) {
  input().InjectMouseMove({50, 50});
  // No step runs between the move and the press, so the first frame already sees the button down
  // at 50,50.
  input().InjectMouseButton(0, true);
  engine.Step(0.016f);
  input().InjectMouseMove({80, 50});
  engine.Step(0.016f);
  input().InjectMouseButton(0, false);
  engine.Step(0.016f);
  // The sequence matches that of a single finger, with the simulated flag set on every event; the
  // step is 80 - 50 = 30.
  EXPECT_EQ(Take(), (Events{"TouchStart (mouse)", "TouchDown 50,50 n1 (mouse)", "SwipeStart (mouse)",
                            "Swipe 30,0 (mouse)", "SwipeEnd (mouse)", "TouchUp 80,50 n0 (mouse)"}));
}

}  // namespace
}  // namespace tessera::engine
