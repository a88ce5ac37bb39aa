// INT 10h AH=0Bh (CGA palette and background), AX=1002h (all palette registers) and AX=1012h
// (a block of DAC registers).
#include "platform/bios/data_area.h"
#include "platform/bios/int10_internal.h"
#include "platform/devices/video_adapter.h"

namespace platform {

namespace {

constexpr uint8_t kIntensityBit = 0x10;
constexpr uint8_t kPaletteBit = 0x20;

bool IsTextMode(const VideoAdapter& video) { return video.ModeInfo().kind == ModeKind::Text; }

// The colour select value lives in 3D9h and in the data area's copy at 66h.
void StoreColourSelect(Machine& machine, VideoState& state, uint8_t value) {
  state.cga.color_select = value & 0x3F;
  PutBdaByte(machine.bda(), kBdaCgaColorSelect, state.cga.color_select);
}

// BH=00h: BL bits 0-3 colour, bit 4 intensity of the mode-04h foreground set.
void SetBackground(Machine& machine, VideoAdapter& video, uint8_t bl) {
  VideoState& state = video.State();
  const uint8_t select = BdaByte(machine.bda(), kBdaCgaColorSelect);
  StoreColourSelect(machine, state, static_cast<uint8_t>((select & kPaletteBit) | (bl & 0x1F)));
  if (!HasEgaBios(video.Class())) return;
  // IRGB with the intensity moved to bit 4, so the colour reads the same as RGBI at 200 lines
  // and through the CGA-64 DAC table.
  const uint8_t colour = static_cast<uint8_t>((bl & 0x07) | ((bl & 0x08) << 1));
  state.attr.palette[16] = colour;
  if (IsTextMode(video)) return;
  state.attr.palette[0] = colour;
  for (int i = 1; i <= 3; ++i) {
    state.attr.palette[i] = static_cast<uint8_t>((state.attr.palette[i] & ~kIntensityBit) | (bl & kIntensityBit));
  }
}

// BH=01h: only bit 0 of BL counts: 0 green/red/brown, 1 cyan/magenta/white.
void SelectPalette(Machine& machine, VideoAdapter& video, uint8_t bl) {
  VideoState& state = video.State();
  const uint8_t select = BdaByte(machine.bda(), kBdaCgaColorSelect);
  const uint8_t chosen = (bl & 1) ? kPaletteBit : 0;
  if (!HasEgaBios(video.Class())) {
    StoreColourSelect(machine, state, static_cast<uint8_t>((select & ~kPaletteBit) | chosen));
    return;
  }
  if (IsTextMode(video)) return;
  StoreColourSelect(machine, state, static_cast<uint8_t>((select & ~kPaletteBit) | chosen));
  const uint8_t intensity = select & kIntensityBit;
  for (int i = 1; i <= 3; ++i) state.attr.palette[i] = static_cast<uint8_t>(2 * i + (bl & 1)) | intensity;
}

void SetAllPaletteRegisters(VideoAdapter& video, const uint8_t* table) {
  VideoState& state = video.State();
  for (int i = 0; i < 16; ++i) state.attr.palette[i] = table[i] & 0x3F;
  state.attr.palette[16] = table[16];
  state.attr.display_enabled = true;
  state.attr.expect_data = false;
}

uint8_t GreySum(const uint8_t* rgb) {
  return static_cast<uint8_t>((77u * (rgb[0] & 0x3F) + 151u * (rgb[1] & 0x3F) + 28u * (rgb[2] & 0x3F) + 0x80) >> 8);
}

void SetDacBlock(Machine& machine, VideoAdapter& video, const Registers& regs) {
  const auto* table = static_cast<const uint8_t*>(regs.es);
  const bool grey = (BdaByte(machine.bda(), kBdaVgaFlags) & 0x02) != 0;
  // Written through the DAC's own auto-increment, so a block that runs past entry 255 goes on
  // at entry 0, as it does on the hardware.
  for (uint32_t i = 0; i < regs.cx; ++i, table += 3) {
    const auto index = static_cast<uint8_t>(regs.bx + i);
    if (grey) {
      const uint8_t g = GreySum(table);
      DacSetEntry(video.State(), index, g, g, g);
    } else {
      DacSetEntry(video.State(), index, table[0], table[1], table[2]);
    }
  }
}

}  // namespace

void Int10ColourPalette(Machine& machine, Registers& regs) {
  VideoAdapter& video = machine.video();
  // The monochrome adapter has no colour select register.
  if (video.Class() == DisplayClass::Mono) return;
  if (regs.bh() == 0x00) SetBackground(machine, video, regs.bl());
  else if (regs.bh() == 0x01) SelectPalette(machine, video, regs.bl());
}

void Int10PaletteRegisters(Machine& machine, Registers& regs) {
  VideoAdapter& video = machine.video();
  // regs.es is the whole far pointer ES:DX (DX is not added to it). A call without one has
  // nothing to read and is ignored rather than followed.
  if (regs.es == nullptr) return;
  switch (regs.al()) {
    case 0x02:
      if (HasEgaBios(video.Class())) SetAllPaletteRegisters(video, static_cast<const uint8_t*>(regs.es));
      break;
    case 0x12:
      if (IsVgaClass(video.Class())) SetDacBlock(machine, video, regs);
      break;
    default: break;
  }
}

}  // namespace platform
