#pragma once
// The machine for the FLI tests: mode 13h set up as the viewer sets it before a playback, the
// modules at their start values, and helpers to put files on the drive and to look at the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fli/fli_player.h"
#include "platform/devices/video_adapter.h"
#include "platform/machine.h"
#include "screen/screen.h"
#include "support/machine_fixture.h"
#include "tools/fli_writer.h"
#include "voice/voice_driver.h"

namespace fli_test {

class FliTest : public testing_support::MachineTest {
 protected:
  void SetUp() override { Start(); }

  void Start(uint32_t heap_kb = 512) {
    config().trace_path = (trace_dir_.path() / "trace.jsonl").string();
    host().PumpOnlyWhenDue();
    StartMachine(platform::DisplayClass::Vga, heap_kb);
    screen::InitScreenModule();
    voice::InitVoiceModule();
    fli::InitFliModule();
    screen::InitScreenPages(1);
  }

  // Writes the file into drive C:'s root; the DOS name is the same.
  std::string Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    root().Write(name, bytes);
    return name;
  }

  uint8_t Pixel(size_t at) const { return screen::Screen.DrawPage[at]; }
  // The clock stands where a retrace wait leaves it: the read that saw the retrace begin let
  // the machine run on to the retrace's end, a frame period minus the retrace before the next.
  bool JustAfterARetrace() {
    const int64_t now = machine().NowNs();
    const int64_t to_next = machine().video().NextRetraceStartNs(now) - now;
    return to_next > 14'268'000 - 63'600 - 100'000 && to_next < 14'268'000 - 63'600 + 100'000;
  }
  // Trace lines of the given event ("open", "close", ...) so far.
  int CountEvents(const std::string& event) const;
  const platform::DacEntry& Dac(int index) { return machine().video().Dac()[index]; }

 private:
  testing_support::TempDir trace_dir_;
};

// The screen as the frame hashes see it: 320x200 pixels as red, green, blue of 6-bit DAC values.
std::string ScreenHash();

// N pictures, picture k (from 1) all pixels k, on a grey palette: what is on the screen tells
// which frame was drawn last.
std::vector<uint8_t> CountingFli(int frames, uint16_t speed = 0);

}  // namespace fli_test
