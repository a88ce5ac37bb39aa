// The emulated PC as the headless host shows it: small DOS-style routines drive the video
// memory, the sequencer, the DAC and the timer through the platform calls, and the pictures,
// state dumps and samples that come back are compared with what the PC's documents say. Then
// the DOS drive as the viewer meets it: 8.3 aliases, read-only files, repeatable runs.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "e2e/list_harness.h"
#include "platform/bios.h"
#include "platform/port_io.h"
#include "platform/video_memory.h"
#include "toolkit/crt.h"
#include "tools/fli_writer.h"

namespace list_e2e {
namespace {

using platform::DisplayClass;
using platform::Registers;

// Holds the picture until the script has taken what it wants and pressed a key.
void WaitForKey() {
  Registers regs;
  regs.ax = 0x0000;
  platform::Int16(regs);
}

// What the display shows for the script: a shot, then the key that ends the routine.
std::string ShotScript(const Session& session, const std::string& name) {
  return "wait 50\nshot " + session.Out(name) + "\nstate " + session.Out(name + ".json") + "\nkey Esc\n";
}

// The 16 standard colours of the text screen and the 16-colour modes after a mode set.
constexpr uint32_t kStandardColours[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                           0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                           0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// ---- CGA banks ----

// Mode 04h: pixel (x, y) = (x + y) mod 4, written line by line into its bank; the bytes past
// each bank's 100 lines are filled too and must never be shown.
int CgaFourPixel(int x, int y) { return (x + y) % 4; }

void DrawCgaFour() {
  testing_support::SetVideoMode(0x04);
  for (int y = 0; y < 200; ++y) {
    std::array<uint8_t, 80> line{};
    for (int x = 0; x < 320; ++x) line[x / 4] |= static_cast<uint8_t>(CgaFourPixel(x, y) << (6 - 2 * (x % 4)));
    platform::MoveToVideo(platform::kSegmentB800, static_cast<uint16_t>((y & 1) * 0x2000 + (y >> 1) * 80), line.data(),
                          line.size());
  }
  platform::FillVideo(platform::kSegmentB800, 0x1F40, 0xFF, 0xC0);
  platform::FillVideo(platform::kSegmentB800, 0x3F40, 0xFF, 0xC0);
  WaitForKey();
}

// Mode 06h: pixel (x, y) = 1 on every third column pair shifted by the line, bit 7 leftmost.
int CgaTwoPixel(int x, int y) { return ((x / 3) + y) % 2; }

void DrawCgaTwo() {
  testing_support::SetVideoMode(0x06);
  for (int y = 0; y < 200; ++y) {
    std::array<uint8_t, 80> line{};
    for (int x = 0; x < 640; ++x) line[x / 8] |= static_cast<uint8_t>(CgaTwoPixel(x, y) << (7 - x % 8));
    platform::MoveToVideo(platform::kSegmentB800, static_cast<uint16_t>((y & 1) * 0x2000 + (y >> 1) * 80), line.data(),
                          line.size());
  }
  platform::FillVideo(platform::kSegmentB800, 0x1F40, 0xFF, 0xC0);
  platform::FillVideo(platform::kSegmentB800, 0x3F40, 0xFF, 0xC0);
  WaitForKey();
}

TEST(PlatformVideo, CgaModesShowEvenLinesFromTheFirstBankAndOddFromTheSecond) {
  // After the mode set, mode 04h shows palette 1 in high intensity and mode 06h white on
  // black, on every adapter that has the modes.
  const std::array<uint32_t, 4> four = {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF};
  for (const DisplayClass display : {DisplayClass::Vga, DisplayClass::Ega, DisplayClass::Cga, DisplayClass::Mcga}) {
    SCOPED_TRACE(std::string(platform::DisplayClassName(display)));
    Session session;
    RunSettings settings;
    settings.display = display;
    ASSERT_EQ(session.RunRoutine(ShotScript(session, "four.png"), DrawCgaFour, settings).status, 0);
    ASSERT_EQ(session.RunRoutine(ShotScript(session, "two.png"), DrawCgaTwo, settings).status, 0);

    const Picture shot4 = session.Shot("four.png");
    ASSERT_EQ(shot4.width, 320);
    ASSERT_EQ(shot4.height, 200);
    int wrong4 = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) wrong4 += shot4.At(x, y) != four[CgaFourPixel(x, y)] ? 1 : 0;
    }
    EXPECT_EQ(wrong4, 0);

    const Picture shot2 = session.Shot("two.png");
    ASSERT_EQ(shot2.width, 640);
    ASSERT_EQ(shot2.height, 200);
    int wrong2 = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 640; ++x) wrong2 += shot2.At(x, y) != (CgaTwoPixel(x, y) ? 0xFFFFFFu : 0u) ? 1 : 0;
    }
    EXPECT_EQ(wrong2, 0);
  }
}

