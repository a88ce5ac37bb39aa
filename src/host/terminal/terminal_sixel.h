#pragma once
// Sixel images of pictures of at most 256 colours with each colour in a register of its own, so
// that the terminal shows exactly the picture's colours. A palette chosen by quantising, as chafa
// chooses one for any picture, merges close shades: half of a sunset's gradient went.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/render/image.h"

namespace host {

// The registers a sixel terminal has at the least that takes 256-colour images (xterm, mlterm,
// foot, WezTerm, ...).
inline constexpr size_t kSixelRegisters = 256;

class SixelEncoder {
 public:
  // The DCS sequence that draws picture at width x height dots, each dot the picture's dot it
  // falls on; empty when the picture has more colours than kSixelRegisters, or no dots.
  std::string Encode(const platform::RgbImage& picture, int width, int height);

 private:
  bool IndexColours(const platform::RgbImage& picture);
  void EncodeBand(int top, int width, int height, const platform::RgbImage& picture, std::string& out);

  std::vector<uint32_t> palette_;        // 0xRRGGBB by register
  std::vector<uint8_t> indices_;         // the picture's dots as registers
  std::vector<int> source_columns_;      // the picture's column under each dot of the image
  std::vector<uint8_t> band_;            // a band's six bits a column, by register then column
  std::vector<bool> register_used_;
  std::vector<uint8_t> registers_in_band_;
};

}  // namespace host
