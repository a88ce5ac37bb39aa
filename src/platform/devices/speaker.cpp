#include "platform/devices/speaker.h"

#include "platform/devices/pit.h"
#include "platform/devices/port_bus.h"
#include "platform/machine.h"

namespace platform {

namespace {

constexpr uint16_t kPortSystemControl = 0x61;
constexpr uint8_t kGateBit = 0x01;
constexpr uint8_t kDataBit = 0x02;
// Bit 4 of port 61h toggles with every memory-refresh request of PIT counter 1.
constexpr uint8_t kRefreshBit = 0x10;

}  // namespace

Speaker::Speaker(Machine& machine, Ports& ports, Pit& pit) : machine_(machine) {
  ports.Install(
      kPortSystemControl, [this] { return ReadPort61(); }, [this](uint8_t value) { WritePort61(value); });
  pit.SetCounter2Listener([this] { FollowPorts(); });
}

void Speaker::On(uint32_t hz) {
  if (hz == 0) return Off();
  hz_ = hz;
  machine_.WakeHost();
  machine_.Emit("tone", {{"hz", static_cast<int64_t>(hz)}});
  if (machine_.host() != nullptr) machine_.host()->SpeakerChanged(hz);
}

void Speaker::Off() {
  hz_ = 0;
  machine_.WakeHost();
  machine_.Emit("quiet");
  if (machine_.host() != nullptr) machine_.host()->SpeakerChanged(0);
}

uint8_t Speaker::ReadPort61() const {
  const PitCounter& refresh = machine_.pit().Counter(1);
  const bool toggle = refresh.OutputEdgesAt(PitClocksAt(machine_.NowNs())) % 2 != 0;
  return static_cast<uint8_t>((port61_ & 0x0F) | (toggle ? kRefreshBit : 0));
}

void Speaker::WritePort61(uint8_t value) {
  port61_ = value;
  FollowPorts();
}

// The speaker sounds while both bits are set and counter 2 runs a periodic mode; it then sounds
// at the counter's output frequency. Only changes of what the ports ask for are passed on, so a
// program that rewrites the same state does not flood the trace, and a tone switched on
// directly is not cut by an unrelated port write.
void Speaker::FollowPorts() {
  const PitCounter& counter = machine_.pit().Counter(2);
  const bool periodic = counter.Mode() == PitMode::SquareWave || counter.Mode() == PitMode::RateGenerator;
  const bool sounding = (port61_ & (kGateBit | kDataBit)) == (kGateBit | kDataBit) && periodic;
  const uint32_t divisor = counter.Divisor();
  const uint32_t hz = sounding ? static_cast<uint32_t>((kPitInputHz + divisor / 2) / divisor) : 0;
  if (hz == port_hz_) return;
  port_hz_ = hz;
  if (hz == 0) {
    Off();
  } else {
    On(hz);
  }
}

}  // namespace platform