// ---- planar writes ----

// One of the planar modes, with its bytes a plane row and its picture. Rows 10m to 10m+9 are
// written with FFh under map mask m over cleared planes, so they show colour m. Rows 160 to
// 199 are first set to colour 15, then 00h is written under mask m into the two bytes of
// columns 16m to 16m+15, which then show 15 without m's planes.
struct PlanarMode {
  uint8_t mode;
  uint16_t bytes_per_row;
  int width, height;
};
PlanarMode g_planar{0x0D, 40, 320, 200};

void DrawUnderEveryMapMask() {
  testing_support::SetVideoMode(g_planar.mode);
  const uint16_t row_bytes = g_planar.bytes_per_row;
  const auto map_mask = [](unsigned mask) { platform::PortOutW(0x3C4, static_cast<uint16_t>(mask << 8 | 0x02)); };
  for (unsigned mask = 0; mask < 16; ++mask) {
    map_mask(mask);
    for (unsigned row = 10 * mask; row < 10 * mask + 10; ++row) {
      platform::FillVideo(platform::kSegmentA000, static_cast<uint16_t>(row * row_bytes), 0xFF, row_bytes);
    }
  }
  map_mask(0x0F);
  platform::FillVideo(platform::kSegmentA000, static_cast<uint16_t>(160 * row_bytes), 0xFF, 40u * row_bytes);
  for (unsigned mask = 0; mask < 16; ++mask) {
    map_mask(mask);
    for (unsigned row = 160; row < 200; ++row) {
      platform::FillVideo(platform::kSegmentA000, static_cast<uint16_t>(row * row_bytes + 2 * mask), 0x00, 2);
    }
  }
  map_mask(0x0F);
  WaitForKey();
}

int PlanarPixel(int x, int y) {
  if (y < 160) return y / 10;
  if (y < 200) return x < 256 ? 15 & ~(x / 16) : 15;
  return 0;  // below what was written: as the mode set cleared it
}

