// The picture path when something is wrong, and the registers it leaves: names that are no
// pictures, files it cannot open or read, layouts it cannot show, displays that lack the
// mode; each with its one beep of 440 Hz for 500 ms and the list back afterwards. Then the
// palette registers, the DAC and the CGA selection as the palette rules give them.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/views_pcx_files.h"
#include "support/machine_fixture.h"

namespace views {
namespace {

using platform::DisplayClass;

std::vector<uint8_t> Planar640(unsigned seed = 1) { return pcx_writer::WritePcx(Values(640, 200, 4, 1, seed), With16(seed)); }

std::vector<uint8_t> Corpus(const char* name) {
  return testing_support::ReadFileBytes(testing_support::CorpusDir() / name);
}

// One beep: a 440 Hz tone and the speaker quiet again 500 ms later.
void ExpectOneBeep(const RunResult& run) {
  const auto tones = run.Events("tone");
  const auto quiets = run.Events("quiet");
  ASSERT_EQ(tones.size(), 1u);
  ASSERT_EQ(quiets.size(), 1u);
  EXPECT_EQ(tones[0].fields["hz"].Int(), 440);
  EXPECT_NEAR(quiets[0].t - tones[0].t, 500.0, 0.001);
}

bool ScreenHolds(const std::vector<std::string>& text, const std::string& words) {
  return std::any_of(text.begin(), text.begin() + std::min<size_t>(25, text.size()),
                     [&](const std::string& row) { return row.find(words) != std::string::npos; });
}

std::vector<int> Modes(const RunResult& run) {
  std::vector<int> modes;
  for (const TraceEvent& event : run.Events("mode")) modes.push_back(event.fields["mode"].Int());
  return modes;
}

// A beep holds the program 500 ms without a change on the screen, which until-idle takes for
// idleness: the wait lets an alert reach its key wait first.
constexpr char kChooseAndLook[] =
    "until-idle\n"
    "key Enter\n"
    "wait 700\n"
    "until-idle\n"
    "text @/during.txt\n"
    "state @/during.json\n"
    "key Space\n"
    "until-idle\n"
    "text @/list.txt\n"
    "key Esc\n";

TEST(ViewsPcxAlerts, NamesThatAreNoPicturesBeepOnceAndOpenNothing) {
  struct Case {
    const char* name;
    DisplayClass display;
  };
  const Case cases[] = {
      {"CAT.BMP", DisplayClass::Vga},  {"CAT", DisplayClass::Vga},       {"NOTES.TXT", DisplayClass::Vga},
      {"ANIM.FLX", DisplayClass::Vga}, {"CAT.P12", DisplayClass::Vga},
      {"CAT.P44", DisplayClass::Ega},  {"CAT.PCX", DisplayClass::Mono},  {"CAT.P13", DisplayClass::Mono},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on " + std::string(platform::DisplayClassName(c.display)));
    ViewerSession session;
    session.AddFile(c.name, Planar640());
    const RunResult run = session.Run(kChooseAndLook, {c.display});
    ASSERT_EQ(run.status, 0) << run.errors;
    ExpectOneBeep(run);
    EXPECT_EQ(run.Count("open"), 0u);
    // The start's text mode and the last step's; no picture mode between.
    const int text_mode = c.display == DisplayClass::Mono ? 7 : 3;
    EXPECT_EQ(Modes(run), (std::vector<int>{text_mode, text_mode}));
    std::string lower = c.name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
    EXPECT_TRUE(ScreenHolds(session.ReadTextDump("list.txt"), lower)) << "the list is not back";
  }
}

// The name the rules read is the full path: a "." in a directory's name is the one found.
TEST(ViewsPcxAlerts, ADotInADirectoryNameTakesThePictureNameRulesWithIt) {
  ViewerSession session;
  session.AddFile("PIC.S/CAT.PCX", Planar640());
  const RunResult run = session.Run("until-idle\nkey Enter\nuntil-idle\nkey End\nkey Enter\nwait 700\nuntil-idle\n"
                                    "text @/list.txt\nkey Esc\n");
  ASSERT_EQ(run.status, 0) << run.errors;
  ExpectOneBeep(run);
  EXPECT_EQ(run.Count("open"), 0u);
  EXPECT_TRUE(ScreenHolds(session.ReadTextDump("list.txt"), "cat.pcx"));
}

// The key that ends a picture is taken whole, an extended key with its scan code, so the list
// does not see it: the highlight stays on the picture just shown.
TEST(ViewsPcxAlerts, TheKeyThatEndsAPictureNeverReachesTheList) {
  ViewerSession session;
  session.AddFile("A.PCX", Planar640(1));
  session.AddFile("B.PCX", pcx_writer::WritePcx(Values(320, 200, 1, 8, 2), With256(2)));
  const RunResult run = session.Run("until-idle\nkey Enter\nuntil-idle\nkey Down\nuntil-idle\nkey Enter\nuntil-idle\n"
                                    "key F10\nuntil-idle\nkey Enter\nuntil-idle\nkey Esc\nuntil-idle\nkey Esc\n");
  ASSERT_EQ(run.status, 0) << run.errors;
  std::vector<std::string> opened;
  for (const TraceEvent& event : run.Events("open")) opened.push_back(event.fields["path"].text);
  EXPECT_EQ(opened, (std::vector<std::string>{"C:\\A.PCX", "C:\\A.PCX", "C:\\A.PCX"}));
}

// Names whose number is written another way are pictures all the same.
TEST(ViewsPcxAlerts, NumbersOfOneDigitOrInHexadecimalChooseTheirMode) {
  CheckShown("a one-plane picture named .P6", "CAT.P6", pcx_writer::WritePcx(Values(640, 200, 1, 1, 3), {}),
             DisplayClass::Vga, 0x06);
  CheckShown("a four-plane picture named .P$D (13)", "CAT.P$D", pcx_writer::WritePcx(Values(320, 200, 4, 1, 4), With16(4)),
             DisplayClass::Vga, 0x0D);
}

std::vector<uint8_t> WithHeaderByte(std::vector<uint8_t> bytes, size_t at, uint8_t value) {
  bytes[at] = value;
  return bytes;
}

TEST(ViewsPcxAlerts, FilesThatCannotBeShownAlertWithTheirMessage) {
  const std::string not_valid = "This is not a valid PCX image file.";
  const std::string wrong_format = "PCX file in wrong format - must be a CGA, EGA, VGA, or MCGA image";
  const std::string not_supported = "Mode not supported";
  auto planar = Planar640();
  auto four_by_two = WithHeaderByte(planar, 3, 2);
  auto reversed = planar;
  pcx_writer::PutWord(reversed, 8, 5);  // XMax 5 left of XMin 10
  pcx_writer::PutWord(reversed, 4, 10);
  const std::vector<uint8_t> cut_header(planar.begin(), planar.begin() + 100);
  const auto vga256 = pcx_writer::WritePcx(Values(320, 200, 1, 8, 2), With256(2));
  struct Case {
    const char* label;
    const char* name;
    std::vector<uint8_t> bytes;
    DisplayClass display;
    std::string message;
    int mode_tried = -1;  // the picture mode set before the display was found wanting
  };
  std::vector<Case> cases = {
      {"first byte not 10", "ZERO.PCX", WithHeaderByte(planar, 0, 0), DisplayClass::Vga, not_valid},
      {"a header cut at 100 bytes", "CUT.PCX", cut_header, DisplayClass::Vga, not_valid},
      {"a window of negative width", "BACK.PCX", reversed, DisplayClass::Vga, not_valid},
      {"four planes of 2 bits", "FOUR2.PCX", four_by_two, DisplayClass::Vga, wrong_format},
      {"16 colours on a CGA", "C16.PCX", planar, DisplayClass::Cga, not_supported, 0x0E},
      {"256 colours on an EGA", "E256.PCX", vga256, DisplayClass::Ega, not_supported, 0x13},
      {"256 colours on a CGA", "C256.PCX", vga256, DisplayClass::Cga, not_supported, 0x13},
  };
  // Real files of other programs, when the corpus is there; the made ones above run without it.
  if (testing_support::CorpusMissing().empty()) {
    cases.insert(cases.end(), {
        {"encoding 0 (a real file)", "UNCOMP8.PCX", Corpus("pcx/UNCOMP8.PCX"), DisplayClass::Vga, not_valid},
        {"one plane of 4 bits", "INDEX4.PCX", Corpus("pcx/INDEX4.PCX"), DisplayClass::Vga, wrong_format},
        {"two planes of one bit", "PLANES2.PCX", Corpus("pcx/PLANES2.PCX"), DisplayClass::Vga, wrong_format},
        {"three planes of 8 bits", "MASK.PCX", Corpus("pcx/MASK.PCX"), DisplayClass::Vga, wrong_format},
        {"four planes of 8 bits", "DICERGBA.PCX", Corpus("pcx/DICERGBA.PCX"), DisplayClass::Vga, wrong_format},
        {"three planes of one bit", "ICONDOC.PCX", Corpus("pcx/ICONDOC.PCX"), DisplayClass::Vga, wrong_format},
    });
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ViewerSession session;
    session.AddFile(c.name, c.bytes);
    const RunResult run = session.Run(kChooseAndLook, {c.display});
    ASSERT_EQ(run.status, 0) << run.errors;
    ExpectOneBeep(run);
    EXPECT_EQ(run.Count("open"), 1u);
    EXPECT_EQ(run.Count("close"), 1u) << "the file is closed after the alert";
    // The alert returns to text mode 3 and the display waits for its key there.
    EXPECT_EQ(session.ReadState("during.json")["mode"].Int(), 3);
    EXPECT_TRUE(ScreenHolds(session.ReadTextDump("during.txt"), c.message)) << c.message;
    if (c.mode_tried >= 0) {
      const auto requested = run.Events("mode");
      EXPECT_TRUE(std::any_of(requested.begin(), requested.end(),
                              [&](const TraceEvent& e) { return e.fields["requested"].Int() == c.mode_tried; }));
    }
    std::string lower = c.name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
    EXPECT_TRUE(ScreenHolds(session.ReadTextDump("list.txt"), lower)) << "the list is not back";
  }
}

// The drive is a write-protected disk: a file nobody may write opens and shows as any other.
TEST(ViewsPcxAlerts, AReadOnlyFileIsShownWithoutAnAlert) {
  ViewerSession session;
  const auto path = session.AddFile("LOCKED.PCX", Planar640());
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const RunResult run = session.Run("until-idle\nkey Enter\nuntil-idle\nstate @/locked.json\nkey Space\n"
                                    "until-idle\nkey Esc\n");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.Count("tone"), 0u);
  const auto opens = run.Events("open");
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].fields["result"].Int(), 0);
  EXPECT_EQ(session.ReadState("locked.json")["mode"].Int(), 0x0E);
}

