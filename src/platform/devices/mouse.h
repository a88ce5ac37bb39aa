#pragma once
// The mouse: a pointer on the screen, three buttons and a wheel, fed by the host as it feeds
// the keyboard and read by the mouse driver (INT 33h). Besides what it shows now (where it
// points, which buttons are down) it counts what happened since the driver last asked: the
// presses of each button with where the last one was, the motion in mickeys and the wheel's
// notches.
//
// A host's pointer is absolute (a window's pointer is where the hand put it), so the position
// is kept as a point of the grid the host sees the screen as, whatever the mode; the driver
// maps it to the virtual screen of the mode shown. The motion counters follow the same point:
// a move across the whole screen counts kMickeysAcross, one down it kMickeysDown, what the
// driver's default ratios (8 mickeys to 8 dots across, 16 to 8 down) give on the 640 x 200
// virtual screen of the CGA modes.
#include <array>
#include <cstdint>

namespace platform {

class Mouse {
 public:
  enum Button : uint8_t { kLeft = 0, kRight = 1, kMiddle = 2 };
  static constexpr int kButtons = 3;
  static constexpr int32_t kMickeysAcross = 640;
  static constexpr int32_t kMickeysDown = 400;

  // A point of the screen seen as a grid of width x height, from the top-left corner.
  struct Point {
    uint32_t x = 0, y = 0;
    uint32_t width = 1, height = 1;
  };
  struct Presses {
    uint16_t count = 0;  // since last asked, at most FFFFh
    Point where;         // of the last one
  };

  // The host's side. Coordinates past the grid are taken as its edge; a grid of no size as one
  // dot. A press counts even when the host missed the release before it, so no click is lost.
  void MoveTo(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
  void Press(Button button);
  void Release(Button button);
  // Positive notches turn the wheel towards the user (down the screen), as the wheel-aware
  // drivers count them.
  void TurnWheel(int32_t notches);

  // The driver's side; each Take hands out a count and starts it again from 0.
  const Point& Position() const { return position_; }
  uint8_t ButtonsDown() const { return buttons_down_; }  // bit 0 left, 1 right, 2 middle
  Presses TakePresses(Button button);
  void TakeMotion(int32_t& across, int32_t& down);
  int32_t TakeWheel();
  // Every count back to 0, as a driver reset leaves them.
  void ClearCounts();
  // The driver's switch for the wheel in its position call: on once the program has asked for
  // the wheel, off again at a reset, so a program that knows nothing of it never sees it.
  bool WheelReported() const { return wheel_reported_; }
  void SetWheelReported(bool reported) { wheel_reported_ = reported; }

 private:
  Point position_;
  uint8_t buttons_down_ = 0;
  std::array<Presses, kButtons> presses_{};
  int32_t motion_across_ = 0;
  int32_t motion_down_ = 0;
  int32_t wheel_ = 0;
  bool wheel_reported_ = false;
};

}  // namespace platform
