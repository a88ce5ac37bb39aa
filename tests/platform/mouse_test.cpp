// The mouse and its driver (INT 33h): positions on each mode's virtual screen, presses, motion,
// the wheel, the reset, and that asking never moves the machine's time.
#include <gtest/gtest.h>

#include "platform/bios.h"
#include "platform/devices/mouse.h"
#include "platform/machine.h"
#include "support/machine_fixture.h"

namespace {

using platform::DisplayClass;
using platform::Mouse;
using platform::Registers;

class MouseTest : public testing_support::MachineTest {
 protected:
  void SetUp() override { StartMachine(); }
  Mouse& mouse() { return machine().mouse(); }
  // Calls the driver with the function number in AX and returns the registers as it left them. BX
  // matters for function 5, where it picks the button.
  static Registers Driver(uint16_t function, uint16_t bx = 0) {
    Registers regs;
    regs.ax = function;
    regs.bx = bx;
    platform::Int33(regs);
    return regs;
  }
  // The 640 x 200 grid is the size of the virtual screen in 80 x 25 text, so these coordinates
  // need no scaling and change only by rounding to a cell's corner.
  void Click(uint32_t x, uint32_t y, Mouse::Button button = Mouse::kLeft) {
    mouse().MoveTo(x, y, 640, 200);
    mouse().Press(button);
    mouse().Release(button);
  }
};

TEST_F(MouseTest, PositionOnTheVirtualScreenOfEachMode) {
  struct Case {
    const char* name;
    DisplayClass display;
    uint8_t mode;
    uint32_t x, y, width, height;  // as the host sees the screen
    uint16_t cx, dx;
  };
  // Positions scale from the host's grid to the virtual screen, rounding down. In 720 x 400 text,
  // 719 becomes 719 * 640 / 720 = 639 and then 632, the corner of its 8-dot cell; 399 becomes 199
  // and then 192. Graphics modes skip the cell step: in mode 13h, 319 of 320 becomes 638.
  const Case cases[] = {
      {"text: 8 x 8 dots a cell, on its corner", DisplayClass::Vga, 0x03, 719, 399, 720, 400, 632, 192},
      {"text: the middle", DisplayClass::Vga, 0x03, 360, 200, 720, 400, 320, 96},
      {"text of a CGA, whose BIOS keeps no rows", DisplayClass::Cga, 0x03, 719, 399, 720, 400, 632, 192},
      {"monochrome text", DisplayClass::Mono, 0x07, 719, 399, 720, 400, 632, 192},
      {"mode 13h: two virtual dots a dot across", DisplayClass::Vga, 0x13, 319, 199, 320, 200, 638, 199},
      {"mode 12h", DisplayClass::Vga, 0x12, 639, 479, 640, 480, 639, 479},
      {"mode 10h", DisplayClass::Ega, 0x10, 1, 349, 640, 350, 1, 349},
      {"mode 06h", DisplayClass::Cga, 0x06, 639, 100, 640, 200, 639, 100},
      {"any grid the host sees it as", DisplayClass::Vga, 0x13, 999, 1499, 1000, 1500, 639, 199},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case replaces the fixture's machine, so the mouse must be fetched anew after this call.
    StartMachine(c.display);
    testing_support::SetVideoMode(c.mode);
    machine().mouse().MoveTo(c.x, c.y, c.width, c.height);
    const Registers regs = Driver(0x0003);
    EXPECT_EQ(regs.cx, c.cx);
    EXPECT_EQ(regs.dx, c.dx);
  }
}

TEST_F(MouseTest, PressDataCountsEachButtonWithWhereTheLastWas) {
  Click(8, 16);
  Click(100, 50);
  mouse().MoveTo(200, 150, 640, 200);
  mouse().Press(Mouse::kRight);  // held
  // Function 5 returns the buttons now down in AX, the presses of the asked button since last
  // asked in BX, and the place of its last press in CX and DX. Asking clears only the count: the
  // place stays.
  Registers left = Driver(0x0005, 0);
  EXPECT_EQ(left.ax, 0x02) << "buttons down: the right one";
  EXPECT_EQ(left.bx, 2);
  // The last click was at (100, 50), whose cell starts at (96, 48); the later move to (200, 150)
  // does not alter it.
  EXPECT_EQ(left.cx, 96) << "the last press, on its cell's corner";
  EXPECT_EQ(left.dx, 48);
  left = Driver(0x0005, 0);
  EXPECT_EQ(left.bx, 0) << "counted again from 0";
  EXPECT_EQ(left.cx, 96) << "still where the last press was";
  EXPECT_EQ(Driver(0x0005, 1).bx, 1);
  EXPECT_EQ(Driver(0x0005, 2).bx, 0);
  const Registers none = Driver(0x0005, 3);
  EXPECT_EQ(none.bx, 0) << "no such button";
  EXPECT_EQ(Driver(0x0003).bx, 0x02);
  mouse().Release(Mouse::kRight);
  EXPECT_EQ(Driver(0x0003).bx, 0x00);
  // More presses than 16 bits can hold. A count that wrapped would read 70,000 - 65,536 = 4,464.
  for (int i = 0; i < 70'000; ++i) mouse().Press(Mouse::kMiddle);
  EXPECT_EQ(Driver(0x0005, 2).bx, 0xFFFF) << "a count that cannot go on stops";
}

TEST_F(MouseTest, MotionCountsMickeysSinceLastAsked) {
  mouse().MoveTo(0, 0, 640, 200);
  // Reading the motion clears it, so whatever the first move added is dropped here.
  Driver(0x000B);
  mouse().MoveTo(320, 100, 640, 200);
  Registers motion = Driver(0x000B);
  EXPECT_EQ(motion.cx, 320) << "8 mickeys to 8 dots across";
  EXPECT_EQ(motion.dx, 200) << "16 mickeys to 8 dots down";
  motion = Driver(0x000B);
  EXPECT_EQ(motion.cx, 0);
  EXPECT_EQ(motion.dx, 0);
  // 640 of 1280 is the same place as 320 of 640, so the change of grid adds no motion and only the
  // move back to the corner counts.
  mouse().MoveTo(640, 200, 1280, 400);  // the same point on a grid twice the size
  mouse().MoveTo(0, 0, 1280, 400);
  motion = Driver(0x000B);
  EXPECT_EQ(static_cast<int16_t>(motion.cx), -320);
  EXPECT_EQ(static_cast<int16_t>(motion.dx), -200);
}

TEST_F(MouseTest, WheelReportedOnlyOnceAskedFor) {
  mouse().TurnWheel(2);
  EXPECT_EQ(Driver(0x0003).bx, 0) << "a program that knows no wheel sees none";
  // Function 11h is how a program asks for the wheel; from this call on, function 3 reports turns
  // in BH.
  const Registers check = Driver(0x0011);
  EXPECT_EQ(check.ax, 0x574D);
  EXPECT_EQ(check.cx, 0x0001);
  mouse().TurnWheel(-5);
  mouse().Press(Mouse::kLeft);
  const Registers regs = Driver(0x0003);
  // BH is a signed byte. The sum is 2 - 5 = -3, so the turn made before the program asked was
  // kept, though not reported.
  EXPECT_EQ(static_cast<int8_t>(regs.bh()), -3);
  EXPECT_EQ(regs.bl(), 0x01);
  EXPECT_EQ(Driver(0x0003).bh(), 0) << "counted again from 0";
  mouse().TurnWheel(300);
  // 300 does not fit in a signed byte and is held at its largest value.
  EXPECT_EQ(static_cast<int8_t>(Driver(0x0003).bh()), 127);
}

TEST_F(MouseTest, ResetAnswersThreeButtonsAndStartsEveryCountAgain) {
  Driver(0x0011);
  Click(10, 10);
  mouse().TurnWheel(1);
  mouse().MoveTo(300, 100, 640, 200);
  const Registers reset = Driver(0x0000);
  EXPECT_EQ(reset.ax, 0xFFFF);
  EXPECT_EQ(reset.bx, 3);
  EXPECT_EQ(Driver(0x0005, 0).bx, 0);
  // The move to (300, 100) came before the reset, so its motion is gone although the position
  // remains.
  EXPECT_EQ(Driver(0x000B).cx, 0);
  mouse().TurnWheel(1);
  EXPECT_EQ(Driver(0x0003).bh(), 0) << "the wheel is off again";
  // 300 rounds down to the corner of its cell, 37 * 8 = 296.
  EXPECT_EQ(Driver(0x0003).cx, 296) << "the pointer stays where the hand left it";
  Registers unknown;
  unknown.ax = 0x0042;
  unknown.bx = 0x1234;
  platform::Int33(unknown);
  EXPECT_EQ(unknown.ax, 0x0042);
  EXPECT_EQ(unknown.bx, 0x1234);
}

// The list asks the mouse at every turn; on the virtual clock that must change nothing.
TEST_F(MouseTest, AskingMovesNoTimeAndLetsTheHostDoNothing) {
  // Time, polls and pumps are compared exactly, since a driver call, unlike a clock reading
  // through INT 1Ah, must not poll at all.
  const int64_t now = machine().NowNs();
  const uint64_t polls = machine().PollCount();
  const int pumps = host().pumps();
  for (const uint16_t function : {0x0000, 0x0003, 0x0005, 0x000B, 0x0011}) Driver(function);
  EXPECT_EQ(machine().NowNs(), now);
  EXPECT_EQ(machine().PollCount(), polls);
  EXPECT_EQ(host().pumps(), pumps);
}

}  // namespace
