#include "toolkit/crt.h"

#include <algorithm>
#include <cstring>

#include "platform/bios.h"
#include "platform/runtime.h"
#include "platform/tone.h"
#include "platform/video_memory.h"

namespace toolkit {

namespace {

// Normal text, grey on black: what a freshly set text mode shows.
constexpr uint8_t kNormalAttr = 0x07;
constexpr uint8_t kBlinkBit = 0x80;
constexpr uint8_t kMonoTextMode = 7;
constexpr size_t kTextMemoryBytes = 32768;

struct CrtState {
  uint8_t display_type = DisplayCga;
  uint8_t text_attr = kNormalAttr;
  // The attribute found under the cursor at start: TextMode puts it back, as NormVideo would.
  uint8_t norm_attr = kNormalAttr;
  // ReadKey's second half of an extended key, waiting for the next read.
  bool scan_code_pending = false;
  uint8_t pending_scan_code = 0;
  platform::ExitProcedure saved_exit_proc = nullptr;
};

CrtState g_crt;

// Display combination codes (INT 10h AX=1A00h, BL) and the class each one stands for.
struct CombinationCode {
  uint8_t first, last;
  uint8_t display_type;
};

constexpr CombinationCode kCombinationCodes[] = {
    {0x01, 0x01, DisplayMono}, {0x02, 0x02, DisplayCga}, {0x04, 0x05, DisplayEga},
    {0x06, 0x06, DisplayPga},  {0x07, 0x08, DisplayVga}, {0x0A, 0x0C, DisplayMcga},
};

uint8_t CurrentVideoMode() { return platform::BiosDataByte(platform::kBdaVideoMode); }

bool IsTextMode(uint8_t mode) { return mode <= 3 || mode == kMonoTextMode; }

bool FromCombinationCode(uint8_t& type) {
  platform::Registers regs;
  regs.ax = 0x1A00;
  platform::Int10(regs);
  if (regs.al() != 0x1A) return false;
  for (const auto& code : kCombinationCodes) {
    if (regs.bl() >= code.first && regs.bl() <= code.last) {
      type = code.display_type;
      return true;
    }
  }
  return false;
}

// An EGA answers the information call by putting its memory size (0-3) in BL; an older BIOS
// does not know the call and leaves BL at 10h.
bool FromEgaInformation(uint8_t& type) {
  platform::Registers regs;
  regs.ax = 0x1200;
  regs.bx = 0x0010;
  platform::Int10(regs);
  if (regs.bl() > 3) return false;
  const bool mono_monitor = regs.bh() == 1;
  const bool mono_mode = CurrentVideoMode() == kMonoTextMode;
  if (mono_monitor != mono_mode) return false;
  type = DisplayEga;
  return true;
}

uint8_t DetectDisplayType() {
  uint8_t type = 0;
  if (FromCombinationCode(type)) return type;
  if (FromEgaInformation(type)) return type;
  return CurrentVideoMode() == kMonoTextMode ? DisplayMono : DisplayCga;
}

struct CursorPosition {
  uint8_t row = 0, column = 0;  // from 0
};

// The program only ever uses display page 0.
CursorPosition ReadCursor() {
  const uint16_t word = platform::BiosDataWord(platform::kBdaCursorPos);
  return {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word & 0xFF)};
}

void SetCursor(CursorPosition at) {
  platform::Registers regs;
  regs.ax = 0x0200;
  regs.dx = static_cast<uint16_t>((at.row << 8) | at.column);
  platform::Int10(regs);
}

size_t CellOffset(unsigned row, unsigned column) {  // both from 0
  return (size_t{row} * ScreenColumns() + column) * 2;
}

void PutCell(unsigned row, unsigned column, uint8_t character, uint8_t attr) {
  const size_t offset = CellOffset(row, column);
  if (offset + 1 >= kTextMemoryBytes) return;
  uint8_t* cells = platform::DisplayMemoryB800();
  cells[offset] = character;
  cells[offset + 1] = attr;
}

uint8_t AttrUnderCursor() {
  if (!IsTextMode(CurrentVideoMode())) return kNormalAttr;
  const CursorPosition at = ReadCursor();
  const size_t offset = CellOffset(at.row, at.column);
  if (offset + 1 >= kTextMemoryBytes) return kNormalAttr;
  return platform::DisplayMemoryB800()[offset + 1];
}

void FillRow(unsigned row, uint8_t attr) {
  for (unsigned column = 0; column < ScreenColumns(); ++column) PutCell(row, column, ' ', attr);
}

void ScrollUp() {
  const size_t row_bytes = size_t{ScreenColumns()} * 2;
  const size_t screen_bytes = row_bytes * ScreenRows();
  if (screen_bytes > kTextMemoryBytes || screen_bytes < row_bytes) return;
  uint8_t* cells = platform::DisplayMemoryB800();
  std::memmove(cells, cells + row_bytes, screen_bytes - row_bytes);
  FillRow(ScreenRows() - 1u, g_crt.text_attr);
}

void LineFeed(CursorPosition& at) {
  if (at.row + 1u < ScreenRows()) {
    ++at.row;
  } else {
    ScrollUp();
  }
}

void PutOutputCharacter(CursorPosition& at, char c) {
  switch (c) {
    case '\r':
      at.column = 0;
      return;
    case '\n':
      // The run time may end lines with a bare line feed: treat it as a whole line end.
      at.column = 0;
      LineFeed(at);
      return;
    case '\b':
      if (at.column > 0) --at.column;
      return;
    case '\a':
      return;  // no bell on the text screen
    default:
      break;
  }
  PutCell(at.row, at.column, static_cast<uint8_t>(c), g_crt.text_attr);
  if (++at.column >= ScreenColumns()) {
    at.column = 0;
    LineFeed(at);
  }
}

// Standard output goes to the text screen at the cursor, in the current attribute, like DOS
// output through the BIOS teletype. In a graphics mode it is dropped: B800h is picture memory.
void WriteToScreen(std::string_view text) {
  if (!IsTextMode(CurrentVideoMode())) return;
  CursorPosition at = ReadCursor();
  at.row = std::min<uint8_t>(at.row, static_cast<uint8_t>(ScreenRows() - 1u));
  at.column = std::min<uint8_t>(at.column, static_cast<uint8_t>(ScreenColumns() - 1u));
  for (const char c : text) PutOutputCharacter(at, c);
  SetCursor(at);
}

// The screen module's exit procedure: a tone left sounding would outlive the program. The
// output stays routed to the screen, so a run-time error report appears where DOS would put it.
void CrtExitProc() {
  platform::ExitProc() = g_crt.saved_exit_proc;
  if (platform::SpeakerFrequency() != 0) NoSound();
}

}  // namespace

