#include "platform/devices/pit.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/bios.h"
#include "platform/devices/port_bus.h"
#include "support/machine_fixture.h"

namespace {

using platform::PitClocksAt;
using platform::PitCounter;

struct CountCase {
  const char* name;
  uint8_t control;
  uint16_t count;
  std::vector<std::pair<int64_t, uint16_t>> readings;  // clocks after the load, value read
};

TEST(PitCounter, CountsAsEachModeSteps) {
  const std::vector<CountCase> cases = {
      {"mode 2, 65536: 0 right after the reload, then FFFFh down to 1",
       0x34, 0, {{0, 0x0000}, {1, 0xFFFF}, {255, 0xFF01}, {65535, 0x0001}, {65536, 0x0000}, {65537, 0xFFFF}}},
      {"mode 2, small count reloads", 0x34, 3, {{0, 3}, {1, 2}, {2, 1}, {3, 3}, {7, 2}}},
      {"mode 6 is mode 2", 0x3C, 3, {{0, 3}, {2, 1}, {3, 3}}},
      {"mode 3, 65536: steps of two, twice a period",
       0x36, 0, {{0, 0x0000}, {1, 0xFFFE}, {32767, 0x0002}, {32768, 0x0000}, {32769, 0xFFFE}, {65536, 0x0000}}},
      {"mode 3, odd count: long high half, short low half", 0x36, 5, {{0, 4}, {1, 2}, {2, 0}, {3, 4}, {4, 2}, {5, 4}}},
      {"mode 0 counts down once and wraps on", 0x30, 10, {{0, 10}, {9, 1}, {10, 0}, {11, 0xFFFF}}},
      {"mode 2 in BCD: 0 is 10000", 0x35, 0, {{0, 0x0000}, {1, 0x9999}, {9999, 0x0001}, {10000, 0x0000}}},
      {"mode 2 in BCD, count 1234", 0x35, 0x1234, {{0, 0x1234}, {34, 0x1200}, {1234, 0x1234}}},
      {"mode 1 waits for a gate edge", 0x32, 100, {{0, 100}, {5000, 100}}},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    PitCounter counter;
    counter.PowerOn(0x36, 0);
    counter.Control(c.control);
    constexpr int64_t kLoad = 1000;
    EXPECT_FALSE(counter.WriteData(static_cast<uint8_t>(c.count & 0xFF), kLoad));
    EXPECT_TRUE(counter.WriteData(static_cast<uint8_t>(c.count >> 8), kLoad));
    for (const auto& [after, value] : c.readings) EXPECT_EQ(counter.CountAt(kLoad + after), value) << "at " << after;
  }
}

TEST(PitCounter, InterruptEdgesFollowTheReload) {
  PitCounter counter;
  counter.PowerOn(0x36, 0);
  EXPECT_EQ(counter.OutputEdgesAt(65535), 0u);
  EXPECT_EQ(counter.OutputEdgesAt(65536), 1u);
  // Reprogrammed mid-tick: the partial period is lost, the next edge comes a full count later.
  counter.Control(0x34);
  counter.WriteData(0, 100000);
  counter.WriteData(0, 100000);
  EXPECT_EQ(counter.OutputEdgesAt(100000 + 65535), 1u);
  EXPECT_EQ(counter.OutputEdgesAt(100000 + 65536), 2u);
  EXPECT_EQ(counter.OutputEdgesAt(100000 + 10 * 65536), 11u);
}

TEST(PitClocks, ConvertExactlyWithoutOverflow) {
  EXPECT_EQ(PitClocksAt(0), 0);
  EXPECT_EQ(PitClocksAt(1'000'000'000), 1'193'182);
  // A year of machine time still converts exactly.
  constexpr int64_t kYearNs = 365LL * 86400 * 1'000'000'000;
  EXPECT_EQ(PitClocksAt(kYearNs), 365LL * 86400 * 1'193'182);
}

TEST(PitClocks, FirstNsAtClockIsTheLeastThatReachesIt) {
  for (const int64_t clock : {int64_t{1}, int64_t{2}, int64_t{65536}, int64_t{1'193'182}, int64_t{1'193'183},
                              int64_t{365LL * 86400 * 1'193'182 + 7}}) {
    SCOPED_TRACE(clock);
    const int64_t ns = platform::PitFirstNsAtClock(clock);
    EXPECT_GE(PitClocksAt(ns), clock);
    EXPECT_LT(PitClocksAt(ns - 1), clock);
  }
  EXPECT_EQ(platform::PitFirstNsAtClock(0), 0);
  EXPECT_EQ(platform::PitFirstNsAtClock(INT64_MAX), INT64_MAX);
}

class PitPorts : public testing_support::MachineTest {
 protected:
  void SetUp() override { StartMachine(); }
  uint8_t In(uint16_t port) { return machine().ports().In(port); }
  void Out(uint16_t port, uint8_t value) { machine().ports().Out(port, value); }
  int64_t Clocks() { return PitClocksAt(machine().NowNs()); }
  // What counter 0 reads in mode 2 with count 65536, load_clock clocks after its load.
  static uint16_t Mode2Count(int64_t since_load) { return static_cast<uint16_t>(65536 - since_load % 65536); }
};

TEST_F(PitPorts, LatchHoldsTheCountUntilBothBytesAreRead) {
  machine().clock().AdvanceTo(123'456'789);
  Out(0x43, 0x34);
  Out(0x40, 0);
  Out(0x40, 0);
  const int64_t load = Clocks();

  Out(0x43, 0x00);
  const uint16_t latched = Mode2Count(Clocks() - load);
  Out(0x43, 0x01);  // a second latch while the first is unread is ignored
  const uint8_t low = In(0x40);
  Out(0x43, 0x00);  // still unread: ignored too
  const uint8_t high = In(0x40);
  EXPECT_EQ(low | high << 8, latched);
  EXPECT_GT(Clocks() - load, 3 * 64) << "each latch and read is a poll that moves time";

  Out(0x43, 0x00);  // both bytes read: a new latch takes the count of now
  const uint16_t later = Mode2Count(Clocks() - load);
  EXPECT_NE(later, latched);
  EXPECT_EQ(In(0x40) | In(0x40) << 8, later);
}

TEST_F(PitPorts, LiveReadsTakeEachByteAtItsOwnMoment) {
  Out(0x43, 0x34);
  Out(0x40, 0);
  Out(0x40, 0);
  const int64_t load = Clocks();
  const uint8_t low = In(0x40);
  const uint8_t low_expected = static_cast<uint8_t>(Mode2Count(Clocks() - load) & 0xFF);
  const uint8_t high = In(0x40);
  const uint8_t high_expected = static_cast<uint8_t>(Mode2Count(Clocks() - load) >> 8);
  EXPECT_EQ(low, low_expected);
  EXPECT_EQ(high, high_expected);
}

TEST_F(PitPorts, ReprogrammingDropsAnUnreadLatch) {
  Out(0x43, 0x00);
  machine().clock().AdvanceBy(10'000'000);
  Out(0x43, 0x34);
  Out(0x40, 0x00);
  Out(0x40, 0x10);  // count 1000h
  const int64_t load = Clocks();
  Out(0x43, 0x00);
  const int64_t since = Clocks() - load;
  EXPECT_EQ(In(0x40) | In(0x40) << 8, 0x1000 - since % 0x1000);
}

TEST_F(PitPorts, BeforeProgrammingCounter0RunsInMode3FromMachineStart) {
  machine().clock().AdvanceTo(1'000'000);  // 1193 clocks after start
  Out(0x43, 0x00);
  const int64_t clocks = Clocks();
  EXPECT_EQ(In(0x40) | In(0x40) << 8, 65536 - 2 * clocks);
}

// The data area's count is kept until the next interrupt is due: it must step at the very
// nanosecond of each one, and a count loaded into counter 0 changes the rate at once.
TEST_F(PitPorts, TickCountStepsAtEachInterruptAndFollowsANewCount) {
  const auto ticks_at = [this](int64_t ns) {
    machine().clock().AdvanceTo(ns);
    machine().pit().UpdateBiosTicks();
    return platform::BdaDword(machine().bda(), platform::kBdaTickCount);
  };
  const int64_t first = platform::PitFirstNsAtClock(65536);
  EXPECT_EQ(ticks_at(first - 1), 0u);
  EXPECT_EQ(ticks_at(first), 1u);
  const int64_t fifth = platform::PitFirstNsAtClock(5 * 65536);
  EXPECT_EQ(ticks_at(fifth - 1), 4u);
  EXPECT_EQ(ticks_at(fifth), 5u);
  // Mode 2 with a count of 1000 from here: an interrupt every 1000 clocks.
  const int64_t load = PitClocksAt(machine().NowNs());
  Out(0x43, 0x34);
  Out(0x40, 1000 & 0xFF);
  Out(0x40, 1000 >> 8);
  const int64_t next = platform::PitFirstNsAtClock(load + 1000);
  EXPECT_EQ(ticks_at(next - 1), 5u);
  EXPECT_EQ(ticks_at(next), 6u);
  EXPECT_EQ(ticks_at(platform::PitFirstNsAtClock(load + 10 * 1000)), 15u);
}

// The fine clock of the animation player: tick count above, (256 - high byte of the counter)
// mod 256 below, the tick read before the counter. It only works when each tick comes exactly
// at the counter's wrap. Then a reading moves on by a few units, or falls back by at most 255
// units at the end of a tick (or when the wrap falls between the two reads, and the next
// reading catches up): it never jumps by a tick's worth on its own.
TEST_F(PitPorts, TickCountAndCounterPhaseAgree) {
  for (const int64_t program_after_ns : {int64_t{0}, int64_t{31'234'567}}) {
    SCOPED_TRACE(program_after_ns);
    machine().clock().AdvanceBy(program_after_ns);
    Out(0x43, 0x34);
    Out(0x40, 0);
    Out(0x40, 0);
    int64_t previous = -1;
    int64_t previous_step = 0;
    int fallbacks = 0;
    for (int i = 0; i < 20000; ++i) {
      platform::Registers regs;
      platform::Int1A(regs);
      const int64_t ticks = int64_t{regs.cx} << 16 | regs.dx;
      Out(0x43, 0x00);
      Out(0x43, 0x01);
      In(0x40);
      const int high = In(0x40);
      const int64_t fine = ticks * 256 + (256 - high) % 256;
      if (previous >= 0) {
        const int64_t step = fine - previous;
        EXPECT_GE(step, -255) << "step " << i;
        if (previous_step < 0) {
          EXPECT_LE(previous_step + step, 6) << "step " << i;
          EXPECT_GE(previous_step + step, 0) << "step " << i;
        } else {
          EXPECT_LE(step, 3) << "step " << i;
        }
        if (step < 0) ++fallbacks;
        previous_step = step;
      }
      previous = fine;
    }
    EXPECT_GT(fallbacks, 5) << "the readings crossed several ticks";
  }
}

}  // namespace
