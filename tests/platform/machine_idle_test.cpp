// Idle polls: what the machine hands its host to sleep through on the real clock, and that the
// virtual clock moves exactly as before.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/machine.h"
#include "support/machine_fixture.h"

namespace {

// Notes the moments it is asked to sleep until, and sleeps not at all.
class SleepRecorder : public platform::Host {
 public:
  explicit SleepRecorder(bool wakes_on_input) : wakes_on_input_(wakes_on_input) {}
  void Pump(platform::HostView) override { ++pumps; }
  // The recorder names no wake time of its own, so the moments it notes in these tests come from
  // the machine's side.
  int64_t NextWakeNs(platform::HostView) const override { return platform::kNever; }
  // Returns at once, so waits of seconds or of kNever cost the tests no real time.
  void SleepUntil(platform::HostView, int64_t until_ns) override { sleeps.push_back(until_ns); }
  bool WakesOnInput() const override { return wakes_on_input_; }

  std::vector<int64_t> sleeps;
  int pumps = 0;

 private:
  bool wakes_on_input_;
};

// The test fixture's machine runs on the virtual clock; these make their own.
class RealClockIdleTest : public ::testing::Test {
 protected:
  RealClockIdleTest() {
    platform::MachineConfig config;
    config.clock = platform::ClockKind::Real;
    config.root = config.start_dir = root_.path().string();
    machine_ = std::make_unique<platform::Machine>(config, nullptr);
  }
  platform::Machine& machine() { return *machine_; }

 private:
  // Declared before machine_, so the directory exists when the constructor builds the machine from
  // its path, and the machine is destroyed first.
  testing_support::TempDir root_;
  std::unique_ptr<platform::Machine> machine_;
};

TEST_F(RealClockIdleTest, AWaitForInputIsHandedWholeOnlyToAHostThatInputWakes) {
  SleepRecorder blind(false);
  machine().SetHost(&blind);
  const int64_t before = machine().NowNs();
  machine().IdleUntil(platform::kNever);
  ASSERT_EQ(blind.sleeps.size(), 1u);
  EXPECT_GT(blind.sleeps[0], before);
  // The clock is read again after the poll, so time that passed during the call only loosens this
  // bound of 10 ms.
  EXPECT_LE(blind.sleeps[0], machine().NowNs() + 10'000'000) << "a host that sleeps blindly gets short slices";

  SleepRecorder woken(true);
  machine().SetHost(&woken);
  machine().IdleUntil(platform::kNever);
  EXPECT_EQ(woken.sleeps, (std::vector<int64_t>{platform::kNever}));
}

TEST_F(RealClockIdleTest, ALastingChangeIsSeenAtOnceAndThenSleptPast) {
  SleepRecorder recorder(true);
  machine().SetHost(&recorder);
  // Far enough away that the test itself cannot reach it.
  const int64_t change = machine().NowNs() + 5'000'000'000;
  // The first poll for this change pumps the host once and returns without a sleep; the same value
  // passed again below is what leads to a sleep.
  machine().IdleUntilPast(change);
  EXPECT_TRUE(recorder.sleeps.empty()) << "the first poll to see the answer gets it at once";
  EXPECT_EQ(recorder.pumps, 1);
  machine().IdleUntilPast(change);
  ASSERT_EQ(recorder.sleeps.size(), 1u);
  // Strictly later than the change: a sleep ending exactly on it would fail here.
  EXPECT_GT(recorder.sleeps[0], change);
  // A value 14 ms later counts as another change, so the count of sleeps stays at 1.
  machine().IdleUntilPast(change + 14'000'000);
  EXPECT_EQ(recorder.sleeps.size(), 1u) << "a new change is seen at once again";
}

TEST_F(RealClockIdleTest, AWaitIsHandedOverOnlyUpToTheNextEvent) {
  SleepRecorder woken(true);
  machine().SetHost(&woken);
  const int64_t event = machine().NowNs() + 5'000'000'000;
  machine().At(event, [] {});
  machine().IdleUntil(platform::kNever);
  // Even a host that input wakes gets the event's exact time instead of kNever, so the event is
  // not slept through.
  EXPECT_EQ(woken.sleeps, (std::vector<int64_t>{event}));
}

class VirtualClockIdleTest : public testing_support::MachineTest {
 protected:
  void SetUp() override { StartMachine(); }
};

TEST_F(VirtualClockIdleTest, ALastingChangeMovesTimeAsAnyOtherIdlePoll) {
  for (int64_t distance : {int64_t{1}, int64_t{63'556}, int64_t{14'268'000}}) {
    const int64_t change = machine().NowNs() + distance;
    const uint64_t polls = machine().PollCount();
    machine().IdleUntilPast(change);
    // The clock has moved by now, so change - distance recovers the starting time. The poll ends
    // at the change or one poll step after the start, whichever is later: at distance 1, any step
    // above 1 ns decides.
    EXPECT_EQ(machine().NowNs(), std::max(change, change - distance + platform::Machine::kPollStepNs)) << distance;
    EXPECT_EQ(machine().PollCount(), polls + 1);
  }
}

}  // namespace
