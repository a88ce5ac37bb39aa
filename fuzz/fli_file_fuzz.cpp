// The FLI path on a file of drive C: made of the fuzzer's bytes: OpenFli, then ReadFliFrame
// over every frame the header promises (or PlayFli for two passes), on a fresh machine. The
// program may refuse the file or end with a run-time error; it may never read or write outside
// a buffer, leak, or end in any other way.
//
// The header's last reserved byte, which the program never reads, picks the circumstances:
//   bit 0   a sound driver is present          bit 1     sound frames are not played
//   bits 2-3 heap of 512, 128, 64 or 16 KiB     bit 4     PlayFli, two passes, no frame delay
//   bit 5   frames drawn into display memory, as the viewer does; else into a heap page of
//           exactly 64000 bytes, where AddressSanitizer sees the first byte written past it
//   bit 6   the machine's sound card and resident voice driver, which walks the VOC data of
//           the sound frames and plays them (in place of bit 0's silent driver)
#include <cstddef>
#include <cstdint>
#include <string>

#include "fli/fli_player.h"
#include "fli/fli_reader.h"
#include "fuzz_support.h"
#include "platform/dos/drive.h"
#include "platform/runtime/runtime_state.h"
#include "screen/screen.h"
#include "voice/voice_driver.h"

namespace {

constexpr char kFileName[] = "FUZZ.FLI";
constexpr size_t kKnobOffset = 127;

struct Knobs {
  bool driver = false;
  bool sound_off = false;
  uint32_t heap_kb = 512;
  bool play = false;
  bool display_memory = false;
  bool card = false;
};

Knobs KnobsOf(const uint8_t* data, size_t size) {
  Knobs knobs;
  if (size <= kKnobOffset) return knobs;
  const uint8_t bits = data[kKnobOffset];
  static constexpr uint32_t kHeapKb[] = {512, 128, 64, 16};
  knobs.driver = bits & 0x01;
  knobs.sound_off = bits & 0x02;
  knobs.heap_kb = kHeapKb[(bits >> 2) & 3];
  knobs.play = bits & 0x10;
  knobs.display_memory = bits & 0x20;
  knobs.card = bits & 0x40;
  return knobs;
}

Knobs g_knobs;

void SilentDriver(uint16_t, const uint8_t*) {}

void StartModules() {
  screen::InitScreenModule();
  voice::InitVoiceModule();
  fli::InitFliModule();
  if (g_knobs.driver && !g_knobs.card) voice::InstallDriverForTesting(SilentDriver);
  fli::Fli.SoundEnabled = !g_knobs.sound_off;
  // Two pages: page 2 is a heap block of exactly one picture.
  screen::InitScreenPages(g_knobs.display_memory ? 1 : 2);
  if (!g_knobs.display_memory) {
    fuzz_support::Check(screen::Screen.ScreenPages[2] != nullptr || g_knobs.heap_kb < 64, "no heap page with heap to spare");
    if (screen::Screen.ScreenPages[2] != nullptr) screen::Screen.DrawPage = screen::Screen.ScreenPages[2];
  }
}

void ReadEveryFrame() {
  platform::FileVar file;
  if (!fli::OpenFli(kFileName, file)) return;
  // The header's FrameCount frames and the ring frame.
  for (uint32_t frame = 0; frame <= fli::Fli.Header.FrameCount; ++frame) fli::ReadFliFrame(file);
  platform::Close(file);
  platform::CheckIo();
}

void FliProgram() {
  StartModules();
  if (g_knobs.play) {
    fli::PlayFli(kFileName, 0, 2, true);
  } else {
    ReadEveryFrame();
  }
  screen::DoneScreenPages();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_knobs = KnobsOf(data, size);
  fuzz_support::DriveFile file(kFileName, data, size);
  fuzz_support::KeyHost host;
  platform::MachineConfig config = fuzz_support::DriveConfig(platform::DisplayClass::Vga, g_knobs.heap_kb);
  config.sound = g_knobs.card;
  platform::Machine machine(config, &host);
  platform::MachineScope scope(machine);
  std::string report;
  const int status = platform::RunProgram(machine, FliProgram, &report);

  // A run-time error ends the program where it stands; what the reader held then is the
  // process's to drop, as DOS would drop it.
  if (!g_knobs.play && fli::Fli.SoundFrameBuffer != nullptr) fli::Fli.SoundFrameBuffer->Done(true);
  fli::Fli.SoundFrameBuffer = nullptr;

  if (status == 0) {
    fuzz_support::Check(report.empty(), "a report after an orderly end");
    fuzz_support::Check(machine.runtime().heap().LiveBlocks() == 0, "heap blocks left after an orderly end");
    fuzz_support::Check(machine.dos().OpenFileCount() == 0, "a file left open after an orderly end");
  } else {
    const bool fli_header = size >= sizeof(fli::FliHeader) && data[4] == 0x11 && data[5] == 0xAF;
    fuzz_support::Check(fli_header, "a file that is no FLI ended the program");
    fuzz_support::Check(fuzz_support::IsRunErrorReport(report, status), "an end that is no run-time error");
  }
  return 0;
}
