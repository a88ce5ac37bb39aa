// Broken PCX files, shown the way the viewer shows a picture: ShowPcx with the full path and
// 0 seconds, a key when the picture waits for one. Each file is shown, refused with an alert
// (a beep and its message on the text screen), or refused by name with a beep; in every case
// the program goes on in text mode with the file closed and nothing pending, and no byte of
// display memory outside the picture's mode is touched.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "pcx/pcx_display.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/video_adapter.h"
#include "platform/dos/drive.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "support/machine_fixture.h"
#include "toolkit/crt.h"
#include "tools/pcx_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using platform::DisplayClass;

constexpr uint8_t kTextMode = 3;
constexpr int kAlertRow = 13;  // the row the alert's message stands on, from 1

// What the screen showed while the program waited for the key.
struct KeyWait {
  uint8_t mode = 0;
  std::string alert_row;
  bool outside_untouched = true;
};

// Bytes of display memory that the mode does not show must stay as the mode set left them.
bool OutsideTheModeUntouched(const platform::VideoAdapter& video) {
  auto zero_from = [](const uint8_t* memory, size_t from, size_t to) {
    return std::all_of(memory + from, memory + to, [](uint8_t b) { return b == 0; });
  };
  auto& state = const_cast<platform::VideoAdapter&>(video).State();
  switch (video.Mode()) {
    case 0x13:
      return zero_from(state.linear.data(), 64000, state.linear.size());
    case 0x04:
    case 0x06:  // two banks of 100 rows of 80 bytes
      return zero_from(state.b800.data(), 8000, 8192) && zero_from(state.b800.data(), 8192 + 8000, state.b800.size());
    case 0x0D:
    case 0x0E:
    case 0x10:
    case 0x12: {
      const size_t used = video.Mode() == 0x0D ? 8000 : video.Mode() == 0x0E ? 16000 : video.Mode() == 0x10 ? 28000 : 38400;
      for (int plane = 0; plane < 4; ++plane) {
        if (!zero_from(video.Plane(plane), used, state.planes[plane].size())) return false;
      }
      return true;
    }
    default:
      return true;
  }
}

// Presses a key each time the program waits for one (an empty-buffer test right after
// another), noting first what the screen shows; counts the beeps.
class WatchingHost : public platform::Host {
 public:
  std::vector<KeyWait> waits;
  int beeps = 0;

  void Pump(platform::HostView view) override {
    if (view.NowNs() > kDeadlineNs) throw platform::HostStop{124};
    platform::Machine& machine = platform::TheMachine();
    platform::Keyboard& keyboard = machine.keyboard();
    if (!keyboard.Empty() || keyboard.LastEmptyTestPoll() + 1 != machine.PollCount()) return;
    KeyWait wait;
    wait.mode = machine.video().Mode();
    if (wait.mode == kTextMode) wait.alert_row = TextRow(machine, kAlertRow);
    wait.outside_untouched = OutsideTheModeUntouched(machine.video());
    waits.push_back(wait);
    keyboard.Push(0x1C0D);
  }
  int64_t NextWakeNs(platform::HostView machine) const override { return machine.NowNs() + 1'000'000; }
  void SleepUntil(platform::HostView, int64_t) override {}
  void SpeakerChanged(uint32_t hz) override { beeps += hz == 440; }

 private:
  static constexpr int64_t kDeadlineNs = 60'000'000'000;

  static std::string TextRow(platform::Machine& machine, int row) {
    const uint8_t* cells = machine.video().CgaMemory() + (row - 1) * 160;
    std::string text;
    for (int column = 0; column < 80; ++column) text += static_cast<char>(cells[2 * column]);
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
  }
};

enum class Shows { Picture, Alert, BeepOnly };

struct PcxCase {
  std::string name;
  Bytes file;
  Shows shows;
  uint8_t mode = 0;       // Picture: the mode it is shown in
  std::string message{};  // Alert: the message on the screen
  std::string file_name = "BAD.PCX";
  DisplayClass display = DisplayClass::Vga;
};

std::string g_path;

void ShowAsTheViewerDoes() {
  toolkit::InitCrtModule();
  toolkit::TextMode(kTextMode);
  pcx::InitPcxModule();
  pcx::ShowPcx(g_path, 0);
}

