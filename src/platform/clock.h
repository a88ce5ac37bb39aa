#pragma once
// The machine's one clock. Every time-dependent answer of the machine (BIOS ticks, PIT counter,
// retrace bit, key arrival, delays) is computed from it, never from the host's time directly.
#include <cstdint>

namespace platform {

enum class ClockKind { Real, Virtual };

class Clock {
 public:
  explicit Clock(ClockKind kind);

  ClockKind Kind() const { return kind_; }
  bool IsVirtual() const { return kind_ == ClockKind::Virtual; }

  // Machine time in nanoseconds since the machine started. Read on every poll.
  int64_t NowNs() const { return kind_ == ClockKind::Virtual ? virtual_now_ns_ : RealNowNs(); }

  // Virtual clock only: time moves on only through these.
  void AdvanceBy(int64_t delta_ns) {
    if (kind_ == ClockKind::Virtual && delta_ns > 0) virtual_now_ns_ += delta_ns;
  }
  void AdvanceTo(int64_t when_ns) {
    if (kind_ == ClockKind::Virtual && when_ns > virtual_now_ns_) virtual_now_ns_ = when_ns;
  }

  // Local wall-clock time of day at machine start, in nanoseconds since local midnight; the
  // BIOS tick count starts from it. Fixed at 0 for a virtual clock so runs are repeatable.
  int64_t StartTimeOfDayNs() const { return start_time_of_day_ns_; }
  void SetStartTimeOfDayNs(int64_t ns) { start_time_of_day_ns_ = ns; }

 private:
  int64_t RealNowNs() const;

  ClockKind kind_;
  int64_t virtual_now_ns_ = 0;
  int64_t real_epoch_ns_ = 0;
  int64_t start_time_of_day_ns_ = 0;
};

int64_t HostMonotonicNs();

}  // namespace platform
