/*
 * Runs a mode 13h screen with several pages: page 1 is display memory itself, and the pages from 2
 * on are heap blocks whose content shows once CopyPage puts it onto page 1. InitScreenPages builds
 * the page table, switches the mode and gives the pages their first content; DoneScreenPages frees
 * the heap pages and brings the earlier video mode back. Both work through the shared Screen
 * state, so InitScreenPages has to come before DoneScreenPages and CopyPage. WaitRetrace uses none
 * of that state and lets a caller time its drawing to the display.
 */
#include "screen/screen.h"

#include <cstring>

#include "platform/bios.h"
#include "platform/port_io.h"
#include "platform/runtime.h"
#include "platform/video_memory.h"

namespace screen {

namespace {

constexpr uint16_t kInputStatusPort = 0x3DA;
constexpr uint8_t kVerticalRetraceBit = 0x08;
constexpr uint8_t kMode13 = 0x13;

// Slots past the table are never touched, whatever count the caller gives.
uint8_t LastSlot(uint16_t count) { return static_cast<uint8_t>(count < MaxPages ? count : MaxPages); }

void SetVideoMode(uint8_t mode) {
  platform::Registers regs;
  regs.ax = mode;  // AH = 00h: set video mode
  platform::Int10(regs);
}

}  // namespace

// Slots from 2 on own their heap blocks, while slot 1 only points into display memory and must not
// be freed.
ScreenState Screen;

// The 16 text colours, then 30 sets of eight more at other levels, red, green, blue per entry.
const std::array<uint8_t, 768> DefaultPalette = {
     0,  0,  0,   0,  0, 42,   0, 42,  0,   0, 42, 42,  42,  0,  0,  42,  0, 42,  42, 21,  0,  42, 42, 42,  // 0-7
    21, 21, 21,  21, 21, 63,  21, 63, 21,  21, 63, 63,  63, 21, 21,  63, 21, 63,  63, 63, 21,  63, 63, 63,  // 8-15
     0,  0,  0,   0,  0, 35,   0, 35,  0,   0, 35, 35,  35,  0,  0,  35,  0, 35,  35, 15,  0,  35, 35, 35,  // 16-23
    14, 14, 14,  14, 14, 53,  14, 53, 14,  13, 53, 53,  53, 14, 14,  53, 14, 53,  53, 53, 14,  49, 49, 49,  // 24-31
     8,  8,  8,   0,  0, 48,   0, 48,  0,   0, 48, 48,  48,  0,  0,  48,  0, 48,  48, 28,  0,  48, 48, 48,  // 32-39
    27, 27, 27,  27, 27, 63,  27, 63, 27,  33, 63, 63,  63, 27, 27,  63, 27, 63,  63, 63, 27,  55, 55, 55,  // 40-47
    12, 12, 12,   0,  0, 52,   0, 51,  0,   0, 52, 52,  52,  0,  0,  52,  0, 52,  51, 31,  0,  52, 52, 52,  // 48-55
    30, 30, 30,  30, 30, 63,  30, 63, 30,  42, 63, 63,  63, 31, 31,  63, 31, 63,  63, 63, 37,  51, 51, 51,  // 56-63
    16, 16, 16,   0,  0, 55,   0, 54,  0,   0, 55, 55,  55,  0,  0,  55,  0, 55,  54, 35,  0,  55, 55, 55,  // 64-71
    34, 34, 34,  33, 33, 63,  33, 63, 33,  49, 63, 63,  63, 34, 34,  63, 39, 63,  63, 63, 41,  47, 47, 47,  // 72-79
    20, 20, 20,   0,  0, 58,   0, 58,  0,   0, 58, 58,  58,  0,  0,  58,  0, 58,  57, 37,  0,  58, 58, 58,  // 80-87
    38, 38, 38,  36, 36, 63,  40, 63, 40,  50, 63, 63,  63, 40, 40,  63, 48, 63,  63, 63, 47,  43, 43, 43,  // 88-95
    24, 24, 24,   0,  0, 61,   0, 62,  0,   0, 61, 61,  61,  0,  0,  61,  0, 61,  61, 41,  0,  61, 61, 61,  // 96-103
    41, 41, 41,  40, 40, 63,  43, 63, 43,  55, 63, 63,  63, 43, 43,  63, 54, 63,  63, 63, 54,  39, 39, 39,  // 104-111
    28, 28, 28,   0,  0, 63,   0, 63,  0,   0, 63, 63,  63,  0,  0,  63,  0, 63,  63, 44,  0,  63, 63, 63,  // 112-119
    44, 44, 44,  43, 43, 63,  50, 63, 51,  58, 63, 63,  63, 49, 49,  63, 56, 63,  63, 63, 59,  35, 35, 35,  // 120-127
    32, 32, 32,   0,  0, 19,   0, 19,  0,   0, 18, 18,  20,  0,  0,  18,  0, 18,  17,  0,  0,  18, 18, 18,  // 128-135
    48, 48, 48,   0,  0, 25,   1, 37,  1,   0, 31, 31,  22,  4,  4,  17,  7, 16,  17, 17,  3,  31, 31, 31,  // 136-143
    36, 36, 36,   0,  0, 21,   0, 21,  0,   0, 21, 21,  22,  0,  0,  21,  0, 21,  20,  0,  2,  21, 21, 21,  // 144-151
    52, 52, 52,   0,  0, 29,   5, 46,  4,   0, 36, 36,  25,  5,  5,  22,  5, 21,  23, 23,  1,  27, 27, 27,  // 152-159
    40, 40, 40,   0,  0, 24,   0, 24,  0,   0, 24, 24,  27,  0,  0,  24,  0, 24,  23,  0,  3,  24, 24, 24,  // 160-167
    55, 55, 55,   5,  5, 35,   8, 46,  7,   4, 40, 40,  32, 13, 13,  27,  7, 28,  32, 32,  4,  23, 23, 23,  // 168-175
    44, 44, 44,   0,  0, 27,   0, 27,  0,   0, 27, 27,  30,  0,  0,  27,  0, 27,  27,  7,  0,  27, 27, 27,  // 176-183
    58, 58, 58,   9,  9, 44,  27, 51, 28,  16, 43, 43,  37,  4,  3,  37, 10, 38,  40, 40,  0,  19, 19, 19,  // 184-191
    48, 48, 48,   0,  0, 30,   0, 30,  0,   0, 30, 30,  33,  0,  0,  30,  0, 30,  30, 10,  0,  30, 30, 30,  // 192-199
    61, 61, 61,  10, 10, 53,  23, 53, 20,  14, 47, 47,  43,  8,  8,  43,  0, 43,  46, 46, 12,  16, 16, 16,  // 200-207
    52, 52, 52,   0,  0, 33,   0, 33,  0,   0, 33, 33,  33,  0,  0,  33,  0, 33,  33, 13,  0,  33, 33, 33,  // 208-215
    63, 63, 63,  13, 13, 59,  11, 59, 12,   7, 52, 51,  50, 18, 17,  51,  9, 51,  51, 51, 16,  12, 12, 12,  // 216-223
    56, 56, 56,   0,  0, 36,   0, 36,  0,   0, 36, 36,  36,  0,  0,  36,  0, 36,  36, 16,  0,  36, 36, 36,  // 224-231
    15, 15, 15,  16, 16, 57,  14, 63, 14,  10, 57, 56,  58, 15, 15,  57, 15, 57,  59, 59, 11,   9,  8,  8,  // 232-239
    63, 63, 63,   0,  0, 39,   0, 39,  0,   0, 39, 39,  39,  0,  0,  39,  0, 39,  39, 19,  0,  39, 39, 39,  // 240-247
    18, 18, 18,  18, 18, 63,  18, 63, 18,  17, 63, 63,  63, 18, 18,  63, 18, 63,  63, 63, 16,  63, 63, 63,  // 248-255
};

// Overwrites the state without freeing anything, so heap pages still in the table have to go back
// through DoneScreenPages first.
void InitScreenModule() { Screen = {}; }

void SetMode13() {
  // Read before the switch: afterwards the BIOS byte would hold 13h, and DoneScreenPages would
  // return to graphics instead of the earlier mode.
  Screen.SavedVideoMode = platform::BiosDataByte(platform::kBdaVideoMode);
  SetVideoMode(kMode13);
}

// The table has 256 entries of 3 bytes, 768 in all, with levels from 0 to 63, the 6-bit range of
// the VGA DAC.
void LoadDefaultPalette() {
  platform::Registers regs;
  regs.ax = 0x1012;  // set a block of DAC registers
  regs.bx = 0;       // from register 0
  regs.cx = 256;     // all of them
  regs.dx = 0;
  // The BIOS call takes the table at ES:DX; here es carries the host pointer itself and dx stays 0
  // as the offset.
  regs.es = DefaultPalette.data();
  platform::Int10(regs);
}

// A count of 3 puts heap pages in slots 2 and 3; with 0 or 1 there is only the display page. The
// table is cleared without freeing, so a second call needs DoneScreenPages in between.
void InitScreenPages(uint8_t count) {
  Screen.ScreenPages.fill(nullptr);
  Screen.ScreenPages[1] = platform::DisplayMemoryA000();
  Screen.DrawPage = Screen.ScreenPages[1];
  // A heap page that cannot be had leaves its slot empty: CopyPage and DoneScreenPages pass
  // over empty slots, so the table stays consistent with what was really allocated.
  for (uint8_t page = 2; page <= LastSlot(count); ++page) {
    Screen.ScreenPages[page] = static_cast<uint8_t*>(platform::GetMem(ScreenPageSize));
  }
  // Keeps the count as asked, even above MaxPages or when a page could not be had; LastSlot limits
  // it again wherever it is used.
  Screen.PageCount = count;
  SetMode13();
  // Comes after the mode switch, because a BIOS mode set loads colours of its own.
  LoadDefaultPalette();
  // GetMem leaves the bytes of a new block undefined, so each heap page starts as a copy of the
  // display.
  for (uint8_t page = 2; page <= LastSlot(count); ++page) CopyPage(1, page);
}

void DoneScreenPages() {
  // Starts at 2 because slot 1 did not come from GetMem, and FreeMem would end the program with
  // run-time error 204 on it.
  for (uint8_t page = 2; page <= LastSlot(Screen.PageCount & 0xFF); ++page) {
    if (Screen.ScreenPages[page] == nullptr) continue;
    platform::FreeMem(Screen.ScreenPages[page], ScreenPageSize);
    // No dangling page is left behind for a CopyPage before the next InitScreenPages.
    Screen.ScreenPages[page] = nullptr;
  }
  // A repeated call then finds no slot to free and only sets the saved mode again.
  Screen.PageCount = 1;
  SetVideoMode(Screen.SavedVideoMode);
}

void CopyPage(uint8_t source, uint8_t destination) {
  // The numbers are checked before they index the table. Page 0 passes this test, but
  // InitScreenPages leaves its slot null, so the next test stops it.
  if (source > MaxPages || destination > MaxPages) return;
  const uint8_t* from = Screen.ScreenPages[source];
  uint8_t* to = Screen.ScreenPages[destination];
  // Equal pages are left out as well, since memcpy must not be given overlapping ranges.
  if (from == nullptr || to == nullptr || from == to) return;
  std::memcpy(to, from, ScreenPageSize);
}

void WaitRetrace() {
  // Lets a retrace already under way run out, so that the second loop returns at the start of a
  // fresh one and the caller has its whole length. Without this, two quick calls could both return
  // within the same retrace.
  while ((platform::PortIn(kInputStatusPort) & kVerticalRetraceBit) != 0) {
  }
  while ((platform::PortIn(kInputStatusPort) & kVerticalRetraceBit) == 0) {
  }
}

}  // namespace screen
