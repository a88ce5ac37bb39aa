#pragma once
// The PCX header record, the display state of one picture, and the choice of the display mode
// from the header and the file name.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/runtime.h"

namespace pcx {

inline constexpr size_t kPcxHeaderSize = 128;
inline constexpr uint8_t kPcxManufacturer = 10;
inline constexpr uint8_t kPcxRunLengthEncoding = 1;
// A version-3 file carries no palette of its own: the palette step is skipped for it.
inline constexpr uint8_t kPcxVersionNoPalette = 3;
inline constexpr uint8_t kPcxVersionTrailer = 5;  // a one-plane 8-bit picture ends with its palette

// The first 128 bytes of a PCX file, little-endian, byte for byte.
#pragma pack(push, 1)
struct PcxHeader {
  uint8_t Manufacturer;
  uint8_t Version;
  uint8_t Encoding;
  uint8_t BitsPerPixel;
  int16_t XMin;
  int16_t YMin;
  int16_t XMax;  // inclusive
  int16_t YMax;  // inclusive
  uint16_t HorizontalDpi;
  uint16_t VerticalDpi;
  uint8_t Palette16[16][3];
  uint8_t Reserved;
  uint8_t Planes;
  uint16_t BytesPerLine;
  uint16_t PaletteInfo;
  uint8_t Filler[58];
};
#pragma pack(pop)
static_assert(sizeof(PcxHeader) == kPcxHeaderSize, "the PCX header is exactly 128 bytes");

// Reads the record from its 128 file bytes, whatever they hold.
PcxHeader ParsePcxHeader(std::span<const uint8_t, kPcxHeaderSize> bytes);

// The state of the one display that runs at a time. Each display overwrites what it sets.
struct PcxDisplayState {
  uint16_t ScreenMode = 0;
  uint16_t ScreenHeight = 0;
  uint16_t LastScreenRow = 0;
  int16_t PictureHeight = 0;
  std::string ExtensionCode;
  uint8_t ExtensionNumber = 0;
  bool UseDefaultPalette = false;
  platform::FileVar PictureFile;
  std::string FileName;  // as handed to DisplayPcxFile, for messages
  std::string Alert;     // the alert's text while it is on the screen, "" while none is
};

// A display mode of the mode table.
struct ScreenModeChoice {
  uint16_t mode;
  uint16_t height;
};

// The mode table: the mode for the header's layout and the name's number; false when the
// layout is none the program can show.
bool ChooseScreenMode(const PcxHeader& header, uint8_t extension_number, ScreenModeChoice& choice);

// The vertical offset that centres a picture of picture_height rows on a screen of
// screen_height rows (0 for a picture at least as tall as the screen).
int16_t CentringOffset(int16_t picture_height, uint16_t screen_height);

// Reads and checks the header of the open picture file, sets the display state, reads the
// 256-colour trailer where there is one, resets the line reader and centres the picture. On
// a refusal it closes the file, alerts and returns false.
bool ReadPcxHeader();

}  // namespace pcx
