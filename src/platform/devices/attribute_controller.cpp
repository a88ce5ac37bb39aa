// The attribute controller: 3C0h takes an index and then data, alternately (reading 3DAh puts
// the flip-flop back to "index"); 3C1h reads the data of the current index. Index bit 5 gives
// the palette back to the display: while it is 0 the screen is blank.
#include "platform/devices/port_bus.h"
#include "platform/devices/video_state.h"

namespace platform {

namespace {

constexpr uint8_t kOverscan = 0x11;

void WritePort3C0(VideoState& state, uint8_t value) {
  auto& attr = state.attr;
  if (!attr.expect_data) {
    attr.index = value & 0x1F;
    attr.display_enabled = (value & 0x20) != 0;
  } else {
    AttributeWrite(state, attr.index, value);
  }
  attr.expect_data = !attr.expect_data;
}

}  // namespace

void AttributeWrite(VideoState& state, uint8_t index, uint8_t value) {
  auto& attr = state.attr;
  if (index < 0x10) {
    attr.palette[index] = value & 0x3F;
    return;
  }
  switch (index) {
    case 0x10: attr.mode_control = value; break;
    case kOverscan: attr.palette[16] = value; break;
    case 0x12: attr.plane_enable = value & 0x0F; break;
    case 0x13: attr.panning = value & 0x0F; break;
    case 0x14: attr.color_select = value & 0x0F; break;
    default: break;
  }
}

uint8_t AttributeRead(const VideoState& state, uint8_t index) {
  const auto& attr = state.attr;
  if (index < 0x10) return attr.palette[index];
  switch (index) {
    case 0x10: return attr.mode_control;
    case kOverscan: return attr.palette[16];
    case 0x12: return attr.plane_enable;
    case 0x13: return attr.panning;
    case 0x14: return attr.color_select;
    default: return 0xFF;
  }
}

void InstallAttributeControllerPorts(Ports& ports, VideoState& state) {
  ports.Install(
      0x3C0,
      [&state] {
        return static_cast<uint8_t>(state.attr.index | (state.attr.display_enabled ? 0x20 : 0x00));
      },
      [&state](uint8_t v) { WritePort3C0(state, v); });
  ports.Install(
      0x3C1, [&state] { return AttributeRead(state, state.attr.index); }, nullptr);
}

}  // namespace platform
