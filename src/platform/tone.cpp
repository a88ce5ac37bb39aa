// The speaker calls of tone.h, on the speaker of the running machine.
#include "platform/tone.h"

#include "platform/devices/speaker.h"
#include "platform/machine.h"

namespace platform {

void SpeakerOn(uint32_t hz) { TheMachine().speaker().On(hz); }

void SpeakerOff() { TheMachine().speaker().Off(); }

uint32_t SpeakerFrequency() { return TheMachine().speaker().Frequency(); }

}  // namespace platform
