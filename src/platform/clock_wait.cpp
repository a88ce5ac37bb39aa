// The program's busy wait on its clock, and the machine's foresight of it on the virtual clock.
//
// Why skipping readings is exact. The machine moves over readings only when all of these hold:
//   - the virtual clock, and every poll of the readings skipped would have taken the quiet path
//     of Poll (no machine-time event due, the host not to be pumped, before the last of them),
//     and nothing in the machine's schedule, the host's own wake-up included (a scripted key,
//     the end of a script wait), lies before their end:
//     such a poll does nothing but count itself and move the clock on by one step, so the
//     polls of the skipped readings together do exactly clock += n * step, polls += n;
//   - no key is waiting (and none can come, since only a pump or an event puts one in);
//   - counter 0 of the timer runs full periods of 65536 in mode 2 with nothing latched or half
//     written, so that a reading leaves the timer as it found it apart from the time (the value
//     latched last is replaced by the next reading's latch), and the BIOS tick count, which a
//     reading brings up to date, is brought up to date by the reading that ends the wait just
//     as it would have been by the ones skipped;
//   - the tick count reaches no midnight before the end of the stretch.
// Which readings cannot end the wait is found from previews: the program's own reading run on
// the machine with everything a reading can change set aside and put back (PreviewReading), at
// the time the reading would be made. No second formula for a reading exists here.
//
// The search rests on what ClockWait promises of the reading and the end test. A reading rises
// with time (its bound), except near an interrupt of counter 0, where it may lie one tick below
// that bound: a reading made where the count's high byte is 0 (the last 255 clocks of a period
// and the first after the reload) or across an interrupt. A reading with no interrupt during it
// nor within 256 clocks after it ("clear") is its bound. So, with reading 0 above the mark:
//   - every reading lies above mark - 256 (it is at least its bound less a tick, and bounds
//     never fall below reading 0's), where the end test is false up to mark + delay and true
//     above it;
//   - a clear reading that does not end the wait is its bound, so every reading before it,
//     being at most its own bound, lies at or below it and does not end the wait either;
//   - a clear reading that ends the wait bounds the search from above.
// A first look where the wait should end, galloping from there (up while readings do not end
// the wait, down while they do) and then halving, all on clear readings, leaves two clear
// readings next to each other but for the unclear ones between (at most two in a row), and
// those are previewed one by one. Where the first look goes changes how many previews are
// made, never which reading is found.
// Verify mode (Machine::SetVerifyForesight) makes every skipped reading for real and compares.
#include "platform/clock_wait.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/bios/data_area.h"
#include "platform/devices/devices.h"
#include "platform/host_view.h"
#include "platform/machine.h"

