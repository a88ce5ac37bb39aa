/*
 * Elapsed machine time comes from the host's steady clock, so wall-clock changes don't disturb it;
 * the local time of day is read once, at construction.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>

namespace platform {

int64_t HostMonotonicNs() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {

int64_t LocalTimeOfDayNs() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t secs = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&secs, &local);
  const int64_t sub_ns = duration_cast<nanoseconds>(now.time_since_epoch()).count() % 1'000'000'000;
  // 01:02:03 gives 3723; held as int64_t so that the product in nanoseconds fits.
  const int64_t day_secs = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  return day_secs * 1'000'000'000 + sub_ns;
}

}  // namespace

Clock::Clock(ClockKind kind) : kind_(kind) {
  // A virtual clock skips both host reads and keeps its zeros.
  if (kind_ == ClockKind::Real) {
    real_epoch_ns_ = HostMonotonicNs();
    start_time_of_day_ns_ = LocalTimeOfDayNs();
  }
}

int64_t Clock::RealNowNs() const { return HostMonotonicNs() - real_epoch_ns_; }

}  // namespace platform
