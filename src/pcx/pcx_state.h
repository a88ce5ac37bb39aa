#pragma once
// The PCX module's state, which InitPcxModule (pcx_display.h) sets to these start values: the
// header and display state of the picture shown, the line reader, and the palette tables.
#include <array>
#include <cstdint>

#include "pcx/pcx_decoder.h"
#include "pcx/pcx_header.h"
#include "pcx/pcx_palette.h"

namespace pcx {

struct PcxState {
  PcxHeader Header{};
  PcxDisplayState Display;
  PcxLineState Lines;
  // 256 entries of red, green, blue: the trailer palette as stored (8 bits a component),
  // reduced in place to the DAC's 6 bits just before it is loaded. Its first 16 entries also
  // carry the 16-colour DAC load. It keeps its content from one display to the next.
  std::array<PcxRgb, 256> DacTable{};
  // The 16 palette registers, then the overscan register, which stays 0.
  std::array<uint8_t, 17> PaletteRegisters{};
};

extern PcxState Pcx;

}  // namespace pcx
