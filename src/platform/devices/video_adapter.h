#pragma once
// The display adapter: display memory (four planes and the linear page at A000h, the CGA and
// text memory at B800h), the DAC, the palette and overscan registers, the sequencer map mask,
// the graphics controller mode register, the CGA colour select register and input status 3DAh.
#include <array>
#include <cstdint>
#include <string>

#include "platform/machine.h"
#include "platform/render/image.h"

namespace platform {

using DacEntry = std::array<uint8_t, 3>;

class VideoAdapter {
 public:
  explicit VideoAdapter(Machine& machine);

  DisplayClass Class() const { return class_; }
  uint8_t Mode() const { return mode_; }
  bool SupportsMode(uint8_t mode) const;
  // What INT 10h 00h does to the hardware: registers, default palettes, memory cleared.
  void SetMode(uint8_t mode, bool clear_memory);

  uint8_t* LinearPage() { return linear_.data(); }
  uint8_t* CgaMemory() { return b800_.data(); }
  const uint8_t* Plane(int plane) const { return planes_[plane & 3].data(); }
  void Write(uint16_t segment, uint16_t offset, const uint8_t* source, uint32_t count);
  void Fill(uint16_t segment, uint16_t offset, uint8_t value, uint32_t count);

  const std::array<DacEntry, 256>& Dac() const { return dac_; }
  const std::array<uint8_t, 17>& PaletteRegisters() const { return palette_; }
  uint8_t CgaPalette() const;
  uint8_t CgaBackground() const;

  // Vertical retrace, timed from the machine's clock for the current mode's refresh rate.
  bool InRetrace(int64_t now_ns) const;
  int64_t NextRetraceStartNs(int64_t now_ns) const;

  // The current display as RGB on the mode's own grid.
  void Render(RgbImage& out) const;
  // Changes whenever anything visible changes (mode, colours, memory of the current mode).
  uint64_t VisibleFingerprint() const;
  // Hex SHA-256 of the current mode's display memory.
  std::string MemorySha256() const;

 private:
  Machine& machine_;
  DisplayClass class_;
  uint8_t mode_ = 3;
  std::array<std::array<uint8_t, 65536>, 4> planes_{};
  std::array<uint8_t, 65536> linear_{};
  std::array<uint8_t, 32768> b800_{};
  std::array<DacEntry, 256> dac_{};
  std::array<uint8_t, 17> palette_{};
};

}  // namespace platform
