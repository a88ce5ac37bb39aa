#pragma once
// The 8 x 16 code page 437 font of the text modes, from a PSF file (PSF1 or PSF2, gzip-packed
// or not), as Debian's console-data package ships it.
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

struct Font {
  // Row bits of each glyph in code page 437 order, bit 7 the leftmost dot.
  std::array<std::array<uint8_t, 16>, 256> glyphs{};
};

// Parses a PSF image (already unpacked). Returns false with a reason for anything that is not
// an 8 x 16 font of at least 256 glyphs. When the font carries a Unicode table its glyphs are
// put in code page 437 order through it; otherwise glyph n is taken as code n.
bool ParsePsfFont(std::span<const uint8_t> bytes, Font& out, std::string& error);

// Reads a font file, unpacking gzip when needed. Throws std::runtime_error naming the file.
Font LoadFontFile(const std::string& path);

// The font at RETROVIEW_FONT_PATH, read once on first use. Throws std::runtime_error naming
// the file and the console-data package when it cannot be read.
const Font& SystemFont();

}  // namespace platform
