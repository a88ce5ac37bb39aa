#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// An RGB picture, 3 bytes a pixel, rows from the top.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  void Resize(int w, int h) {
    width = w;
    height = h;
    rgb.assign(static_cast<size_t>(w) * h * 3, 0);
  }
};

// A 6-bit DAC value widened to 8 bits.
constexpr uint8_t Widen6(uint8_t v) { return static_cast<uint8_t>(((v & 0x3F) << 2) | ((v & 0x3F) >> 4)); }

}  // namespace platform
