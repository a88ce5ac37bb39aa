// Rendering one frame of each video mode, and one poll of the retrace status port, on a machine
// with the virtual clock.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "host/outputs/frame_tap.h"
#include "platform/bios.h"
#include "platform/display.h"
#include "platform/devices/video_adapter.h"
#include "platform/machine.h"
#include "platform/port_io.h"

namespace {

// Measures three video costs on a machine with no host: drawing a full picture, fingerprinting
// what is visible, and reading one status port. Each benchmark builds its own machine, sets a mode
// through the BIOS call, and, for the two that look at picture content, fills display memory
// before timing starts. The scope is declared after the machine it refers to, so it is destroyed
// first.
struct BenchMachine {
  BenchMachine() {
    platform::MachineConfig config;
    config.clock = platform::ClockKind::Virtual;
    config.root = std::filesystem::temp_directory_path().string();
    config.start_dir = config.root;
    machine = std::make_unique<platform::Machine>(config, nullptr);
    scope = std::make_unique<platform::MachineScope>(*machine);
  }
  void SetMode(uint8_t mode) {
    platform::Registers regs;
    // A mode number below 0x100 leaves AH at 0, the BIOS set-mode function, with the mode itself
    // in AL.
    regs.ax = mode;
    platform::Int10(regs);
  }
  std::unique_ptr<platform::Machine> machine;
  std::unique_ptr<platform::MachineScope> scope;
};

// Every byte of the mode's memory differs from its neighbours, so nothing is a special case.
void Scribble(platform::VideoAdapter& video) {
  uint8_t value = 1;
  // Successive values differ by 72 * value + 11, which is odd and so never 0 modulo 256: 1 gives
  // 84, then 255.
  for (int i = 0; i < 32768; ++i) video.CgaMemory()[i] = value = static_cast<uint8_t>(value * 73 + 11);
  for (int i = 0; i < 65536; ++i) video.LinearPage()[i] = value = static_cast<uint8_t>(value * 73 + 11);
  // These bytes go through the adapter's write path at segment A000; 38400 is 640 * 480 / 8, one
  // plane of mode 0x12.
  for (uint16_t offset = 0; offset < 38400; ++offset) {
    value = static_cast<uint8_t>(value * 73 + 11);
    video.Write(0xA000, offset, &value, 1);
  }
}

void BM_RenderMode(benchmark::State& state) {
  BenchMachine bench;
  bench.SetMode(static_cast<uint8_t>(state.range(0)));
  // Filling follows the mode set because a BIOS mode set normally clears display memory.
  Scribble(bench.machine->video());
  platform::RgbImage image;
  for (auto _ : state) {
    bench.machine->video().Render(image);
    benchmark::DoNotOptimize(image.rgb.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderMode)->Arg(0x03)->Arg(0x04)->Arg(0x06)->Arg(0x0D)->Arg(0x0E)->Arg(0x10)->Arg(0x12)->Arg(0x13);

// What a host's output is handed for a changed display: the look, the indexed picture and the
// RGB expanded from it (the window's and the terminal's), beside BM_RenderMode's RGB of its own.
void BM_FrameTapRgb(benchmark::State& state) {
  BenchMachine bench;
  bench.SetMode(static_cast<uint8_t>(state.range(0)));
  Scribble(bench.machine->video());
  host::FrameTap tap;
  uint8_t value = 0;
  host::FrameOnce take([](const host::Frame& frame, std::string*) {
    const platform::RgbImage* rgb = frame.Rgb();
    benchmark::DoNotOptimize(rgb);
    return rgb != nullptr;
  });
  std::string error;
  for (auto _ : state) {
    // One byte of the mode's memory changes, so that every look renders.
    bench.machine->video().CgaMemory()[0] = bench.machine->video().LinearPage()[0] = ++value;
    bench.machine->video().Write(0xA000, 0, &value, 1);
    tap.Hand(bench.machine->display(), 0, {&take}, &error);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameTapRgb)->Arg(0x03)->Arg(0x04)->Arg(0x06)->Arg(0x0D)->Arg(0x0E)->Arg(0x10)->Arg(0x12)->Arg(0x13);

// The same with the fingerprint and the adapter's own RGB render, as the hosts looked before.
void BM_LookAndRenderRgb(benchmark::State& state) {
  BenchMachine bench;
  bench.SetMode(static_cast<uint8_t>(state.range(0)));
  Scribble(bench.machine->video());
  platform::RgbImage image;
  uint8_t value = 0;
  for (auto _ : state) {
    bench.machine->video().CgaMemory()[0] = bench.machine->video().LinearPage()[0] = ++value;
    bench.machine->video().Write(0xA000, 0, &value, 1);
    benchmark::DoNotOptimize(bench.machine->video().VisibleFingerprint());
    bench.machine->video().Render(image);
    benchmark::DoNotOptimize(image.rgb.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookAndRenderRgb)->Arg(0x03)->Arg(0x04)->Arg(0x06)->Arg(0x0D)->Arg(0x0E)->Arg(0x10)->Arg(0x12)->Arg(0x13);

void BM_VisibleFingerprint(benchmark::State& state) {
  BenchMachine bench;
  bench.SetMode(static_cast<uint8_t>(state.range(0)));
  Scribble(bench.machine->video());
  for (auto _ : state) benchmark::DoNotOptimize(bench.machine->video().VisibleFingerprint());
}
BENCHMARK(BM_VisibleFingerprint)->Arg(0x03)->Arg(0x12)->Arg(0x13);

void BM_StatusPortPoll(benchmark::State& state) {
  BenchMachine bench;
  bench.SetMode(0x13);
  for (auto _ : state) benchmark::DoNotOptimize(platform::PortIn(0x3DA));
}
BENCHMARK(BM_StatusPortPoll);

}  // namespace
