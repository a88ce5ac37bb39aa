// The PCX path on a file of drive C: made of the fuzzer's bytes: ShowPcx as the shell calls
// it, on a fresh machine, twice, under two names: the second display starts from whatever
// the first left in the module's tables, as the second picture of a session does. Whatever the file holds, the program shows it or refuses it and is
// back in text mode with the file closed, nothing pending and an orderly end.
//
// Byte 0 picks the circumstances, the rest is the file:
//   bits 0-2 the display class (vga, ega, cga, mcga, pga, mono; 6 and 7 are vga and ega again)
//   bits 3-6 the file's name, and so the mode it asks for and the built-in palette; the
//            second display takes the name five places further on
//   bit 7    shown for one second instead of until a key
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "pcx/pcx_display.h"
#include "platform/dos/drive.h"
#include "platform/runtime/runtime_state.h"
#include "toolkit/crt.h"

namespace {

using platform::DisplayClass;

constexpr std::array<DisplayClass, 8> kDisplays = {DisplayClass::Vga,  DisplayClass::Ega, DisplayClass::Cga,
                                                   DisplayClass::Mcga, DisplayClass::Pga, DisplayClass::Mono,
                                                   DisplayClass::Vga,  DisplayClass::Ega};

// Every number a name can ask for, the code "CX", the hexadecimal form, and "_" before the ".".
constexpr std::array<const char*, 16> kNames = {
    "PIC.PCX", "PIC_.PCX", "PIC.P06", "PIC.P13", "PIC.P14",  "PIC.P16",  "PIC.P18", "PIC.P19",
    "PIC.P40", "PIC.P41",  "PIC.P42", "PIC.P43", "PIC_.P13", "PIC_.P40", "PIC.P$D", "PIC_.P19",
};

constexpr size_t kBiosVideoMode = 0x49;
constexpr uint8_t kTextMode = 3;


std::string g_first_path;
std::string g_second_path;
uint16_t g_seconds = 0;
uint8_t g_start_mode = 0;

void PcxProgram() {
  toolkit::InitCrtModule();
  toolkit::TextMode(kTextMode);
  // A monochrome adapter cannot reach mode 3 and stays in its own text mode.
  g_start_mode = platform::TheMachine().bda()[kBiosVideoMode];
  pcx::InitPcxModule();
  pcx::ShowPcx(g_first_path, g_seconds);
  pcx::ShowPcx(g_second_path, g_seconds);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t knobs = data[0];
  const DisplayClass display = kDisplays[knobs & 7];
  const std::string first = kNames[(knobs >> 3) & 15];
  const std::string second = kNames[((knobs >> 3) + 5) & 15];
  g_first_path = "C:\\" + first;
  g_second_path = "C:\\" + second;
  g_seconds = (knobs & 0x80) ? 1 : 0;

  fuzz_support::DriveFile first_file(first, data + 1, size - 1);
  fuzz_support::DriveFile second_file(second, data + 1, size - 1);
  fuzz_support::KeyHost host;
  platform::Machine machine(fuzz_support::DriveConfig(display), &host);
  platform::MachineScope scope(machine);
  std::string report;
  const int status = platform::RunProgram(machine, PcxProgram, &report);

  fuzz_support::Check(status == 0 && report.empty(), "the picture path ended the program");
  fuzz_support::Check(machine.bda()[kBiosVideoMode] == g_start_mode, "not back in text mode");
  fuzz_support::Check(machine.dos().OpenFileCount() == 0, "the picture file left open");
  fuzz_support::Check(platform::IoResult() == 0, "an I/O result left pending");
  fuzz_support::Check(machine.runtime().heap().LiveBlocks() == 0, "heap blocks left");
  return 0;
}
