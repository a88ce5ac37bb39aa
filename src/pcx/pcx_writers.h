#pragma once
// The three scan-line writers, one for each display memory layout. Each cuts the line at the
// screen's right edge, clears the pixels past the picture's right edge in its last byte, and
// centres it horizontally by whole bytes.
#include <cstdint>

namespace pcx {

// Modes 04h and 06h at B800h: even rows in the first bank, odd rows in the second.
void PutCgaLine(uint16_t row);
// Modes 0Dh, 0Eh, 10h, 12h at A000h: one plane at a time through the map mask.
void PutPlanarLine(uint16_t row);
// Mode 13h at A000h: one byte a pixel.
void PutMode13Line(uint16_t row);

}  // namespace pcx
