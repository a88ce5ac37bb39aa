#pragma once
// A machine with the toolkit and the PCX module started afresh, a trace to count beeps and
// video BIOS calls, and helpers to put pictures on drive C: and read the screen back.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "pcx/pcx_display.h"
#include "platform/devices/video_adapter.h"
#include "platform/machine.h"
#include "support/machine_fixture.h"
#include "toolkit/crt.h"
#include "tools/pcx_writer.h"

namespace pcx_test {

class PcxMachineTest : public testing_support::MachineTest {
 protected:
  void Start(platform::DisplayClass display = platform::DisplayClass::Vga) {
    config().trace_path = (trace_dir_.path() / "trace.jsonl").string();
    StartMachine(display);
    toolkit::InitCrtModule();
    pcx::InitPcxModule();
  }

  void Put(const std::string& name, const std::vector<uint8_t>& bytes) { root().Write(name, bytes); }

  std::vector<std::string> TraceLines() const {
    std::ifstream in(trace_dir_.path() / "trace.jsonl");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  int CountEvents(const std::string& fragment) const {
    int n = 0;
    for (const auto& line : TraceLines()) n += line.find(fragment) != std::string::npos ? 1 : 0;
    return n;
  }
  int Beeps() const { return CountEvents("\"ev\":\"tone\",\"hz\":440"); }
  int VideoBiosCalls(uint16_t ax) const {
    return CountEvents("\"ev\":\"int10\",\"ax\":" + std::to_string(ax) + ",");
  }

  // One text row (from 1) of the text screen, as characters.
  std::string TextRow(int row) const {
    const uint8_t* text = const_cast<PcxMachineTest*>(this)->machine().video().CgaMemory();
    std::string out;
    for (int col = 0; col < 80; ++col) out += static_cast<char>(text[((row - 1) * 80 + col) * 2]);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    size_t first = out.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : out.substr(first);
  }
  // The alert's message, wherever on the screen it stands.
  std::string ScreenText() const {
    std::string all;
    for (int row = 1; row <= 25; ++row) {
      const std::string line = TextRow(row);
      if (!line.empty()) all += (all.empty() ? "" : "\n") + line;
    }
    return all;
  }

  uint8_t Mode() { return machine().video().Mode(); }
  const uint8_t* Plane(int p) { return machine().video().Plane(p); }
  const uint8_t* Linear() { return machine().video().LinearPage(); }
  const uint8_t* Cga() { return machine().video().CgaMemory(); }

 private:
  testing_support::TempDir trace_dir_;
};

// A picture of one value everywhere, in the given layout.
inline pcx_writer::Picture Flat(int w, int h, uint8_t planes, uint8_t bits, uint8_t value) {
  pcx_writer::Picture p(w, h, planes, bits);
  std::fill(p.pixels.begin(), p.pixels.end(), value);
  return p;
}

}  // namespace pcx_test
