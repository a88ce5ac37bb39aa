// The graphics controller, index at 3CEh and data at 3CFh: set/reset (0, 1), data rotate (3),
// read map select (4), mode (5), bit mask (8). CPU writes follow write mode 0.
#include <cstdio>

#include "platform/devices/port_bus.h"
#include "platform/devices/video_state.h"

namespace platform {

namespace {

constexpr uint8_t kModeRegister = 5;

void WriteData(GraphicsState& gc, uint8_t value) {
  if (gc.index >= gc.regs.size()) return;
  if (gc.index == kModeRegister && (value & 3) != 0 && !gc.reported_write_mode) {
    // Write modes 1-3 are not built: nothing this program draws uses them. Said once, so a
    // picture that looks wrong can be explained.
    gc.reported_write_mode = true;
    std::fprintf(stderr, "retroview: graphics write mode %d is not emulated; using write mode 0\n", value & 3);
  }
  gc.regs[gc.index] = value;
}

}  // namespace

void InstallGraphicsControllerPorts(Ports& ports, VideoState& state) {
  GraphicsState& gc = state.gc;
  ports.Install(
      0x3CE, [&gc] { return gc.index; }, [&gc](uint8_t v) { gc.index = v & 0x0F; });
  ports.Install(
      0x3CF, [&gc] { return gc.index < gc.regs.size() ? gc.regs[gc.index] : uint8_t{0xFF}; },
      [&gc](uint8_t v) { WriteData(gc, v); });
}

}  // namespace platform
