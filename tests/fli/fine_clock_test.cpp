#include "fli/fine_clock.h"

#include <gtest/gtest.h>

#include <vector>

#include "fli_fixture.h"
#include "platform/bios.h"
#include "platform/devices/pit.h"

namespace {

class FineClockTest : public fli_test::FliTest {};

TEST_F(FineClockTest, InitPutsChannelZeroInRateGeneratorModeWithTheFullDivisor) {
  EXPECT_EQ(machine().pit().Counter(0).Mode(), platform::PitMode::SquareWave);
  fli::InitFineClock();
  EXPECT_EQ(machine().pit().Counter(0).Mode(), platform::PitMode::RateGenerator);
  EXPECT_EQ(machine().pit().Counter(0).Divisor(), 65536u);
}

// Readings over a few ticks: the tick count in the upper 24 bits, a fraction that climbs
// through the tick, and the fall back to a fraction of 0 in the tick's last 256 clocks.
TEST_F(FineClockTest, ReadingsClimbThroughATickAndFallBackOnlyAtItsEnd) {
  fli::InitFineClock();
  std::vector<uint32_t> readings;
  for (int i = 0; i < 3000; ++i) readings.push_back(fli::ReadFineClock());
  ASSERT_GT(readings.back() >> 8, (readings.front() >> 8) + 2);  // several ticks went by

  int fallbacks = 0;
  for (size_t i = 1; i < readings.size(); ++i) {
    const uint32_t before = readings[i - 1], now = readings[i];
    EXPECT_GE(now >> 8, before >> 8) << i;  // the tick count never goes back
    if (now >= before) continue;
    ++fallbacks;
    // Only within a tick, to its start, and by less than a whole tick.
    EXPECT_EQ(now >> 8, before >> 8) << i;
    EXPECT_LT(before - now, 256u) << i;
  }
  EXPECT_GT(fallbacks, 0);

  platform::Registers regs;
  platform::Int1A(regs);
  const uint32_t ticks = (uint32_t{regs.cx} << 16) | regs.dx;
  EXPECT_EQ(fli::ReadFineClock() >> 8, ticks & 0xFFFFFF);
}

}  // namespace
