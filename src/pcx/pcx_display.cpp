#include "pcx/pcx_display.h"

#include "pcx/pcx_alert.h"
#include "pcx/pcx_decoder.h"
#include "pcx/pcx_header.h"
#include "pcx/pcx_names.h"
#include "pcx/pcx_palette.h"
#include "pcx/pcx_state.h"
#include "platform/bios.h"
#include "platform/runtime.h"
#include "toolkit/crt.h"

namespace pcx {

namespace {

constexpr uint8_t kTextMode = 3;
constexpr uint16_t kRecordSize = 1;

void WaitForKey() {
  while (!toolkit::KeyPressed()) {
  }
  // An extended key comes as 0 and then its scan code; both go, so nothing reaches the shell.
  if (toolkit::ReadKey() == 0) toolkit::ReadKey();
}

// Whole seconds one at a time: the product in milliseconds would not fit the 16 bits of a
// single delay above 65 seconds, and a long wait must not turn into a short one.
void WaitSeconds(uint16_t seconds) {
  for (uint16_t i = 0; i < seconds; ++i) toolkit::Delay(1000);
}

// A display that ended with an alert: close the file if it is still open, and drop whatever
// result that close or the refused reads left pending. The alert has told the user what went
// wrong; a stale result would otherwise surface at the next picture's open check as an open
// failure of a file that opened well.
void EndDisplayEarly() {
  if (Pcx.Display.PictureFile.open) platform::Close(Pcx.Display.PictureFile);
  platform::IoResult();
}

}  // namespace

PcxState Pcx;

void InitPcxModule() { Pcx = {}; }

void SetBiosMode(uint8_t mode) {
  platform::Registers regs;
  regs.ax = static_cast<uint16_t>(mode & 0x7F);
  platform::Int10(regs);
}

void DisplayPcxFile(std::string_view name) {
  Pcx.Display.FileName = std::string(name.substr(0, kMessageLength));
  platform::Assign(Pcx.Display.PictureFile, Pcx.Display.FileName);
  platform::Reset(Pcx.Display.PictureFile, kRecordSize);
  if (ReportFileError(OpenFailed)) return EndDisplayEarly();
  if (!ReadPcxHeader()) return EndDisplayEarly();
  SetBiosMode(static_cast<uint8_t>(Pcx.Display.ScreenMode));
  // A version-3 picture keeps the colours of the mode set and is never refused here.
  if (Pcx.Header.Version != kPcxVersionNoPalette && !SetPcxPalette()) return EndDisplayEarly();
  DrawPcxLines();
  platform::Close(Pcx.Display.PictureFile);
  ReportFileError(CloseFailed);
}

void ShowPcxUntilKey(std::string_view name) {
  DisplayPcxFile(name);
  WaitForKey();
}

void ShowPcx(std::string_view name, uint16_t seconds) {
  DismissAlert();
  name = name.substr(0, kMessageLength);
  const PcxNameRules rules = ReadPcxNameRules(name);
  Pcx.Display.UseDefaultPalette = rules.use_default_palette;
  Pcx.Display.ExtensionCode = rules.extension_code;
  Pcx.Display.ExtensionNumber = rules.extension_number;
  if (toolkit::DisplayType() == toolkit::DisplayMono || !rules.accepted) {
    Beep();
  } else {
    toolkit::ClrScr();
    if (seconds == 0) {
      ShowPcxUntilKey(name);
    } else {
      DisplayPcxFile(name);
      WaitSeconds(seconds);
    }
  }
  toolkit::TextMode(kTextMode);
  DismissAlert();
}

}  // namespace pcx
