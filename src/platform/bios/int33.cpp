// INT 33h: the mouse driver's services over the mouse, the ones the toolkit's mouse module uses.
// None of them is a poll: they answer from what the host has fed the mouse so far, so asking
// moves no clock and lets the host do nothing; a program that waits for the mouse waits in a
// key test, which the host's input ends.
#include <algorithm>
#include <cstdint>

#include "platform/bios.h"
#include "platform/bios/data_area.h"
#include "platform/devices/mouse.h"
#include "platform/machine.h"

namespace platform {

namespace {

constexpr uint16_t kInstalled = 0xFFFF;
constexpr uint16_t kWheelApiSignature = 0x574D;  // "WM"
constexpr uint16_t kHasWheel = 0x0001;
// Every mode this machine has is 640 dots wide on the driver's virtual screen.
constexpr uint32_t kVirtualWidth = 640;
constexpr uint32_t kTextCellHeight = 8;
constexpr uint8_t kMonoTextMode = 7;

bool IsTextMode(uint8_t mode) { return mode <= 3 || mode == kMonoTextMode; }

// The virtual screen of the mode shown, from what the BIOS keeps of it: in text modes a cell is
// 8 dots high and 640 / columns wide, and positions fall on a cell's corner; in graphics modes
// the screen is as high as the mode's rows of characters. A CGA or MDA BIOS keeps neither the
// rows nor the character height, and its modes have 25 rows of 8-dot characters.
struct VirtualScreen {
  uint32_t height = 200;
  uint32_t cell_width = 1, cell_height = 1;
};

VirtualScreen ScreenOfMode(const BiosDataArea& bda) {
  const uint32_t rows_minus_1 = BdaByte(bda, kBdaRowsMinus1);
  const uint32_t rows = rows_minus_1 != 0 ? rows_minus_1 + 1 : 25;
  const uint32_t char_height = BdaWord(bda, kBdaCharHeight) != 0 ? BdaWord(bda, kBdaCharHeight) : 8;
  if (!IsTextMode(BdaByte(bda, kBdaVideoMode))) return {rows * char_height, 1, 1};
  const uint32_t columns = std::clamp<uint32_t>(BdaWord(bda, kBdaColumns), 1, kVirtualWidth);
  return {rows * kTextCellHeight, kVirtualWidth / columns, kTextCellHeight};
}

void PutPoint(const BiosDataArea& bda, const Mouse::Point& point, Registers& regs) {
  const VirtualScreen screen = ScreenOfMode(bda);
  const auto x = static_cast<uint32_t>(uint64_t{point.x} * kVirtualWidth / point.width);
  const auto y = static_cast<uint32_t>(uint64_t{point.y} * screen.height / point.height);
  regs.cx = static_cast<uint16_t>(x - x % screen.cell_width);
  regs.dx = static_cast<uint16_t>(y - y % screen.cell_height);
}

uint16_t Clamped16(int32_t value) {
  return static_cast<uint16_t>(static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX)));
}

// AX=0000h: the driver there and how many buttons; every count cleared and the wheel off. The
// pointer is the host's and stays where the hand left it, where a driver would centre its own.
void Reset(Mouse& mouse, Registers& regs) {
  mouse.ClearCounts();
  mouse.SetWheelReported(false);
  regs.ax = kInstalled;
  regs.bx = Mouse::kButtons;
}

// AX=0003h: buttons down in BL, the wheel's notches since last asked in BH (signed, positive
// towards the user) once the wheel is reported, the position in CX, DX.
void PositionAndButtons(const Machine& machine, Mouse& mouse, Registers& regs) {
  regs.bx = mouse.ButtonsDown();
  if (mouse.WheelReported()) {
    regs.set_bh(static_cast<uint8_t>(static_cast<int8_t>(std::clamp<int32_t>(mouse.TakeWheel(), INT8_MIN, INT8_MAX))));
  }
  PutPoint(machine.bda(), mouse.Position(), regs);
}

// AX=0005h, BX = button (0 left, 1 right, 2 middle): buttons down in AX, the button's presses
// since last asked in BX, where the last one was in CX, DX. Another BX leaves the counts alone
// and gives no presses.
void PressData(const Machine& machine, Mouse& mouse, Registers& regs) {
  const uint16_t button = regs.bx;
  regs.ax = mouse.ButtonsDown();
  if (button >= Mouse::kButtons) {
    regs.bx = regs.cx = regs.dx = 0;
    return;
  }
  const Mouse::Presses presses = mouse.TakePresses(static_cast<Mouse::Button>(button));
  regs.bx = presses.count;
  PutPoint(machine.bda(), presses.where, regs);
}

// AX=000Bh: the motion since last asked, in mickeys, signed, in CX (across) and DX (down).
void Motion(Mouse& mouse, Registers& regs) {
  int32_t across = 0, down = 0;
  mouse.TakeMotion(across, down);
  regs.cx = Clamped16(across);
  regs.dx = Clamped16(down);
}

// AX=0011h, the wheel-aware drivers' check: their signature in AX and a wheel in CX; from now
// on AX=0003h reports the wheel.
void WheelCheck(Mouse& mouse, Registers& regs) {
  mouse.SetWheelReported(true);
  regs.ax = kWheelApiSignature;
  regs.cx = kHasWheel;
}

}  // namespace

void Int33(Registers& regs) {
  Machine& machine = TheMachine();
  Mouse& mouse = machine.mouse();
  switch (regs.ax) {
    case 0x0000: Reset(mouse, regs); break;
    case 0x0003: PositionAndButtons(machine, mouse, regs); break;
    case 0x0005: PressData(machine, mouse, regs); break;
    case 0x000B: Motion(mouse, regs); break;
    case 0x0011: WheelCheck(mouse, regs); break;
    default: break;  // unknown functions leave the registers alone
  }
}

}  // namespace platform