const std::string kNotPcx = "This is not a valid PCX image file.";
const std::string kCloseFailed = "Error closing file - C:\\BAD.PCX - disk may be full";
const std::string kWrongFormat = "PCX file in wrong format - must be a CGA, EGA, VGA, or MCGA image";

class PcxMalformedTest : public ::testing::Test {
 protected:
  void Expect(const PcxCase& c) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir root;
    if (!c.file.empty() || c.file_name == "BAD.PCX") root.Write(c.file_name, c.file);
    platform::MachineConfig config;
    config.display = c.display;
    config.root = config.start_dir = root.path().string();
    WatchingHost host;
    platform::Machine machine(config, &host);
    platform::MachineScope scope(machine);
    g_path = "C:\\" + c.file_name;
    std::string report;
    const int status = platform::RunProgram(machine, ShowAsTheViewerDoes, &report);

    EXPECT_EQ(status, 0);
    EXPECT_EQ(report, "");
    // A monochrome adapter has no mode 3 and stays in its own text mode 7.
    EXPECT_EQ(machine.video().Mode(), c.display == DisplayClass::Mono ? 7 : kTextMode);
    EXPECT_EQ(machine.dos().OpenFileCount(), 0u);
    EXPECT_EQ(platform::IoResult(), 0);
    switch (c.shows) {
      case Shows::Picture:
        EXPECT_EQ(host.beeps, 0);
        ASSERT_EQ(host.waits.size(), 1u);
        EXPECT_EQ(host.waits[0].mode, c.mode);
        break;
      case Shows::Alert:
        EXPECT_EQ(host.beeps, 1);
        ASSERT_EQ(host.waits.size(), 1u);
        EXPECT_EQ(host.waits[0].mode, kTextMode);
        EXPECT_EQ(host.waits[0].alert_row, c.message);
        break;
      case Shows::BeepOnly:
        EXPECT_EQ(host.beeps, 1);
        EXPECT_TRUE(host.waits.empty());
        break;
    }
    for (const auto& wait : host.waits) EXPECT_TRUE(wait.outside_untouched);
  }
};

// ---- building blocks ----

pcx_writer::Picture Pattern(int width, int height, uint8_t planes, uint8_t bits) {
  pcx_writer::Picture picture(width, height, planes, bits);
  const int colours = planes == 4 ? 16 : 1 << bits;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) picture.At(x, y) = static_cast<uint8_t>((x / 3 + y) % colours);
  }
  return picture;
}

std::array<pcx_writer::Rgb, 256> Colours256() {
  std::array<pcx_writer::Rgb, 256> palette{};
  for (int i = 0; i < 256; ++i) palette[i] = {static_cast<uint8_t>(i), 0, static_cast<uint8_t>(255 - i)};
  return palette;
}

// 320 x 200, one plane of 8 bits, with its 256-colour trailer.
Bytes Vga256(const pcx_writer::Options& base = {}) {
  pcx_writer::Options options = base;
  options.palette256 = Colours256();
  return pcx_writer::WritePcx(Pattern(320, 200, 1, 8), options);
}

// 640 x 200, four planes of 1 bit.
Bytes Ega16() {
  pcx_writer::Options options;
  options.palette16 = pcx_writer::StandardPalette16();
  return pcx_writer::WritePcx(Pattern(640, 200, 4, 1), options);
}

Bytes WithByte(Bytes file, size_t at, uint8_t value) {
  file[at] = value;
  return file;
}

Bytes WithWord(Bytes file, size_t at, uint16_t value) {
  pcx_writer::PutWord(file, at, value);
  return file;
}

Bytes Cut(const Bytes& file, size_t size) { return Bytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(size)); }

// ---- truncation at every structure boundary ----

TEST_F(PcxMalformedTest, TruncationAtEveryStructureBoundary) {
  const Bytes vga = Vga256();
  const Bytes ega = Ega16();
  const size_t trailer = vga.size() - 769;
  const std::vector<PcxCase> cases = {
      {"empty file", {}, Shows::Alert, 0, kNotPcx},
      {"inside the header", Cut(vga, 64), Shows::Alert, 0, kNotPcx},
      {"one byte short of the header", Cut(vga, 127), Shows::Alert, 0, kNotPcx},
      // Shorter than the trailer: the look for its marker lands before the file's start, the
      // read there comes up short, and the close check reports it after the picture is drawn.
      {"the header alone", Cut(vga, 128), Shows::Alert, 0, kCloseFailed},
      // The lines the file does not hold show colour 0; nothing else goes wrong.
      {"inside the line data", Cut(vga, 128 + 3000), Shows::Picture, 0x13},
      {"between a run's count and its value", Cut(ega, 128 + 1), Shows::Picture, 0x0E},
      {"the trailer missing", Cut(vga, trailer), Shows::Picture, 0x13},
      {"inside the trailer", Cut(vga, trailer + 400), Shows::Picture, 0x13},
      {"nothing missing", vga, Shows::Picture, 0x13},
  };
  for (const auto& c : cases) Expect(c);
}

