#include "flc/flc_screen.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "flc/flc_state.h"
#include "platform/bios.h"
#include "platform/video_memory.h"
#include "screen/screen.h"

namespace flc {

namespace {

constexpr uint16_t kVbeSuccess = 0x004F;
constexpr uint16_t kModeSupported = 0x0001;
constexpr uint32_t kWindowBytes = 0x10000;
constexpr uint32_t kGranularityOffset = 0x04;
constexpr uint32_t kBytesPerLineOffset = 0x10;

struct VesaMode {
  uint16_t mode, width, height;
};
// Smallest first: the first that holds the picture is taken.
constexpr std::array<VesaMode, 4> kVesaModes = {{{0x100, 640, 400}, {0x101, 640, 480}, {0x103, 800, 600}, {0x105, 1024, 768}}};

uint16_t Word(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

// What 4F01h says of the mode: the line length the program must use, and the window's step;
// false when the BIOS has no extension or not this mode.
bool AskMode(FlcScreen& screen) {
  std::array<uint8_t, 256> block{};
  platform::Registers regs;
  regs.ax = 0x4F00;
  regs.buffer = block.data();
  platform::Int10(regs);
  if (regs.ax != kVbeSuccess || std::memcmp(block.data(), "VESA", 4) != 0) return false;
  block.fill(0);
  regs = {};
  regs.ax = 0x4F01;
  regs.cx = screen.Mode;
  regs.buffer = block.data();
  platform::Int10(regs);
  if (regs.ax != kVbeSuccess || (Word(block.data()) & kModeSupported) == 0) return false;
  // This player moves the window in steps of its whole size; a BIOS of a finer step counts in
  // smaller units, which the bank numbers below would have to be scaled to.
  if (Word(block.data() + kGranularityOffset) != kWindowBytes / 1024) return false;
  screen.BytesPerLine = Word(block.data() + kBytesPerLineOffset);
  return screen.BytesPerLine >= screen.Width;
}

bool SetVesaMode(uint16_t mode) {
  platform::Registers regs;
  regs.ax = 0x4F02;
  regs.bx = mode;
  platform::Int10(regs);
  return regs.ax == kVbeSuccess;
}

void SetBiosMode(uint8_t mode) {
  platform::Registers regs;
  regs.ax = mode;  // AH = 00h
  platform::Int10(regs);
}

void MoveWindow(FlcScreen& screen, uint16_t bank) {
  if (bank == screen.WindowBank) return;
  platform::Registers regs;
  regs.ax = 0x4F05;
  regs.bx = 0x0000;  // set window A
  regs.dx = bank;
  platform::Int10(regs);
  screen.WindowBank = bank;
}

// One row's dots at a place in display memory, through as many window positions as it spans.
void WriteBanked(FlcScreen& screen, uint32_t address, const uint8_t* from, uint32_t count) {
  while (count > 0) {
    const auto bank = static_cast<uint16_t>(address / kWindowBytes);
    const uint32_t offset = address % kWindowBytes;
    const uint32_t part = std::min(count, kWindowBytes - offset);
    MoveWindow(screen, bank);
    platform::MoveToVideo(platform::kSegmentA000, static_cast<uint16_t>(offset), from, part);
    address += part;
    from += part;
    count -= part;
  }
}

}  // namespace

FlcScreen ChooseScreen(uint16_t width, uint16_t height) {
  FlcScreen screen;
  if (width > screen::ScreenWidth || height > screen::ScreenHeight) {
    const auto holds = std::find_if(kVesaModes.begin(), kVesaModes.end(),
                                    [&](const VesaMode& m) { return width <= m.width && height <= m.height; });
    const VesaMode& chosen = holds != kVesaModes.end() ? *holds : kVesaModes.back();
    screen = {chosen.mode, chosen.width, chosen.height, chosen.width, 0, 0, true, holds == kVesaModes.end(), 0};
  }
  screen.Left = (screen.Width - std::min(width, screen.Width)) / 2u;
  screen.Top = (screen.Height - std::min(height, screen.Height)) / 2u;
  return screen;
}

bool EnterScreen(FlcScreen& screen) {
  if (screen.Banked && !AskMode(screen)) return false;
  Flc.SavedVideoMode = platform::BiosDataByte(platform::kBdaVideoMode);
  if (screen.Banked) {
    if (!SetVesaMode(screen.Mode)) return false;
    screen.WindowBank = 0;  // where the mode set puts it
  } else {
    SetBiosMode(static_cast<uint8_t>(screen.Mode));
    // A BIOS without the mode leaves the one it had.
    if (platform::BiosDataByte(platform::kBdaVideoMode) != screen.Mode) return false;
  }
  screen::LoadDefaultPalette();
  return true;
}

void LeaveScreen() { SetBiosMode(Flc.SavedVideoMode); }

void ShowChangedRows(FlcScreen& screen, Picture& picture) {
  const uint32_t width = std::min<uint32_t>(picture.StoredWidth, screen.Width - screen.Left);
  const uint32_t bottom = std::min<uint32_t>(picture.ChangedBottom, screen.Height - screen.Top);
  const bool spans = picture.RowLeft.size() >= picture.StoredHeight && picture.RowRight.size() >= picture.StoredHeight;
  for (uint32_t y = picture.ChangedTop; y < bottom; ++y) {
    const auto row = picture.Row(y);
    if (row.empty()) continue;
    // Only the dots that changed: a moving figure changes a part of each of its rows.
    const uint32_t left = spans ? picture.RowLeft[y] : 0;
    const uint32_t right = spans ? std::min<uint32_t>(picture.RowRight[y], width) : width;
    if (left >= right) continue;
    const uint32_t address = (screen.Top + y) * uint32_t{screen.BytesPerLine} + screen.Left + left;
    if (screen.Banked) {
      WriteBanked(screen, address, row.data() + left, right - left);
    } else {
      platform::MoveToVideo(platform::kSegmentA000, static_cast<uint16_t>(address), row.data() + left, right - left);
    }
  }
  picture.TakeChanges();
}

}  // namespace flc
