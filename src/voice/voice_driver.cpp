#include "voice/voice_driver.h"

namespace voice {

VoiceState Voice;

namespace {

void CallDriver(uint16_t function, const uint8_t* es_di) {
  // A present driver always has an entry; a call through a null entry would jump to address 0,
  // so it is no call at all.
  if (Voice.DriverEntry != nullptr) Voice.DriverEntry(function, es_di);
}

}  // namespace

void InitVoiceModule() {
  Voice = {};
  Voice.SavedExitProc = platform::ExitProc();
  platform::ExitProc() = VoiceExitProc;
  // A resident driver, when the machine has loaded one, sets the entry and then the present
  // flag, and keeps the place of the status word to report the end of output in.
  platform::OfferVoiceDriverLink({&Voice.DriverEntry, &Voice.DriverPresent, &Voice.VoiceStatus});
}

void StopVoice() {
  CallDriver(DriverStopOutput, nullptr);
  Voice.ActiveOutputBlock = nullptr;
}

void TerminateDriver() { CallDriver(DriverTerminate, nullptr); }

void StartVoice(const uint8_t* block) {
  // The VOC file header is skipped unread: the driver takes the data blocks behind it.
  CallDriver(DriverStartOutput, block + VocHeaderSize);
  Voice.ActiveOutputBlock = block;
}

void PlayVoiceData(const uint8_t* block) {
  StopVoice();
  StartVoice(block);
}

void VoiceExitProc() {
  // Runs before the toolkit's own clean-up, so the driver is quiet before the screen goes back.
  if (Voice.DriverPresent) {
    StopVoice();
    TerminateDriver();
    Voice.DriverPresent = false;
  }
  platform::ExitProc() = Voice.SavedExitProc;
}

const uint8_t* OutputBlock() { return Voice.ActiveOutputBlock; }

void InstallDriverForTesting(VoiceDriverEntry entry) {
  Voice.DriverEntry = entry;
  Voice.DriverPresent = entry != nullptr;
}

}  // namespace voice
