#include "platform/devices/pit.h"

#include <algorithm>

#include "platform/bios/data_area.h"
#include "platform/devices/port_bus.h"
#include "platform/machine.h"

namespace platform {

namespace {

constexpr uint16_t kPortCounter0 = 0x40;
constexpr uint16_t kPortControl = 0x43;

// The BIOS tick count wraps at midnight: 1800B0h ticks of 65536 clocks are about 86400 s.
constexpr uint64_t kTicksPerDay = 0x1800B0;

uint32_t Modulus(bool bcd) { return bcd ? 10000 : 65536; }

// elapsed / n and elapsed % n for n > 0. The BIOS's count and the fine clock's are 65536, and a
// division costs more than the rest of a timer read, so powers of two are shifted and masked.
int64_t PeriodsIn(int64_t elapsed, int64_t n) {
  return (n & (n - 1)) == 0 ? elapsed >> __builtin_ctzll(static_cast<uint64_t>(n)) : elapsed / n;
}
int64_t PhaseIn(int64_t elapsed, int64_t n) { return (n & (n - 1)) == 0 ? elapsed & (n - 1) : elapsed % n; }

// A count written in BCD. Digits above 9 mean nothing to a real chip either; they are folded
// into the counter's range so the count stays a valid divisor.
uint32_t DecodeCount(uint16_t raw, bool bcd) {
  uint32_t count = raw;
  if (bcd) {
    count = (raw >> 12 & 0xF) * 1000u + (raw >> 8 & 0xF) * 100u + (raw >> 4 & 0xF) * 10u + (raw & 0xF);
    count %= 10000;
  }
  return count == 0 ? Modulus(bcd) : count;
}

uint16_t EncodeBcd(uint32_t value) {
  return static_cast<uint16_t>((value / 1000 % 10) << 12 | (value / 100 % 10) << 8 | (value / 10 % 10) << 4 |
                               (value % 10));
}

}  // namespace

int64_t PitFirstNsAtClock(int64_t clock) {
  if (clock <= 0) return 0;
  // The least ns with ns * Hz >= clock * 1e9, which PitClocksAt turns back into clock.
  const __int128 ns = (static_cast<__int128>(clock) * 1'000'000'000 + kPitInputHz - 1) / kPitInputHz;
  return ns > INT64_MAX ? INT64_MAX : static_cast<int64_t>(ns);
}

// ---- PitCounter ----

void PitCounter::PowerOn(uint8_t control_word, uint16_t count) {
  Control(control_word);
  Load(count, 0);
  edges_before_load_ = 0;
}

void PitCounter::Control(uint8_t control_word) {
  access_ = static_cast<PitAccess>(control_word >> 4 & 3);
  uint8_t mode = control_word >> 1 & 7;
  if (mode >= 6) mode -= 4;  // 110 and 111 are modes 2 and 3
  mode_ = static_cast<PitMode>(mode);
  bcd_ = (control_word & 1) != 0;
  // Reprogramming resets both byte sequences and drops a latched value nobody read.
  low_written_ = live_high_next_ = latched_ = latch_high_next_ = false;
}

void PitCounter::Latch(int64_t clock) {
  if (latched_) return;
  latch_value_ = CountAt(clock);
  latched_ = true;
  latch_high_next_ = false;
}

bool PitCounter::WriteData(uint8_t value, int64_t clock) {
  switch (access_) {
    case PitAccess::LowByte:
      Load(value, clock);
      return true;
    case PitAccess::HighByte:
      Load(static_cast<uint16_t>(value << 8), clock);
      return true;
    default:
      if (!low_written_) {
        pending_low_ = value;
        low_written_ = true;
        return false;
      }
      low_written_ = false;
      Load(static_cast<uint16_t>(pending_low_ | value << 8), clock);
      return true;
  }
}

uint8_t PitCounter::ReadData(int64_t clock) {
  if (latched_) {
    if (access_ == PitAccess::LowThenHigh && !latch_high_next_) {
      latch_high_next_ = true;
      return ByteOf(latch_value_, false);
    }
    latched_ = false;
    return ByteOf(latch_value_, access_ != PitAccess::LowByte);
  }
  const uint16_t value = CountAt(clock);
  if (access_ != PitAccess::LowThenHigh) return ByteOf(value, access_ == PitAccess::HighByte);
  const bool high = live_high_next_;
  live_high_next_ = !live_high_next_;
  return ByteOf(value, high);
}

uint8_t PitCounter::ByteOf(uint16_t value, bool high) const {
  return static_cast<uint8_t>(high ? value >> 8 : value & 0xFF);
}

void PitCounter::Load(uint16_t raw, int64_t clock) {
  edges_before_load_ = OutputEdgesAt(clock);
  run_mode_ = mode_;
  run_bcd_ = bcd_;
  run_count_ = DecodeCount(raw, bcd_);
  // A real counter takes the count on the next input clock; at the poll resolution of this
  // machine (64 clocks) that one clock cannot be seen, so the count runs from this clock.
  load_clock_ = clock;
  ++loads_;
}

uint16_t PitCounter::CountAt(int64_t clock) const {
  const uint32_t value = CountingValueAt(clock);
  return run_bcd_ ? EncodeBcd(value % 10000) : static_cast<uint16_t>(value & 0xFFFF);
}

// Mode 2 steps down by one per clock: N, N-1, ..., 1, then reloads N (the interrupt edge).
// Mode 3, as the BIOS leaves counter 0, steps down by two and runs through its count twice per
// output period: with count 65536 it reads 0 (65536), FFFEh, ..., 2 and again 0, FFFEh, ..., 2
// in each 54.9 ms, so a reading gives the phase only within half a tick. Modes 0 and 4 count
// down once and then wrap on through FFFFh; modes 1 and 5 wait for a gate edge that never comes
// (the gate of counter 0 is tied high), so their count stands.
uint32_t PitCounter::CountingValueAt(int64_t clock) const {
  const int64_t elapsed = std::max<int64_t>(0, clock - load_clock_);
  const int64_t n = run_count_;
  switch (run_mode_) {
    case PitMode::RateGenerator:
      return static_cast<uint32_t>(n - PhaseIn(elapsed, n));
    case PitMode::SquareWave: {
      const int64_t phase = PhaseIn(elapsed, n);
      const int64_t high_half = (n + 1) / 2;
      const int64_t start = n & ~int64_t{1};
      const int64_t steps = phase < high_half ? phase : phase - high_half;
      return static_cast<uint32_t>(start - 2 * steps);
    }
    case PitMode::InterruptOnTerminalCount:
    case PitMode::SoftwareStrobe: {
      const int64_t modulus = Modulus(run_bcd_);
      return static_cast<uint32_t>(((n - elapsed % modulus) % modulus + modulus) % modulus);
    }
    default:
      return run_count_;
  }
}

uint64_t PitCounter::EdgesSinceLoad(int64_t elapsed) const {
  const int64_t n = run_count_;
  switch (run_mode_) {
    case PitMode::RateGenerator:
    case PitMode::SquareWave:
      return static_cast<uint64_t>(PeriodsIn(elapsed, n));
    case PitMode::InterruptOnTerminalCount:
      return elapsed >= n ? 1 : 0;
    case PitMode::SoftwareStrobe:
      return elapsed >= n + 1 ? 1 : 0;  // the output is low for one clock at terminal count
    default:
      return 0;
  }
}

uint64_t PitCounter::OutputEdgesAt(int64_t clock) const {
  return edges_before_load_ + EdgesSinceLoad(std::max<int64_t>(0, clock - load_clock_));
}

int64_t PitCounter::NextEdgeClock(int64_t clock) const {
  const int64_t elapsed = std::max<int64_t>(0, clock - load_clock_);
  const int64_t n = run_count_;
  int64_t edge_after_load = INT64_MAX;
  switch (run_mode_) {
    case PitMode::RateGenerator:
    case PitMode::SquareWave:
      edge_after_load = (PeriodsIn(elapsed, n) + 1) * n;
      break;
    case PitMode::InterruptOnTerminalCount:
      if (elapsed < n) edge_after_load = n;
      break;
    case PitMode::SoftwareStrobe:
      if (elapsed < n + 1) edge_after_load = n + 1;
      break;
    default:
      break;
  }
  if (edge_after_load == INT64_MAX || load_clock_ > INT64_MAX - edge_after_load) return INT64_MAX;
  return load_clock_ + edge_after_load;
}

// ---- Pit ----

Pit::Pit(Machine& machine, Ports& ports) : machine_(machine), clock_(machine.clock()) {
  // The fine clock of a player latches and reads counter 0 thousands of times a second.
  for (int index = 0; index < 3; ++index) {
    ports.Install(
        static_cast<uint16_t>(kPortCounter0 + index), this,
        [](void* pit, uint16_t port) { return static_cast<Pit*>(pit)->ReadCounter(port - kPortCounter0); },
        [](void* pit, uint16_t port, uint8_t value) { static_cast<Pit*>(pit)->WriteCounter(port - kPortCounter0, value); });
  }
  ports.Install(kPortControl, this, nullptr,
                [](void* pit, uint16_t, uint8_t value) { static_cast<Pit*>(pit)->WriteControl(value); });
}

void Pit::StartBiosTicks(uint64_t ticks_since_midnight) {
  start_ticks_ = ticks_since_midnight;
  days_counted_ = 0;
  counted_interrupts_ = kNoneCounted;
  CountTicks(clock_.NowNs());
}

uint8_t Pit::ReadCounter(int index) {
  machine_.Poll();
  PitCounter& counter = counters_[index];
  return counter.ReadData(counter.Latched() ? 0 : Now());  // a latched count needs no time
}

void Pit::WriteCounter(int index, uint8_t value) {
  const bool loaded = counters_[index].WriteData(value, Now());
  if (loaded && index == 2 && counter2_listener_) counter2_listener_();
}

void Pit::WriteControl(uint8_t value) {
  const int counter = value >> 6;
  if (counter == 3) return ReadBack(value, Now());
  if ((value >> 4 & 3) == 0) {
    machine_.Poll();
    // A second latch before the first is read is ignored, and needs no time.
    if (!counters_[counter].Latched()) counters_[counter].Latch(Now());
    return;
  }
  counters_[counter].Control(value);
}

// 8254 read-back: bit 5 clear latches the count of every counter selected in bits 1-3. The
// status latch (bit 4 clear) is not kept; a program reading after it gets the count.
void Pit::ReadBack(uint8_t value, int64_t clock) {
  if ((value & 0x20) != 0) return;
  machine_.Poll();
  clock = Now();
  for (int index = 0; index < 3; ++index) {
    if ((value & (2 << index)) != 0) counters_[index].Latch(clock);
  }
}

bool Pit::Counter0RunsFullPeriods() const {
  const PitCounter& counter = counters_[0];
  return counter.Mode() == PitMode::RateGenerator && counter.Divisor() == 65536 && !counter.Bcd() &&
         counter.Access() == PitAccess::LowThenHigh && counter.Idle();
}

bool Pit::MidnightBefore(int64_t when_ns) const {
  const uint64_t interrupts = counters_[0].OutputEdgesAt(PitClocksAt(when_ns));
  return (start_ticks_ + interrupts) / kTicksPerDay != days_counted_;
}

Pit::Saved Pit::Save() const {
  return {{counters_[0], counters_[1], counters_[2]},
          days_counted_,
          counted_interrupts_,
          ticks_stand_until_ns_,
          ticks_stand_loads_};
}

void Pit::Restore(const Saved& saved) {
  for (int index = 0; index < 3; ++index) counters_[index] = saved.counters[index];
  days_counted_ = saved.days_counted;
  counted_interrupts_ = saved.counted_interrupts;
  ticks_stand_until_ns_ = saved.ticks_stand_until_ns;
  ticks_stand_loads_ = saved.ticks_stand_loads;
}

uint64_t Pit::TimerInterrupts() const { return counters_[0].OutputEdgesAt(Now()); }

void Pit::CountTicks(int64_t now_ns) {
  const int64_t clock = PitClocksAt(now_ns);
  const PitCounter& counter0 = counters_[0];
  const int64_t next_edge = counter0.NextEdgeClock(clock);
  ticks_stand_until_ns_ = next_edge == INT64_MAX ? INT64_MAX : PitFirstNsAtClock(next_edge);
  ticks_stand_loads_ = counter0.Loads();
  const uint64_t interrupts = counter0.OutputEdgesAt(clock);
  if (interrupts == counted_interrupts_) return;
  counted_interrupts_ = interrupts;
  const uint64_t total = start_ticks_ + interrupts;
  const uint64_t days = total / kTicksPerDay;
  const auto ticks = static_cast<uint32_t>(total % kTicksPerDay);
  BiosDataArea& bda = machine_.bda();
  if (days > days_counted_) {
    PutBdaByte(bda, kBdaMidnightFlag, 1);  // as IBM's INT 08h stores it: "midnight has passed"
    days_counted_ = days;
  }
  PutBdaDword(bda, kBdaTickCount, ticks);
}

}  // namespace platform
