// Display memory as the CPU sees it. A000h-AFFFFh holds the planes (planar modes), the linear
// page (mode 13h) or the bank window onto the VESA modes' memory; B8000h-BFFFFh holds the text
// and CGA memory. A window the current mode does
// not map (for example A000h in text mode) answers nothing: writes are dropped and reads give
// FFh, as on the real adapter, whose memory map select decodes only the mode's own window.
#include <algorithm>
#include <cstring>

#include "platform/devices/video_state.h"

namespace platform {

namespace {

constexpr uint32_t kA000Start = 0xA0000;
constexpr uint32_t kB800Start = 0xB8000;

bool MapsA000(const VideoState& state) {
  return state.info->kind == ModeKind::Planar || state.info->kind == ModeKind::Linear ||
         state.info->kind == ModeKind::Banked;
}

// Where the window's first byte lies in the VESA modes' memory. The BIOS never places the
// window past the memory's end (4F05h refuses such a bank), so the whole window is memory.
uint8_t* WindowBase(VideoState& state) {
  return state.svga.data() + static_cast<size_t>(state.window_bank % kWindowBanks) * kWindowBytes;
}

bool MapsB800(const VideoState& state) { return !MapsA000(state); }

// The part of [first, last) that lies in [window, window + size), as offsets in the window.
struct Span {
  uint32_t begin = 0, end = 0;  // window offsets
  uint32_t skip = 0;            // bytes of the request before begin
  bool Empty() const { return begin >= end; }
};

Span Clip(uint32_t first, uint32_t last, uint32_t window, uint32_t size) {
  const uint32_t lo = std::max(first, window);
  const uint32_t hi = std::min(last, window + size);
  if (lo >= hi) return {};
  return {lo - window, hi - window, lo - first};
}

bool DefaultWriteMode0(const GraphicsState& gc) {
  // No set/reset, no rotation, replace, every bit from the CPU.
  return gc.regs[1] == 0 && gc.regs[3] == 0 && gc.regs[8] == 0xFF;
}

uint8_t RotateRight(uint8_t v, int count) {
  count &= 7;
  return static_cast<uint8_t>((v >> count) | (v << ((8 - count) & 7)));
}

}  // namespace

void WritePlanarByte(VideoState& state, uint16_t offset, uint8_t value) {
  auto& gc = state.gc;
  const uint8_t mask = state.seq.MapMask();
  if (DefaultWriteMode0(gc)) {
    for (int p = 0; p < 4; ++p) {
      if (mask & (1 << p)) state.planes[p][offset] = value;
    }
    return;
  }
  const uint8_t rotated = RotateRight(value, gc.regs[3] & 7);
  const int function = (gc.regs[3] >> 3) & 3;
  const uint8_t bit_mask = gc.regs[8];
  for (int p = 0; p < 4; ++p) {
    if (!(mask & (1 << p))) continue;
    uint8_t v = (gc.regs[1] & (1 << p)) ? ((gc.regs[0] & (1 << p)) ? 0xFF : 0x00) : rotated;
    const uint8_t latch = gc.latches[p];
    switch (function) {
      case 1: v &= latch; break;
      case 2: v |= latch; break;
      case 3: v ^= latch; break;
      default: break;
    }
    state.planes[p][offset] = static_cast<uint8_t>((v & bit_mask) | (latch & ~bit_mask));
  }
}

void WriteDisplayMemory(VideoState& state, uint16_t segment, uint16_t offset, const uint8_t* source,
                        uint32_t count) {
  if (count == 0 || source == nullptr) return;
  const uint32_t first = uint32_t{segment} * 16 + offset;
  const uint32_t last = first + std::min<uint32_t>(count, 0x10000u - offset);
  if (MapsA000(state)) {
    const Span span = Clip(first, last, kA000Start, kPlaneBytes);
    if (span.Empty()) return;
    const uint8_t* from = source + span.skip;
    if (state.info->kind == ModeKind::Banked) {
      std::memcpy(WindowBase(state) + span.begin, from, span.end - span.begin);
    } else if (state.info->kind == ModeKind::Linear) {
      std::memcpy(state.linear.data() + span.begin, from, span.end - span.begin);
    } else {
      for (uint32_t o = span.begin; o < span.end; ++o) WritePlanarByte(state, static_cast<uint16_t>(o), *from++);
    }
  } else if (MapsB800(state)) {
    const Span span = Clip(first, last, kB800Start, kB800Bytes);
    if (!span.Empty()) std::memcpy(state.b800.data() + span.begin, source + span.skip, span.end - span.begin);
  }
}

void FillDisplayMemory(VideoState& state, uint16_t segment, uint16_t offset, uint8_t value, uint32_t count) {
  if (count == 0) return;
  const uint32_t first = uint32_t{segment} * 16 + offset;
  const uint32_t last = first + std::min<uint32_t>(count, 0x10000u - offset);
  if (MapsA000(state)) {
    const Span span = Clip(first, last, kA000Start, kPlaneBytes);
    if (span.Empty()) return;
    if (state.info->kind == ModeKind::Banked) {
      std::memset(WindowBase(state) + span.begin, value, span.end - span.begin);
    } else if (state.info->kind == ModeKind::Linear) {
      std::memset(state.linear.data() + span.begin, value, span.end - span.begin);
    } else {
      for (uint32_t o = span.begin; o < span.end; ++o) WritePlanarByte(state, static_cast<uint16_t>(o), value);
    }
  } else {
    const Span span = Clip(first, last, kB800Start, kB800Bytes);
    if (!span.Empty()) std::memset(state.b800.data() + span.begin, value, span.end - span.begin);
  }
}

uint8_t ReadDisplayMemory(VideoState& state, uint16_t segment, uint16_t offset) {
  const uint32_t address = uint32_t{segment} * 16 + offset;
  if (MapsA000(state)) {
    if (address < kA000Start || address >= kA000Start + kPlaneBytes) return 0xFF;
    const uint32_t o = address - kA000Start;
    if (state.info->kind == ModeKind::Banked) return WindowBase(state)[o];
    if (state.info->kind == ModeKind::Linear) return state.linear[o];
    // A CPU read loads all four latches and answers the plane of read map select (read mode 0).
    for (int p = 0; p < 4; ++p) state.gc.latches[p] = state.planes[p][o];
    return state.planes[state.gc.regs[4] & 3][o];
  }
  if (address < kB800Start || address >= kB800Start + kB800Bytes) return 0xFF;
  return state.b800[address - kB800Start];
}

}  // namespace platform
