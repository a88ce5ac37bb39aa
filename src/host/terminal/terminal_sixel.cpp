#include "host/terminal/terminal_sixel.h"

#include <algorithm>
#include <unordered_map>

namespace host {

namespace {

// The rows of dots in one band: a sixel character carries six, the top one in its lowest bit.
constexpr int kBandRows = 6;
// A run this long and longer is sent as its count: "!n" and the character.
constexpr int kShortestRun = 4;

uint32_t DotAt(const platform::RgbImage& picture, size_t dot) {
  const uint8_t* p = &picture.rgb[dot * 3];
  return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

// Sixel colours are given in percent of full.
int Percent(uint32_t channel) { return static_cast<int>((channel * 100 + 127) / 255); }

void AppendRun(std::string& out, char ch, int count) {
  if (count >= kShortestRun) {
    out += '!';
    out += std::to_string(count);
    out += ch;
  } else {
    out.append(static_cast<size_t>(count), ch);
  }
}

}  // namespace

bool SixelEncoder::IndexColours(const platform::RgbImage& picture) {
  palette_.clear();
  const size_t dots = static_cast<size_t>(picture.width) * picture.height;
  indices_.resize(dots);
  std::unordered_map<uint32_t, uint8_t> registers;
  uint32_t last = 0;
  uint8_t last_register = 0;
  for (size_t dot = 0; dot < dots; ++dot) {
    const uint32_t colour = DotAt(picture, dot);
    if (palette_.empty() || colour != last) {
      const auto [at, added] = registers.try_emplace(colour, static_cast<uint8_t>(palette_.size()));
      if (added) {
        if (palette_.size() == kSixelRegisters) return false;
        palette_.push_back(colour);
      }
      last = colour;
      last_register = at->second;
    }
    indices_[dot] = last_register;
  }
  return true;
}

std::string SixelEncoder::Encode(const platform::RgbImage& picture, int width, int height) {
  if (width <= 0 || height <= 0 || picture.width <= 0 || picture.height <= 0 ||
      picture.rgb.size() < static_cast<size_t>(picture.width) * picture.height * 3 || !IndexColours(picture)) {
    return {};
  }
  source_columns_.resize(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) {
    source_columns_[static_cast<size_t>(x)] = static_cast<int>(int64_t{x} * picture.width / width);
  }
  band_.assign(palette_.size() * static_cast<size_t>(width), 0);
  register_used_.assign(palette_.size(), false);
  // Aspect 1:1; dots of no colour left as they are; the size, so that the terminal need not
  // find it out.
  std::string out = "\x1bP0;1;0q\"1;1;" + std::to_string(width) + ';' + std::to_string(height);
  for (size_t i = 0; i < palette_.size(); ++i) {
    const uint32_t c = palette_[i];
    out += '#' + std::to_string(i) + ";2;" + std::to_string(Percent(c >> 16)) + ';' +
           std::to_string(Percent((c >> 8) & 0xFF)) + ';' + std::to_string(Percent(c & 0xFF));
  }
  for (int top = 0; top < height; top += kBandRows) {
    // The next band below; none after the last, which would move the cursor past the image.
    if (top > 0) out += '-';
    EncodeBand(top, width, height, picture, out);
  }
  out += "\x1b\\";
  return out;
}

void SixelEncoder::EncodeBand(int top, int width, int height, const platform::RgbImage& picture,
                              std::string& out) {
  registers_in_band_.clear();
  const int rows = std::min(kBandRows, height - top);
  for (int row = 0; row < rows; ++row) {
    const int source_y = static_cast<int>(int64_t{top + row} * picture.height / height);
    const uint8_t* source = &indices_[static_cast<size_t>(source_y) * picture.width];
    for (int x = 0; x < width; ++x) {
      const uint8_t reg = source[source_columns_[static_cast<size_t>(x)]];
      if (!register_used_[reg]) {
        register_used_[reg] = true;
        registers_in_band_.push_back(reg);
      }
      band_[static_cast<size_t>(reg) * width + x] |= static_cast<uint8_t>(1u << row);
    }
  }
  bool first = true;
  for (const uint8_t reg : registers_in_band_) {
    // Each colour over the band from its left edge: "$" goes back there.
    if (!first) out += '$';
    first = false;
    out += '#' + std::to_string(reg);
    uint8_t* bits = &band_[static_cast<size_t>(reg) * width];
    // Columns after the colour's last are left out.
    int end = width;
    while (end > 0 && bits[end - 1] == 0) --end;
    for (int x = 0; x < end;) {
      int run = 1;
      while (x + run < end && bits[x + run] == bits[x]) ++run;
      AppendRun(out, static_cast<char>('?' + bits[x]), run);
      x += run;
    }
    std::fill(bits, bits + width, 0);
    register_used_[reg] = false;
  }
}

}  // namespace host
