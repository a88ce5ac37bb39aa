// The frame wait handed to the machine whole: on the virtual clock it moves over the readings
// that cannot end the wait, and must end every wait at the reading, time and poll count that
// reading the clock over and over ends it at.
#include "platform/clock_wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fli/fine_clock.h"
#include "fli_fixture.h"
#include "platform/bios.h"
#include "platform/devices/pit.h"

namespace {

// The player's test: more than the delay after the mark, or a whole tick or more before it.
bool DelayHasPassed(uint32_t reading, uint32_t mark, int32_t delay) {
  const int32_t since_mark = static_cast<int32_t>(reading - mark);
  return since_mark > delay || since_mark <= -256;
}

bool KeyWaiting() {
  return platform::BiosDataWord(platform::kBdaKeyboardHead) != platform::BiosDataWord(platform::kBdaKeyboardTail);
}

struct WaitEnd {
  uint32_t reading;
  int64_t ns;
  uint64_t polls;
  bool operator==(const WaitEnd&) const = default;
};

void PrintTo(const WaitEnd& end, std::ostream* os) {
  *os << "reading " << end.reading << " at " << end.ns << " ns, poll " << end.polls;
}

class ClockWaitTest : public fli_test::FliTest {
 protected:
  // Waits one after another, each from where the last ended, as the player's frames do, with
  // the mark placed clocks_in clocks into a tick first.
  std::vector<WaitEnd> Waits(int64_t clocks_in, int32_t delay, bool foreseen, int count = 4) {
    Start();
    machine().IdleUntil(platform::PitFirstNsAtClock(65536 * 3 + clocks_in));
    fli::InitFineClock();
    uint32_t mark = fli::ReadFineClock();
    std::vector<WaitEnd> ends;
    for (int i = 0; i < count; ++i) {
      if (foreseen) {
        platform::ClockWait wait;
        wait.read = fli::ReadFineClock;
        wait.passed = DelayHasPassed;
        wait.mark = mark;
        wait.delay = delay;
        wait.key_ends = true;
        mark = platform::WaitOnClock(wait);
      } else {
        uint32_t reading = fli::ReadFineClock();
        while (!DelayHasPassed(reading, mark, delay) && !KeyWaiting()) reading = fli::ReadFineClock();
        mark = reading;
      }
      ends.push_back({mark, machine().NowNs(), machine().PollCount()});
    }
    return ends;
  }
};

// Marks early, in the middle and all through the last few hundred clocks of a tick, where
// readings fall back, and delays from one unit to more than a tick.
TEST_F(ClockWaitTest, ForeseenWaitsEndWhereReadingOverAndOverEndsThem) {
  std::vector<int64_t> clocks_in = {0, 100, 30'000};
  for (int64_t in = 65'536 - 720; in < 65'536; in += 9) clocks_in.push_back(in);
  std::vector<int32_t> delays = {650, 3'250};
  for (const int32_t around : {1, 65, 130, 256}) {
    for (int32_t delay = std::max(1, around - 6); delay <= around + 6; ++delay) delays.push_back(delay);
  }
  uint64_t skipped = 0;
  for (const int64_t in : clocks_in) {
    for (const int32_t delay : delays) {
      const std::vector<WaitEnd> plain = Waits(in, delay, false);
      const std::vector<WaitEnd> foreseen = Waits(in, delay, true);
      skipped += machine().Foresight().readings_skipped;
      ASSERT_EQ(foreseen, plain) << "mark " << in << " clocks into a tick, delay " << delay;
    }
  }
  EXPECT_GT(skipped, 100'000u);  // the waits were foreseen, not read one by one
}

// A key that comes in the middle of a wait ends it at the first reading after it; a stretch
// that reaches the key's time is not skipped over.
TEST_F(ClockWaitTest, AKeyDuringTheWaitEndsItAtTheSameReading) {
  // The waits start about 165 ms in and last about 700 ms.
  for (const int64_t key_ms : {170, 400, 800}) {
    host().ScheduleKey(key_ms * 1'000'000, 0x1C0D);
    const std::vector<WaitEnd> plain = Waits(0, 3'250, false, 1);
    host().ScheduleKey(key_ms * 1'000'000, 0x1C0D);
    const std::vector<WaitEnd> foreseen = Waits(0, 3'250, true, 1);
    EXPECT_EQ(foreseen, plain) << key_ms;
    EXPECT_GE(plain.front().ns, key_ms * 1'000'000) << key_ms;
    EXPECT_LT(plain.front().ns, key_ms * 1'000'000 + 300'000) << key_ms;
  }
}

// Verify mode makes every reading it would skip and compares it with what was foreseen.
TEST_F(ClockWaitTest, VerifyModeMakesTheSkippedReadingsAndTheyAgree) {
  const std::vector<WaitEnd> plain = Waits(65'536 - 300, 650, false);
  Start();
  machine().SetVerifyForesight(true);
  machine().IdleUntil(platform::PitFirstNsAtClock(65536 * 3 + 65'536 - 300));
  fli::InitFineClock();
  platform::ClockWait wait;
  wait.read = fli::ReadFineClock;
  wait.passed = DelayHasPassed;
  wait.mark = fli::ReadFineClock();
  wait.delay = 650;
  std::vector<WaitEnd> verified;
  for (int i = 0; i < 4; ++i) {
    wait.mark = platform::WaitOnClock(wait);
    verified.push_back({wait.mark, machine().NowNs(), machine().PollCount()});
  }
  EXPECT_EQ(verified, plain);
  EXPECT_GT(machine().Foresight().readings_verified, 1000u);
}

}  // namespace
