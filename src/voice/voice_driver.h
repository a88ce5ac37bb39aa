#pragma once
// What the program knows of a resident sound driver: its entry point, whether one is present,
// the status word of the sound output, and the three calls made to it.
#include <cstdint>

#include "platform/runtime.h"

namespace voice {

// The driver's far entry point: the function number in BX, and for function 6 the far address
// of the sound data in ES:DI.
using VoiceDriverEntry = void (*)(uint16_t function_bx, const uint8_t* es_di);

inline constexpr uint16_t VocHeaderSize = 26;

extern VoiceDriverEntry DriverEntry;
extern bool DriverPresent;
// Written from outside the program's flow (by the driver): read afresh at every test.
extern volatile uint16_t VoiceStatus;
extern platform::ExitProcedure SavedExitProc;

// Module initialisation: keeps the installed exit procedure and installs VoiceExitProc.
void InitVoice();

void StopVoice();                           // driver function 8
void TerminateDriver();                     // driver function 9
void StartVoice(const uint8_t* block);      // driver function 6, ES:DI = block + 26
void PlayVoiceData(const uint8_t* block);   // StopVoice, then StartVoice
void VoiceExitProc();

}  // namespace voice
