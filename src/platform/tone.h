#pragma once
// The PC speaker as a run-time library's sound routines switch it: a tone of a frequency, or
// silence. A program may drive the same speaker through ports 61h and 42h/43h instead.
#include <cstdint>

namespace platform {

// hz 0 is silence.
void SpeakerOn(uint32_t hz);
void SpeakerOff();
// The tone that sounds, 0 when silent.
uint32_t SpeakerFrequency();

}  // namespace platform
