#pragma once
// The adapter's own terms that a host reads too (through platform/display.h): the kind of a
// video mode and a DAC register.
#include <array>
#include <cstdint>

namespace platform {

// How the display memory of a mode is laid out and drawn.
enum class ModeKind : uint8_t {
  Text,      // 80 x 25 cells at B800h, character and attribute
  Cga4,      // 320 x 200, 2 bits a pixel, two banks at B800h
  Cga2,      // 640 x 200, 1 bit a pixel, two banks at B800h
  Planar,    // four bit planes at A000h
  Linear,    // one byte a pixel at A000h
  Banked,    // one byte a pixel in display memory beyond 64 KiB, through the bank window at A000h
};

// A DAC register: red, green, blue, 6 bits each.
using DacEntry = std::array<uint8_t, 3>;

}  // namespace platform
