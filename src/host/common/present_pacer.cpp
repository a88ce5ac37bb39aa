#include "host/common/present_pacer.h"

#include <poll.h>
#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/host.h"

namespace host {

void WakeMargin::Woke(int64_t slept_ns, int64_t late_ns) {
  // A sleep that ended before it was due was cut short by input or a signal: it says nothing.
  if (late_ns < 0 || slept_ns < kLearnFromNs) return;
  late_ns_ += late_ns > late_ns_ ? 9 * kStepNs : -kStepNs;
  late_ns_ = std::clamp<int64_t>(late_ns_, 0, kMostNs);
}

int64_t WakeMargin::MarginNs() const { return std::clamp(late_ns_ + kGuardNs, kLeastNs, kMostNs); }

void WakeMargin::SleepFor(int64_t remaining_ns) {
  const int64_t sleep = BudgetNs(remaining_ns);
  if (sleep <= 0) return;
  const int64_t start = platform::HostMonotonicNs();
  std::this_thread::sleep_for(std::chrono::nanoseconds(sleep));
  Woke(sleep, platform::HostMonotonicNs() - (start + sleep));
}

bool PresentPacer::InputLookDue(int64_t now_ns) {
  if (now_ns - last_input_ns_ < kInputIntervalNs) return false;
  last_input_ns_ = now_ns;
  return true;
}

void PresentPacer::WaitBegins(int64_t now_ns, int64_t remaining_ns) {
  // kNever stays kNever.
  wait_end_ns_ = remaining_ns >= platform::kNever - now_ns ? platform::kNever : now_ns + remaining_ns;
}

int64_t PresentPacer::NextLookNs() const {
  // A display that has stayed the same for a while is looked at less often; input (or a mode
  // set) brings the full rate back at once. An output slower than the rate sets its own.
  const int64_t interval = still_looks_ >= kStillLooksBeforeSlowing ? interval_ns_ * kStillSlowdown : interval_ns_;
  return last_look_ns_ + std::max(interval, present_cost_ns_);
}

bool PresentPacer::PresentDueAtPoll(int64_t now_ns) const {
  if (now_ns < NextLookNs()) return false;
  // Not in the last moments of a wait: the frame is presented at the next wait with room, or
  // here once this one is over.
  const bool wait_ends_soon = now_ns < wait_end_ns_ && wait_end_ns_ - now_ns < PresentRoomNs();
  return !wait_ends_soon;
}

bool PresentPacer::PresentDueBeforeSleep(int64_t now_ns) const {
  // A wait too short for a present has it made after the wait.
  return wait_end_ns_ - now_ns > PresentRoomNs() && (now_ns >= NextLookNs() || wait_end_ns_ > NextLookNs());
}

int64_t PresentPacer::SleepNs(int64_t now_ns) const {
  const int64_t sleep = wake_margin_.BudgetNs(wait_end_ns_ == platform::kNever ? platform::kNever : wait_end_ns_ - now_ns);
  return std::min(sleep, kLongestSleepNs);
}

void PresentPacer::SleptTo(int64_t asked_from_ns, int64_t slept_ns, int64_t woke_ns) {
  wake_margin_.Woke(slept_ns, woke_ns - (asked_from_ns + slept_ns));
}

PresentKind PresentPacer::Look(int64_t now_ns, DisplayFrame frame) {
  last_look_ns_ = now_ns;
  if (!whole_ && frame.LooksLike(shown_)) {
    if (still_looks_ < kStillLooksBeforeSlowing) ++still_looks_;
    return PresentKind::kNothing;
  }
  still_looks_ = 0;
  shown_ = frame;
  const bool whole = whole_;
  whole_ = false;
  return whole ? PresentKind::kWhole : PresentKind::kChanges;
}

void PresentPacer::PresentTook(int64_t took_ns) {
  // A present that took long is likely to again (a large picture written to a slow line):
  // the estimate rises to it at once and falls back an eighth a present.
  present_cost_ns_ = std::max(took_ns, present_cost_ns_ - present_cost_ns_ / 8);
}

int64_t PresentPacer::PresentRoomNs() const { return std::max(kLeastRoomNs, present_cost_ns_); }

bool WaitReadable(int fd, int64_t timeout_ns) {
  pollfd entry{fd, POLLIN, 0};
  timespec timeout{static_cast<time_t>(timeout_ns / 1'000'000'000), static_cast<long>(timeout_ns % 1'000'000'000)};
  return ::ppoll(&entry, 1, &timeout, nullptr) > 0 && (entry.revents & (POLLIN | POLLHUP)) != 0;
}

void RequestPreciseWakeups() { ::prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL); }

}  // namespace host
