#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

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

// A picture as palette indices, 1 byte a pixel, rows from the top. Every mode shows at most 256
// colours at once, so this holds any picture exactly; `colours` entries of the palette are in
// use (the rest are black), and every index is below it.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> index;
  std::array<Rgb, 256> palette{};
  int colours = 0;

  void Resize(int w, int h) {
    width = w;
    height = h;
    index.assign(static_cast<size_t>(w) * h, 0);
  }
};

// A 6-bit DAC value widened to 8 bits.
constexpr uint8_t Widen6(uint8_t v) { return static_cast<uint8_t>(((v & 0x3F) << 2) | ((v & 0x3F) >> 4)); }

}  // namespace platform
