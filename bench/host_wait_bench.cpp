// What a program that waits costs on the real clock while nothing happens: a loop of key tests
// and a loop of waits for the vertical retrace, on the terminal host (on a pseudo-terminal) and
// on the window host (on the display of $DISPLAY; skipped without one). One iteration is about
// a second of wall time and the processor time counted is the whole process's, so the "CPU"
// column reads as milliseconds of processor time per second: under 10 is under 1 per cent of a
// core. Each loop first runs untimed for a moment, so the figures are those of a program that
// has been waiting for a while, not of the host's start. The retrace loop also counts the retraces it missed (a wake-up too late for the 64 us
// the retrace bit is up) and how late, on average, it saw each retrace start.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "host/terminal/terminal_host.h"
#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/devices/video_adapter.h"
#include "platform/machine.h"
#include "screen/screen.h"

#if RETROVIEW_HAVE_SDL2
#include <SDL.h>

#include "host/window/window_host.h"
#endif

namespace {

constexpr int64_t kLoopNs = 1'000'000'000;
constexpr int64_t kSettleNs = 300'000'000;
constexpr int kRetracesPerLoop = 70;

// A pseudo-terminal for the terminal host, its output read away on a thread of its own so that
// the host never blocks on a full buffer.
class DrainedPty {
 public:
  DrainedPty() {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    reader_ = std::thread([this] {
      char buffer[4096];
      while (::read(master_, buffer, sizeof buffer) > 0) {
      }
    });
  }
  ~DrainedPty() {
    if (slave_ >= 0) ::close(slave_);  // ends the reader's read
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) ::close(master_);
  }
  bool ok() const { return slave_ >= 0; }
  int slave() const { return slave_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::thread reader_;
};

std::unique_ptr<platform::Machine> RealClockMachine(platform::Host& host) {
  platform::MachineConfig config;
  config.clock = platform::ClockKind::Real;
  config.root = config.start_dir = std::filesystem::temp_directory_path().string();
  return std::make_unique<platform::Machine>(config, &host);
}

void SetMode(uint8_t mode) {
  platform::Registers regs;
  regs.ax = mode;
  platform::Int10(regs);
}

void TestForKeysFor(int64_t duration_ns) {
  const int64_t end = platform::HostMonotonicNs() + duration_ns;
  while (platform::HostMonotonicNs() < end) {
    platform::Registers regs;
    regs.ax = 0x0100;
    platform::Int16(regs);
    benchmark::DoNotOptimize(regs.zero_flag);
  }
}

void KeyTestLoop(benchmark::State& state, platform::Host& host) {
  auto machine = RealClockMachine(host);
  platform::MachineScope scope(*machine);
  // Untimed: the first picture is shown and the host settles.
  TestForKeysFor(kSettleNs);
  for (auto _ : state) TestForKeysFor(kLoopNs);
}

void RetraceLoop(benchmark::State& state, platform::Host& host) {
  auto machine = RealClockMachine(host);
  platform::MachineScope scope(*machine);
  SetMode(0x13);
  const platform::VideoAdapter& video = machine->video();
  const int64_t first = video.NextRetraceStartNs(machine->NowNs());
  const int64_t period = video.NextRetraceStartNs(first) - first;
  // Untimed: the first picture is shown and the host learns how late its sleeps wake.
  for (int64_t i = 0; i < kSettleNs / period; ++i) screen::WaitRetrace();
  int64_t missed = 0, seen = 0, late_ns = 0;
  for (auto _ : state) {
    int64_t previous_start = -1;
    for (int i = 0; i < kRetracesPerLoop; ++i) {
      screen::WaitRetrace();
      const int64_t now = machine->NowNs();
      const int64_t start = video.NextRetraceStartNs(now) - period;
      if (previous_start >= 0) missed += (start - previous_start + period / 2) / period - 1;
      previous_start = start;
      late_ns += now - start;
      ++seen;
    }
  }
  state.counters["missed"] = static_cast<double>(missed);
  state.counters["late_us"] = seen > 0 ? static_cast<double>(late_ns) / seen / 1000.0 : 0.0;
}

template <void (*Loop)(benchmark::State&, platform::Host&)>
void OnTerminal(benchmark::State& state) {
  DrainedPty pty;
  if (!pty.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  host::TerminalHost terminal(pty.slave(), pty.slave(), host::ColourDepth::TrueColour);
  std::string error;
  if (!terminal.Start(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  Loop(state, terminal);
  terminal.Stop();
}

#if RETROVIEW_HAVE_SDL2
template <void (*Loop)(benchmark::State&, platform::Host&)>
void InWindow(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    state.SkipWithError("no DISPLAY");
    return;
  }
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  {
    host::WindowHost window;
    std::string error;
    if (window.Open(&error)) {
      Loop(state, window);
    } else {
      state.SkipWithError(error.c_str());
    }
  }
  SDL_Quit();
}
#endif

void Timing(benchmark::internal::Benchmark* b) {
  b->Iterations(3)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(OnTerminal<KeyTestLoop>)->Name("Terminal/KeyTestLoop")->Apply(Timing);
BENCHMARK(OnTerminal<RetraceLoop>)->Name("Terminal/RetraceLoop")->Apply(Timing);
#if RETROVIEW_HAVE_SDL2
BENCHMARK(InWindow<KeyTestLoop>)->Name("Window/KeyTestLoop")->Apply(Timing);
BENCHMARK(InWindow<RetraceLoop>)->Name("Window/RetraceLoop")->Apply(Timing);
#endif

}  // namespace
