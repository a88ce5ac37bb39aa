#include "viewer/viewer.h"

#include <string>

#include "fli/fli_player.h"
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

bool LoopForever = false;
bool WaitForSound = false;
const int8_t LoopLimitChoice[2] = {1, -1};
std::string SelectedName;
std::string SelectedExtension;
bool QuitRequested = false;
EndingReport Ending;

void InitViewerState() {
  LoopForever = false;
  WaitForSound = false;
  SelectedName.clear();
  SelectedExtension.clear();
  QuitRequested = false;
  Ending = {};
}

const EndingReport& LastEnding() { return Ending; }

void KeyStopCallback(int32_t, int32_t, int32_t, bool& Stop) { Stop = toolkit::KeyPressed(); }

namespace {
AnimationOptions CommandLineOptions;
}  // namespace

void SetAnimationOptions(const AnimationOptions& options) { CommandLineOptions = options; }

namespace {

constexpr uint8_t kColourTextMode = 3;
constexpr std::string_view kAnimationExtension = ".FLI";

void InitModules() {
  toolkit::InitCrt();
  toolkit::InitMouse();
  toolkit::InitDirListModule();
  screen::InitScreenModule();
  voice::InitVoice();
  fli::InitFliModule();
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
  Ending = {EndedListNotCreated, toolkit::CreateStatus(), {}};
  platform::WriteLn("Failed to Init DirList,  Status = " + std::to_string(Ending.code));
  return false;
}

void EmptyKeyboardBuffer() {
  while (toolkit::KeyPressed()) toolkit::ReadKey();
}

bool CanPlayAnimations() {
  const uint8_t type = toolkit::DisplayType();
  return type == toolkit::DisplayMcga || type == toolkit::DisplayVga || type == toolkit::DisplayPga;
}

void PlayAnimation() {
  if (!CanPlayAnimations()) {
    // The message goes where the cursor is, line after line from the top of the screen. Once
    // the lines reach the list window they land inside it, and the list draws over them when
    // it runs again at once; closing the window later puts back what it covered at first.
    platform::WriteLn("This program requires VGA graphics mode!");
    return;
  }
  WaitForSound = true;
  LoopForever = true;
  screen::InitScreenPages(1);
  EmptyKeyboardBuffer();
  fli::FrameCallback = KeyStopCallback;
  const int16_t loop_limit = CommandLineOptions.LoopLimit != NotGiven ? CommandLineOptions.LoopLimit
                                                                      : LoopLimitChoice[LoopForever ? 1 : 0];
  // A file that cannot be opened or has a bad header is passed over without a word.
  fli::PlayFli(toolkit::GetSelectedPath(), CommandLineOptions.SpeedOverride, loop_limit, WaitForSound);
  screen::DoneScreenPages();
  toolkit::RedrawFrame();
}

void ShowPicture() {
  pcx::ShowPcx(toolkit::GetSelectedPath(), 0);
  toolkit::RedrawFrame();
}

void ViewSelected() {
  SelectedExtension.clear();
  SelectedName = toolkit::GetSelectedName();
  if (const size_t dot = SelectedName.find('.'); dot != std::string::npos) {
    SelectedExtension = SelectedName.substr(dot);
  }
  if (SelectedExtension == kAnimationExtension) {
    PlayAnimation();
  } else {
    ShowPicture();
  }
}

void ShowErrorLine() {
  Ending = {EndedListError, toolkit::TakeLastError(), toolkit::ListDirectory()};
  const std::string line = "Error " + std::to_string(Ending.code);
  toolkit::FastWrite(line, toolkit::ScreenRows(), 1, toolkit::TextAttr());
}

void RunMainLoop() {
  while (!QuitRequested) {
    toolkit::RunDirList();
    switch (toolkit::GetLastCommand()) {
      case toolkit::PickSelect:
        ViewSelected();
        break;
      case toolkit::PickQuit:
        QuitRequested = true;
        break;
      case toolkit::PickError:
        ShowErrorLine();
        QuitRequested = true;
        break;
      default:
        break;  // a command the shell has no use for: the list runs again
    }
  }
}

}  // namespace

void Main() {
  InitViewerState();
  InitModules();
  toolkit::TextMode(kColourTextMode);
  if (!CreateList()) return;
  ApplyListSettings();
  QuitRequested = false;
  RunMainLoop();
  toolkit::CloseDirList();
}

}  // namespace viewer
