// Decoding and writing PCX pictures: the line loop alone (data from memory, the mode already
// set) and a whole display from drive C: (open, header, mode set, palette, lines, close).
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <span>
#include <string>

#include "bench/bench_machine.h"
#include "pcx/pcx_decoder.h"
#include "pcx/pcx_display.h"
#include "pcx/pcx_header.h"
#include "pcx/pcx_state.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "toolkit/crt.h"
#include "tools/pcx_writer.h"

namespace {

// Rings with some noise: long runs in places, literal bytes in others, as real pictures have.
pcx_writer::Picture TestPicture(int width, int height, uint8_t planes, uint8_t bits) {
  pcx_writer::Picture p(width, height, planes, bits);
  const int colours = 1 << (planes * bits);
  std::mt19937 noise(7);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int ring = static_cast<int>(std::hypot(x - width / 2, y - height / 2) / 6);
      const int grain = (x > width / 2 && y > height / 2) ? static_cast<int>(noise() % 3) : 0;
      p.At(x, y) = static_cast<uint8_t>((ring + grain) % colours);
    }
  }
  return p;
}

std::vector<uint8_t> TestFile(int width, int height, uint8_t planes, uint8_t bits) {
  pcx_writer::Options options;
  options.palette16 = pcx_writer::StandardPalette16();
  if (planes == 1 && bits == 8) {
    std::array<pcx_writer::Rgb, 256> palette{};
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), static_cast<uint8_t>(255 - i)};
    options.palette256 = palette;
  }
  return pcx_writer::WritePcx(TestPicture(width, height, planes, bits), options);
}

// A machine with the modules this benchmark measures at their start values.
class BenchMachine : public bench::BenchMachine {
 public:
  BenchMachine() : bench::BenchMachine("pcx") {
    toolkit::InitCrtModule();
    pcx::InitPcxModule();
  }
};

void DecodeAndOutput(benchmark::State& state, int width, int height, uint8_t planes, uint8_t bits, uint8_t number) {
  BenchMachine machine;
  const auto file = TestFile(width, height, planes, bits);
  pcx::Pcx.Header = pcx::ParsePcxHeader(std::span<const uint8_t, pcx::kPcxHeaderSize>(file.data(), pcx::kPcxHeaderSize));
  pcx::ScreenModeChoice choice{};
  if (!pcx::ChooseScreenMode(pcx::Pcx.Header, number, choice)) {
    state.SkipWithError("layout not shown");
    return;
  }
  pcx::Pcx.Display.ScreenMode = choice.mode;
  pcx::Pcx.Display.ScreenHeight = choice.height;
  pcx::Pcx.Display.LastScreenRow = static_cast<uint16_t>(choice.height - 1);
  pcx::SetBiosMode(static_cast<uint8_t>(choice.mode));
  // The lines come from the file on the drive, as in a display, read again from its data's
  // start each time.
  pcx_writer::SaveFile(machine.root() / "LINES.PCX", file);
  platform::Assign(pcx::Pcx.Display.PictureFile, "C:\\LINES.PCX");
  platform::Reset(pcx::Pcx.Display.PictureFile, 1);
  for (auto _ : state) {
    platform::Seek(pcx::Pcx.Display.PictureFile, static_cast<int32_t>(pcx::kPcxHeaderSize));
    pcx::ResetLineReader();
    pcx::DrawPcxLines();
  }
  platform::Close(pcx::Pcx.Display.PictureFile);
  const auto data_size = static_cast<int64_t>(file.size() - pcx::kPcxHeaderSize);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data_size);
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * choice.height, benchmark::Counter::kIsRate);
}

void WholeDisplay(benchmark::State& state, const char* name, int width, int height, uint8_t planes, uint8_t bits) {
  BenchMachine machine;
  pcx_writer::SaveFile(machine.root() / name, TestFile(width, height, planes, bits));
  const std::string path = std::string("C:\\") + name;
  for (auto _ : state) pcx::DisplayPcxFile(path);
}

void BM_DecodeAndOutput640x480x16(benchmark::State& state) { DecodeAndOutput(state, 640, 480, 4, 1, 18); }
void BM_DecodeAndOutput320x200x256(benchmark::State& state) { DecodeAndOutput(state, 320, 200, 1, 8, 0); }
void BM_WholeDisplay640x480x16(benchmark::State& state) { WholeDisplay(state, "BENCH.P18", 640, 480, 4, 1); }
void BM_WholeDisplay320x200x256(benchmark::State& state) { WholeDisplay(state, "BENCH.PCX", 320, 200, 1, 8); }

BENCHMARK(BM_DecodeAndOutput640x480x16);
BENCHMARK(BM_DecodeAndOutput320x200x256);
BENCHMARK(BM_WholeDisplay640x480x16);
BENCHMARK(BM_WholeDisplay320x200x256);

}  // namespace
