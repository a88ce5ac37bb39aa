#pragma once
// The programmable interval timer (8253/8254): counters 0-2 on ports 40h-42h, control port 43h,
// all computed from the machine clock. Counter 0 drives the BIOS tick (INT 08h), counter 2 the
// speaker. Also keeps the BIOS tick count of the data area as INT 08h would.
#include <cstdint>
#include <functional>

#include "platform/clock.h"

namespace platform {

class Machine;
class Ports;

// The input clock of every counter: 14.31818 MHz / 12.
inline constexpr int64_t kPitInputHz = 1'193'182;

// Input clocks since machine start at machine time now_ns (exact, no overflow for any int64).
// Inline: every timer read asks for it.
inline int64_t PitClocksAt(int64_t now_ns) {
  constexpr int64_t kNsPerSecond = 1'000'000'000;
  // Up to here (two hours of machine time) the product fits, and one division does.
  constexpr int64_t kDirectLimitNs = INT64_MAX / kPitInputHz;
  if (now_ns <= 0) return 0;
  if (now_ns < kDirectLimitNs) return now_ns * kPitInputHz / kNsPerSecond;
  return now_ns / kNsPerSecond * kPitInputHz + now_ns % kNsPerSecond * kPitInputHz / kNsPerSecond;
}

// The first machine time at which PitClocksAt reaches clock (0 for clocks up to 0; INT64_MAX
// when no int64 time does).
int64_t PitFirstNsAtClock(int64_t clock);

enum class PitMode : uint8_t {
  InterruptOnTerminalCount = 0,
  HardwareOneShot = 1,
  RateGenerator = 2,
  SquareWave = 3,
  SoftwareStrobe = 4,
  HardwareStrobe = 5,
};

// Bits 5-4 of a control word.
enum class PitAccess : uint8_t { Latch = 0, LowByte = 1, HighByte = 2, LowThenHigh = 3 };

// One counter. Times are input clocks since machine start.
class PitCounter {
 public:
  // The state the BIOS leaves: its control word and count, loaded at clock 0.
  void PowerOn(uint8_t control_word, uint16_t count);

  // A control word for this counter whose access bits are not 00 (those are latch commands).
  void Control(uint8_t control_word);
  // Counter latch command: a second one while a latched value is unread is ignored.
  void Latch(int64_t clock);
  // Returns true when the byte completed a count, which then runs from this clock on.
  bool WriteData(uint8_t value, int64_t clock);
  uint8_t ReadData(int64_t clock);
  bool Latched() const { return latched_; }
  // No latched count is waiting to be read and no count is half written.
  bool Idle() const { return !latched_ && !low_written_; }
  PitAccess Access() const { return access_; }

  // The counting element as it reads at clock (0 stands for 65536, or 10000 in BCD).
  uint16_t CountAt(int64_t clock) const;
  // Rising edges of the output since machine start: the interrupts counter 0 raises.
  uint64_t OutputEdgesAt(int64_t clock) const;
  // The first clock after clock at which OutputEdgesAt is higher; INT64_MAX when it stays.
  int64_t NextEdgeClock(int64_t clock) const;
  // Counts loaded since power-on: what the counter does from one clock to the next changes
  // only with a load.
  uint64_t Loads() const { return loads_; }

  PitMode Mode() const { return run_mode_; }
  // The count now running, 1-65536 (1-10000 in BCD).
  uint32_t Divisor() const { return run_count_; }
  bool Bcd() const { return run_bcd_; }

 private:
  uint32_t CountingValueAt(int64_t clock) const;
  uint64_t EdgesSinceLoad(int64_t elapsed) const;
  void Load(uint16_t raw, int64_t clock);
  uint8_t ByteOf(uint16_t value, bool high) const;

  // As the last control word set them: how the next count is written and read.
  PitMode mode_ = PitMode::SquareWave;
  PitAccess access_ = PitAccess::LowThenHigh;
  bool bcd_ = false;
  // The count now running, and the moment it was loaded. Between a control word and its count
  // the counter runs on with what it had; nothing this program does can tell the difference.
  PitMode run_mode_ = PitMode::SquareWave;
  uint32_t run_count_ = 65536;
  bool run_bcd_ = false;
  int64_t load_clock_ = 0;
  uint64_t edges_before_load_ = 0;
  uint64_t loads_ = 0;

  bool low_written_ = false;  // low-then-high: the low byte is in, the high byte is awaited
  uint8_t pending_low_ = 0;
  bool live_high_next_ = false;  // low-then-high reads of the live counter
  bool latched_ = false;
  uint16_t latch_value_ = 0;
  bool latch_high_next_ = false;
};

class Pit {
 public:
  // Installs the timer's ports. The BIOS start programs the counters and starts the tick count.
  Pit(Machine& machine, Ports& ports);

  PitCounter& Counter(int index) { return counters_[static_cast<unsigned>(index) % 3]; }
  const PitCounter& Counter(int index) const { return counters_[static_cast<unsigned>(index) % 3]; }

  // Called when a count is loaded into counter 2 (the speaker follows its frequency).
  void SetCounter2Listener(std::function<void()> listener) { counter2_listener_ = std::move(listener); }

  // Interrupts of counter 0 since machine start: one per wrap of its count.
  uint64_t TimerInterrupts() const;
  // The BIOS start: the tick count read from the time of day (ticks since midnight) at clock 0.
  void StartBiosTicks(uint64_t ticks_since_midnight);
  // Counter 0 as a fine clock wants it: mode 2, counting through 65536 in binary, read low
  // then high, with nothing latched or half written.
  bool Counter0RunsFullPeriods() const;
  // The tick count passes midnight before when_ns (or has passed it uncounted).
  bool MidnightBefore(int64_t when_ns) const;

  // Everything of the timer that reading it can change, set aside and put back around a
  // preview of a reading (Machine::ForeseeClockWait).
  struct Saved {
    PitCounter counters[3];
    uint64_t days_counted;
    uint64_t counted_interrupts;
    int64_t ticks_stand_until_ns;
    uint64_t ticks_stand_loads;
  };
  Saved Save() const;
  void Restore(const Saved& saved);

  // Brings the BIOS tick count (0040h:006Ch) and the midnight flag (0040h:0070h) up to now.
  // Every fine-clock reading asks, and the count changes 18.2 times a second: until the next
  // interrupt of counter 0 it stands, which a look at the clock tells.
  void UpdateBiosTicks() {
    const int64_t now_ns = clock_.NowNs();
    if (now_ns < ticks_stand_until_ns_ && ticks_stand_loads_ == counters_[0].Loads()) return;
    CountTicks(now_ns);
  }

 private:
  uint8_t ReadCounter(int index);
  void WriteCounter(int index, uint8_t value);
  void WriteControl(uint8_t value);
  void ReadBack(uint8_t value, int64_t clock);
  int64_t Now() const { return PitClocksAt(clock_.NowNs()); }
  void CountTicks(int64_t now_ns);

  Machine& machine_;
  const Clock& clock_;  // the machine's
  PitCounter counters_[3];
  std::function<void()> counter2_listener_;
  uint64_t start_ticks_ = 0;  // ticks since midnight at machine start
  uint64_t days_counted_ = 0;  // midnights the tick count has passed
  static constexpr uint64_t kNoneCounted = ~uint64_t{0};
  uint64_t counted_interrupts_ = kNoneCounted;  // the interrupts the data area's count holds
  // Until this machine time, with counter 0 as loaded then (its Loads()), no interrupt comes
  // and the data area's count stands.
  int64_t ticks_stand_until_ns_ = 0;
  uint64_t ticks_stand_loads_ = 0;
};

}  // namespace platform
