/*
 * Checks the BIOS clock service, INT 1Ah, by moving the virtual clock to chosen moments and
 * looking at the registers that come back. CX and DX together give the ticks since midnight, and
 * AL tells whether midnight has passed since the last reading. A reading is itself a poll, so it
 * moves time on and pumps the host.
 */
#include <gtest/gtest.h>

#include "platform/bios.h"
#include "support/machine_fixture.h"

namespace {

constexpr int64_t kSecondNs = 1'000'000'000;

class Int1ATest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    StartMachine();
    host().SetDeadline(platform::kNever - 1);  // these tests run the clock for days
  }
  platform::Registers ReadClock() {
    platform::Registers regs;
    platform::Int1A(regs);
    return regs;
  }
  // CX is the high word, widened before the shift: 65543 ticks arrive as CX = 1, DX = 7.
  static uint32_t Ticks(const platform::Registers& regs) { return uint32_t{regs.cx} << 16 | regs.dx; }
};

TEST_F(Int1ATest, TicksAt1193182Over65536PerSecond) {
  struct Case {
    int64_t at_ns;
    uint32_t ticks;
  };
  // ticks = floor(t * 1193182 / 65536); the reading itself adds one poll step.
  const Case cases[] = {
      {0, 0},
      {54'860'000, 0},            // just before the first tick (54.9254 ms)
      {54'926'000, 1},
      {kSecondNs, 18},
      {3600 * kSecondNs, 65543},  // an hour: 65543.04
  };
  for (const Case& c : cases) {
    machine().clock().AdvanceTo(c.at_ns);
    EXPECT_EQ(Ticks(ReadClock()), c.ticks) << c.at_ns;
  }
}

TEST_F(Int1ATest, MidnightResetsTheCountAndTheFlagIsHandedOutOnce) {
  // 1800B0h ticks are 86399.9 s of machine time from a midnight start.
  machine().clock().AdvanceTo(86'399 * kSecondNs);
  platform::Registers before = ReadClock();
  EXPECT_EQ(before.al(), 0);
  // At 86,399 s the count is 1,573,024, which is 16 short of the 1,573,040 where it starts again.
  EXPECT_GT(Ticks(before), 0x1800B0u - 20);

  machine().clock().AdvanceTo(86'401 * kSecondNs);
  platform::Registers after = ReadClock();
  EXPECT_NE(after.al(), 0);
  EXPECT_LT(Ticks(after), 30u);
  EXPECT_EQ(machine().bda()[0x70], 0) << "the flag is cleared by the read";

  platform::Registers again = ReadClock();
  EXPECT_EQ(again.al(), 0);
  // Equality is allowed, as one poll step need not reach another tick.
  EXPECT_GE(Ticks(again), Ticks(after));
}

TEST_F(Int1ATest, ReadingIsAPollAndOtherFunctionsLeaveRegistersAlone) {
  const int64_t before = machine().NowNs();
  ReadClock();
  EXPECT_EQ(machine().NowNs() - before, platform::Machine::kPollStepNs);
  EXPECT_GT(host().pumps(), 0);

  platform::Registers regs;
  regs.ax = 0x0100;
  regs.cx = 0x1234;
  regs.dx = 0x5678;
  platform::Int1A(regs);
  EXPECT_EQ(regs.ax, 0x0100);
  EXPECT_EQ(regs.cx, 0x1234);
  EXPECT_EQ(regs.dx, 0x5678);
}

}  // namespace
