#pragma once
// What the program knows of a resident sound driver: its entry point, whether one is present,
// the status word of the sound output, and the three calls made to it.
#include <cstdint>

#include "platform/resident.h"
#include "platform/runtime.h"

namespace voice {

// The driver's far entry point: the function number in BX, and for function 6 the far address
// of the sound data in ES:DI (null for the other functions).
using VoiceDriverEntry = platform::VoiceEntry;

inline constexpr uint16_t VocHeaderSize = 26;

// Driver function numbers.
inline constexpr uint16_t DriverStartOutput = 6;
inline constexpr uint16_t DriverStopOutput = 8;
inline constexpr uint16_t DriverTerminate = 9;

// The module's state.
struct VoiceState {
  VoiceDriverEntry DriverEntry = nullptr;
  bool DriverPresent = false;
  // Written from outside the program's flow (by the driver): read afresh at every test.
  volatile uint16_t VoiceStatus = 0;
  platform::ExitProcedure SavedExitProc = nullptr;
  // The block whose data the driver was last told to play (OutputBlock).
  const uint8_t* ActiveOutputBlock = nullptr;
};
extern VoiceState Voice;

// Module initialisation: sets the module's state to its start values (no driver, status 0),
// keeps the installed exit procedure and installs VoiceExitProc.
void InitVoiceModule();

// None of these tests DriverPresent: their callers do.
void StopVoice();                           // driver function 8
void TerminateDriver();                     // driver function 9
void StartVoice(const uint8_t* block);      // driver function 6, ES:DI = block + 26
void PlayVoiceData(const uint8_t* block);   // StopVoice, then StartVoice
void VoiceExitProc();

// The block whose data the driver was last told to play and not told to stop since; null when
// output is stopped. A voice buffer stops output through it before it frees that block.
const uint8_t* OutputBlock();

// Nothing in the program finds or loads a driver; tests hand one in here. The entry is set
// before the driver is marked present, so a present driver always has an entry.
void InstallDriverForTesting(VoiceDriverEntry entry);

}  // namespace voice
