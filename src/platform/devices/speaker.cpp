#include "platform/devices/speaker.h"

#include "platform/machine.h"

namespace platform {

Speaker::Speaker(Machine& machine) : machine_(machine) {}

void Speaker::On(uint32_t hz) {
  if (hz == 0) return Off();
  hz_ = hz;
  machine_.Emit("tone", {{"hz", static_cast<int64_t>(hz)}});
  if (machine_.host() != nullptr) machine_.host()->SpeakerChanged(hz);
}

void Speaker::Off() {
  hz_ = 0;
  machine_.Emit("quiet");
  if (machine_.host() != nullptr) machine_.host()->SpeakerChanged(0);
}

}  // namespace platform
