/*
 * Checks the timing rules for presenting a display while a program waits. WakeMargin learns from
 * reported wake-ups how much earlier than asked a sleep must end; PresentPacer uses such a margin
 * for its sleeps and decides when to look at the display and how much of it to present. Times are
 * plain nanosecond numbers handed in by the tests, so nothing here really sleeps and results do
 * not depend on the machine's speed. The order of calls matters, since each Look, WaitBegins and
 * PresentTook changes what later questions answer.
 */
#include "host/common/present_pacer.h"

#include <gtest/gtest.h>

#include "platform/host.h"

namespace host {
namespace {

constexpr int64_t kMs = 1'000'000;

TEST(WakeMargin, SleepsNeverReachTheMomentAsked) {
  const WakeMargin margin;
  const int64_t m = margin.MarginNs();
  EXPECT_EQ(m, WakeMargin::kStartNs);
  EXPECT_EQ(margin.BudgetNs(-5), 0);
  EXPECT_EQ(margin.BudgetNs(0), 0);
  EXPECT_EQ(margin.BudgetNs(m), 0);
  // The budget is the time asked for less the margin, and never below 0: one nanosecond over the
  // margin leaves a sleep of one nanosecond.
  EXPECT_EQ(margin.BudgetNs(m + 1), 1);
  EXPECT_EQ(margin.BudgetNs(10'000'000), 10'000'000 - m);
  EXPECT_LT(WakeMargin::kMostNs, 14'268'000 / 4) << "still sleeps through most of a frame";
}

// Wakes 1 in every `every` sleeps late_rare_ns late, the others late_ns late.
struct WakePattern {
  const char* name;
  int64_t late_ns;
  int64_t late_rare_ns;
  // With 1 here each sleep is a rare one, so late_ns plays no part.
  int every;
  int64_t least_margin_ns;
  int64_t most_margin_ns;
};

TEST(WakeMargin, FollowsHowLateTheSleepsWake) {
  constexpr int64_t us = 1'000;
  const WakePattern patterns[] = {
      {"punctual", 5 * us, 5 * us, 1, WakeMargin::kLeastNs, 80 * us},
      {"always 300 us late", 300 * us, 300 * us, 1, 300 * us, 300 * us + WakeMargin::kGuardNs + 30 * us},
      {"a lone stall among punctual wakes", 5 * us, 5'000 * us, 1000, WakeMargin::kLeastNs, 100 * us},
      {"one in ten 2 ms late", 100 * us, 2'000 * us, 10, 100 * us, 400 * us},
      {"stalls only", 50'000 * us, 50'000 * us, 1, WakeMargin::kMostNs, WakeMargin::kMostNs},
      {"woken early by input", -1'000 * us, -1'000 * us, 1, WakeMargin::kStartNs, WakeMargin::kStartNs},
  };
  {
    // A margin of its own: 2000 sleeps just under the learning length, each reported as perfectly
    // punctual, must leave the starting value untouched.
    WakeMargin margin;
    for (int i = 0; i < 2000; ++i) margin.Woke(WakeMargin::kLearnFromNs - 1, 0);
    EXPECT_EQ(margin.MarginNs(), WakeMargin::kStartNs) << "short sleeps, which wake more punctually, teach nothing";
  }
  for (const WakePattern& p : patterns) {
    WakeMargin margin;
    // Counting from 1 to 2000 makes the last wake a rare one in each pattern, as 1, 10 and 1000
    // all divide 2000. The bounds are therefore checked right after a stall, when a margin that
    // jumps to the latest value would be at its worst.
    for (int i = 1; i <= 2000; ++i) margin.Woke(14'000'000, i % p.every == 0 ? p.late_rare_ns : p.late_ns);
    EXPECT_GE(margin.MarginNs(), p.least_margin_ns) << p.name;
    EXPECT_LE(margin.MarginNs(), p.most_margin_ns) << p.name;
  }
}

TEST(PresentPacer, PresentsWhatChangedAndAllOfItAfterALoss) {
  PresentPacer pacer;
  EXPECT_EQ(pacer.Look(0, {7, 3}), PresentKind::kWhole) << "a new output shows nothing yet";
  EXPECT_EQ(pacer.Look(1, {7, 3}), PresentKind::kNothing);
  EXPECT_EQ(pacer.Look(2, {8, 3}), PresentKind::kChanges);
  EXPECT_EQ(pacer.Look(3, {8, 0x13}), PresentKind::kChanges) << "the same memory in another mode";
  // The loss is made good by one whole present; the Look after it is back to finding nothing new.
  pacer.Invalidate();
  EXPECT_EQ(pacer.Look(4, {8, 0x13}), PresentKind::kWhole);
  EXPECT_EQ(pacer.Look(5, {8, 0x13}), PresentKind::kNothing);
}

TEST(PresentPacer, LooksAtItsRateAndLessOftenAtAStillDisplay) {
  constexpr int64_t interval = 10 * kMs;
  PresentPacer pacer(interval);
  int64_t now = 100 * kMs;
  ASSERT_TRUE(pacer.PresentDueAtPoll(now));
  pacer.Look(now, {1, 3});
  EXPECT_FALSE(pacer.PresentDueAtPoll(now + interval - 1));
  EXPECT_TRUE(pacer.PresentDueAtPoll(now + interval));
  // The time moves on before each call, so after the loop `now` is the moment of the last look,
  // from which the next due time is counted.
  for (int i = 0; i < PresentPacer::kStillLooksBeforeSlowing; ++i) pacer.Look(now += interval, {1, 3});
  EXPECT_FALSE(pacer.PresentDueAtPoll(now + interval)) << "a still display is looked at less often";
  EXPECT_TRUE(pacer.PresentDueAtPoll(now + interval * PresentPacer::kStillSlowdown));
  pacer.InputCame();
  EXPECT_TRUE(pacer.PresentDueAtPoll(now + interval)) << "input brings the full rate back";
  for (int i = 0; i < PresentPacer::kStillLooksBeforeSlowing; ++i) pacer.Look(now += interval, {1, 3});
  pacer.Look(now += interval, {2, 3});
  EXPECT_TRUE(pacer.PresentDueAtPoll(now + interval)) << "so does a change";
}

TEST(PresentPacer, BeginsNoPresentInTheLastMomentsOfAWait) {
  constexpr int64_t interval = 10 * kMs;
  // A wait must be longer than this for a present to start in it; one of exactly this length is
  // too short.
  const int64_t room = PresentPacer::kLeastRoomNs;
  PresentPacer pacer(interval);
  const int64_t start = 100 * kMs;
  pacer.Look(start, {1, 3});
  const int64_t due = start + interval;

  pacer.WaitBegins(due, room + 1);
  EXPECT_TRUE(pacer.PresentDueBeforeSleep(due));
  pacer.WaitBegins(due, room);
  EXPECT_FALSE(pacer.PresentDueBeforeSleep(due)) << "too short a wait has its present after it";
  EXPECT_FALSE(pacer.PresentDueAtPoll(due + 1));
  EXPECT_TRUE(pacer.PresentDueAtPoll(due + room)) << "the wait is over";

  // This wait runs from 1 ms before the due time to 4 ms after it. Holding to the due time would
  // put the present inside the sleep, so it is made early.
  pacer.WaitBegins(due - 1 * kMs, 5 * kMs);
  EXPECT_TRUE(pacer.PresentDueBeforeSleep(due - 1 * kMs)) << "a look falls due during the wait: made before it";
  pacer.WaitBegins(due - 5 * kMs, room + 1);
  EXPECT_FALSE(pacer.PresentDueBeforeSleep(due - 5 * kMs)) << "the wait ends before the look falls due";
  pacer.WaitBegins(due, platform::kNever);
  EXPECT_TRUE(pacer.PresentDueBeforeSleep(due)) << "an endless wait for input";
}

TEST(PresentPacer, ASlowOutputDropsFramesItCannotTakeInTime) {
  constexpr int64_t interval = 10 * kMs;
  PresentPacer pacer(interval);
  pacer.Look(0, {1, 3});
  // A single slow present raises the room needed at once, here to 8 ms, so the 6 ms wait that
  // follows is too short for another.
  pacer.PresentTook(8 * kMs);
  EXPECT_EQ(pacer.PresentRoomNs(), 8 * kMs);
  pacer.WaitBegins(interval, 6 * kMs);
  EXPECT_FALSE(pacer.PresentDueBeforeSleep(interval)) << "the present would outlast the program's wait";
  EXPECT_FALSE(pacer.PresentDueAtPoll(interval + 1 * kMs));
  EXPECT_TRUE(pacer.PresentDueAtPoll(interval + 6 * kMs)) << "once the wait is over, the display as it is then";

  pacer.PresentTook(25 * kMs);
  // An empty wait clears the one above, which would otherwise still have a say. The last look was
  // at 0, so with presents taking 25 ms the next falls due at 25 ms and not at 10.
  pacer.WaitBegins(0, 0);
  EXPECT_FALSE(pacer.PresentDueAtPoll(interval)) << "an output slower than the rate sets its own";
  EXPECT_TRUE(pacer.PresentDueAtPoll(25 * kMs));
  for (int i = 0; i < 40; ++i) pacer.PresentTook(1 * kMs);
  EXPECT_EQ(pacer.PresentRoomNs(), PresentPacer::kLeastRoomNs) << "faster presents bring the room back";
}

TEST(PresentPacer, SleepsToALittleBeforeTheWaitEndsAndNoLongerThanItsLongest) {
  PresentPacer pacer;
  pacer.WaitBegins(0, 20 * kMs);
  EXPECT_EQ(pacer.SleepNs(0), 20 * kMs - WakeMargin::kStartNs);
  EXPECT_EQ(pacer.SleepNs(20 * kMs - 1), 0);
  pacer.WaitBegins(5, platform::kNever);
  EXPECT_EQ(pacer.SleepNs(5), PresentPacer::kLongestSleepNs);
  // A true answer counts as the look itself: asked again a nanosecond later, with no InputLooked
  // between, the pacer says no.
  EXPECT_TRUE(pacer.InputLookDue(PresentPacer::kInputIntervalNs));
  EXPECT_FALSE(pacer.InputLookDue(PresentPacer::kInputIntervalNs + 1));
  pacer.InputLooked(5 * kMs);
  EXPECT_FALSE(pacer.InputLookDue(5 * kMs + PresentPacer::kInputIntervalNs - 1));
}

}  // namespace
}  // namespace host
