#pragma once
// The palette step: checks that the display can show the chosen mode and loads the picture's
// colours through the video BIOS; and the 256-colour trailer of a file.
#include <array>
#include <cstddef>
#include <cstdint>

namespace pcx {

using PcxRgb = std::array<uint8_t, 3>;

inline constexpr size_t kTrailerSize = 769;  // the marker 0Ch and 256 entries of 3 bytes
inline constexpr uint8_t kTrailerMarker = 0x0C;

// The built-in 16 colours for names with "_" before the ".".
inline constexpr std::array<PcxRgb, 16> DefaultPcxPalette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x00, 0x00, 0xFF}, {0x00, 0xFF, 0x00}, {0x00, 0xFF, 0xFF},
    {0xFF, 0x00, 0x00}, {0xFF, 0x00, 0xFF}, {0xFF, 0xFF, 0x00}, {0xFF, 0xFF, 0xFF},
}};

// The EGA palette register (rgbRGB) for an entry of 8-bit components: the top two bits of each.
uint8_t EgaRegisterFor(const PcxRgb& colour);
// The CGA palette selection for mode 04h from header byte 19 and the name's number.
uint8_t CgaPaletteSelection(uint8_t header_byte19, uint8_t extension_number);

// Loads DacTable from the file's last 769 bytes; leaves the file at byte 128.
void ReadPcxTrailerPalette();

// False (after the "Mode not supported" alert) when the display cannot show the mode.
bool SetPcxPalette();
void SetCgaPalette();
void SetEgaPalette();
void SetVga16Palette();
void SetVga256Palette();
void SetDefaultPalette();

}  // namespace pcx
