#pragma once
// The display adapter: display memory (four planes and the linear page at A000h, the CGA and
// text memory at B800h), the DAC, the palette and overscan registers, the sequencer map mask,
// the graphics controller, the CRTC, the CGA colour select register and input status 3DAh.
// Its register groups live one a file beside this one, over the shared state of video_state.h.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/devices/video_state.h"
#include "platform/machine.h"
#include "platform/render/image.h"

namespace platform {

class VideoAdapter {
 public:
  // Installs the adapter's ports. The BIOS start sets the first mode.
  VideoAdapter(Machine& machine, Ports& ports);
  ~VideoAdapter();
  VideoAdapter(const VideoAdapter&) = delete;
  VideoAdapter& operator=(const VideoAdapter&) = delete;

  DisplayClass Class() const { return state_->display; }
  uint16_t Mode() const { return state_->mode; }
  const VideoModeInfo& ModeInfo() const { return *state_->info; }
  bool SupportsMode(uint16_t mode) const;
  // What INT 10h 00h does to the hardware: registers, default palettes (the DAC unless
  // load_default_dac is false), memory cleared. A mode the class cannot show changes nothing
  // and gives false.
  bool SetMode(uint16_t mode, bool clear_memory, bool load_default_dac = true);
  // Mode sets that took effect, counted from power-on, and the count at the last set of a given
  // mode (0: never), so that a look now can tell a mode was set since an earlier look, even one
  // that lasted no time.
  uint64_t ModeSets() const { return mode_sets_; }
  uint64_t LastModeSet(uint16_t mode) const { return mode < last_mode_set_.size() ? last_mode_set_[mode] : 0; }

  uint8_t* LinearPage() { return state_->linear.data(); }
  uint8_t* CgaMemory() { return state_->b800.data(); }
  const uint8_t* CgaMemory() const { return state_->b800.data(); }
  const uint8_t* Plane(int plane) const { return state_->planes[plane & 3].data(); }
  // CPU access at segment:offset (A000h in the planar modes through the map mask and write
  // mode 0). Bytes past the end of the 64 KiB segment, or outside the window the mode maps,
  // are dropped.
  void Write(uint16_t segment, uint16_t offset, const uint8_t* source, uint32_t count);
  void Fill(uint16_t segment, uint16_t offset, uint8_t value, uint32_t count);
  // A CPU read: in the planar modes it loads the latches and answers the read-map plane.
  uint8_t Read(uint16_t segment, uint16_t offset);

  const std::array<DacEntry, 256>& Dac() const { return state_->dac.entries; }
  // Palette registers 0-15, then the overscan register.
  const std::array<uint8_t, 17>& PaletteRegisters() const { return state_->attr.palette; }
  // The CGA colour select register: palette (bit 5, as 0 or 1) and background (bits 0-3).
  uint8_t CgaPalette() const;
  uint8_t CgaBackground() const;

  // Vertical retrace, timed from the machine's clock for the current mode's refresh rate and
  // counted from the last mode set. NextRetraceStartNs gives the first start after now_ns.
  bool InRetrace(int64_t now_ns) const;
  int64_t NextRetraceStartNs(int64_t now_ns) const;

  // The current display as RGB on the mode's own grid. Throws std::runtime_error when the
  // text-mode font cannot be read.
  void Render(RgbImage& out) const;
  // The same picture as palette indices with the mode's palette.
  void RenderIndexed(IndexedImage& out) const;
  // Changes whenever anything visible changes (mode, colours, memory of the current mode).
  uint64_t VisibleFingerprint() const;
  // Hex SHA-256 of the current mode's display memory: text the 4000 bytes of the screen, CGA
  // the 16 KiB at B800h, planar the used bytes of each plane (plane 0 first), 13h 64000 bytes.
  std::string MemorySha256() const;

  // The registers and memory, for the BIOS and for tests.
  VideoState& State() { return *state_; }
  const VideoState& State() const { return *state_; }

 private:
  Machine& machine_;
  std::unique_ptr<VideoState> state_;
  uint64_t mode_sets_ = 0;
  std::array<uint64_t, 0x200> last_mode_set_{};  // the BIOS modes, then the VESA modes from 100h
  // What VisibleFingerprint hashed last (registers, colours, memory of the mode), and its value.
  mutable std::vector<uint8_t> seen_;
  mutable uint64_t seen_fingerprint_ = 0;
  mutable bool seen_valid_ = false;
  // The machine's quiet stretch (Machine::QuietDisplayStretch) in which it was hashed last.
  mutable uint64_t seen_stretch_ = 0;

  bool SameAsSeen(const VideoState& s, std::span<const uint8_t> registers, std::span<const uint8_t> dac,
                  std::span<const uint8_t> palette) const;
};

}  // namespace platform
