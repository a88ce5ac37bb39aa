// FLI decoding speed in frames per second, one benchmark per chunk type, each frame drawn into
// display memory as during playback (its retrace wait included, which on the virtual clock
// costs one status poll), and whole corpus files read frame by frame from drive C:.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fli/fli_decoders.h"
#include "fli/fli_format.h"
#include "fli/fli_player.h"
#include "fli/fli_reader.h"
#include "bench/bench_machine.h"
#include "platform/machine.h"
#include "screen/screen.h"
#include "tools/fli_writer.h"
#include "voice/voice_driver.h"

namespace {

using fli_writer::Picture;

// A machine with the modules this benchmark measures at their start values.
class BenchMachine : public bench::BenchMachine {
 public:
  BenchMachine() : bench::BenchMachine("fli") {
    screen::InitScreenModule();
    voice::InitVoiceModule();
    fli::InitFliModule();
    screen::InitScreenPages(1);
  }
};

// Rings over a gradient, with a noisy corner: runs and literal stretches as real frames have.
Picture Scene(int shift) {
  Picture p = fli_writer::BlankPicture();
  std::mt19937 noise(7);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int ring = static_cast<int>(std::hypot(x - 160 - shift, y - 100) / 5);
      const int grain = (x > 240 && y > 150) ? static_cast<int>(noise() % 4) : 0;
      p[static_cast<size_t>(y) * 320 + x] = static_cast<uint8_t>(16 + (ring + grain + y / 20) % 200);
    }
  }
  return p;
}

Picture Noise() {
  Picture p = fli_writer::BlankPicture();
  std::mt19937 noise(3);
  for (auto& b : p) b = static_cast<uint8_t>(noise());
  return p;
}

struct Frame {
  const char* name;
  std::vector<uint8_t> data;
  uint16_t chunks = 1;
};

std::vector<Frame> Frames() {
  const Picture scene = Scene(0);
  const auto grey = fli_writer::GreyPalette();
  auto chunk = [](uint16_t type, const std::vector<uint8_t>& data) { return fli_writer::ChunkBytes(type, data); };
  return {
      {"color_256", chunk(fli::FliColor, fli_writer::EncodeColor(nullptr, grey))},
      {"lc_rings_moved", chunk(fli::FliLc, fli_writer::EncodeLineDelta(scene, Scene(2)))},
      {"lc_whole_picture", chunk(fli::FliLc, fli_writer::EncodeLineDelta(Noise(), scene))},
      {"black", chunk(fli::FliBlack, {})},
      {"brun", chunk(fli::FliBrun, fli_writer::EncodeByteRun(scene))},
      {"copy", chunk(fli::FliCopy, Noise())},
  };
}

void BM_DecodeFrame(benchmark::State& state) {
  BenchMachine machine;
  const Frame frame = Frames()[static_cast<size_t>(state.range(0))];
  fli::FliFrameHeader header{};
  header.FrameSize = static_cast<uint32_t>(16 + frame.data.size());
  header.FrameType = fli::PictureFrameType;
  header.ChunkCount = frame.chunks;
  const std::span<uint8_t> page(screen::Screen.DrawPage, screen::ScreenPageSize);
  for (auto _ : state) {
    fli::DecodeFliFrame(page, header, frame.data);
    benchmark::ClobberMemory();
  }
  state.SetLabel(frame.name);
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.data.size()));
}
BENCHMARK(BM_DecodeFrame)->DenseRange(0, 5);

// Every frame of a file on drive C:, read and drawn: one pass of the player's loop.
void ReadEveryFrame(benchmark::State& state, const char* name) {
  int64_t frames = 0;
  for (auto _ : state) {
    platform::FileVar file;
    if (!fli::OpenFli(name, file)) {
      state.SkipWithError("not opened");
      return;
    }
    for (uint32_t i = 0; i <= fli::Fli.Header.FrameCount; ++i) fli::ReadFliFrame(file);
    platform::Close(file);
    frames += fli::Fli.Header.FrameCount + 1;
  }
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_CorpusFile(benchmark::State& state, const char* name) {
  BenchMachine machine;
  if (!machine.AddCorpusFile("fli", name)) {
    state.SkipWithError("corpus file missing");
    return;
  }
  ReadEveryFrame(state, name);
}
BENCHMARK_CAPTURE(BM_CorpusFile, A, "A.FLI");
BENCHMARK_CAPTURE(BM_CorpusFile, INTRO, "INTRO.FLI");
BENCHMARK_CAPTURE(BM_CorpusFile, MERCURY, "MERCURY.FLI");
BENCHMARK_CAPTURE(BM_CorpusFile, PRAX4, "PRAX4.FLI");
BENCHMARK_CAPTURE(BM_CorpusFile, SERENITY, "SERENITY.FLI");

// Full motion: 1,000 frames of rings that move a dot a frame, so that every line changes in
// every frame, as the writer codes them (line deltas of short runs and literal stretches).
void BM_FullMotion(benchmark::State& state) {
  BenchMachine machine;
  static const std::vector<uint8_t> file = [] {
    fli_writer::FliWriter writer;
    const auto grey = fli_writer::GreyPalette();
    for (int f = 0; f < 1000; ++f) writer.AddPicture(Scene(f % 100 - 50), grey);
    return writer.Finish();
  }();
  fli_writer::SaveFile(machine.root() / "MOTION.FLI", file);
  ReadEveryFrame(state, "MOTION.FLI");
}
BENCHMARK(BM_FullMotion);

}  // namespace
