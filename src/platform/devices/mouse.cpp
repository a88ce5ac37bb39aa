#include "platform/devices/mouse.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace platform {

namespace {

// The point's place on a span of mickeys; its differences are the motion, so a move never
// loses or gains a mickey to rounding, however the grid changes size.
int64_t Mickeys(uint32_t at, uint32_t size, int32_t span) { return int64_t{at} * span / size; }

// A counter the host may keep feeding long after anyone last asked stops at its limit.
int32_t Saturated(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

void Mouse::MoveTo(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  Point next;
  next.width = std::max<uint32_t>(width, 1);
  next.height = std::max<uint32_t>(height, 1);
  next.x = std::min(x, next.width - 1);
  next.y = std::min(y, next.height - 1);
  motion_across_ = Saturated(int64_t{motion_across_} + Mickeys(next.x, next.width, kMickeysAcross) -
                             Mickeys(position_.x, position_.width, kMickeysAcross));
  motion_down_ = Saturated(int64_t{motion_down_} + Mickeys(next.y, next.height, kMickeysDown) -
                           Mickeys(position_.y, position_.height, kMickeysDown));
  position_ = next;
}

void Mouse::Press(Button button) {
  buttons_down_ = static_cast<uint8_t>(buttons_down_ | 1u << button);
  Presses& presses = presses_[button];
  if (presses.count < std::numeric_limits<uint16_t>::max()) ++presses.count;
  presses.where = position_;
}

void Mouse::Release(Button button) { buttons_down_ = static_cast<uint8_t>(buttons_down_ & ~(1u << button)); }

void Mouse::TurnWheel(int32_t notches) { wheel_ = Saturated(int64_t{wheel_} + notches); }

Mouse::Presses Mouse::TakePresses(Button button) {
  Presses taken = presses_[button];
  presses_[button].count = 0;
  return taken;
}

void Mouse::TakeMotion(int32_t& across, int32_t& down) {
  across = motion_across_;
  down = motion_down_;
  motion_across_ = motion_down_ = 0;
}

int32_t Mouse::TakeWheel() { return std::exchange(wheel_, 0); }

void Mouse::ClearCounts() {
  for (Presses& presses : presses_) presses.count = 0;
  motion_across_ = motion_down_ = wheel_ = 0;
}

}  // namespace platform
