// The CGA mode control (3D8h) and colour select (3D9h) registers. On the CGA class they choose
// the mode-04h palette, intensity and background, the mode-06h foreground and the text blink;
// the EGA and VGA classes keep them (their BIOS writes them as a CGA BIOS does) but take their
// colours from the attribute controller.
#include "platform/devices/port_bus.h"
#include "platform/devices/video_state.h"

namespace platform {

void InstallCgaPorts(Ports& ports, VideoState& state) {
  CgaState& cga = state.cga;
  ports.Install(
      0x3D8, [&cga] { return cga.mode_control; }, [&cga](uint8_t v) { cga.mode_control = v & 0x3F; });
  ports.Install(
      0x3D9, [&cga] { return cga.color_select; }, [&cga](uint8_t v) { cga.color_select = v & 0x3F; });
}

}  // namespace platform
