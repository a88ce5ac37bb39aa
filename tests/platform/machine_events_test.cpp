// Machine-time events: when they run, in which order, and that no idle wait passes one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/machine.h"
#include "support/machine_fixture.h"

namespace {

using platform::Machine;

class MachineEventsTest : public testing_support::MachineTest {
 protected:
  void SetUp() override { StartMachine(); }

  // Sets an event that notes its name and the machine time it ran at.
  Machine::EventId Note(int64_t when_ns, std::string name) {
    // The name is captured by value because the action runs after this call has returned.
    return machine().At(when_ns, [this, name] { ran.push_back({name, machine().NowNs()}); });
  }

  struct Ran {
    std::string name;
    int64_t at_ns;
    bool operator==(const Ran&) const = default;
  };
  // Filled in the order the actions run. The time noted is that of the run, which is later than
  // the time asked for when an event was already due.
  std::vector<Ran> ran;
};

TEST_F(MachineEventsTest, RunInTimeOrderThenInTheOrderSetAtTheFirstPollThatReachesThem) {
  const int64_t step = Machine::kPollStepNs;
  Note(2 * step, "later");
  Note(step, "first");
  Note(step, "second");
  EXPECT_EQ(machine().NextEventNs(), step);
  // One poll step takes the clock from 0 to exactly the time of both events, so this single poll
  // runs the two, in the order they were set.
  machine().Poll();
  EXPECT_EQ(ran, (std::vector<Ran>{{"first", step}, {"second", step}}));
  machine().Poll();
  EXPECT_EQ(ran.size(), 3u);
  EXPECT_EQ(machine().NextEventNs(), platform::kNever);
}

TEST_F(MachineEventsTest, AnIdleWaitStopsAtTheNextEventAndNeverPassesIt) {
  // A wait for input only, a wait for a later change, and a delay: each ends at the event.
  Note(5'000'000, "input wait");
  machine().IdleUntil(platform::kNever);
  // Seven nanoseconds ahead, so a wait that moved by whole poll steps would overshoot 5,000,007.
  Note(machine().NowNs() + 7, "nearer than a poll step");
  machine().IdleUntil(machine().NowNs() + 20'000'000);
  Note(machine().NowNs() + 3'000'000, "in a delay");
  const int64_t delay_start = machine().NowNs();
  // Unlike the idle waits, a delay goes on after the event: it runs at 8,000,007 and the delay
  // ends at 5,000,007 + 10,000,000 = 15,000,007.
  machine().DelayMs(10);
  EXPECT_EQ(ran, (std::vector<Ran>{{"input wait", 5'000'000},
                                   {"nearer than a poll step", 5'000'007},
                                   {"in a delay", 8'000'007}}));
  EXPECT_EQ(machine().NowNs(), delay_start + 10'000'000) << "the delay still lasts its time";
}

TEST_F(MachineEventsTest, APassedEventRunsAtOnceAndActionsMaySetAndCancelEvents) {
  // Takes the clock off 0, so that an event set for time 0 lies in the past.
  machine().Poll();
  Note(0, "already due");
  const Machine::EventId dropped = Note(machine().NowNs() + 1'000'000, "cancelled");
  // This action adds nothing to ran itself. It runs at start + 1,000, and the event it sets falls
  // 2,000 later, at start + 3,000, well before the cancelled one would have been due.
  machine().At(machine().NowNs() + 1'000, [this, dropped] {
    machine().Cancel(dropped);
    Note(machine().NowNs() + 2'000, "set by an action");
  });
  const int64_t start = machine().NowNs();
  machine().IdleUntil(platform::kNever);
  EXPECT_EQ(ran, (std::vector<Ran>{{"already due", start}}));
  machine().IdleUntil(platform::kNever);
  EXPECT_EQ(machine().NowNs(), start + 3'000);
  EXPECT_EQ(ran, (std::vector<Ran>{{"already due", start}, {"set by an action", start + 3'000}}));
  machine().Cancel(dropped);  // twice, and after it would have run: nothing happens
  EXPECT_EQ(machine().NextEventNs(), platform::kNever);
}

TEST_F(MachineEventsTest, EventsRunBeforeTheHostIsPumped) {
  // Starts at -1 so that an action that never ran cannot pass for one that saw no pumps.
  int pumps_when_ran = -1;
  machine().At(1, [this, &pumps_when_ran] { pumps_when_ran = host().pumps(); });
  const int pumps = host().pumps();
  machine().Poll();
  EXPECT_EQ(pumps_when_ran, pumps);
  EXPECT_EQ(host().pumps(), pumps + 1);
}

// The host's own wake-up is one more entry of the schedule: a wait stops at it or at an event,
// whichever comes first, and a host woken with a new wake-up (a key scheduled) is asked again.
TEST_F(MachineEventsTest, AWaitStopsAtTheHostsWakeOrTheNextEventWhicheverComesFirst) {
  host().PumpOnlyWhenDue();
  host().ScheduleKey(4'000'000, 0x1C0D);
  Note(6'000'000, "after the keys");
  machine().IdleUntil(platform::kNever);
  EXPECT_EQ(machine().NowNs(), 4'000'000);
  EXPECT_TRUE(machine().KeyWaiting());
  host().ScheduleKey(5'000'000, 0x011B);
  machine().IdleUntil(platform::kNever);
  EXPECT_EQ(machine().NowNs(), 5'000'000) << "the new key's time, not the event's";
  machine().IdleUntil(platform::kNever);
  EXPECT_EQ(ran, (std::vector<Ran>{{"after the keys", 6'000'000}}));
  EXPECT_EQ(machine().NextEventNs(), platform::kNever) << "the host's wake-up is not an event";
}

// The BIOS start leaves the data area as the program expects to find it.
TEST_F(MachineEventsTest, PowerOnLeavesTheBiosDataAreaAsTheBiosStartSetsIt) {
  EXPECT_EQ(platform::BiosDataByte(platform::kBdaVideoMode), 0x03);
  // Bits 4 and 5 of the equipment word give the starting video mode; 20h is 80-column colour text.
  EXPECT_EQ(platform::BiosDataWord(platform::kBdaEquipment) & 0x30, 0x20);
  EXPECT_EQ(platform::BiosDataWord(platform::kBdaKeyRingStart), 0x1E);
  EXPECT_EQ(platform::BiosDataWord(platform::kBdaKeyRingEnd), 0x3E);
  // Equal head and tail mean that no key is waiting.
  EXPECT_EQ(platform::BiosDataWord(platform::kBdaKeyboardHead), platform::BiosDataWord(platform::kBdaKeyboardTail));
  EXPECT_EQ(platform::BdaDword(machine().bda(), platform::kBdaTickCount), 0u) << "the virtual clock starts at midnight";
}

TEST(BiosDataAreaTest, WordsAndDoubleWordsAreLittleEndianAndStopAtItsEnd) {
  platform::BiosDataArea bda{};
  platform::PutBdaDword(bda, 0x6C, 0x12345678);
  EXPECT_EQ(bda[0x6C], 0x78);
  EXPECT_EQ(bda[0x6F], 0x12);
  EXPECT_EQ(platform::BdaWord(bda, 0x6E), 0x1234);
  // Only the low word fits in the last two bytes, FEh and FFh; the AABBh half would lie at 100h
  // and is dropped.
  platform::PutBdaDword(bda, 0xFE, 0xAABBCCDD);
  EXPECT_EQ(platform::BdaWord(bda, 0xFE), 0xCCDD);
  EXPECT_EQ(platform::BdaDword(bda, 0xFE), 0xCCDDu) << "bytes past the end read 0 and are not written";
}

}  // namespace
