#pragma once
// The display modes a picture can be shown in, with what the header check, the line loop and
// the scan-line writers need to know of each, in one table.
#include <cstdint>
#include <span>

namespace pcx {

// Sends the decoded line in the line buffer to a screen row.
using PcxLineWriter = void (*)(uint16_t row);

struct PcxMode {
  uint16_t mode;             // the BIOS video mode
  uint8_t planes;            // the header's layout the mode shows: planes...
  uint8_t bits_per_pixel;    // ...and bits a pixel in each
  uint8_t number;            // the name's number that picks it for its layout (0: none)
  uint16_t rows_up_to;       // else picked for pictures of fewer rows than this (0: never)
  uint16_t height;           // screen rows
  uint16_t row_bytes;        // display memory bytes of a screen row, per plane where planar
  PcxLineWriter write_line;  // how a line reaches display memory
};

std::span<const PcxMode> PcxModes();
// The table's row of a mode, or null for a mode no picture is shown in.
const PcxMode* FindPcxMode(uint16_t mode);

}  // namespace pcx
