#include "viewer/viewer.h"

#include <string>

#include "fli/fli_player.h"
#include "pcx/pcx_display.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "platform/toolkit/crt.h"
#include "platform/toolkit/dir_list.h"
#include "screen/screen.h"
#include "viewer/viewer_state.h"
#include "voice/voice_driver.h"

namespace viewer {

bool LoopForever = false;
bool WaitForSound = false;
const int8_t LoopLimitChoice[2] = {1, -1};
std::string SelectedName;
std::string SelectedExtension;
bool QuitRequested = false;

void InitViewerState() {
  LoopForever = false;
  WaitForSound = false;
  SelectedName.clear();
  SelectedExtension.clear();
  QuitRequested = false;
}

void KeyStopCallback(int32_t, int32_t, int32_t, bool& Stop) { Stop = platform::KeyPressed(); }

namespace {

constexpr uint8_t kColourTextMode = 3;
constexpr std::string_view kAnimationExtension = ".FLI";

void InitModules() {
  platform::InitCrt();
  platform::InitDirListModule();
  screen::InitScreenModule();
  voice::InitVoice();
  fli::InitFliModule();
}

void ApplyListSettings() {
  platform::SetPositionLimits(1, 1, platform::ScreenColumns(), static_cast<uint8_t>(platform::ScreenRows() - 1));
  platform::SetItemMargins(1, 1);
  platform::AddDirOptions(platform::DirResizeToEntries);
  platform::SetHeader(true, 1, 30, platform::HeaderTopCentre);
  platform::SetSortOrder(platform::SortByName);
  platform::SetLineFormat("<dir>", "Mm/dd/yy", "Hh:mmt");
  platform::SetFileMask("*.*", platform::AttrAnyFile);
}

bool CreateList() {
  const int32_t largest = platform::MaxAvail();
  const uint32_t store_size = largest > 0 ? static_cast<uint32_t>(largest) : 0;
  if (platform::CreateDirList(ListLeft, ListTop, ListRight, ListBottom, PickerColors,
                              platform::DefaultWindowOptions | platform::WinBordered, store_size)) {
    return true;
  }
  platform::WriteLn("Failed to Init DirList,  Status = " + std::to_string(platform::CreateStatus()));
  return false;
}

void EmptyKeyboardBuffer() {
  while (platform::KeyPressed()) platform::ReadKey();
}

bool CanPlayAnimations() {
  const uint8_t type = platform::DisplayType();
  return type == platform::DisplayMcga || type == platform::DisplayVga || type == platform::DisplayPga;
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
  // A file that cannot be opened or has a bad header is passed over without a word.
  fli::PlayFli(platform::GetSelectedPath(), -1, LoopLimitChoice[LoopForever ? 1 : 0], WaitForSound);
  screen::DoneScreenPages();
  platform::RedrawFrame();
}

void ShowPicture() {
  pcx::ShowPcx(platform::GetSelectedPath(), 0);
  platform::RedrawFrame();
}

void ViewSelected() {
  SelectedExtension.clear();
  SelectedName = platform::GetSelectedName();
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
  const std::string line = "Error " + std::to_string(platform::TakeLastError());
  platform::FastWrite(line, platform::ScreenRows(), 1, platform::TextAttr());
}

void RunMainLoop() {
  while (!QuitRequested) {
    platform::RunDirList();
    switch (platform::GetLastCommand()) {
      case platform::PickSelect:
        ViewSelected();
        break;
      case platform::PickQuit:
        QuitRequested = true;
        break;
      case platform::PickError:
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
  platform::TextMode(kColourTextMode);
  if (!CreateList()) return;
  ApplyListSettings();
  QuitRequested = false;
  RunMainLoop();
  platform::CloseDirList();
}

}  // namespace viewer
