/*
 * Polls the mouse driver through interrupt 33h and turns its counters into clicks and wheel
 * notches. A press is single or double depending on the click left open in g_mouse, the time since
 * then and the motion added up between looks. InitMouseModule must run first; when it finds no
 * driver, the polling functions return empty results without calling it.
 */
#include "toolkit/mouse.h"

#include <cstdlib>

#include "platform/bios.h"
#include "platform/runtime.h"
#include "toolkit/crt.h"

namespace toolkit {

namespace {

constexpr uint16_t kDriverInstalled = 0xFFFF;
constexpr uint16_t kLeftButton = 0;
constexpr uint32_t kVirtualWidth = 640;
constexpr uint16_t kCellHeight = 8;
// The BIOS tick count restarts at midnight: from 0x1800AC to 3 is 3 + 0x1800B0 - 0x1800AC = 7
// ticks.
constexpr uint32_t kTicksPerDay = 0x1800B0;

struct MouseState {
  bool installed = false;
  // The single click that a second press may still make a double one.
  bool click_open = false;
  uint32_t click_ticks = 0;
  int moved_across = 0, moved_down = 0;  // since that click
  platform::ExitProcedure saved_exit_proc = nullptr;
};

MouseState g_mouse;

platform::Registers CallDriver(uint16_t function, uint16_t bx = 0) {
  platform::Registers regs;
  regs.ax = function;
  regs.bx = bx;
  platform::Int33(regs);
  return regs;
}

uint32_t TickCount() {
  platform::Registers regs;
  regs.set_ah(0x00);
  platform::Int1A(regs);
  return uint32_t{regs.cx} << 16 | regs.dx;
}

// Ticks from then to now, over midnight too.
uint32_t TicksSince(uint32_t then, uint32_t now) { return now >= then ? now - then : now + kTicksPerDay - then; }

// The motion counters are read at every look, so that what they hold is the motion since the
// open click.
void FollowMotion() {
  const platform::Registers motion = CallDriver(0x000B);
  if (!g_mouse.click_open) return;
  // The counts are signed: 0xFFFD is a move of -3, not 65533.
  g_mouse.moved_across += static_cast<int16_t>(motion.cx);
  g_mouse.moved_down += static_cast<int16_t>(motion.dx);
}

bool MakesDoubleClick(uint32_t now) {
  return g_mouse.click_open && TicksSince(g_mouse.click_ticks, now) <= kDoubleClickTicks &&
         std::abs(g_mouse.moved_across) <= kDoubleClickMickeys && std::abs(g_mouse.moved_down) <= kDoubleClickMickeys;
}

void MouseExitProc() {
  // Put back first, so that the exit chain goes on to the earlier procedure.
  platform::ExitProc() = g_mouse.saved_exit_proc;
  if (g_mouse.installed) CallDriver(0x0000);
}

}  // namespace

void InitMouseModule() {
  g_mouse = {};
  g_mouse.installed = CallDriver(0x0000).ax == kDriverInstalled;
  if (g_mouse.installed) CallDriver(0x0011);
  g_mouse.saved_exit_proc = platform::ExitProc();
  platform::ExitProc() = MouseExitProc;
}

bool MouseInstalled() { return g_mouse.installed; }

void FlushMouse() {
  if (!g_mouse.installed) return;
  // These reads are made for their side effect: the driver clears its press, wheel and motion
  // counts when they are read.
  CallDriver(0x0005, kLeftButton);
  CallDriver(0x0003);
  CallDriver(0x000B);
  g_mouse.click_open = false;
}

MouseClick TakeClick() {
  if (!g_mouse.installed) return {};
  // Must precede the double-click test, which needs the motion up to this look.
  FollowMotion();
  const platform::Registers presses = CallDriver(0x0005, kLeftButton);
  if (presses.bx == 0) return {};
  // The driver's x spans 640 units: with 80 columns a cell is 8 wide, so x 632 gives column 80.
  const uint32_t cell_width = kVirtualWidth / (ScreenColumns() != 0 ? ScreenColumns() : 80);
  MouseClick click;
  click.column = static_cast<uint8_t>(presses.cx / cell_width + 1);
  click.row = static_cast<uint8_t>(presses.dx / kCellHeight + 1);
  const uint32_t now = TickCount();
  if (presses.bx >= 2 || MakesDoubleClick(now)) {
    click.kind = DoubleClick;
    // Closed here, so a third quick press starts a new single click.
    g_mouse.click_open = false;
    return click;
  }
  click.kind = SingleClick;
  g_mouse.click_open = true;
  g_mouse.click_ticks = now;
  g_mouse.moved_across = g_mouse.moved_down = 0;
  return click;
}

int TakeWheelNotches() {
  if (!g_mouse.installed) return 0;
  // BH is signed: 0xFF is -1, one notch away from the user.
  return static_cast<int8_t>(CallDriver(0x0003).bh());
}

}  // namespace toolkit
