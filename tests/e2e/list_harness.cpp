/*
 * Runs the headless host on a scripted session and turns its text dumps into screens that can be
 * compared cell by cell. A test fills the drive folder and hands Session a script; Session writes
 * it out, runs the host and attaches the trace to the result. Dumps the script left in the output
 * folder are read afterwards. Read dumps and expected screens both come down to 25 character
 * strings and 25 hex strings, so comparing them is plain string equality. Rows and columns count
 * from 1 for callers, from 0 in the vectors.
 */
#include "e2e/list_harness.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "tools/pcx_writer.h"
#include "host/cli/options.h"
#include "host/cli/run.h"
#include "host/headless/screen_dump.h"

namespace list_e2e {

namespace {

// The cells of one UTF-8 row, one code point each.
std::vector<std::string> SplitCodePoints(std::string_view text) {
  std::vector<std::string> cells;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte alone gives the length, so text must start on a code point boundary: "═" is E2
    // 95 90, and E2h gives 3 bytes, one cell.
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    cells.emplace_back(text.substr(i, length));
    i += length;
  }
  return cells;
}

std::vector<std::string> ReadLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

// ---- text dumps ----

std::string TextDump::Cell(int row, int column) const {
  if (!Valid() || row < 1 || row > 25) return {};
  const std::vector<std::string> cells = SplitCodePoints(rows[row - 1]);
  return column >= 1 && column <= static_cast<int>(cells.size()) ? cells[column - 1] : std::string();
}

uint8_t TextDump::Attr(int row, int column) const {
  if (!Valid() || row < 1 || row > 25 || column < 1 || column > 80) return 0;
  // Two hex digits per cell: column 3 reads the digits at offsets 4 and 5, and "4A" becomes 4Ah.
  return static_cast<uint8_t>(std::stoul(attrs[row - 1].substr((column - 1) * 2, 2), nullptr, 16));
}

std::string TextDump::Text(int row, int first, int last) const {
  std::string text;
  // Columns off the screen add nothing, so the result can hold fewer cells than were asked for.
  for (int column = first; column <= last; ++column) text += Cell(row, column);
  return text;
}

TextDump ReadTextDump(const fs::path& path) {
  TextDump dump;
  const std::vector<std::string> lines = ReadLines(path);
  // The rows stay empty here, so Valid() is false and ExpectScreen prints this line in its failure
  // message.
  if (lines.size() == 1) {
    dump.mode_line = lines[0];
    return dump;
  }
  if (lines.size() != 50) return dump;
  dump.rows.assign(lines.begin(), lines.begin() + 25);
  dump.attrs.assign(lines.begin() + 25, lines.end());
  return dump;
}

ExpectedScreen::ExpectedScreen()
    : cells_(25, std::vector<std::string>(80, " ")), attrs_(25, std::vector<uint8_t>(80, 0x07)) {}

// Text is clipped, not wrapped: "abc" put at column 79 fills 79 and 80 and drops the "c".
void ExpectedScreen::Put(int row, int column, std::string_view text, uint8_t attr) {
  for (const std::string& cell : SplitCodePoints(text)) {
    if (row >= 1 && row <= 25 && column >= 1 && column <= 80) {
      cells_[row - 1][column - 1] = cell;
      attrs_[row - 1][column - 1] = attr;
    }
    ++column;
  }
}

std::string ExpectedScreen::Row(int row) const {
  std::string text;
  for (const std::string& cell : cells_[row - 1]) text += cell;
  return text;
}

std::string ExpectedScreen::AttrRow(int row) const {
  std::string text;
  for (const uint8_t attr : attrs_[row - 1]) text += host::Hex2(attr);
  return text;
}

void ExpectScreen(const TextDump& actual, const ExpectedScreen& expected) {
  // Stops this function before the row indexing below; the calling test carries on after the
  // failure.
  ASSERT_TRUE(actual.Valid()) << "no text dump (mode line: '" << actual.mode_line << "')";
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(actual.rows[row - 1], expected.Row(row)) << "characters of row " << row;
    EXPECT_EQ(actual.attrs[row - 1], expected.AttrRow(row)) << "attributes of row " << row;
  }
}

// ---- sessions ----

fs::path Session::AddFile(const std::string& relative, const std::vector<uint8_t>& bytes,
                          std::optional<LocalTime> time) const {
  const fs::path path = DriveFolders::AddFile(relative, bytes);
  // Set after the bytes are written, since writing would renew the modification time.
  if (time) SetTime(path, *time);
  return path;
}

fs::path Session::AddDir(const std::string& relative, std::optional<LocalTime> time) const {
  const fs::path path = InDrive(relative);
  // Missing parents are created too, but only the last directory gets the given time. Adding
  // entries to it later renews that time.
  fs::create_directories(path);
  if (time) SetTime(path, *time);
  return path;
}

void Session::SetTime(const fs::path& path, const LocalTime& time) {
  std::tm when{};
  when.tm_year = time.year - 1900;
  when.tm_mon = time.month - 1;
  when.tm_mday = time.day;
  when.tm_hour = time.hour;
  when.tm_min = time.minute;
  // Lets mktime work out whether daylight saving applies, so the local hour comes out as given.
  when.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&when);
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

RunResult Session::Run(const std::string& script, const RunSettings& settings) const {
  return RunRoutine(script, nullptr, settings);
}

// The road of `retroview --host headless --script S --trace T DIR`: RunHeadless with the
// viewer, or RunHeadlessWith for another routine.
RunResult Session::RunRoutine(const std::string& script, void (*routine)(), const RunSettings& settings) const {
  // Numbers the files from 1, so a second run in the same session keeps the first one's script and
  // trace.
  const std::string tag = std::to_string(++runs_);
  const fs::path script_path = out_ / ("script" + tag + ".txt");
  const fs::path trace_path = out_ / ("trace" + tag + ".jsonl");
  // The temporary stream closes at the end of this statement, so the script is on disk before the
  // host starts.
  std::ofstream(script_path, std::ios::binary | std::ios::trunc) << script;

  host::Options options;
  options.host = host::HostKind::Headless;
  options.display = settings.display;
  options.heap_kb = settings.heap_kb;
  options.root = drive_.string();
  options.start_dir = (drive_ / settings.start).string();
  options.script = script_path.string();
  options.trace = trace_path.string();

  RunResult result = testing_support::RunKeepingErrors(
      [&] { return routine == nullptr ? host::RunHeadless(options) : host::RunHeadlessWith(options, routine); });
  result.trace = testing_support::ReadTrace(trace_path);
  return result;
}

std::string Session::ReadOut(const std::string& name) const { return testing_support::ReadFileText(out_ / name); }

std::vector<uint8_t> SmallPicture(uint8_t value, int width, int height) {
  pcx_writer::Picture picture(width, height, 1, 8);
  for (uint8_t& pixel : picture.pixels) pixel = value;
  pcx_writer::Options options;
  std::array<pcx_writer::Rgb, 256> grey{};
  // An int counter, because a uint8_t would wrap from 255 to 0 and never end the loop.
  for (int i = 0; i < 256; ++i) {
    const auto level = static_cast<uint8_t>(i);
    grey[i] = {level, level, level};
  }
  options.palette256 = grey;
  return pcx_writer::WritePcx(picture, options);
}

}  // namespace list_e2e
