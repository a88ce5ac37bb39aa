#pragma once
// Whole-program runs of the viewer for the checks of its two views: a drive folder of files, a
// headless script, and what the run leaves behind (status, standard error, trace, recordings,
// pictures and state dumps) read back for comparison with independent decoders.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "support/drive_folders.h"
#include "support/png_read.h"
#include "support/run_result.h"

namespace views {

namespace fs = std::filesystem;

// ---- reading what a run wrote ----

// A PNG as the host writes it, read back with libpng; an empty image when it cannot be read.
using Image = testing_support::Picture;
using testing_support::ReadPng;

using testing_support::Json;
using testing_support::ParseJson;
using testing_support::TraceEvent;

struct RecordEntry {
  std::string name;
  double ms = 0;
  Image picture;
};

std::string ReadText(const fs::path& path);

// ---- one run ----

// The run's status, standard error and trace, and what the viewer's run leaves inside the machine.
struct RunResult : testing_support::RunResult {
  size_t heap_blocks_after = 0;  // live blocks of the program's heap when it ended
  std::vector<uint16_t> voice_calls;  // the last functions the resident voice driver was called with
  uint64_t voice_call_count = 0;      // and how many calls it had in all
  size_t voice_kept_bytes = 0;        // what it holds at the end (ResidentVoiceDriver::KeptBytes)
  uint16_t voice_status_after = 0;    // the program's sound status word when it ended
};

struct RunSettings {
  platform::DisplayClass display = platform::DisplayClass::Vga;
  uint32_t heap_kb = 512;
  int16_t loops = -1;  // --loops
  int16_t speed = -1;  // --speed
  bool sound = true;   // as the headless host has it by default
  // The start path below the drive, a directory or a file ("" for the drive itself); the
  // drive is then the root of drive C:.
  std::string start{};
};

// A drive folder and an output folder in a fresh temporary directory. Scripts name outputs by
// their bare names; Out() gives their host paths.
class ViewerSession : public testing_support::DriveFolders {
 public:
  fs::path Out(const std::string& name) const { return out_ / name; }

  fs::path AddFileFrom(const std::string& relative, const fs::path& source) const;

  // Runs the viewer on the drive in this process. Output commands of the script may use the
  // placeholder "@" for the output folder: "shot @/a.png".
  RunResult Run(const std::string& script, const RunSettings& settings = {}) const;

  std::vector<RecordEntry> ReadRecording(const std::string& dir) const;
  Json ReadState(const std::string& name) const;
  // The 25 text rows of a text dump (characters as UTF-8), then the 25 attribute rows.
  std::vector<std::string> ReadTextDump(const std::string& name) const;
};

// 6-bit DAC value as the display shows it.
constexpr uint8_t Widen6(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

}  // namespace views
