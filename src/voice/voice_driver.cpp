#include "voice/voice_driver.h"

// Placeholder until the driver interface is written.
namespace voice {

VoiceDriverEntry DriverEntry = nullptr;
bool DriverPresent = false;
volatile uint16_t VoiceStatus = 0;
platform::ExitProcedure SavedExitProc = nullptr;

void InitVoice() {}
void StopVoice() {}
void TerminateDriver() {}
void StartVoice(const uint8_t*) {}
void PlayVoiceData(const uint8_t*) {}
void VoiceExitProc() {}

}  // namespace voice
