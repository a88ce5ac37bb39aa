#include "pcx/pcx_modes.h"

#include <array>

#include "pcx/pcx_writers.h"

namespace pcx {

namespace {

// A layout has its rows in the order they are tried: the name's number first, then the first
// row whose rows_up_to the picture's height stays below. A four-plane picture of 480 rows or
// more still goes to mode 12h, and a picture of one plane has one mode whatever its height.
// Mode 0Dh, 320 pixels wide, is only ever chosen by its number.
constexpr uint16_t kAnyHeight = 0xFFFF;
constexpr std::array<PcxMode, 7> kModes = {{
    {0x06, 1, 1, 0, kAnyHeight, 200, 80, PutCgaLine},
    {0x04, 1, 2, 0, kAnyHeight, 200, 80, PutCgaLine},
    {0x0D, 4, 1, 13, 0, 200, 40, PutPlanarLine},
    {0x0E, 4, 1, 14, 200, 200, 80, PutPlanarLine},
    {0x10, 4, 1, 16, 350, 350, 80, PutPlanarLine},
    {0x12, 4, 1, 18, kAnyHeight, 480, 80, PutPlanarLine},
    {0x13, 1, 8, 0, kAnyHeight, 200, 320, PutMode13Line},
}};

}  // namespace

std::span<const PcxMode> PcxModes() { return kModes; }

const PcxMode* FindPcxMode(uint16_t mode) {
  for (const PcxMode& row : kModes) {
    if (row.mode == mode) return &row;
  }
  return nullptr;
}

}  // namespace pcx
