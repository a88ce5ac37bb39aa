// The mode table and what a mode set does to the adapter's registers, palettes and memory.
#include <algorithm>
#include <initializer_list>

#include "platform/devices/video_state.h"

namespace platform {

namespace {

// Palette registers 0-15 as the EGA and VGA BIOSes load them for each mode.
constexpr uint8_t kTextPalette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                      0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
// Mode 04h: palette 1 at high intensity (cyan, magenta, white) in registers 1-3.
constexpr uint8_t kCga4Palette[16] = {0x00, 0x13, 0x15, 0x17, 0x02, 0x04, 0x06, 0x07,
                                      0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
// Mode 06h: every set pixel is CGA-64 entry 17h, white.
constexpr uint8_t kCga2Palette[16] = {0x00, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17,
                                      0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17};
// 200-line 16-colour modes: RGBI in the CGA-64 sense.
constexpr uint8_t kPlanar200Palette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                           0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
constexpr uint8_t kIdentityPalette[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Columns: mode, kind, width, height, bytes per row, BDA columns, rows - 1, page size, character
// height, graphics mode register, sequencer memory mode, attribute mode control, palette
// registers, DAC table, CGA mode control, CGA colour select, VGA timing, 200-line.
constexpr VideoModeInfo kModes[] = {
    {0x03, ModeKind::Text, 720, 400, 160, 80, 24, 0x1000, 16, 0x10, 0x02, 0x0C, kTextPalette,
     DacTable::Ega64, 0x29, 0x30, TimingKind::Vga400Text, false},
    {0x04, ModeKind::Cga4, 320, 200, 80, 40, 24, 0x4000, 8, 0x30, 0x02, 0x01, kCga4Palette,
     DacTable::Cga64, 0x2A, 0x30, TimingKind::Vga400, true},
    {0x06, ModeKind::Cga2, 640, 200, 80, 80, 24, 0x4000, 8, 0x00, 0x06, 0x01, kCga2Palette,
     DacTable::Cga64, 0x1E, 0x3F, TimingKind::Vga400, true},
    {0x07, ModeKind::Text, 720, 400, 160, 80, 24, 0x1000, 14, 0x10, 0x02, 0x0E, kTextPalette,
     DacTable::Ega64, 0x29, 0x30, TimingKind::Vga400Text, false},
    {0x0D, ModeKind::Planar, 320, 200, 40, 40, 24, 0x2000, 8, 0x00, 0x06, 0x01, kPlanar200Palette,
     DacTable::Cga64, 0x29, 0x30, TimingKind::Vga400, true},
    {0x0E, ModeKind::Planar, 640, 200, 80, 80, 24, 0x4000, 8, 0x00, 0x06, 0x01, kPlanar200Palette,
     DacTable::Cga64, 0x29, 0x30, TimingKind::Vga400, true},
    {0x10, ModeKind::Planar, 640, 350, 80, 80, 24, 0x8000, 14, 0x00, 0x06, 0x01, kTextPalette,
     DacTable::Ega64, 0x29, 0x30, TimingKind::Vga350, false},
    {0x12, ModeKind::Planar, 640, 480, 80, 80, 29, 0xA000, 16, 0x00, 0x06, 0x01, kTextPalette,
     DacTable::Ega64, 0x29, 0x30, TimingKind::Vga480, false},
    {0x13, ModeKind::Linear, 320, 200, 320, 40, 24, 0x0000, 8, 0x40, 0x0E, 0x41, kIdentityPalette,
     DacTable::Vga256, 0x29, 0x30, TimingKind::Vga400, true},
    // The VESA 256-colour modes of VBE 1.2, packed pixels through the bank window. 640 x 400
    // runs on the 70 Hz timing of the 400-line modes, 640 x 480 on the 60 Hz one of mode 12h,
    // the larger two on the VESA 60 Hz timings; the DAC is loaded as for mode 13h.
    {0x100, ModeKind::Banked, 640, 400, 640, 80, 24, 0x0000, 16, 0x40, 0x0E, 0x41, kIdentityPalette,
     DacTable::Vga256, 0x29, 0x30, TimingKind::Vga400, false},
    {0x101, ModeKind::Banked, 640, 480, 640, 80, 29, 0x0000, 16, 0x40, 0x0E, 0x41, kIdentityPalette,
     DacTable::Vga256, 0x29, 0x30, TimingKind::Vga480, false},
    {0x103, ModeKind::Banked, 800, 600, 800, 100, 36, 0x0000, 16, 0x40, 0x0E, 0x41, kIdentityPalette,
     DacTable::Vga256, 0x29, 0x30, TimingKind::Svga600, false},
    {0x105, ModeKind::Banked, 1024, 768, 1024, 128, 47, 0x0000, 16, 0x40, 0x0E, 0x41, kIdentityPalette,
     DacTable::Vga256, 0x29, 0x30, TimingKind::Svga768, false},
};

bool ModeIn(uint16_t mode, std::initializer_list<uint16_t> modes) {
  return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

DacEntry EgaColour(uint8_t i) {
  auto level = [i](int high_bit, int low_bit) {
    return static_cast<uint8_t>(0x2A * ((i >> high_bit) & 1) + 0x15 * ((i >> low_bit) & 1));
  };
  return {level(2, 5), level(1, 4), level(0, 3)};
}

// CGA colour (i AND 7) + 8 x bit 4; colour 6 is brown, as IBM's colour monitor shows it.
DacEntry CgaColour(uint8_t i) {
  const int rgb = i & 7;
  const int bright = (i & 0x10) ? 0x15 : 0x00;
  auto level = [&](int bit) { return static_cast<uint8_t>(((rgb & bit) ? 0x2A : 0) + bright); };
  DacEntry colour = {level(4), level(2), level(1)};
  if (rgb == 6 && bright == 0) colour[1] = 0x15;
  return colour;
}

struct WheelBlock {
  uint8_t high, low, a, b, c;
};

// The nine colour wheels of the 256-entry table: entries 32-247, 24 each.
constexpr WheelBlock kWheels[9] = {
    {0x3F, 0x00, 0x10, 0x1F, 0x2F}, {0x3F, 0x1F, 0x27, 0x2F, 0x37}, {0x3F, 0x2D, 0x31, 0x36, 0x3A},
    {0x1C, 0x00, 0x07, 0x0E, 0x15}, {0x1C, 0x0E, 0x11, 0x15, 0x18}, {0x1C, 0x14, 0x16, 0x18, 0x1A},
    {0x10, 0x00, 0x04, 0x08, 0x0C}, {0x10, 0x08, 0x0A, 0x0C, 0x0E}, {0x10, 0x0B, 0x0C, 0x0D, 0x0F},
};

constexpr uint8_t kGreyRamp[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                   0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};

void FillWheel(const WheelBlock& w, DacEntry* out) {
  const uint8_t H = w.high, L = w.low, a = w.a, b = w.b, c = w.c;
  const DacEntry wheel[24] = {
      {L, L, H}, {a, L, H}, {b, L, H}, {c, L, H}, {H, L, H}, {H, L, c}, {H, L, b}, {H, L, a},
      {H, L, L}, {H, a, L}, {H, b, L}, {H, c, L}, {H, H, L}, {c, H, L}, {b, H, L}, {a, H, L},
      {L, H, L}, {L, H, a}, {L, H, b}, {L, H, c}, {L, H, H}, {L, c, H}, {L, b, H}, {L, a, H},
  };
  std::copy(std::begin(wheel), std::end(wheel), out);
}

void LoadDefaultDac(DacState& dac, DacTable table) {
  // For the 64-entry tables the entries 64-255 are zeroed, as SeaBIOS does (DOSBox leaves
  // them as they were): after a mode set the DAC then depends only on the mode.
  dac.entries.fill(DacEntry{0, 0, 0});
  switch (table) {
    case DacTable::Ega64:
      for (int i = 0; i < 64; ++i) dac.entries[i] = EgaColour(static_cast<uint8_t>(i));
      break;
    case DacTable::Cga64:
      for (int i = 0; i < 64; ++i) dac.entries[i] = CgaColour(static_cast<uint8_t>(i));
      break;
    case DacTable::Vga256:
      for (int i = 0; i < 16; ++i) dac.entries[i] = CgaColour(static_cast<uint8_t>((i & 7) | ((i & 8) << 1)));
      for (int i = 0; i < 16; ++i) dac.entries[16 + i] = {kGreyRamp[i], kGreyRamp[i], kGreyRamp[i]};
      for (int block = 0; block < 9; ++block) FillWheel(kWheels[block], &dac.entries[32 + 24 * block]);
      break;
  }
}

void LoadModeRegisters(VideoState& state, const VideoModeInfo& info) {
  state.seq.regs = {0x03, static_cast<uint8_t>(info.kind == ModeKind::Text ? 0x00 : 0x01), 0x0F, 0x00,
                    info.seq_memory_mode};
  state.gc.regs = {0x00, 0x00, 0x00, 0x00, 0x00, info.gc_mode, 0x05, 0x0F, 0xFF};
  state.gc.latches = {};

  auto& attr = state.attr;
  std::copy(info.palette, info.palette + 16, attr.palette.begin());
  attr.palette[16] = 0x00;  // overscan
  attr.mode_control = info.attr_mode_control;
  attr.plane_enable = 0x0F;
  attr.panning = (info.kind == ModeKind::Text) ? 0x08 : 0x00;
  attr.color_select = 0x00;
  attr.expect_data = false;
  attr.display_enabled = true;

  state.crtc.regs.fill(0);
  // The underline cursor of the 16-line cell (the BIOS keeps the CGA-style 0607h in the data
  // area and scales it), at the start of the page.
  state.crtc.regs[0x0A] = (info.mode == 0x07) ? 0x0B : 0x0D;
  state.crtc.regs[0x0B] = (info.mode == 0x07) ? 0x0C : 0x0E;

  state.cga.mode_control = info.cga_mode_control;
  state.cga.color_select = info.cga_color_select;
}

}  // namespace

const VideoModeInfo* FindModeInfo(uint16_t mode) {
  for (const auto& info : kModes) {
    if (info.mode == mode) return &info;
  }
  return nullptr;
}

bool IsVgaClass(DisplayClass display) {
  return display == DisplayClass::Vga || display == DisplayClass::Mcga || display == DisplayClass::Pga;
}

bool ClassHasMode(DisplayClass display, uint16_t mode) {
  switch (display) {
    case DisplayClass::Vga:  // an SVGA adapter with its VESA BIOS
      return ModeIn(mode, {0x03, 0x04, 0x06, 0x0D, 0x0E, 0x10, 0x12, 0x13, 0x100, 0x101, 0x103, 0x105});
    case DisplayClass::Pga:
      return ModeIn(mode, {0x03, 0x04, 0x06, 0x0D, 0x0E, 0x10, 0x12, 0x13});
    case DisplayClass::Mcga:
      return ModeIn(mode, {0x03, 0x04, 0x06, 0x13});
    case DisplayClass::Ega:  // an EGA BIOS has no modes 11h-13h
      return ModeIn(mode, {0x03, 0x04, 0x06, 0x0D, 0x0E, 0x10});
    case DisplayClass::Cga:
      return ModeIn(mode, {0x03, 0x04, 0x06});
    case DisplayClass::Mono:
      return mode == 0x07;
  }
  return false;
}

void ClearModeMemory(VideoState& state) {
  switch (state.info->kind) {
    case ModeKind::Text:
      for (uint32_t i = 0; i < kB800Bytes; i += 2) {
        state.b800[i] = 0x20;
        state.b800[i + 1] = 0x07;
      }
      break;
    case ModeKind::Cga4:
    case ModeKind::Cga2:
      state.b800.fill(0);
      break;
    case ModeKind::Planar:
      for (auto& plane : state.planes) plane.fill(0);
      break;
    case ModeKind::Linear:
      state.linear.fill(0);
      break;
    case ModeKind::Banked:
      state.svga.fill(0);
      break;
  }
}

bool ApplyMode(VideoState& state, uint16_t mode, bool clear_memory, int64_t now_ns, bool load_default_dac) {
  const VideoModeInfo* info = FindModeInfo(mode);
  if (info == nullptr || !ClassHasMode(state.display, mode)) return false;
  state.mode = mode;
  state.info = info;
  state.mode_set_ns = now_ns;
  state.timing = TimingFor(state);
  state.retrace_bit_until_ns = -1;
  state.window_bank = 0;
  LoadModeRegisters(state, *info);
  if (IsVgaClass(state.display)) {
    state.dac.pel_mask = 0xFF;
    if (load_default_dac) LoadDefaultDac(state.dac, info->dac_table);
  }
  if (clear_memory) ClearModeMemory(state);
  return true;
}

}  // namespace platform
