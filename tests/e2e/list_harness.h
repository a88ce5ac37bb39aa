#pragma once
// Whole-program runs for the checks of the file list and of the emulated PC: a drive folder
// made in the test (names, sizes, times, modes), a headless script, and what the run leaves
// (exit status, standard error, trace lines, text dumps, pictures) read back for comparison.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "support/drive_folders.h"
#include "support/png_read.h"
#include "support/run_result.h"

namespace list_e2e {

namespace fs = std::filesystem;

// A local calendar time, as the list shows it.
struct LocalTime {
  int year = 2000, month = 1, day = 1, hour = 0, minute = 0;
};

// A `text` dump: 25 rows of 80 cells (each cell's character as UTF-8) and the attribute rows
// as the dump writes them (160 hex digits a row). Empty rows when the dump could not be read
// or was the one line of a graphics mode.
struct TextDump {
  std::vector<std::string> rows;
  std::vector<std::string> attrs;
  std::string mode_line;

  bool Valid() const { return rows.size() == 25 && attrs.size() == 25; }
  // Row and column from 1.
  std::string Cell(int row, int column) const;
  uint8_t Attr(int row, int column) const;
  // The characters of columns first..last of a row.
  std::string Text(int row, int first, int last) const;
};
TextDump ReadTextDump(const fs::path& path);

// What a whole screen should be, built cell by cell and compared with a dump row by row.
class ExpectedScreen {
 public:
  ExpectedScreen();  // blank cells in attribute 07h, as a mode set leaves them
  // text is UTF-8; each code point takes one cell.
  void Put(int row, int column, std::string_view text, uint8_t attr);
  std::string Row(int row) const;
  std::string AttrRow(int row) const;

 private:
  std::vector<std::vector<std::string>> cells_;
  std::vector<std::vector<uint8_t>> attrs_;
};
// Every row and attribute row equal, each mismatch reported with its row.
void ExpectScreen(const TextDump& actual, const ExpectedScreen& expected);

// A shot read back with libpng.
using testing_support::Picture;
using testing_support::ReadPng;

// The run's status, standard error and trace; Field reads a trace line's fields as written.
using testing_support::Field;
using testing_support::RunResult;
using testing_support::TraceEvent;

struct RunSettings {
  platform::DisplayClass display = platform::DisplayClass::Vga;
  uint32_t heap_kb = 512;
  std::string start;  // start directory, relative to the drive ("" is the drive's root)
};

// A drive folder and an output folder in a fresh temporary directory.
class Session : public testing_support::DriveFolders {
 public:
  // The host path of an output file, for the script's shot, text and state commands.
  std::string Out(const std::string& name) const { return (out_ / name).string(); }

  // A file with these bytes (writable; the tests that need it read-only make it so), and its
  // modification time when given.
  fs::path AddFile(const std::string& relative, const std::vector<uint8_t>& bytes,
                   std::optional<LocalTime> time = std::nullopt) const;
  fs::path AddDir(const std::string& relative, std::optional<LocalTime> time = std::nullopt) const;
  static void SetTime(const fs::path& path, const LocalTime& time);

  // The viewer, or another main routine, run on the headless host the way the command line
  // runs it, with the script given as text.
  RunResult Run(const std::string& script, const RunSettings& settings = {}) const;
  RunResult RunRoutine(const std::string& script, void (*routine)(), const RunSettings& settings = {}) const;

  TextDump Dump(const std::string& name) const { return ReadTextDump(out_ / name); }
  Picture Shot(const std::string& name) const { return ReadPng(out_ / name); }
  std::string ReadOut(const std::string& name) const;

 private:
  mutable int runs_ = 0;
};

// A small valid PCX picture shown in mode 13h: width x height pixels of the given value on a
// grey palette.
std::vector<uint8_t> SmallPicture(uint8_t value, int width = 8, int height = 4);

}  // namespace list_e2e
