// The CRT controller, index at 3D4h (3B4h on the monochrome adapter) and data at the next port.
// Its cursor registers (0Ah, 0Bh shape; 0Eh, 0Fh cell address) and start address (0Ch, 0Dh)
// are kept for the program to read back; the picture is drawn from the start of the page and
// shows no cursor, so that screenshots repeat.
#include "platform/devices/port_bus.h"
#include "platform/devices/video_state.h"

namespace platform {

void InstallCrtcPorts(Ports& ports, VideoState& state, uint16_t index_port) {
  CrtcState& crtc = state.crtc;
  ports.Install(
      index_port, [&crtc] { return crtc.index; }, [&crtc](uint8_t v) { crtc.index = v & 0x1F; });
  ports.Install(
      static_cast<uint16_t>(index_port + 1),
      [&crtc] { return crtc.index < crtc.regs.size() ? crtc.regs[crtc.index] : uint8_t{0xFF}; },
      [&crtc](uint8_t v) {
        if (crtc.index < crtc.regs.size()) crtc.regs[crtc.index] = v;
      });
}

}  // namespace platform
