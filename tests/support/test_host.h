#pragma once
// A host for tests: keys scheduled at machine times, no pictures.
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "platform/host_view.h"

namespace testing_support {

class TestHost : public platform::Host {
 public:
  // The machine this host shows, woken when the schedule changes.
  void Attach(platform::Machine* machine) { machine_ = machine; }
  // Puts key into the keyboard buffer once the machine clock reaches at_ns.
  void ScheduleKey(int64_t at_ns, uint16_t key) {
    keys_.emplace_back(at_ns, key);
    Woken();
  }
  // The host ends the run with HostStop{status} once the clock passes deadline_ns.
  void SetDeadline(int64_t deadline_ns, int status = 124) {
    deadline_ns_ = deadline_ns;
    deadline_status_ = status;
    Woken();
  }
  // Pumped only when a key or the deadline is due, as the headless host is between its
  // wake-ups, rather than at every poll: the program's busy waits then run as they do there.
  void PumpOnlyWhenDue() { pump_only_when_due_ = true; }
  int pumps() const { return pumps_; }
  uint32_t last_speaker_hz() const { return speaker_hz_; }

  void Pump(platform::HostView machine) override;
  int64_t NextWakeNs(platform::HostView machine) const override;
  int64_t NextPumpNs(platform::HostView machine) const override;
  void SleepUntil(platform::HostView machine, int64_t until_ns) override;
  void SpeakerChanged(uint32_t hz) override { speaker_hz_ = hz; }

  // What the sound card handed on.
  struct SoundRun {
    int64_t start_ns;
    int64_t period_ns;
    std::vector<uint8_t> samples;
  };
  const std::vector<SoundRun>& sound_runs() const { return sound_runs_; }
  const std::vector<int64_t>& sound_cuts() const { return sound_cuts_; }
  void SoundSamples(int64_t start_ns, int64_t period_ns, std::span<const uint8_t> samples) override {
    sound_runs_.push_back({start_ns, period_ns, {samples.begin(), samples.end()}});
  }
  void SoundCut(int64_t at_ns) override { sound_cuts_.push_back(at_ns); }

 private:
  void Woken();

  platform::Machine* machine_ = nullptr;
  bool pump_only_when_due_ = false;
  std::deque<std::pair<int64_t, uint16_t>> keys_;
  int64_t deadline_ns_ = 60'000'000'000;  // a minute of machine time ends any test run
  int deadline_status_ = 124;
  int pumps_ = 0;
  uint32_t speaker_hz_ = 0;
  std::vector<SoundRun> sound_runs_;
  std::vector<int64_t> sound_cuts_;
};

}  // namespace testing_support
