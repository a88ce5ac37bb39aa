// The whole program on broken files: the viewer on a headless host, a directory of one file,
// Enter on it, a look at the screen, a key, a look at the list, Esc. A truncated animation ends
// the program with run-time error 100; an animation that is no FLI goes back to the list
// without a word; a picture that cannot be shown beeps, says why and goes back to the list.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/cli/options.h"
#include "host/cli/run.h"
#include "support/machine_fixture.h"
#include "tools/fli_writer.h"
#include "tools/pcx_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::TempDir;

enum class Ends {
  BackToTheList,  // exit status 0 after Esc, the list shown after the view
  RunError100     // "Runtime error 100 at ..." on stderr, exit status 100
};

struct ViewerCase {
  std::string name;
  std::string file_name;
  Bytes file;
  Ends ends;
  std::string during;  // a text that the screen shows while the view waits
  int beeps = 0;
};

std::string ReadText(const std::string& path) { return testing_support::ReadFileText(path); }

// The 25 lines of characters of a text dump (the attribute lines follow them).
std::string ScreenLines(const std::string& dump) {
  size_t end = 0;
  for (int line = 0; line < 25 && end != std::string::npos; ++line) end = dump.find('\n', end + 1);
  return dump.substr(0, end);
}

std::string Lower(std::string text) {
  for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

int CountOccurrences(const std::string& text, const std::string& needle) {
  int count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

class ViewerMalformedTest : public ::testing::Test {
 protected:
  void Expect(const ViewerCase& c) {
    SCOPED_TRACE(c.name);
    TempDir drive;
    TempDir work;
    drive.Write(c.file_name, c.file);
    const std::string during = (work.path() / "during.txt").string();
    const std::string after = (work.path() / "after.txt").string();
    const std::string trace = (work.path() / "trace.jsonl").string();
    const std::string script = (work.path() / "script.txt").string();
    // Home moves nowhere in a list of one entry, so the key that ends a view does nothing more.
    std::ofstream(script) << "wait 500\nkey Enter\nwait 2000\ntext " << during << "\nkey Home\nwait 1000\ntext " << after
                          << "\nkey Esc\n";
    host::Options options;
    options.host = host::HostKind::Headless;
    options.start_dir = drive.path().string();
    options.script = script;
    options.trace = trace;

    testing::internal::CaptureStderr();
    const int status = host::RunHeadless(options);
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string events = ReadText(trace);

    EXPECT_NE(ScreenLines(ReadText(during)).find(c.during), std::string::npos) << ReadText(during);
    EXPECT_EQ(CountOccurrences(events, "\"ev\":\"tone\""), c.beeps);
    switch (c.ends) {
      case Ends::BackToTheList:
        EXPECT_EQ(status, 0) << errors;
        EXPECT_EQ(CountOccurrences(events, "\"ev\":\"halt\""), 0);
        // The list shows names in lower case.
        EXPECT_NE(ScreenLines(ReadText(after)).find(Lower(c.file_name)), std::string::npos) << ReadText(after);
        break;
      case Ends::RunError100:
        EXPECT_EQ(status, 100);
        EXPECT_EQ(errors.rfind("Runtime error 100 at ", 0), 0u) << errors;
        // The host's line after the program's report names the file it stopped in.
        EXPECT_NE(errors.find(".\nretroview: the program stopped with run-time error 100 while reading '" +
                              (drive.path() / c.file_name).string() + "': "),
                  std::string::npos)
            << errors;
        EXPECT_EQ(CountOccurrences(events, "\"ev\":\"halt\""), 1);
        break;
    }
  }
};

Bytes Animation() {
  fli_writer::Options options;
  options.speed = 1;
  return fli_writer::WriteFli({{fli_writer::BlankPicture(1), fli_writer::GreyPalette()},
                               {fli_writer::BlankPicture(2), fli_writer::GreyPalette()}},
                              options);
}

Bytes Picture256() {
  pcx_writer::Options options;
  options.palette256 = std::array<pcx_writer::Rgb, 256>{};
  return pcx_writer::WritePcx(pcx_writer::Picture(320, 200, 1, 8), options);
}

Bytes Cut(const Bytes& file, size_t size) { return Bytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(size)); }

TEST_F(ViewerMalformedTest, BrokenAnimations) {
  const Bytes fli = Animation();
  Bytes flc = fli;
  flc[4] = 0x12;  // the FLC magic 0xAF12
  fli_writer::FliWriter odd;
  odd.AddPicture(fli_writer::BlankPicture(1), fli_writer::GreyPalette());
  // Nine lines from the last one, whose run goes past the page; then a chunk of size 3.
  odd.AddRawFrame({{fli_writer::kLineDeltaChunk, {199, 0, 9, 0, 1, 255, 0x80, 5}, std::nullopt},
                   {fli_writer::kByteRunChunk, Bytes(400, 0x7F), 3}});
  const std::vector<ViewerCase> cases = {
      {"the file header alone", "BAD.FLI", Cut(fli, 128), Ends::RunError100, "mode 13h"},
      {"cut inside the first frame", "BAD.FLI", Cut(fli, 128 + 100), Ends::RunError100, "mode 13h"},
      {"cut before the ring frame", "BAD.FLI", Cut(fli, fli.size() - 20), Ends::RunError100, "mode 13h"},
      // Its chunks are of types an FLC has too: it plays as one.
      {"FLC magic", "BAD.FLI", flc, Ends::BackToTheList, "mode 13h"},
      {"a chunk smaller than its header, a delta past the page", "BAD.FLI", odd.Finish(), Ends::BackToTheList,
       "mode 13h"},
  };
  for (const auto& c : cases) Expect(c);
}

TEST_F(ViewerMalformedTest, BrokenPictures) {
  const Bytes pcx = Picture256();
  Bytes long_lines = pcx;
  pcx_writer::PutWord(long_lines, 66, 4000);
  const std::vector<ViewerCase> cases = {
      {"cut inside the header", "BAD.PCX", Cut(pcx, 100), Ends::BackToTheList, "This is not a valid PCX image file.", 1},
      {"lines longer than the line buffer", "BAD.PCX", long_lines, Ends::BackToTheList,
       "PCX file in wrong format - must be a CGA, EGA, VGA, or MCGA image", 1},
      // Shorter than the trailer: the look for its marker comes up short, and the close says so.
      {"cut inside the lines, shorter than the trailer", "BAD.PCX", Cut(pcx, 128 + 500), Ends::BackToTheList,
       "Error closing file - C:\\BAD.PCX - disk may be full", 1},
      {"cut inside the lines, longer than the trailer", "BAD.PCX", Cut(pcx, 128 + 1500), Ends::BackToTheList,
       "mode 13h"},
  };
  for (const auto& c : cases) Expect(c);
}

}  // namespace
