/*
 * Feeds scheduled keys to the machine as its clock reaches them and ends the run by throwing once
 * the deadline has passed.
 */
#include "support/test_host.h"

#include <algorithm>
#include <thread>

#include "platform/devices/keyboard.h"
#include "platform/machine.h"

namespace testing_support {

void TestHost::Pump(platform::HostView machine) {
  ++pumps_;
  const int64_t now = machine.NowNs();
  // Only the front is examined, so keys arrive in the order they were scheduled, whatever their
  // times.
  while (!keys_.empty() && keys_.front().first <= now) {
    machine.PushKey(keys_.front().second);
    keys_.pop_front();
  }
  if (now > deadline_ns_) throw platform::HostStop{deadline_status_};
}

int64_t TestHost::NextWakeNs(platform::HostView) const {
  // No deadline (kNever) wakes never, rather than one past the last moment there is.
  int64_t wake = deadline_ns_ == platform::kNever ? platform::kNever : deadline_ns_ + 1;
  // With the deadline at 100 and a key at 40 this is 40; without keys it is 101, the first moment
  // Pump's strict comparison stops the run.
  if (!keys_.empty()) wake = std::min(wake, keys_.front().first);
  return wake;
}

int64_t TestHost::NextPumpNs(platform::HostView machine) const {
  return pump_only_when_due_ ? NextWakeNs(machine) : machine.NowNs();
}

void TestHost::Woken() {
  if (machine_ != nullptr) machine_->WakeHost();
}

void TestHost::SleepUntil(platform::HostView machine, int64_t until_ns) {
  const int64_t now = machine.NowNs();
  if (until_ns > now) std::this_thread::sleep_for(std::chrono::nanoseconds(until_ns - now));
}

}  // namespace testing_support
