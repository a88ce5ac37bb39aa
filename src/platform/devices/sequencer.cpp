// The sequencer, index at 3C4h and data at 3C5h: index 2 is the map mask that chooses the
// planes a CPU write reaches, index 4 the memory mode.
#include "platform/devices/port_bus.h"
#include "platform/devices/video_state.h"

namespace platform {

void InstallSequencerPorts(Ports& ports, VideoState& state) {
  SequencerState& seq = state.seq;
  ports.Install(
      0x3C4, [&seq] { return seq.index; }, [&seq](uint8_t v) { seq.index = v & 0x07; });
  ports.Install(
      0x3C5, [&seq] { return seq.index < seq.regs.size() ? seq.regs[seq.index] : uint8_t{0xFF}; },
      [&seq](uint8_t v) {
        if (seq.index < seq.regs.size()) seq.regs[seq.index] = v;
      });
}

}  // namespace platform
