#include "viewer/viewer.h"

#include <string>

#include "flc/flc_player.h"
#include "flc/flc_reader.h"
#include "fli/fli_player.h"
#include "pcx/pcx_alert.h"
#include "pcx/pcx_display.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "screen/screen.h"
#include "toolkit/crt.h"
#include "toolkit/dir_list.h"
#include "toolkit/mouse.h"
#include "viewer/viewer_state.h"
#include "voice/voice_driver.h"

namespace viewer {

const int8_t LoopLimitChoice[2] = {1, -1};
ViewerState Viewer;

void InitViewerModule() { Viewer = {}; }

const EndingReport& LastEnding() { return Viewer.Ending; }

const std::string& PictureAlert() { return pcx::ShownAlert(); }

void KeyStopCallback(int32_t, int32_t, int32_t, bool& Stop) { Stop = toolkit::KeyPressed(); }

namespace {

constexpr uint8_t kColourTextMode = 3;
constexpr std::string_view kAnimationExtension = ".FLI";
// FLC animations carry these names, or an .FLI one with the FLC magic number.
constexpr std::string_view kFlcExtension = ".FLC";
constexpr std::string_view kCelExtension = ".CEL";
constexpr uint16_t kFliMagic = 0xAF11;
constexpr uint16_t kFlcMagic = 0xAF12;
// The FLI family's magic numbers share their high byte (0xAF13, 0xAF30, 0xAF44 and others are
// variants of other depths and programs).
bool OfTheFliFamily(uint16_t magic) { return (magic & 0xFF00) == 0xAF00; }

// Every module from its start values, the shell's own first; the PCX module's start values
// are those it has before any display, so starting it here changes nothing and keeps the rule.
void InitModules() {
  InitViewerModule();
  toolkit::InitCrtModule();
  toolkit::InitMouseModule();
  toolkit::InitDirListModule();
  screen::InitScreenModule();
  voice::InitVoiceModule();
  fli::InitFliModule();
  flc::InitFlcModule();
  pcx::InitPcxModule();
}

void ApplyListSettings() {
  toolkit::SetPositionLimits(1, 1, toolkit::ScreenColumns(), static_cast<uint8_t>(toolkit::ScreenRows() - 1));
  toolkit::SetItemMargins(1, 1);
  toolkit::AddDirOptions(toolkit::DirResizeToEntries);
  toolkit::SetHeader(true, 1, 30, toolkit::HeaderTopCentre);
  toolkit::SetSortOrder(toolkit::SortByName);
  toolkit::SetLineFormat("<dir>", "Mm/dd/yy", "Hh:mmt");
  toolkit::SetFileMask("*.*", platform::AttrAnyFile);
}

bool CreateList() {
  const int32_t largest = platform::MaxAvail();
  const uint32_t store_size = largest > 0 ? static_cast<uint32_t>(largest) : 0;
  if (toolkit::CreateDirList(ListLeft, ListTop, ListRight, ListBottom, PickerColors,
                              toolkit::DefaultWindowOptions | toolkit::WinBordered, store_size)) {
    return true;
  }
  Viewer.Ending = {EndedListNotCreated, toolkit::CreateStatus(), {}};
  platform::WriteLn("Failed to Init DirList,  Status = " + std::to_string(Viewer.Ending.code));
  return false;
}

void EmptyKeyboardBuffer() {
  while (toolkit::KeyPressed()) toolkit::ReadKey();
}

bool CanPlayAnimations() {
  const uint8_t type = toolkit::DisplayType();
  return type == toolkit::DisplayMcga || type == toolkit::DisplayVga || type == toolkit::DisplayPga;
}

void WaitForKey() {
  while (!toolkit::KeyPressed()) {
  }
  // An extended key comes as 0 and then its scan code; both go, so nothing reaches the list.
  if (toolkit::ReadKey() == 0) toolkit::ReadKey();
}

std::string Hex4(uint16_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
  return text;
}

// A refusal the user is told of, as a picture's error is: beep, the message on the text screen,
// a key to go back.
void RefuseAnimation(std::string_view message) {
  pcx::ErrorAlert(message);
  WaitForKey();
  pcx::DismissAlert();
}

void RefuseFamilyMember(uint16_t magic) {
  RefuseAnimation("Not a 256-colour FLI or FLC animation: the header's magic number is " + Hex4(magic));
}

// After the shell's own settings, as for FLI: the file plays until a key, at the command
// line's speed and loop limit.
void RunFlc() {
  flc::Flc.FrameCallback = KeyStopCallback;
  const int16_t loop_limit =
      Viewer.LoopLimit != NotGiven ? Viewer.LoopLimit : LoopLimitChoice[1];
  switch (flc::PlayFlc(toolkit::GetSelectedPath(), Viewer.SpeedOverride, loop_limit)) {
    case flc::FlcPlay::ModeNotSupported:
      RefuseAnimation("Mode not supported");
      break;
    case flc::FlcPlay::NotEightBit:
      RefuseAnimation("Not a 256-colour FLC animation: the header's depth is " +
                      std::to_string(flc::Flc.Header.Depth) + " bits a dot");
      break;
    default:
      break;  // a file that cannot be read is passed over as an FLI is
  }
  flc::Flc.FrameCallback = fli::DefaultFrameCallback;
}

void PlayFlcAnimation() {
  if (!CanPlayAnimations()) {
    platform::WriteLn("This program requires VGA graphics mode!");
    return;
  }
  EmptyKeyboardBuffer();
  RunFlc();
  toolkit::RedrawFrame();
}

void PlayAnimation() {
  if (!CanPlayAnimations()) {
    // The message goes where the cursor is, line after line from the top of the screen. Once
    // the lines reach the list window they land inside it, and the list draws over them when
    // it runs again at once; closing the window later puts back what it covered at first.
    platform::WriteLn("This program requires VGA graphics mode!");
    return;
  }
  Viewer.WaitForSound = true;
  Viewer.LoopForever = true;
  screen::InitScreenPages(1);
  EmptyKeyboardBuffer();
  fli::Fli.FrameCallback = KeyStopCallback;
  const int16_t loop_limit = Viewer.LoopLimit != NotGiven ? Viewer.LoopLimit
                                                                      : LoopLimitChoice[Viewer.LoopForever ? 1 : 0];
  // A file that cannot be opened or has a bad header is passed over without a word; the
  // header the player read tells an FLC and the family's other members from the rest.
  fli::Fli.Header = {};
  const bool played =
      fli::PlayFli(toolkit::GetSelectedPath(), Viewer.SpeedOverride, loop_limit, Viewer.WaitForSound);
  screen::DoneScreenPages();
  const uint16_t magic = fli::Fli.Header.Magic;
  // The keys were emptied before the FLI player looked at the file.
  if (!played && magic == kFlcMagic) RunFlc();
  if (!played && magic != kFlcMagic && magic != kFliMagic && OfTheFliFamily(magic)) RefuseFamilyMember(magic);
  toolkit::RedrawFrame();
}

// The host's --loops and --speed reach the program in its environment block, as a DOS program
// was given the settings of its machine (BLASTER=A220 I5 D1 names a sound card): the shell's own
// command line takes no arguments, and a tail it ignored could not carry them, while a variable
// it does not find leaves it as it was.
int16_t AnimationSetting(const char* variable) {
  const std::string text = platform::GetEnv(variable);
  int value = 0;
  if (text.empty() || text.size() > 5) return NotGiven;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return NotGiven;
    value = value * 10 + (digit - '0');
  }
  return value <= 32767 ? static_cast<int16_t>(value) : NotGiven;
}

void ReadAnimationSettings() {
  Viewer.LoopLimit = AnimationSetting(kLoopsVariable);
  Viewer.SpeedOverride = AnimationSetting(kSpeedVariable);
}

void ShowPicture() {
  pcx::ShowPcx(toolkit::GetSelectedPath(), 0);
  toolkit::RedrawFrame();
}

// An .FLC or .CEL name: an FLC plays; an FLI under such a name takes the FLI path, and the
// family's other members are refused; anything else is a picture, as such names were before.
void ViewFlcNamed() {
  const uint16_t magic = flc::ReadMagic(toolkit::GetSelectedPath());
  if (magic == kFlcMagic) {
    PlayFlcAnimation();
  } else if (magic == kFliMagic) {
    PlayAnimation();
  } else if (OfTheFliFamily(magic)) {
    RefuseFamilyMember(magic);
    toolkit::RedrawFrame();
  } else {
    ShowPicture();
  }
}

void ViewSelected() {
  Viewer.SelectedExtension.clear();
  Viewer.SelectedName = toolkit::GetSelectedName();
  if (const size_t dot = Viewer.SelectedName.find('.'); dot != std::string::npos) {
    Viewer.SelectedExtension = Viewer.SelectedName.substr(dot);
  }
  if (Viewer.SelectedExtension == kAnimationExtension) {
    PlayAnimation();
  } else if (Viewer.SelectedExtension == kFlcExtension || Viewer.SelectedExtension == kCelExtension) {
    ViewFlcNamed();
  } else {
    ShowPicture();
  }
}

void ShowErrorLine() {
  Viewer.Ending = {EndedListError, toolkit::TakeLastError(), toolkit::ListDirectory()};
  const std::string line = "Error " + std::to_string(Viewer.Ending.code);
  toolkit::FastWrite(line, toolkit::ScreenRows(), 1, toolkit::TextAttr());
}

void RunMainLoop() {
  while (!Viewer.QuitRequested) {
    toolkit::RunDirList();
    switch (toolkit::GetLastCommand()) {
      case toolkit::PickSelect:
        ViewSelected();
        break;
      case toolkit::PickQuit:
        Viewer.QuitRequested = true;
        break;
      case toolkit::PickError:
        ShowErrorLine();
        Viewer.QuitRequested = true;
        break;
      default:
        break;  // a command the shell has no use for: the list runs again
    }
  }
}

}  // namespace

void Main() {
  InitModules();
  ReadAnimationSettings();
  toolkit::TextMode(kColourTextMode);
  if (!CreateList()) return;
  ApplyListSettings();
  Viewer.QuitRequested = false;
  RunMainLoop();
  toolkit::CloseDirList();
}

}  // namespace viewer
