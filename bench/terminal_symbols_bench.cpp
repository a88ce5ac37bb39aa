// What a picture in block symbols costs the terminal host, from the machine's picture to the
// bytes written: the symbols chafa chooses and the painter's output, in 24-bit, 256 and 16
// colours, on the 107 x 40 cells that a 120 x 40 terminal gives a 320 x 200 picture. Whole: every
// frame a new picture (a palette animation); ball: a ball moves over a still sky; spinner: a bar
// turns about the middle, as in the demo's TURBO.FLI.
#include <benchmark/benchmark.h>

#include <cmath>

#include "host/terminal/terminal_graphics.h"

namespace {

constexpr int kCols = 120;
constexpr int kRows = 40;

// A sky from dark blue through purple to orange, shifted by phase, with a ball at ball_x.
platform::RgbImage Sky(int phase, int ball_x) {
  platform::RgbImage picture;
  picture.Resize(320, 200);
  for (int y = 0; y < 200; ++y) {
    const int t = (y + phase) % 200;
    for (int x = 0; x < 320; ++x) {
      uint8_t* dot = &picture.rgb[(static_cast<size_t>(y) * 320 + x) * 3];
      const bool ball = std::hypot(x - ball_x, y - 60) < 18;
      dot[0] = ball ? 0xA0 : static_cast<uint8_t>(0x18 + t);
      dot[1] = ball ? 0xE0 : static_cast<uint8_t>(0x08 + t / 3);
      dot[2] = ball ? 0x10 : static_cast<uint8_t>(0x50 + (x + t) % 60);
    }
  }
  return picture;
}

// A bar of 130 dots turned by step / 36 of a half turn about the middle, on a dark blue.
platform::RgbImage Spinner(int step) {
  platform::RgbImage picture;
  picture.Resize(320, 200);
  const double angle = step * 3.14159265 / 36;
  const double dx = std::cos(angle);
  const double dy = std::sin(angle);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      uint8_t* dot = &picture.rgb[(static_cast<size_t>(y) * 320 + x) * 3];
      const double along = (x - 160) * dx + (y - 100) * dy;
      const double across = -(x - 160) * dy + (y - 100) * dx;
      const bool bar = std::abs(along) < 65 && std::abs(across) < 3;
      dot[0] = bar ? static_cast<uint8_t>(128 + along) : 0x00;
      dot[1] = bar ? static_cast<uint8_t>(128 - along) : 0x00;
      dot[2] = bar ? 0x80 : 0x50;
    }
  }
  return picture;
}

enum class Motion { Whole, Ball, Spinner };

host::ColourDepth DepthOf(const benchmark::State& state) { return static_cast<host::ColourDepth>(state.range(0)); }

void Run(benchmark::State& state, Motion motion) {
  host::GraphicsPainter graphics(host::GraphicsProtocol::Symbols, DepthOf(state));
  host::TerminalPainter painter;
  host::TermFrame frame;
  std::vector<platform::RgbImage> pictures;
  for (int i = 0; i < 16; ++i) {
    pictures.push_back(motion == Motion::Whole ? Sky(i * 12, 100) : motion == Motion::Ball ? Sky(0, 40 + i * 16) : Spinner(i));
  }
  size_t bytes = 0;
  int i = 0;
  for (auto _ : state) {
    frame.Reset(kCols, kRows);
    graphics.DrawSymbols(pictures[static_cast<size_t>(i++ % 16)], {}, frame);
    bytes += painter.Paint(frame, DepthOf(state)).size();
  }
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}

void BM_SymbolsWhole(benchmark::State& state) { Run(state, Motion::Whole); }
void BM_SymbolsBall(benchmark::State& state) { Run(state, Motion::Ball); }
void BM_SymbolsSpinner(benchmark::State& state) { Run(state, Motion::Spinner); }

// 0: 24-bit, 1: 256 colours, 2: 16 colours (ColourDepth's order).
BENCHMARK(BM_SymbolsWhole)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SymbolsBall)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SymbolsSpinner)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
