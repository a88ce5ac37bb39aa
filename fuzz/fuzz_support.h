#pragma once
// What the fuzz targets share: one drive directory for the whole process, a host that answers
// every key wait at once, and a fresh machine for every input, so that nothing one input
// leaves behind (heap blocks, open handles, a pending I/O result, a video mode) reaches the
// next.
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/devices/keyboard.h"
#include "platform/host.h"
#include "platform/host_view.h"
#include "platform/machine.h"
#include "platform/runtime.h"

namespace fuzz_support {

// An input that breaks a rule of the program: report it the way libFuzzer notices, by dying.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}
inline void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

// Made on first use, in memory where /dev/shm allows it (the drive is written once an input),
// and named after the process. libFuzzer ends its processes without running destructors, so
// each new one removes the folders of processes that are gone.
class ScratchDir {
 public:
  ScratchDir() {
    std::error_code ec;
    const std::filesystem::path shm = "/dev/shm";
    const std::filesystem::path base =
        std::filesystem::is_directory(shm, ec) && access(shm.c_str(), W_OK) == 0 ? shm : std::filesystem::temp_directory_path();
    RemoveLeftovers(base);
    path_ = base / (kPrefix + std::to_string(getpid()));
    std::filesystem::remove_all(path_, ec);
    if (!std::filesystem::create_directory(path_, ec)) Fail("cannot make the drive directory");
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  static constexpr const char* kPrefix = "retroview-fuzz-";

  static void RemoveLeftovers(const std::filesystem::path& base) {
    std::error_code ec;
    const std::string prefix = kPrefix;
    for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) != 0) continue;
      const std::string digits = name.substr(prefix.size());
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
      const long pid = std::strtol(digits.c_str(), nullptr, 10);
      if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) std::filesystem::remove_all(entry.path(), ec);
    }
  }

  std::filesystem::path path_;
};

inline const std::filesystem::path& DriveDir() {
  static ScratchDir dir;
  return dir.path();
}

// The input as one file of drive C:, there for as long as the object lives.
class DriveFile {
 public:
  DriveFile(const std::string& name, const uint8_t* data, size_t size) : path_(DriveDir() / name) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) Fail("cannot write the input file");
  }
  ~DriveFile() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  DriveFile(const DriveFile&) = delete;
  DriveFile& operator=(const DriveFile&) = delete;

 private:
  std::filesystem::path path_;
};

// Presses Enter whenever the program finds the keyboard empty, a millisecond of machine time
// after it looked. Far more machine time for one input than any input needs means the program
// hangs in its own time; libFuzzer's timeout only sees hangs in real time.
class KeyHost : public platform::Host {
 public:
  static constexpr int64_t kKeyDelayNs = 1'000'000;
  static constexpr int64_t kHangNs = 3'600'000'000'000;  // an hour of machine time

  // A machine that serves many inputs counts each one's time from its start.
  void StartInput(const platform::Machine& machine) { input_start_ns_ = machine.NowNs(); }

  void Pump(platform::HostView machine) override {
    const int64_t now = machine.NowNs();
    Check(now - input_start_ns_ < kHangNs, "the program ran for an hour of machine time on one input");
    if (!machine.KeyWaiting()) {
      if (key_due_ns_ < 0) key_due_ns_ = now + kKeyDelayNs;
      if (now >= key_due_ns_) {
        machine.PushKey(kEnter);
        key_due_ns_ = -1;
      }
    }
  }
  int64_t NextWakeNs(platform::HostView machine) const override {
    return key_due_ns_ >= 0 ? key_due_ns_ : machine.NowNs() + kKeyDelayNs;
  }
  void SleepUntil(platform::HostView, int64_t) override {}

 private:
  static constexpr uint16_t kEnter = 0x1C0D;
  int64_t key_due_ns_ = -1;
  int64_t input_start_ns_ = 0;
};

inline platform::MachineConfig DriveConfig(platform::DisplayClass display = platform::DisplayClass::Vga,
                                           uint32_t heap_kb = 512) {
  platform::MachineConfig config;
  config.clock = platform::ClockKind::Virtual;
  config.display = display;
  config.heap_kb = heap_kb;
  config.root = DriveDir().string();
  config.start_dir = config.root;
  return config;
}

// The chunk decoders' machine: they keep no state of their own, and it gives them the DAC
// ports and the retrace the frame decoders wait for. It stays for the whole process.
inline KeyHost& DecoderHost() {
  static KeyHost host;
  return host;
}

inline platform::Machine& DecoderMachine() {
  static platform::Machine machine(DriveConfig(), &DecoderHost());
  static platform::MachineScope scope(machine);
  return machine;
}

// "Runtime error NNN at SSSS:OOOO." with NNN the exit status.
inline bool IsRunErrorReport(const std::string& report, int status) {
  char expected[24];
  std::snprintf(expected, sizeof expected, "Runtime error %03d at ", status);
  return report.rfind(expected, 0) == 0 && report.size() == 31 && report.back() == '.';
}

}  // namespace fuzz_support
