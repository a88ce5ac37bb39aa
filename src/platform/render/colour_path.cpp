/*
 * Turns pixel values into RGB by reading the register state in VideoState, which it leaves
 * unchanged. PixelColours picks the CGA, EGA or VGA route by display class and returns a 16-entry
 * table, so a renderer looks up colours instead of repeating the register steps for each dot.
 */
#include "platform/render/colour_path.h"

#include "platform/render/image.h"

namespace platform {

namespace {

constexpr uint8_t kLevels[4] = {0x00, 0x55, 0xAA, 0xFF};

Rgb DacRgb(const VideoState& state, uint8_t index) {
  const DacEntry& e = state.dac.entries[index & state.dac.pel_mask];
  return {Widen6(e[0]), Widen6(e[1]), Widen6(e[2])};
}

Rgb VgaPixel(const VideoState& state, int value) {
  const auto& attr = state.attr;
  const uint8_t reg = attr.palette[value & attr.plane_enable];
  // With mode control bit 7 set, colour select bits 0-1 replace palette bits 4-5; its bits 2-3
  // become DAC index bits 6-7 either way. Palette 3Fh with colour select 06h gives 6Fh when bit 7
  // is set and 7Fh when clear.
  uint8_t index = (attr.mode_control & 0x80) ? static_cast<uint8_t>((reg & 0x0F) | ((attr.color_select & 0x03) << 4))
                                             : static_cast<uint8_t>(reg & 0x3F);
  index = static_cast<uint8_t>(index | ((attr.color_select & 0x0C) << 4));
  return DacRgb(state, index);
}

Rgb EgaPixel(const VideoState& state, int value) {
  const uint8_t reg = state.attr.palette[value & state.attr.plane_enable];
  return state.info->two_hundred_lines ? EgaRgbiRgb(reg) : EgaRgb(reg);
}

std::array<Rgb, 16> CgaClassColours(const VideoState& state) {
  std::array<Rgb, 16> out{};
  const uint8_t select = state.cga.color_select;
  switch (state.info->kind) {
    case ModeKind::Cga4: {
      const int first = (select & 0x20) ? 3 : 2;  // cyan/magenta/white or green/red/brown
      const int bright = (select & 0x10) ? 8 : 0;
      out[0] = CgaRgb(select & 0x0F);
      // Steps by two: 3, 5, 7 or 2, 4, 6, each plus 8 when bright.
      for (int i = 1; i < 4; ++i) out[i] = CgaRgb(first + 2 * (i - 1) + bright);
      break;
    }
    case ModeKind::Cga2:
      out[0] = CgaRgb(0);
      out[1] = CgaRgb(select & 0x0F);
      break;
    default:
      for (int i = 0; i < 16; ++i) out[i] = CgaRgb(i);
      break;
  }
  return out;
}

}  // namespace

Rgb CgaRgb(int colour) {
  const int bright = (colour & 8) ? 1 : 0;
  auto level = [&](int bit) { return kLevels[((colour & bit) ? 2 : 0) + bright]; };
  // Brown has half the green the rule below would give; colour 14 keeps the rule.
  if ((colour & 0x0F) == 6) return {0xAA, 0x55, 0x00};
  return {level(4), level(2), level(1)};
}

// Each gun takes two bits, the high one worth AAh and the low one 55h: 14h gives AA5500h.
Rgb EgaRgb(uint8_t value) {
  auto level = [value](int high_bit, int low_bit) {
    return kLevels[2 * ((value >> high_bit) & 1) + ((value >> low_bit) & 1)];
  };
  return {level(2, 5), level(1, 4), level(0, 3)};
}

// Bit 4 becomes intensity, so 14h is colour 12 here, FF5555h.
Rgb EgaRgbiRgb(uint8_t value) { return CgaRgb((value & 0x07) | ((value & 0x10) ? 8 : 0)); }

std::array<Rgb, 16> PixelColours(const VideoState& state) {
  if (state.display == DisplayClass::Cga || state.display == DisplayClass::Mono) return CgaClassColours(state);
  std::array<Rgb, 16> out{};
  const bool ega = state.display == DisplayClass::Ega;
  for (int i = 0; i < 16; ++i) out[i] = ega ? EgaPixel(state, i) : VgaPixel(state, i);
  return out;
}

std::array<Rgb, 256> LinearColours(const VideoState& state) {
  std::array<Rgb, 256> out{};
  for (int i = 0; i < 256; ++i) out[i] = DacRgb(state, static_cast<uint8_t>(i));
  return out;
}

}  // namespace platform