// Malformed pictures: shown as far as they go or refused, never a crash, the list always back.
TEST(ViewsPcxAlerts, MalformedPicturesNeverBringTheProgramDown) {
  const auto base = pcx_writer::WritePcx(Values(320, 200, 1, 8, 5), With256(5));
  auto header = [&](std::vector<std::pair<size_t, uint16_t>> words) {
    auto bytes = base;
    for (const auto& [at, value] : words) pcx_writer::PutWord(bytes, at, value);
    return bytes;
  };
  std::vector<uint8_t> runs_only(128 + 20000, 0xC0);  // runs of nothing, each taking its value byte
  std::copy_n(base.begin(), 128, runs_only.begin());
  std::vector<uint8_t> huge_runs(128 + 10000, 0xFF);
  std::copy_n(base.begin(), 128, huge_runs.begin());
  for (size_t i = 129; i < huge_runs.size(); i += 2) huge_runs[i] = static_cast<uint8_t>(i);
  struct Case {
    const char* label;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"BytesPerLine 65535", header({{66, 65535}})},
      {"BytesPerLine 4000 of 4 planes", [&] {
         auto b = pcx_writer::WritePcx(Values(640, 100, 4, 1, 6), With16(6));
         pcx_writer::PutWord(b, 66, 4000);
         return b;
       }()},
      {"BytesPerLine 0", header({{66, 0}})},
      {"YMax above YMin by 32767", header({{6, 0x8001}, {10, 0x7FFF}})},
      {"YMax below YMin", header({{6, 50}, {10, 10}})},
      {"YMin -300", header({{6, static_cast<uint16_t>(-300)}, {10, 199}})},
      {"XMin -32768, XMax 32767", header({{4, 0x8000}, {8, 0x7FFF}})},
      {"the header alone", std::vector<uint8_t>(base.begin(), base.begin() + 128)},
      {"data cut in half", std::vector<uint8_t>(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(base.size() / 2))},
      {"runs of nothing", runs_only},
      {"runs of 63 all through", huge_runs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ViewerSession session;
    session.AddFile("BAD.PCX", c.bytes);
    const RunResult run = session.Run(kChooseAndLook);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_LE(run.Count("tone"), 1u);
    EXPECT_TRUE(ScreenHolds(session.ReadTextDump("list.txt"), "bad.pcx")) << "the list is not back";
  }
}

}  // namespace
}  // namespace views
