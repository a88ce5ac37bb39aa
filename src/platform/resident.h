#pragma once
// Resident software of the machine, as the program meets it: a voice driver that the machine
// loads at power-on when it has a sound card.
#include <cstdint>

namespace platform {

// A voice driver's far entry point: the function number in BX, and for function 6 the far
// address of the sound data in ES:DI (null for the other functions).
using VoiceEntry = void (*)(uint16_t function_bx, const uint8_t* es_di);

// Where a program keeps what it knows of a voice driver.
struct VoiceDriverLink {
  VoiceEntry* entry = nullptr;
  bool* present = nullptr;
  // The status word of the sound output: 0FFFFh while output runs, 0 once it has ended.
  volatile uint16_t* status = nullptr;
};

// Offered by the program's sound module when it starts. A resident driver, when the machine
// has one, writes its entry point and then marks itself present, and keeps the place of the
// status word, into which it writes 0 when output ends. Without a driver nothing is written.
void OfferVoiceDriverLink(const VoiceDriverLink& link);

}  // namespace platform
