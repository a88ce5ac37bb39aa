#pragma once
// What a host reads of the display: the picture the adapter shows, when it shows the next one,
// and what the state dump records of its registers. A read-only view over the adapter
// (Machine::display()), so that a host needs none of the device's internals and can change
// nothing the program sees.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/devices/video_types.h"
#include "platform/machine.h"
#include "platform/render/image.h"

namespace platform {

class Display {
 public:
  explicit Display(const VideoAdapter& video) : video_(video) {}

  DisplayClass Class() const;
  // The BIOS mode number; a VESA mode's is its VBE number (100h and up).
  uint16_t Mode() const;
  ModeKind Kind() const;
  // Mode sets that took effect, counted from power-on, and the count at the last set of a given
  // mode (0: never): a look now tells a mode was set since an earlier look, even one that lasted
  // no time.
  uint64_t ModeSets() const;
  uint64_t LastModeSet(uint16_t mode) const;

  // Changes whenever anything visible changes (mode, colours, memory of the current mode).
  uint64_t VisibleFingerprint() const;
  // The first start of a vertical retrace after now_ns, and the start of the frame scanned out
  // after the retrace that starts at retrace_ns: what the program drew in that retrace shows
  // from then on.
  int64_t NextRetraceStartNs(int64_t now_ns) const;
  int64_t FrameAfterRetraceNs(int64_t retrace_ns) const;

  // The current picture on the mode's own grid, as RGB and as palette indices with the mode's
  // palette. Both throw std::runtime_error when the text-mode font cannot be read.
  void Render(RgbImage& out) const;
  void RenderIndexed(IndexedImage& out) const;
  // The memory at B800h: in a text mode the screen's cells from the top left, character then
  // attribute.
  std::span<const uint8_t> TextCells() const;

  const std::array<DacEntry, 256>& Dac() const;
  // Palette registers 0-15, then the overscan register.
  const std::array<uint8_t, 17>& PaletteRegisters() const;
  // The CGA colour select register: palette (bit 5, as 0 or 1) and background (bits 0-3).
  uint8_t CgaPalette() const;
  uint8_t CgaBackground() const;
  // Hex SHA-256 of the current mode's display memory: text the 4000 bytes of the screen, CGA
  // the 16 KiB at B800h, planar the used bytes of each plane (plane 0 first), 13h 64000 bytes.
  std::string MemorySha256() const;

 private:
  const VideoAdapter& video_;
};

}  // namespace platform
