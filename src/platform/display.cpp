/*
 * Hands the host a view of the display by forwarding nearly every question to the video adapter.
 * Display holds only a reference to the adapter that Machine::display() passes in, so the answers
 * follow the machine as it runs. FrameAfterRetraceNs alone computes something here, from the
 * timing the last mode set left.
 */
#include "platform/display.h"

#include "platform/devices/video_adapter.h"

namespace platform {

Display Machine::display() const { return Display(video()); }

DisplayClass Display::Class() const { return video_.Class(); }
uint16_t Display::Mode() const { return video_.Mode(); }
ModeKind Display::Kind() const { return video_.ModeInfo().kind; }
uint64_t Display::ModeSets() const { return video_.ModeSets(); }
uint64_t Display::LastModeSet(uint16_t mode) const { return video_.LastModeSet(mode); }

uint64_t Display::VisibleFingerprint() const { return video_.VisibleFingerprint(); }
int64_t Display::NextRetraceStartNs(int64_t now_ns) const { return video_.NextRetraceStartNs(now_ns); }

// Stepping back by retrace_start_ns gives the start of the frame this retrace belongs to, and one
// period on is the next frame. With a period of 100 and a retrace start of 80, a retrace at 280
// belongs to the frame from 200, so the result is 300. A retrace_ns from before a mode set would
// be combined with the new mode's timing.
int64_t Display::FrameAfterRetraceNs(int64_t retrace_ns) const {
  const RetraceTiming& timing = CurrentTiming(video_.State());
  return retrace_ns - timing.retrace_start_ns + timing.period_ns;
}

void Display::Render(RgbImage& out) const { video_.Render(out); }
void Display::RenderIndexed(IndexedImage& out) const { video_.RenderIndexed(out); }
// The span covers all 32 KiB at B800h, not just the 4000 bytes of an 80 x 25 screen, and owns
// nothing.
std::span<const uint8_t> Display::TextCells() const { return {video_.CgaMemory(), kB800Bytes}; }

const std::array<DacEntry, 256>& Display::Dac() const { return video_.Dac(); }
const std::array<uint8_t, 17>& Display::PaletteRegisters() const { return video_.PaletteRegisters(); }
uint8_t Display::CgaPalette() const { return video_.CgaPalette(); }
uint8_t Display::CgaBackground() const { return video_.CgaBackground(); }
std::string Display::MemorySha256() const { return video_.MemorySha256(); }

}  // namespace platform
