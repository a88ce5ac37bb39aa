// The toolkit's mouse module: what it asks of the driver at start-up and at the program's end.
#include <gtest/gtest.h>

#include "platform/bios.h"
#include "platform/devices/mouse.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "support/machine_fixture.h"
#include "toolkit/mouse.h"

namespace {

void EarlierExitProc() {}

class ToolkitMouseTest : public testing_support::MachineTest {
 protected:
  void SetUp() override { StartMachine(); }
  void TearDown() override {
    platform::ExitProc() = nullptr;
    MachineTest::TearDown();
  }
  static int8_t WheelInDriver() {
    platform::Registers regs;
    regs.ax = 0x0003;
    platform::Int33(regs);
    return static_cast<int8_t>(regs.bh());
  }
};

TEST_F(ToolkitMouseTest, StartUpAsksForTheWheelAndTheEndResetsTheDriver) {
  platform::ExitProc() = EarlierExitProc;
  toolkit::InitMouseModule();
  EXPECT_TRUE(toolkit::MouseInstalled());
  machine().mouse().TurnWheel(2);
  EXPECT_EQ(toolkit::TakeWheelNotches(), 2);
  // The end of the program: the module's procedure, then the one it found.
  const platform::ExitProcedure procedure = platform::ExitProc();
  ASSERT_NE(procedure, EarlierExitProc);
  platform::ExitProc() = nullptr;
  procedure();
  EXPECT_EQ(platform::ExitProc(), EarlierExitProc);
  machine().mouse().TurnWheel(2);
  EXPECT_EQ(WheelInDriver(), 0) << "the driver as a reset leaves it, the wheel off";
}

}  // namespace
