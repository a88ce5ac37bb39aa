#include "voice/voice_driver.h"

namespace voice {

VoiceDriverEntry DriverEntry = nullptr;
bool DriverPresent = false;
volatile uint16_t VoiceStatus = 0;
platform::ExitProcedure SavedExitProc = nullptr;

namespace {

const uint8_t* ActiveOutputBlock = nullptr;

void CallDriver(uint16_t function, const uint8_t* es_di) {
  // A present driver always has an entry; a call through a null entry would jump to address 0,
  // so it is no call at all.
  if (DriverEntry != nullptr) DriverEntry(function, es_di);
}

}  // namespace

void InitVoice() {
  DriverEntry = nullptr;
  DriverPresent = false;
  VoiceStatus = 0;
  ActiveOutputBlock = nullptr;
  SavedExitProc = platform::ExitProc();
  platform::ExitProc() = VoiceExitProc;
  // A resident driver, when the machine has loaded one, sets the entry and then the present
  // flag, and keeps the place of the status word to report the end of output in.
  platform::OfferVoiceDriverLink({&DriverEntry, &DriverPresent, &VoiceStatus});
}

void StopVoice() {
  CallDriver(DriverStopOutput, nullptr);
  ActiveOutputBlock = nullptr;
}

void TerminateDriver() { CallDriver(DriverTerminate, nullptr); }

void StartVoice(const uint8_t* block) {
  // The VOC file header is skipped unread: the driver takes the data blocks behind it.
  CallDriver(DriverStartOutput, block + VocHeaderSize);
  ActiveOutputBlock = block;
}

void PlayVoiceData(const uint8_t* block) {
  StopVoice();
  StartVoice(block);
}

void VoiceExitProc() {
  // Runs before the toolkit's own clean-up, so the driver is quiet before the screen goes back.
  if (DriverPresent) {
    StopVoice();
    TerminateDriver();
    DriverPresent = false;
  }
  platform::ExitProc() = SavedExitProc;
}

const uint8_t* OutputBlock() { return ActiveOutputBlock; }

void InstallDriverForTesting(VoiceDriverEntry entry) {
  DriverEntry = entry;
  DriverPresent = entry != nullptr;
}

}  // namespace voice