void InitCrtModule() {
  g_crt = {};
  g_crt.display_type = DetectDisplayType();
  g_crt.norm_attr = static_cast<uint8_t>(AttrUnderCursor() & ~kBlinkBit);
  g_crt.text_attr = g_crt.norm_attr;
  platform::SetStandardOutput(WriteToScreen);
  g_crt.saved_exit_proc = platform::ExitProc();
  platform::ExitProc() = CrtExitProc;
}

uint8_t DisplayType() { return g_crt.display_type; }

void TextMode(uint8_t mode) {
  platform::Registers regs;
  regs.ax = mode;
  platform::Int10(regs);
  g_crt.text_attr = g_crt.norm_attr;
}

void ClrScr() {
  if (IsTextMode(CurrentVideoMode())) {
    for (unsigned row = 0; row < ScreenRows(); ++row) FillRow(row, g_crt.text_attr);
  }
  SetCursor({0, 0});
}

void FastWrite(std::string_view text, uint8_t row, uint8_t column, uint8_t attr) {
  if (row < 1 || column < 1 || row > ScreenRows() || column > ScreenColumns()) return;
  if (!IsTextMode(CurrentVideoMode())) return;
  const size_t room = size_t{ScreenColumns()} - column + 1;
  const size_t count = std::min(text.size(), room);
  for (size_t i = 0; i < count; ++i) {
    PutCell(row - 1u, static_cast<unsigned>(column - 1 + i), static_cast<uint8_t>(text[i]), attr);
  }
}

uint8_t TextAttr() { return g_crt.text_attr; }
void SetTextAttr(uint8_t attr) { g_crt.text_attr = attr; }

uint8_t ScreenColumns() {
  const uint16_t columns = platform::BiosDataWord(platform::kBdaColumns);
  return columns == 0 ? 80 : static_cast<uint8_t>(std::min<uint16_t>(columns, 255));
}

// A CGA BIOS leaves the rows byte at 0: its text modes always have 25 rows.
uint8_t ScreenRows() {
  const uint8_t rows_minus_1 = platform::BiosDataByte(platform::kBdaRowsMinus1);
  return rows_minus_1 == 0 ? 25 : static_cast<uint8_t>(std::min(rows_minus_1 + 1, 255));
}

bool KeyPressed() {
  if (g_crt.scan_code_pending) return true;
  platform::Registers regs;
  regs.ax = 0x0100;
  platform::Int16(regs);
  return !regs.zero_flag;
}

uint8_t ReadKey() {
  if (g_crt.scan_code_pending) {
    g_crt.scan_code_pending = false;
    return g_crt.pending_scan_code;
  }
  platform::Registers regs;
  regs.ax = 0x0000;
  platform::Int16(regs);
  if (regs.al() == 0) {
    g_crt.scan_code_pending = true;
    g_crt.pending_scan_code = regs.ah();
  }
  return regs.al();
}

// The divisor 1193181 / hz does not fit the timer's 16 bits for 18 Hz and less: the classic
// routine leaves the speaker alone then, and so does this one.
void Sound(uint16_t hz) {
  if (hz <= 18) return;
  platform::SpeakerOn(hz);
}

void NoSound() { platform::SpeakerOff(); }

void Delay(uint16_t ms) { platform::DelayMs(ms); }

}  // namespace toolkit
