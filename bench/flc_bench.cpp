// FLC decoding speed in frames per second: whole files read frame by frame from drive C: and
// shown on their mode through the bank window, as during playback (each frame's retrace wait
// included, which on the virtual clock costs one status poll): a generated 640 x 480 file and
// the corpus files.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_machine.h"
#include "flc/flc_player.h"
#include "flc/flc_reader.h"
#include "flc/flc_screen.h"
#include "platform/machine.h"
#include "screen/screen.h"
#include "tools/flc_writer.h"
#include "tools/fli_writer.h"

namespace {

class BenchMachine : public bench::BenchMachine {
 public:
  BenchMachine() : bench::BenchMachine("flc") {
    screen::InitScreenModule();
    flc::InitFlcModule();
  }
};

// A still background and a pattern that moves over it and changes, as retroview-make-flc makes.
std::vector<uint8_t> Generated(int w, int h, int frames) {
  flc_writer::Options options;
  options.width = static_cast<uint16_t>(w);
  options.height = static_cast<uint16_t>(h);
  options.speed_ms = 0;
  flc_writer::FlcWriter writer(options);
  for (int f = 0; f < frames; ++f) {
    flc_writer::Picture p(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) p[size_t(y) * w + x] = static_cast<uint8_t>((x + y) / 20 % 64);
    }
    const int bw = w / 4, bh = h / 4, bx = (f * 7) % (w - bw), by = (f * 5) % (h - bh);
    for (int y = 0; y < bh; ++y) {
      for (int x = 0; x < bw; ++x) {
        const double dx = x - bw / 2.0, dy = y - bh / 2.0;
        p[size_t(by + y) * w + bx + x] = static_cast<uint8_t>(64 + (int(std::sqrt(dx * dx + dy * dy) / 4) + f) % 128);
      }
    }
    writer.AddPicture(p, flc_writer::RampPalette());
  }
  return writer.Finish();
}

// Every frame of the file, frame 1 through the ring frame, decoded and shown.
void PlayThrough(benchmark::State& state, BenchMachine& machine, const std::string& name) {
  int64_t frames = 0;
  for (auto _ : state) {
    platform::FileVar file;
    if (flc::OpenFlc(name, file) != flc::FlcOpen::Opened) {
      state.SkipWithError("not opened");
      return;
    }
    flc::FlcScreen screen = flc::ChooseScreen(flc::Flc.Header.Width, flc::Flc.Header.Height);
    if (!flc::EnterScreen(screen)) {
      state.SkipWithError("no mode");
      return;
    }
    while (flc::ReadFlcFrame(file)) {
      flc::ShowChangedRows(screen, flc::Flc.Canvas);
      ++frames;
    }
    platform::Close(file);
  }
  (void)machine;
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_Generated640(benchmark::State& state) {
  BenchMachine machine;
  fli_writer::SaveFile(machine.root() / "GEN.FLC", Generated(640, 480, 200));
  PlayThrough(state, machine, "GEN.FLC");
}
BENCHMARK(BM_Generated640);

void BM_CorpusFile(benchmark::State& state, const char* name) {
  BenchMachine machine;
  if (!machine.AddCorpusFile("flc", name)) {
    state.SkipWithError("corpus file missing");
    return;
  }
  PlayThrough(state, machine, name);
}
BENCHMARK_CAPTURE(BM_CorpusFile, F2422, "2422.FLC");
BENCHMARK_CAPTURE(BM_CorpusFile, TEST, "TEST.FLC");
BENCHMARK_CAPTURE(BM_CorpusFile, HEXPAT, "HEXPAT.FLC");
BENCHMARK_CAPTURE(BM_CorpusFile, SUN, "SUN.CEL");

}  // namespace
