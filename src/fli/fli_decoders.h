#pragma once
// The chunk decoders: one picture frame's data turned into pixels on a page and colours in the
// VGA DAC. Pages are 320x200 bytes, rows of 320 from the top. Every decoder reads its data through
// a bounds-checked reader and writes nothing outside the page it is given, whatever the data say.
#include <cstdint>
#include <span>

#include "fli/fli_format.h"

namespace fli {

// Waits for the start of a vertical retrace, then walks the frame's chunks by their ChunkSize.
void DecodeFliFrame(std::span<uint8_t> page, const FliFrameHeader& frame, std::span<const uint8_t> data);

// FLI_COLOR: skip/count packets of 6-bit red, green, blue, sent to the DAC ports 3C8h/3C9h.
void SetPalettePackets(std::span<const uint8_t> chunk);
// FLI_LC: a first line, a line count, and per line skip/literal(+)/run(-) packets.
void DecodeLineDelta(std::span<const uint8_t> chunk, std::span<uint8_t> page);
// FLI_BLACK (with 64000 and 0): count bytes of value from the page's start.
void FillBytes(std::span<uint8_t> page, uint16_t count, uint8_t value);
// FLI_BRUN: per line run(+)/literal(-) packets, for the given number of lines from the top.
void DecodeByteRun(std::span<const uint8_t> chunk, std::span<uint8_t> page, uint16_t lines);
// FLI_COPY (with 32000): words 16-bit words from source onto the page, in order.
void CopyWords(std::span<const uint8_t> source, std::span<uint8_t> page, uint16_t words);

}  // namespace fli
