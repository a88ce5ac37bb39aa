// The cost of the polls a DOS program makes in its busy loops, on the virtual clock: the timer
// latch and read of the animation player's fine clock, the player's whole frame wait, and the
// key test after every frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "fli/fine_clock.h"
#include "host/headless/headless_host.h"
#include "platform/bios.h"
#include "platform/clock_wait.h"
#include "platform/devices/keyboard.h"
#include "platform/machine.h"
#include "platform/port_io.h"

namespace {

// A machine on the virtual clock shown by a headless host whose script never ends, so the
// host's own checks are part of every poll, as in a real headless run. A day of machine time
// is far more than any run of these loops reaches.
class BenchMachine {
 public:
  BenchMachine() {
    host::Script script;
    std::string error;
    host::ParseScript("wait 86400000\n", script, &error);
    host_ = std::make_unique<host::HeadlessHost>(std::move(script));
    platform::MachineConfig config;
    config.root = config.start_dir = std::filesystem::temp_directory_path().string();
    machine_ = std::make_unique<platform::Machine>(config, host_.get());
    scope_ = std::make_unique<platform::MachineScope>(*machine_);
  }
  platform::Machine& machine() { return *machine_; }

 private:
  std::unique_ptr<host::HeadlessHost> host_;
  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<platform::MachineScope> scope_;
};

void BM_PitLatchAndRead(benchmark::State& state) {
  BenchMachine bench;
  platform::PortOut(0x43, 0x34);
  platform::PortOut(0x40, 0);
  platform::PortOut(0x40, 0);
  for (auto _ : state) {
    platform::PortOut(0x43, 0x00);
    const uint8_t low = platform::PortIn(0x40);
    const uint8_t high = platform::PortIn(0x40);
    benchmark::DoNotOptimize(low | high << 8);
  }
}
BENCHMARK(BM_PitLatchAndRead);

void BM_FineClockReading(benchmark::State& state) {
  BenchMachine bench;
  for (auto _ : state) {
    platform::Registers regs;
    regs.ax = 0;
    platform::Int1A(regs);
    platform::PortOut(0x43, 0x00);
    platform::PortOut(0x43, 0x01);
    platform::PortIn(0x40);
    benchmark::DoNotOptimize(platform::PortIn(0x40));
  }
}
BENCHMARK(BM_FineClockReading);

// The player's frame wait at Speed N (N * 65 units), one after another, each from where the
// last ended: the machine foresees which reading ends it. A fixed count keeps the machine time
// (up to 20,000 waits of 0.7 s) within the host's day.
void BM_FrameWait(benchmark::State& state) {
  BenchMachine bench;
  fli::InitFineClock();
  platform::ClockWait wait;
  wait.read = fli::ReadFineClock;
  wait.passed = [](uint32_t reading, uint32_t mark, int32_t delay) {
    const int32_t since_mark = static_cast<int32_t>(reading - mark);
    return since_mark > delay || since_mark <= -256;
  };
  wait.mark = fli::ReadFineClock();
  wait.delay = static_cast<int32_t>(state.range(0)) * fli::FineUnitsPerSpeedStep;
  wait.key_ends = true;
  for (auto _ : state) wait.mark = platform::WaitOnClock(wait);
  state.counters["waits_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameWait)->Arg(1)->Arg(6)->Arg(50)->Iterations(20'000);

// A lone key test between other polls: one poll step.
void BM_KeyTestBetweenPolls(benchmark::State& state) {
  BenchMachine bench;
  for (auto _ : state) {
    bench.machine().Poll();
    platform::Registers regs;
    regs.set_ah(0x01);
    platform::Int16(regs);
    benchmark::DoNotOptimize(regs.zero_flag);
  }
}
BENCHMARK(BM_KeyTestBetweenPolls);

// A key test with a key waiting: no poll at all.
void BM_KeyTestWithKeyWaiting(benchmark::State& state) {
  BenchMachine bench;
  bench.machine().keyboard().Push(0x1C0D);
  for (auto _ : state) {
    platform::Registers regs;
    regs.set_ah(0x01);
    platform::Int16(regs);
    benchmark::DoNotOptimize(regs.ax);
  }
}
BENCHMARK(BM_KeyTestWithKeyWaiting);

}  // namespace
