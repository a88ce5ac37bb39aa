#include "pcx/pcx_palette.h"

#include <cstring>

#include "pcx/pcx_alert.h"
#include "pcx/pcx_header.h"
#include "pcx/pcx_state.h"
#include "platform/bios.h"
#include "platform/runtime.h"
#include "toolkit/crt.h"

namespace pcx {

namespace {

constexpr uint16_t kPictureDataStart = kPcxHeaderSize;
constexpr uint8_t kTextMode = 3;

bool IsVgaClass(uint8_t display) {
  return display == toolkit::DisplayMcga || display == toolkit::DisplayVga || display == toolkit::DisplayPga;
}

void CallVideoBios(uint16_t ax, uint16_t bx, uint16_t cx = 0, const void* table = nullptr) {
  platform::Registers regs;
  regs.ax = ax;
  regs.bx = bx;
  regs.cx = cx;
  regs.es = table;
  regs.dx = 0;
  platform::Int10(regs);
}

void SetCgaSelectionAndBackground(uint8_t selection, uint8_t background) {
  CallVideoBios(0x0B00, static_cast<uint16_t>(0x0100 | selection));
  CallVideoBios(0x0B00, background);
}

void LoadPaletteRegisters() { CallVideoBios(0x1002, 0, 0, Pcx.PaletteRegisters.data()); }

void LoadDacEntries(uint16_t count) { CallVideoBios(0x1012, 0, count, Pcx.DacTable.data()); }

// An 8-bit picture whose file has no palette trailer: its bytes are most likely grey levels
// (that is how such files are written), so a grey ramp shows the picture best.
void LoadGreyRamp() {
  for (size_t i = 0; i < Pcx.DacTable.size(); ++i) {
    const auto level = static_cast<uint8_t>(i);
    Pcx.DacTable[i] = {level, level, level};
  }
}

// The marker is looked for 769 bytes before the end, whatever the file holds there. In a file
// shorter than that the position is negative, which the 32-bit DOS file pointer takes as one
// far past the end: the one-byte read then comes up short, and its failure stays pending for
// the close check to report.
bool TrailerMarkerFound(int32_t file_size) {
  platform::Seek(Pcx.Display.PictureFile, file_size - static_cast<int32_t>(kTrailerSize));
  uint8_t marker = 0;
  platform::BlockRead(Pcx.Display.PictureFile, &marker, 1);
  return marker == kTrailerMarker;
}

bool ModeNotSupported() {
  ErrorAlert("Mode not supported");
  return false;
}

}  // namespace

uint8_t EgaRegisterFor(const PcxRgb& colour) {
  const int red = colour[0] >> 6;
  const int green = colour[1] >> 6;
  const int blue = colour[2] >> 6;
  // rgbRGB: the high bit of each two-bit level in bits 0-2, the low bit in bits 3-5.
  return static_cast<uint8_t>(((blue >> 1) << 0) | ((green >> 1) << 1) | ((red >> 1) << 2) | ((blue & 1) << 3) |
                              ((green & 1) << 4) | ((red & 1) << 5));
}

uint8_t CgaPaletteSelection(uint8_t header_byte19, uint8_t extension_number) {
  if (extension_number >= 40 && extension_number <= 43) return static_cast<uint8_t>(extension_number - 40);
  if (header_byte19 & 0x20) return 1;
  if (header_byte19 & 0x40) return 0;
  return 2;
}

void ReadPcxTrailerPalette() {
  const int32_t size = platform::FileSize(Pcx.Display.PictureFile);
  // A version-5 picture has its trailer looked for whatever its size. The other versions but 3
  // have theirs looked for too, for their colours, which the program would not do: there the
  // look must not leave a failure the program would not, so a file too short for a trailer
  // has none.
  const bool version5 = Pcx.Header.Version == kPcxVersionTrailer;
  const bool room = size >= static_cast<int32_t>(kPcxHeaderSize + kTrailerSize);
  if ((version5 || room) && TrailerMarkerFound(size)) {
    platform::BlockRead(Pcx.Display.PictureFile, Pcx.DacTable.data(), static_cast<uint16_t>(sizeof(Pcx.DacTable)));
  } else {
    LoadGreyRamp();
    // The text mode is set once more, as the program does when the marker is not there; the
    // screen is still in it, cleared, before the picture's mode is set.
    if (version5) toolkit::TextMode(kTextMode);
  }
  // Back to the picture data in either case: without the trailer the decoder would otherwise
  // start at the end of the file.
  platform::Seek(Pcx.Display.PictureFile, kPictureDataStart);
}

void SetCgaPalette() {
  const uint8_t selection = CgaPaletteSelection(Pcx.Header.Palette16[1][0], Pcx.Display.ExtensionNumber);
  const auto background = static_cast<uint8_t>(Pcx.Header.Palette16[0][0] >> 4);
  SetCgaSelectionAndBackground(selection, background);
}

void SetEgaPalette() {
  for (size_t i = 0; i < 16; ++i) {
    const uint8_t* entry = Pcx.Header.Palette16[i];
    Pcx.PaletteRegisters[i] = EgaRegisterFor({entry[0], entry[1], entry[2]});
  }
  Pcx.PaletteRegisters[16] = 0;
  LoadPaletteRegisters();
}

void SetVga16Palette() {
  for (size_t i = 0; i < 16; ++i) Pcx.PaletteRegisters[i] = static_cast<uint8_t>(i);
  Pcx.PaletteRegisters[16] = 0;
  LoadPaletteRegisters();
  for (size_t i = 0; i < 16; ++i) {
    for (size_t c = 0; c < 3; ++c) Pcx.DacTable[i][c] = static_cast<uint8_t>(Pcx.Header.Palette16[i][c] >> 2);
  }
  LoadDacEntries(16);
}

void SetVga256Palette() {
  for (auto& entry : Pcx.DacTable) {
    for (auto& component : entry) component = static_cast<uint8_t>(component >> 2);
  }
  LoadDacEntries(256);
}

void SetDefaultPalette() {
  for (size_t i = 0; i < 16; ++i) std::memcpy(Pcx.Header.Palette16[i], DefaultPcxPalette[i].data(), 3);
  const uint8_t display = toolkit::DisplayType();
  if (display == toolkit::DisplayEga) {
    SetEgaPalette();
  } else if (IsVgaClass(display)) {
    // MCGA and PGA get the built-in colours as a VGA does: their DAC takes them the same way,
    // and keeping the mode set's colours would ignore what the name asks for.
    SetVga16Palette();
  } else if (display == toolkit::DisplayCga && Pcx.Display.ScreenMode == 0x04) {
    SetCgaSelectionAndBackground(1, 0);
  }
}

bool SetPcxPalette() {
  if (Pcx.Display.UseDefaultPalette) {
    SetDefaultPalette();
    return true;
  }
  const uint8_t display = toolkit::DisplayType();
  switch (Pcx.Display.ScreenMode) {
    case 0x13:
      if (!IsVgaClass(display)) return ModeNotSupported();
      SetVga256Palette();
      return true;
    case 0x12:
      if (display < toolkit::DisplayMcga || display > toolkit::DisplayPga) return ModeNotSupported();
      SetVga16Palette();
      return true;
    case 0x0D:
    case 0x0E:
    case 0x10:
      if (IsVgaClass(display)) {
        SetVga16Palette();
      } else if (display == toolkit::DisplayEga) {
        SetEgaPalette();
      } else {
        return ModeNotSupported();
      }
      return true;
    case 0x04:
      SetCgaPalette();
      return true;
    default:  // 06h: two colours, nothing to load
      return true;
  }
}

}  // namespace pcx