namespace platform {

namespace {

// The count's high byte reads 0 in the last 255 clocks of a period and the first after it.
constexpr int64_t kHighByteZeroClocks = 256;
// A reading counts 1/256 ticks of 65536 clocks: 256 clocks a unit. Used only to guess where to
// look first; every answer comes from a preview.
constexpr int64_t kClocksPerUnit = 256;
constexpr int64_t kLongestStretchNs = 10'000'000'000;

bool KeyInBuffer(const Machine& machine) {
  return BdaWord(machine.bda(), kBdaKeyboardHead) != BdaWord(machine.bda(), kBdaKeyboardTail);
}

bool Passed(const ClockWait& wait, uint32_t reading) { return wait.passed(reading, wait.mark, wait.delay); }

[[noreturn]] void ForesightFailed(const char* what, int64_t index, uint32_t foreseen, uint32_t made) {
  std::fprintf(stderr, "retroview: foreseen clock wait differs (%s) at reading %lld: foreseen %08X, made %08X\n", what,
               static_cast<long long>(index), foreseen, made);
  std::abort();
}

}  // namespace

uint32_t WaitOnClock(const ClockWait& wait) {
  Machine& machine = TheMachine();
  struct InWait {
    Machine& machine;
    explicit InWait(Machine& m) : machine(m) { machine.BeginClockWait(); }
    ~InWait() { machine.EndClockWait(); }
  } in_wait(machine);
  for (;;) {
    machine.ForeseeClockWait(wait);
    const uint32_t reading = wait.read();
    if (Passed(wait, reading) || (wait.key_ends && KeyInBuffer(machine))) return reading;
  }
}

Machine::Preview Machine::PreviewReading(uint32_t (*read)(), int64_t at_ns) {
  // Put back on every way out, so that nothing of a preview outlives it.
  struct SetAside {
    Machine& machine;
    const Clock clock = machine.clock_;
    const uint64_t polls = machine.poll_count_;
    const BiosDataArea bda = machine.bda_;
    const Pit::Saved timer = machine.pit().Save();
    ~SetAside() {
      machine.previewing_ = false;
      machine.clock_ = clock;
      machine.poll_count_ = polls;
      machine.bda_ = bda;
      machine.pit().Restore(timer);
    }
  } set_aside{*this};
  clock_.AdvanceTo(at_ns);
  const int64_t start_ns = NowNs();
  previewing_ = true;
  preview_spoiled_ = false;
  Preview preview;
  preview.reading = read();
  preview.ns = NowNs() - start_ns;
  preview.polls = poll_count_ - set_aside.polls;
  preview.spoiled = preview_spoiled_;
  return preview;
}

void Machine::ForeseeClockWait(const ClockWait& wait) {
  if (!clock_.IsVirtual() || previewing_) return;
  const int64_t t0 = NowNs();
  // Longer waits are foreseen a stretch at a time, so that only a midnight within the stretch
  // keeps the foresight away.
  int64_t window = t0 > kNever - kLongestStretchNs ? kNever : t0 + kLongestStretchNs;
  window = std::min({window, quiet_until_ns_, NextScheduledNs()});
  // A reading is a few polls: with room for fewer than two there is nothing to skip.
  if (window <= t0 || window - t0 <= 8 * kPollStepNs) return;
  if (wait.key_ends && KeyInBuffer(*this)) return;
  const Pit& timer = pit();
  if (!timer.Counter0RunsFullPeriods() || timer.MidnightBefore(window)) return;

  const Preview first = PreviewReading(wait.read, t0);
  if (first.spoiled || first.ns <= 0 || Passed(wait, first.reading)) return;
  if (static_cast<int32_t>(first.reading - wait.mark) <= 0) return;
  const int64_t reading_ns = first.ns;
  // Readings 0..last end before the window does: their last polls are all quiet.
  const int64_t last = (window - t0 - 1) / reading_ns - 1;
  if (last < 1) return;

  const PitCounter& counter0 = timer.Counter(0);
  const auto clear = [&](int64_t k) {
    const int64_t from = PitClocksAt(t0 + k * reading_ns);
    const int64_t to = PitClocksAt(t0 + (k + 1) * reading_ns);
    return counter0.NextEdgeClock(from) > to + kHighByteZeroClocks;
  };
  const auto clear_from = [&](int64_t k, int64_t limit) {
    for (; k <= limit; ++k) {
      if (clear(k)) return k;
    }
    return int64_t{-1};
  };
  // The first clear reading at or before k and after floor; -1 when none.
  const auto clear_down = [&](int64_t k, int64_t floor) {
    for (k = std::max(k, floor + 1); k > floor; --k) {
      if (clear(k)) return k;
    }
    return int64_t{-1};
  };
  std::vector<std::pair<int64_t, uint32_t>> foreseen;
  bool failed = false;
  const auto probe = [&](int64_t k) {
    const Preview preview = PreviewReading(wait.read, t0 + k * reading_ns);
    failed = failed || preview.spoiled || preview.ns != reading_ns || preview.polls != first.polls;
    if (verify_foresight_) foreseen.emplace_back(k, preview.reading);
    return Passed(wait, preview.reading);
  };

  int64_t lo = 0;   // readings 0..lo cannot end the wait
  int64_t hi = -1;  // a reading that ends it
  // The first look goes to the last reading that should not yet pass mark + delay, if the
  // reading rises by its units at the rate of the clock; from there the steps gallop away, up
  // while readings do not end the wait, down while they do.
  const int64_t units_left = int64_t{wait.delay} - static_cast<int32_t>(first.reading - wait.mark);
  const int64_t clocks_per_reading = std::max<int64_t>(1, PitClocksAt(t0 + reading_ns) - PitClocksAt(t0));
  const int64_t guess = std::clamp<int64_t>(((units_left + 1) * kClocksPerUnit + clocks_per_reading - 1) /
                                                    clocks_per_reading - 1,
                                            1, last);
  if (const int64_t k = clear_from(guess, last); k >= 0) (probe(k) ? hi : lo) = k;
  for (int64_t step = 1; !failed && hi < 0 && lo > 0 && lo < last; step *= 2) {
    const int64_t k = clear_from(std::min(lo + step, last), last);
    if (k < 0) break;
    (probe(k) ? hi : lo) = k;
  }
  for (int64_t step = 1; !failed && hi > lo + 1 && lo == 0; step *= 2) {
    const int64_t k = clear_down(hi - step, lo);
    if (k < 0) break;
    (probe(k) ? hi : lo) = k;
    if (k <= 1) break;
  }
  while (!failed && hi - lo > 1) {
    const int64_t mid = clear_from(lo + (hi - lo) / 2, hi - 1);
    if (mid < 0) break;
    (probe(mid) ? hi : lo) = mid;
  }
  int64_t skip = lo + 1;
  bool ends_after = false;
  for (int64_t j = lo + 1; !failed && hi >= 0 && j <= hi; ++j) {
    if (j == hi || probe(j)) {
      skip = j;
      ends_after = true;
      break;
    }
  }
  if (failed) return;

  if (verify_foresight_) return VerifyForesight(wait, skip, ends_after, reading_ns, first.polls, foreseen);
  clock_.AdvanceBy(skip * reading_ns);
  poll_count_ += static_cast<uint64_t>(skip) * first.polls;
  ++foresight_.waits;
  foresight_.readings_skipped += static_cast<uint64_t>(skip);
}

void Machine::VerifyForesight(const ClockWait& wait, int64_t skip, bool ends_after, int64_t reading_ns,
                              uint64_t reading_polls, std::span<const std::pair<int64_t, uint32_t>> foreseen) {
  const int64_t t0 = NowNs();
  const uint64_t polls0 = poll_count_;
  const auto foreseen_at = [&](int64_t k, uint32_t made) {
    for (const auto& [index, reading] : foreseen) {
      if (index == k && reading != made) ForesightFailed("search", k, reading, made);
    }
  };
  for (int64_t k = 0; k < skip; ++k) {
    const Preview preview = PreviewReading(wait.read, NowNs());
    const uint32_t made = wait.read();
    if (preview.reading != made) ForesightFailed("preview", k, preview.reading, made);
    foreseen_at(k, made);
    if (Passed(wait, made) || (wait.key_ends && KeyInBuffer(*this))) ForesightFailed("ended early", k, made, made);
    ++foresight_.readings_verified;
  }
  if (NowNs() != t0 + skip * reading_ns || poll_count_ != polls0 + static_cast<uint64_t>(skip) * reading_polls) {
    ForesightFailed("clock", skip, 0, 0);
  }
  if (ends_after) {
    const Preview preview = PreviewReading(wait.read, NowNs());
    foreseen_at(skip, preview.reading);
    if (!Passed(wait, preview.reading)) ForesightFailed("not ended", skip, preview.reading, preview.reading);
    ++foresight_.readings_verified;
  }
  ++foresight_.waits;
  foresight_.readings_skipped += static_cast<uint64_t>(skip);
}

}  // namespace platform
