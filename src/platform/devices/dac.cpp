// The DAC: 256 entries of 6-bit red, green and blue behind ports 3C6h-3C9h.
#include "platform/devices/port_bus.h"
#include "platform/devices/video_state.h"

namespace platform {

namespace {

void WriteData(DacState& dac, uint8_t value) {
  // The DAC keeps the low 6 bits; after blue the index moves on, wrapping from 255 to 0.
  dac.entries[dac.write_index][dac.write_component] = value & 0x3F;
  if (++dac.write_component == 3) {
    dac.write_component = 0;
    ++dac.write_index;
  }
}

uint8_t ReadData(DacState& dac) {
  const uint8_t value = dac.entries[dac.read_index][dac.read_component];
  if (++dac.read_component == 3) {
    dac.read_component = 0;
    ++dac.read_index;
  }
  return value;
}

}  // namespace

void DacSetEntry(VideoState& state, uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  state.dac.entries[index] = {static_cast<uint8_t>(red & 0x3F), static_cast<uint8_t>(green & 0x3F),
                              static_cast<uint8_t>(blue & 0x3F)};
}

void InstallDacPorts(Ports& ports, VideoState& state) {
  DacState& dac = state.dac;
  ports.Install(
      0x3C6, [&dac] { return dac.pel_mask; }, [&dac](uint8_t v) { dac.pel_mask = v; });
  // 3C7h: writing sets the read index; reading tells whether the DAC was last set for reading
  // (03h) or writing (00h).
  ports.Install(
      0x3C7, [&dac] { return static_cast<uint8_t>(dac.reading ? 0x03 : 0x00); },
      [&dac](uint8_t v) {
        dac.read_index = v;
        dac.read_component = 0;
        dac.reading = true;
      });
  ports.Install(
      0x3C8, [&dac] { return dac.write_index; },
      [&dac](uint8_t v) {
        dac.write_index = v;
        dac.write_component = 0;
        dac.reading = false;
      });
  ports.Install(
      0x3C9, [&dac] { return ReadData(dac); }, [&dac](uint8_t v) { WriteData(dac, v); });
}

}  // namespace platform