// A 256-colour picture of four dots, cut at every byte: the trailer is looked for 769 bytes
// before the end whatever the file holds. Shorter than that, the one-byte read before the
// file's start comes up short and the close reports it; from 769 bytes on, the byte there is
// read (in the header, the data or the trailer) and the picture is shown.
TEST_F(PcxMalformedTest, TruncationAtEveryByteOfA256ColourFile) {
  pcx_writer::Options options;
  options.palette256 = Colours256();
  const Bytes whole = pcx_writer::WritePcx(Pattern(2, 2, 1, 8), options);
  ASSERT_GT(whole.size(), 128u + 769u);
  for (size_t size = 0; size <= whole.size(); ++size) {
    PcxCase c{"cut to " + std::to_string(size) + " bytes", Cut(whole, size), Shows::Picture, 0x13};
    if (size < 128) {
      c.shows = Shows::Alert;
      c.message = kNotPcx;
    } else if (size < 769) {
      c.shows = Shows::Alert;
      c.message = kCloseFailed;
    }
    // An empty file is written too: BAD.PCX is there, only empty.
    Expect(c);
  }
}

// ---- headers that cannot be shown ----

TEST_F(PcxMalformedTest, HeadersThatCannotBeShownAreRefusedWithTheirMessage) {
  const Bytes vga = Vga256();
  const Bytes flc = testing_support::ReadFileBytes(testing_support::CorpusDir() / "flc" / "TEST.FLC");
  const std::vector<PcxCase> cases = {
      {"first byte not 10", WithByte(vga, 0, 0), Shows::Alert, 0, kNotPcx},
      {"no run-length coding", WithByte(vga, 2, 0), Shows::Alert, 0, kNotPcx},
      {"an FLC animation named .PCX", flc, Shows::Alert, 0, kNotPcx},
      // A window whose right edge lies left of its left edge has no width at all.
      {"right edge left of the left edge", WithWord(vga, 8, 0xFFFF), Shows::Alert, 0, kNotPcx},
      {"no planes", WithByte(vga, 65, 0), Shows::Alert, 0, kWrongFormat},
      {"no bits per pixel", WithByte(vga, 3, 0), Shows::Alert, 0, kWrongFormat},
      {"three planes", WithByte(vga, 65, 3), Shows::Alert, 0, kWrongFormat},
      {"one plane of 4 bits", WithByte(vga, 3, 4), Shows::Alert, 0, kWrongFormat},
      // A line longer than the line buffer holds is refused, never decoded past its end.
      {"bytes per line past the line buffer", WithWord(vga, 66, 3950), Shows::Alert, 0, kWrongFormat},
      {"bytes per line 65535", WithWord(vga, 66, 0xFFFF), Shows::Alert, 0, kWrongFormat},
      {"four planes of 1000 bytes", WithWord(Ega16(), 66, 1000), Shows::Alert, 0, kWrongFormat},
      {"a 256-colour picture on an EGA", vga, Shows::Alert, 0, "Mode not supported", "BAD.PCX", DisplayClass::Ega},
      {"a 16-colour picture on a CGA", Ega16(), Shows::Alert, 0, "Mode not supported", "BAD.PCX", DisplayClass::Cga},
      {"a file that is not there", {}, Shows::Alert, 0, "Can't open file - C:\\NONE.PCX", "NONE.PCX"},
      {"a name that is no picture name", vga, Shows::BeepOnly, 0, "", "BAD.pcx"},
      {"a monochrome display", vga, Shows::BeepOnly, 0, "", "BAD.PCX", DisplayClass::Mono},
  };
  for (const auto& c : cases) Expect(c);
}

