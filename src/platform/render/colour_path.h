#pragma once
// How a pixel value becomes a colour on each adapter class.
//   VGA, MCGA, PGA: value -> colour plane enable -> palette register -> DAC index (colour select
//     bits, PEL mask) -> 6-bit DAC entry -> 8 bits; mode 13h goes straight to the DAC.
//   EGA: value -> palette register (rgbRGB) -> one of 64 colours; in the 200-line modes the
//     monitor reads only B, G, R and the low-green pin as intensity: one of the 16 CGA colours.
//   CGA: the 16 fixed colours; mode 04h takes palette, intensity and background from 3D9h,
//     mode 06h its foreground.
#include <array>
#include <cstdint>

#include "platform/devices/video_state.h"
#include "platform/render/image.h"

namespace platform {

// The 16 colours of the CGA (IRGB; colour 6 brown), as 8-bit RGB.
Rgb CgaRgb(int colour);
// An EGA palette value read as rgbRGB (350-line timing) or as RGBI (200-line timing).
Rgb EgaRgb(uint8_t value);
Rgb EgaRgbiRgb(uint8_t value);

// The colour of each 4-bit pixel or attribute value of the current mode (text, CGA, planar).
std::array<Rgb, 16> PixelColours(const VideoState& state);
// The colour of each byte value in mode 13h.
std::array<Rgb, 256> LinearColours(const VideoState& state);

}  // namespace platform
