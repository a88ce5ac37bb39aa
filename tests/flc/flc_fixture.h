#pragma once
// The machine for the FLC tests: a VGA machine in mode 13h with the modules at their start
// values, and helpers to put files on the drive and to read an FLC frame by frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flc/flc_reader.h"
#include "platform/devices/video_adapter.h"
#include "platform/machine.h"
#include "support/machine_fixture.h"
#include "tools/flc_writer.h"

namespace flc_test {

using Bytes = std::vector<uint8_t>;

// What a frame leaves: the picture (its kept part) and the DAC's 768 6-bit components.
struct Shown {
  Bytes pixels;
  Bytes dac;
  bool operator==(const Shown&) const = default;
};

class FlcTest : public testing_support::MachineTest {
 protected:
  void SetUp() override { Start(); }
  void Start(platform::DisplayClass display = platform::DisplayClass::Vga);

  std::string Put(const std::string& name, const Bytes& bytes) {
    root().Write(name, bytes);
    return name;
  }
  Bytes Dac() const;
  Shown Now() const;
  // Opens the file and reads frame 1 and then `frames` more frames in passes, as a playback
  // does; what each frame left, frame 1 first.
  std::vector<Shown> ReadFrames(const std::string& name, int frames);
};

// What a player of the writer's pictures must show: pictures[k] with its palette cut to 6 bits.
Shown Expected(const flc_writer::PictureFrame& frame);

// Pictures whose every frame changes in its own way: moving bars, a noisy band, a changed
// last column, so that every SS2 opcode comes up; the palette changes on every third frame.
std::vector<flc_writer::PictureFrame> Moving(int width, int height, int frames);

}  // namespace flc_test