// The drive is a write-protected disk: the read and write open of a file nobody may write
// succeeds, and the picture shows; only a file that may not be read at all fails the open.
TEST_F(PcxMalformedTest, AReadOnlyFileIsShownAndAnUnreadableOneCannotBeOpened) {
  testing_support::TempDir root;
  const auto path = root.Write("RO.PCX", Vga256());
  std::filesystem::permissions(path, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                         std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  auto show = [&](const std::string& name) {
    platform::MachineConfig config;
    config.root = config.start_dir = root.path().string();
    WatchingHost host;
    platform::Machine machine(config, &host);
    platform::MachineScope scope(machine);
    g_path = "C:\\" + name;
    const int status = platform::RunProgram(machine, ShowAsTheViewerDoes);
    const bool closed = machine.dos().OpenFileCount() == 0;
    return std::make_tuple(status, std::move(host.waits), host.beeps, closed);
  };
  const auto [status, waits, beeps, closed] = show("RO.PCX");
  EXPECT_EQ(status, 0);
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_EQ(waits[0].mode, 0x13);
  EXPECT_EQ(beeps, 0);
  EXPECT_TRUE(closed);

  ::chmod(root.path().c_str(), 0755);
  ::chmod(root.Write("SEALED.PCX", Vga256()).c_str(), 0200);
  const int verdict = testing_support::RunUnprivileged([&] {
    const auto [sealed_status, sealed_waits, sealed_beeps, sealed_closed] = show("SEALED.PCX");
    const bool refused = sealed_waits.size() == 1 && sealed_waits[0].alert_row == "Can't open file - C:\\SEALED.PCX";
    return sealed_status == 0 && refused && sealed_beeps == 1 && sealed_closed ? 0 : 1;
  });
  EXPECT_EQ(verdict, 0);
}

// ---- windows and lines that do not fit the screen ----

TEST_F(PcxMalformedTest, WindowsAndLinesThatDoNotFitTheScreen) {
  const Bytes vga = Vga256();
  const Bytes ega = Ega16();
  pcx_writer::Options crossing;
  crossing.runs_cross_lines = true;
  crossing.palette256 = Colours256();
  // Lines of 10 bytes coded as one stream: each run of 63 fills six lines and more.
  const Bytes long_runs = pcx_writer::WritePcx(pcx_writer::Picture(10, 120, 1, 8), crossing);
  // A 16-colour file, which has no trailer to look for: the file ends with nothing amiss but
  // the run.
  Bytes run_at_end = Cut(ega, 128);
  run_at_end.push_back(0xFF);  // a run of 63 whose value byte the file does not hold
  const std::vector<PcxCase> cases = {
      {"far more lines than the data hold", WithWord(vga, 10, 30000), Shows::Picture, 0x13},
      {"the tallest window there is", WithWord(WithWord(vga, 6, 0x8000), 10, 0x7FFF), Shows::Picture, 0x13},
      {"the picture's top far below the screen", WithWord(WithWord(vga, 6, 20000), 10, 20199), Shows::Picture, 0x13},
      {"the picture's top far above the screen", WithWord(WithWord(vga, 6, 0x8000), 10, 0x8000 + 199), Shows::Picture,
       0x13},
      {"bottom above the top", WithWord(vga, 10, 0xFFF0), Shows::Picture, 0x13},
      {"wider than any screen", WithWord(WithWord(vga, 4, 0x8000), 8, 0x7FFF), Shows::Picture, 0x13},
      {"planar, wider than any screen", WithWord(WithWord(ega, 4, 0x8000), 8, 0x7FFF), Shows::Picture, 0x0E},
      {"planar, taller than mode 12h", WithWord(ega, 10, 5000), Shows::Picture, 0x12},
      {"CGA, wider and taller than the screen",
       WithWord(WithWord(pcx_writer::WritePcx(Pattern(320, 200, 1, 2)), 8, 2000), 10, 3000), Shows::Picture, 0x04},
      {"bytes per line 0", WithWord(vga, 66, 0), Shows::Picture, 0x13},
      {"bytes per line shorter than the width", WithWord(vga, 66, 7), Shows::Picture, 0x13},
      {"runs reaching over several lines", long_runs, Shows::Picture, 0x13},
      {"a run whose value the file lacks", run_at_end, Shows::Picture, 0x0E},
      {"a trailer without its marker", WithByte(vga, vga.size() - 769, 0x0D), Shows::Picture, 0x13},
      {"a version 4 picture with 256 colours", WithByte(vga, 1, 4), Shows::Picture, 0x13},
  };
  for (const auto& c : cases) Expect(c);
}

}  // namespace
