#include <gtest/gtest.h>

#include "platform/bios.h"
#include "platform/devices/keyboard.h"
#include "support/machine_fixture.h"

namespace {

constexpr int64_t kMsNs = 1'000'000;

class Int16Test : public testing_support::MachineTest {
 protected:
  void SetUp() override { StartMachine(); }
  platform::Registers Call(uint8_t function) {
    platform::Registers regs;
    regs.set_ah(function);
    platform::Int16(regs);
    return regs;
  }
};

TEST_F(Int16Test, ReadsAndTestsByFunction) {
  struct Case {
    const char* name;
    uint16_t stored;
    uint16_t classic;   // what 00h and 01h give; 0 = skipped
    uint16_t enhanced;  // what 10h and 11h give
  };
  const Case cases[] = {
      {"ordinary key", 0x1E61, 0x1E61, 0x1E61},
      {"extended key keeps AL 00h", 0x4800, 0x4800, 0x4800},
      {"grey cursor key looks like the keypad one", 0x48E0, 0x4800, 0x48E0},
      {"E0h typed as a character stays", 0x00E0, 0x00E0, 0x00E0},
      {"enhanced-only key (F11) is skipped", 0x8500, 0, 0x8500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool enhanced : {false, true}) {
      machine().keyboard().Clear();
      machine().keyboard().Push(c.stored);
      machine().keyboard().Push(0x011B);  // Esc behind it
      const uint16_t expected = enhanced ? c.enhanced : c.classic;
      const platform::Registers test = Call(enhanced ? 0x11 : 0x01);
      EXPECT_FALSE(test.zero_flag);
      EXPECT_EQ(test.ax, expected != 0 ? expected : 0x011B);
      EXPECT_EQ(Call(enhanced ? 0x11 : 0x01).ax, test.ax) << "a test leaves the key waiting";
      EXPECT_EQ(Call(enhanced ? 0x10 : 0x00).ax, test.ax);
      if (expected != 0) {
        EXPECT_EQ(Call(enhanced ? 0x10 : 0x00).ax, 0x011B);
      }
      EXPECT_TRUE(machine().keyboard().Empty());
    }
  }
}

TEST_F(Int16Test, TestOnAnEmptyBufferSetsZeroFlag) {
  const platform::Registers regs = Call(0x01);
  EXPECT_TRUE(regs.zero_flag);
}

TEST_F(Int16Test, ReadWaitsForTheNextKeyWithoutSpinning) {
  host().ScheduleKey(2000 * kMsNs, 0x1C0D);
  const uint64_t polls_before = machine().PollCount();
  EXPECT_EQ(Call(0x00).ax, 0x1C0D);
  EXPECT_GE(machine().NowNs(), 2000 * kMsNs);
  EXPECT_LT(machine().NowNs(), 2001 * kMsNs);
  EXPECT_LT(machine().PollCount() - polls_before, 5u);
}

// A key-wait loop idles until the host's next event; a lone test between other polls (the check
// an animation makes after every frame) costs one poll step, so the program's own timing holds.
TEST_F(Int16Test, OnlyAKeyWaitLoopJumpsToTheNextEvent) {
  host().ScheduleKey(5000 * kMsNs, 0x3920);
  for (int frame = 0; frame < 100; ++frame) {
    machine().Poll();  // the program's own timing poll
    const int64_t before = machine().NowNs();
    EXPECT_TRUE(Call(0x01).zero_flag);
    EXPECT_EQ(machine().NowNs() - before, platform::Machine::kPollStepNs);
  }
  EXPECT_LT(machine().NowNs(), 100 * kMsNs);

  int tests = 0;
  while (Call(0x01).zero_flag) ++tests;
  EXPECT_LE(tests, 2);
  EXPECT_GE(machine().NowNs(), 5000 * kMsNs);
  EXPECT_LT(machine().NowNs(), 5001 * kMsNs);
}

// The program takes a key, sets up its screen without polling, then empties the buffer: that
// test follows the key, not another empty test, so it must not jump either.
TEST_F(Int16Test, EmptyTestAfterAKeyWasTakenIsAnOrdinaryPoll) {
  host().ScheduleKey(1000 * kMsNs, 0x1C0D);
  host().ScheduleKey(9000 * kMsNs, 0x011B);
  while (Call(0x01).zero_flag) {
  }
  EXPECT_EQ(Call(0x00).ax, 0x1C0D);
  const int64_t taken_at = machine().NowNs();
  EXPECT_TRUE(Call(0x01).zero_flag);
  EXPECT_EQ(machine().NowNs() - taken_at, platform::Machine::kPollStepNs);
}

}  // namespace
