#pragma once
// A picture of noise for the tests of the terminal's painters: each byte the next of a linear
// congruential sequence, the same picture for the same seed.
#include <cstdint>

#include "platform/render/image.h"

namespace host {

inline platform::RgbImage Noise(int width, int height, uint32_t seed = 12345) {
  platform::RgbImage picture;
  picture.Resize(width, height);
  for (uint8_t& byte : picture.rgb) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(seed >> 16);
  }
  return picture;
}

}  // namespace host