TEST(PlatformVideo, PlanarWritesReachOnlyThePlanesOfTheMapMask) {
  // The 16 colours after the mode set are the standard ones in every planar mode, on the VGA
  // and on the EGA (whose 200-line modes show them as a CGA monitor would).
  const PlanarMode modes[] = {{0x0D, 40, 320, 200}, {0x0E, 80, 640, 200}, {0x10, 80, 640, 350}, {0x12, 80, 640, 480}};
  for (const DisplayClass display : {DisplayClass::Vga, DisplayClass::Ega}) {
    for (const PlanarMode& mode : modes) {
      if (display == DisplayClass::Ega && mode.mode == 0x12) continue;  // an EGA has no mode 12h
      SCOPED_TRACE(std::string(platform::DisplayClassName(display)) + " mode " + std::to_string(mode.mode));
      Session session;
      RunSettings settings;
      settings.display = display;
      g_planar = mode;
      ASSERT_EQ(session.RunRoutine(ShotScript(session, "planes.png"), DrawUnderEveryMapMask, settings).status, 0);
      const Picture shot = session.Shot("planes.png");
      ASSERT_EQ(shot.width, mode.width);
      ASSERT_EQ(shot.height, mode.height);
      int wrong = 0;
      for (int y = 0; y < mode.height; ++y) {
        for (int x = 0; x < mode.width; ++x) {
          if (shot.At(x, y) != kStandardColours[PlanarPixel(x, y)] && wrong++ == 0) {
            ADD_FAILURE() << "pixel " << x << "," << y << " shows " << std::hex << shot.At(x, y) << " for colour "
                          << std::dec << PlanarPixel(x, y);
          }
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// ---- DAC ----

// DAC entries 0 to 63 set through ports 3C8h and 3C9h to (v, 63 - v, 7v mod 64); mode 13h
// pixels show entry x / 5 in column x.
constexpr std::array<uint8_t, 3> DacEntry(int v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(63 - v), static_cast<uint8_t>(7 * v % 64)};
}

void DrawDacRamp() {
  testing_support::SetVideoMode(0x13);
  platform::PortOut(0x3C8, 0);
  for (int v = 0; v < 64; ++v) {
    for (const uint8_t component : DacEntry(v)) platform::PortOut(0x3C9, component);
  }
  uint8_t* page = platform::DisplayMemoryA000();
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) page[y * 320 + x] = static_cast<uint8_t>(x / 5);
  }
  WaitForKey();
}

TEST(PlatformVideo, SixBitDacValuesAreWidenedToEightBits) {
  Session session;
  ASSERT_EQ(session.RunRoutine(ShotScript(session, "dac.png"), DrawDacRamp).status, 0);
  const Picture shot = session.Shot("dac.png");
  ASSERT_EQ(shot.width, 320);
  // The four levels of the EGA and CGA colours come out exact.
  const std::pair<uint8_t, uint8_t> fixed[] = {{0x00, 0x00}, {0x15, 0x55}, {0x2A, 0xAA}, {0x3F, 0xFF}};
  for (const auto& [six, eight] : fixed) EXPECT_EQ(shot.At(5 * six, 100) >> 16, eight) << int{six};
  for (int v = 0; v < 64; ++v) {
    uint32_t expected = 0;
    for (const uint8_t component : DacEntry(v)) expected = expected << 8 | static_cast<uint8_t>(component << 2 | component >> 4);
    EXPECT_EQ(shot.At(5 * v + 2, 7), expected) << "entry " << v;
  }
  // The state dump gives the DAC as it was written, 6 bits a component.
  const std::string state = session.ReadOut("dac.png.json");
  EXPECT_NE(state.find("\"dac\": [[0,63,0],[1,62,7],[2,61,14],"), std::string::npos);
}

// ---- timer ----

struct TimerSample {
  uint32_t ticks;
  uint16_t count;
};
std::vector<TimerSample> g_timer_samples;

// Counter 0 in mode 2 with the full count, as the animation player sets it, then latched and
// read together with the BIOS tick count until three ticks have passed.
void SampleTimer() {
  g_timer_samples.clear();
  platform::PortOut(0x43, 0x34);
  platform::PortOut(0x40, 0x00);
  platform::PortOut(0x40, 0x00);
  uint32_t first_tick = 0;
  for (int i = 0; i < 100000; ++i) {
    platform::PortOut(0x43, 0x00);
    const uint8_t low = platform::PortIn(0x40);
    const uint8_t high = platform::PortIn(0x40);
    Registers regs;
    regs.ax = 0x0000;
    platform::Int1A(regs);
    const uint32_t ticks = uint32_t{regs.cx} << 16 | regs.dx;
    if (i == 0) first_tick = ticks;
    g_timer_samples.push_back({ticks, static_cast<uint16_t>(high << 8 | low)});
    if (ticks >= first_tick + 3) return;
  }
}

TEST(PlatformTimer, CountRunsDownOnceATickAndTheTickComesAtItsReload) {
  Session session;
  ASSERT_EQ(session.RunRoutine("", SampleTimer).status, 0);
  ASSERT_GT(g_timer_samples.size(), 100u);
  // Clocks since the last reload: 65536 - count (a count of 0 stands for 65536).
  const auto phase = [](uint16_t count) { return (65536u - count) % 65536u; };
  std::vector<std::vector<uint32_t>> ticks{{}};
  for (size_t i = 1; i < g_timer_samples.size(); ++i) {
    const TimerSample& before = g_timer_samples[i - 1];
    const TimerSample& now = g_timer_samples[i];
    ASSERT_LE(now.ticks - before.ticks, 1u) << i;
    const bool wrapped = phase(now.count) <= phase(before.count);
    EXPECT_EQ(wrapped, now.ticks == before.ticks + 1) << "sample " << i << ": count " << before.count << " then "
                                                      << now.count;
    if (wrapped) ticks.emplace_back();
    ticks.back().push_back(phase(now.count));
  }
  // The ticks seen whole (not the first, nor the last, which is cut short) each cover the
  // counter's full 65536 clocks.
  ASSERT_GE(ticks.size(), 3u);
  for (size_t t = 1; t + 1 < ticks.size(); ++t) {
    const std::vector<uint32_t>& phases = ticks[t];
    ASSERT_GE(phases.size(), 2u);
    const uint32_t step = phases[1] - phases[0];
    EXPECT_LT(phases.front(), step) << "tick " << t;
    EXPECT_GE(phases.back(), 65536u - step) << "tick " << t;
  }
}

// ---- display type ----

uint8_t g_display_type = 0xFF;

void FindDisplayType() {
  toolkit::InitCrtModule();
  g_display_type = toolkit::DisplayType();
}

TEST(PlatformBios, DisplayTypeFoundForEveryAdapterClass) {
  const std::pair<DisplayClass, uint8_t> cases[] = {
      {DisplayClass::Mono, 0}, {DisplayClass::Cga, 1}, {DisplayClass::Mcga, 2},
      {DisplayClass::Ega, 3},  {DisplayClass::Vga, 4}, {DisplayClass::Pga, 5},
  };
  for (const auto& [display, type] : cases) {
    SCOPED_TRACE(std::string(platform::DisplayClassName(display)));
    Session session;
    RunSettings settings;
    settings.display = display;
    g_display_type = 0xFF;
    ASSERT_EQ(session.RunRoutine("", FindDisplayType, settings).status, 0);
    EXPECT_EQ(g_display_type, type);
  }
}

// ---- the DOS drive as the viewer meets it ----

std::string Sha(const Session& session, const std::string& state_name) {
  return Field(session.ReadOut(state_name), "memory_sha256");
}

// Enter on the highlighted file, the state of the picture, then back to the list.
std::string ViewState(const Session& session, const std::string& state_name) {
  return "key Enter\nuntil-mode 13\nstate " + session.Out(state_name) + "\nkey Space\nuntil-mode 3\n";
}

TEST(PlatformDos, LongNamesGetUniqueStableAliasesThatOpenTheirOwnFiles) {
  Session session;
  const LocalTime when{2004, 4, 4, 4, 4};
  session.AddFile("one.pcx", SmallPicture(10), when);
  session.AddFile("picture one.pcx", SmallPicture(10), when);
  session.AddFile("picture two.pcx", SmallPicture(200), when);
  session.AddFile("two.pcx", SmallPicture(200), when);
  session.AddDir("sub", when);
  // Entries: one.pcx, pictur~1.pcx, pictur~2.pcx, sub, two.pcx.
  const std::string script = "until-idle\ntext " + session.Out("first.txt") + "\n" + ViewState(session, "one.json") +
                             "key Down\n" + ViewState(session, "p1.json") + "key Down\n" +
                             ViewState(session, "p2.json") + "key Down\nkey Down\n" + ViewState(session, "two.json") +
                             "key Up\nkey Enter\nkey Enter\nuntil-idle\ntext " + session.Out("again.txt") +
                             "\nkey Esc\n";
  const RunResult run = session.Run(script);
  ASSERT_EQ(run.status, 0) << run.errors;

  const TextDump first = session.Dump("first.txt");
  ASSERT_TRUE(first.Valid());
  const std::vector<std::string> names = {"one.pcx", "pictur~1.pcx", "pictur~2.pcx", "sub", "two.pcx"};
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(first.Text(5 + static_cast<int>(i), 26, 37), names[i] + std::string(12 - names[i].size(), ' '));
  // The same names after leaving the folder and coming back, and in a second run.
  EXPECT_EQ(session.Dump("again.txt").rows, first.rows);
  ASSERT_EQ(session.Run("until-idle\ntext " + session.Out("second.txt") + "\nkey Esc\n").status, 0);
  EXPECT_EQ(session.Dump("second.txt").rows, first.rows);

  // Each alias opens the file it stands for.
  ASSERT_FALSE(Sha(session, "one.json").empty());
  EXPECT_EQ(Sha(session, "p1.json"), Sha(session, "one.json"));
  EXPECT_EQ(Sha(session, "p2.json"), Sha(session, "two.json"));
  EXPECT_NE(Sha(session, "one.json"), Sha(session, "two.json"));
  std::vector<std::string> opened;
  for (const TraceEvent& line : run.Events("open")) {
    EXPECT_EQ(Field(line, "result"), "0");
    opened.push_back(Field(line, "path"));
  }
  EXPECT_EQ(opened, (std::vector<std::string>{"C:\\ONE.PCX", "C:\\PICTUR~1.PCX", "C:\\PICTUR~2.PCX", "C:\\TWO.PCX"}));
}

TEST(PlatformDos, ReadOnlyFilesOpenForReadAndWriteAndStayAsTheyWere) {
  Session session;
  const std::vector<uint8_t> picture = SmallPicture(99);
  session.AddFile("open.pcx", picture);
  const auto locked = session.AddFile("locked.pcx", picture);
  const auto locked_anim = session.AddFile("locked.fli", fli_writer::WriteFli({{fli_writer::BlankPicture(1), fli_writer::GreyPalette()}}));
  namespace fs = std::filesystem;
  for (const auto& path : {locked, locked_anim}) {
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  const auto mode_before = fs::status(locked).permissions();
  // Entries: locked.fli, locked.pcx, open.pcx. The key that stops the animation moves the list
  // on to the picture.
  const std::string script = "key Enter\nuntil-mode 13\nuntil-idle\nkey Down\nuntil-mode 3\n" +
                             ViewState(session, "locked.json") + "key Down\n" + ViewState(session, "open.json") +
                             "key Esc\n";
  const RunResult run = session.Run(script);
  ASSERT_EQ(run.status, 0) << run.errors;

  std::vector<std::pair<std::string, std::string>> opens;
  for (const TraceEvent& line : run.Events("open")) opens.emplace_back(Field(line, "path"), Field(line, "result"));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"C:\\LOCKED.FLI", "0"}, {"C:\\LOCKED.PCX", "0"}, {"C:\\OPEN.PCX", "0"}};
  EXPECT_EQ(opens, expected);
  // Both copies of the picture were shown alike, and nothing was beeped at.
  EXPECT_EQ(run.Count("tone"), 0u);
  EXPECT_FALSE(Sha(session, "open.json").empty());
  EXPECT_EQ(Sha(session, "locked.json"), Sha(session, "open.json"));
  EXPECT_EQ(testing_support::ReadFileBytes(locked), picture);
  EXPECT_EQ(fs::status(locked).permissions(), mode_before);
}

TEST(PlatformRuns, TheSameScriptGivesTheSameFilesEveryTime) {
  Session session;
  std::vector<fli_writer::PictureFrame> frames;
  for (int i = 0; i < 4; ++i) {
    fli_writer::Picture pixels = fli_writer::BlankPicture(0);
    for (size_t p = 0; p < pixels.size(); ++p) pixels[p] = static_cast<uint8_t>((p / 320 + p % 320 + 40 * i) % 256);
    frames.push_back({pixels, fli_writer::GreyPalette()});
  }
  session.AddFile("anim.fli", fli_writer::WriteFli(frames), LocalTime{2020, 2, 2, 2, 2});
  const auto script = [&](const std::string& tag) {
    return "until-idle\ntext " + session.Out(tag + ".txt") + "\nrecord " + session.Out(tag) +
           "\nkey Enter\nuntil-mode 13\nwait 700\nshot " + session.Out(tag + ".png") + "\nkey Space\nuntil-mode 3\nrecord off\nkey Esc\n";
  };
  const RunResult first = session.Run(script("a"));
  const RunResult second = session.Run(script("b"));
  ASSERT_EQ(first.status, 0) << first.errors;
  ASSERT_EQ(second.status, 0) << second.errors;
  EXPECT_EQ(first.trace, second.trace);
  EXPECT_EQ(session.ReadOut("a.txt"), session.ReadOut("b.txt"));
  EXPECT_EQ(session.ReadOut("a.png"), session.ReadOut("b.png"));
  const std::string index = session.ReadOut("a/index.tsv");
  EXPECT_EQ(index, session.ReadOut("b/index.tsv"));
  size_t pictures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(session.Out("a"))) {
    if (entry.path().extension() != ".png") continue;
    ++pictures;
    EXPECT_EQ(session.ReadOut("a/" + entry.path().filename().string()),
              session.ReadOut("b/" + entry.path().filename().string()))
        << entry.path().filename();
  }
  EXPECT_GT(pictures, 4u);
}

}  // namespace
}  // namespace list_e2e
