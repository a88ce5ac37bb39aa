// FLC animations in the whole program: which names and magic numbers play, the mode each size
// lands in and where on it, every recorded picture against the writer's own frames, the
// displays that cannot show them, and the refusals the user is told of.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/views_harness.h"
#include "support/machine_fixture.h"
#include "tools/flc_writer.h"

namespace views {
namespace {

using platform::DisplayClass;
using Bytes = std::vector<uint8_t>;

// Both the file under test and the pictures expected of it come from here, so a call with the same
// size and count must give the same frames. On a ground of colour 7 a diagonal moves 5 columns a
// frame, and every third row has a mark in the last column. The colours 200 + f and 100 + f set
// the frames apart even where the moving dots are clipped or overlap. Count has to stay below 57
// or 200 + f no longer fits a byte.
std::vector<flc_writer::PictureFrame> Frames(int w, int h, int count) {
  std::vector<flc_writer::PictureFrame> out;
  for (int f = 0; f < count; ++f) {
    flc_writer::PictureFrame frame{flc_writer::BlankPicture(w, h, 7), flc_writer::RampPalette()};
    for (int y = 0; y < h; ++y) {
      frame.pixels[size_t(y) * w + (y + f * 5) % w] = static_cast<uint8_t>(200 + f);
      if (y % 3 == f % 3) frame.pixels[size_t(y) * w + w - 1] = static_cast<uint8_t>(100 + f);
    }
    out.push_back(std::move(frame));
  }
  return out;
}

// Sizes are narrowed to 16 bits for the header. At the default speed a frame lasts 30 ms, so a
// pass of 4 frames takes about 120 ms; the waits in the scripts have to cover the passes a test
// counts on.
Bytes File(int w, int h, int count, uint32_t speed_ms = 30) {
  flc_writer::Options o;
  o.width = static_cast<uint16_t>(w);
  o.height = static_cast<uint16_t>(h);
  o.speed_ms = speed_ms;
  return flc_writer::WriteFlc(Frames(w, h, count), o);
}

// The picture a frame leaves on a screen of the mode's size, at its place; the rest of the
// screen is dots of 0, in the file's colour 0.
Image OnScreen(const flc_writer::PictureFrame& frame, int w, int h, int screen_w, int screen_h, int left, int top) {
  Image image{screen_w, screen_h, std::vector<uint8_t>(size_t(screen_w) * screen_h * 3, 0)};
  auto put = [&](int x, int y, uint8_t v) {
    uint8_t* to = &image.rgb[(size_t(y) * screen_w + x) * 3];
    // Palette bytes have 8 bits and the screen's colours 6, so the low two bits are dropped before
    // widening: 255 becomes 63, and 130 to 131 both become 32. Comparing with the unreduced
    // palette would fail on such colours.
    for (int c = 0; c < 3; ++c) to[c] = Widen6(static_cast<uint8_t>(frame.palette[3 * v + c] >> 2));
  };
  for (int y = 0; y < screen_h; ++y) {
    for (int x = 0; x < screen_w; ++x) put(x, y, 0);
  }
  // The smaller of the two sizes clips a frame that is larger than the screen at its right and
  // bottom. put checks no bounds, so a clipped side needs an offset of 0 and any other side must
  // fit with its offset added.
  for (int y = 0; y < std::min(h, screen_h); ++y) {
    for (int x = 0; x < std::min(w, screen_w); ++x) put(left + x, top + y, frame.pixels[size_t(y) * w + x]);
  }
  return image;
}

// Mode numbers in the order they were set, repeats kept; the tests compare the whole list, so an
// extra mode switch fails them too.
std::vector<int> Modes(const RunResult& run) {
  std::vector<int> modes;
  for (const TraceEvent& event : run.Events("mode")) modes.push_back(event.fields["mode"].Int());
  return modes;
}

// Looks at the first 25 rows at most, fewer if the dump is shorter. The words must stand within
// one row, in the same case; a text broken over two rows is not found.
bool ScreenHolds(const std::vector<std::string>& text, const std::string& words) {
  return std::any_of(text.begin(), text.begin() + std::min<size_t>(25, text.size()),
                     [&](const std::string& row) { return row.find(words) != std::string::npos; });
}

TEST(ViewsFlc, EverySizeLandsInItsModeAndEveryRecordedPictureIsAFrame) {
  const struct {
    int w, h, mode, screen_w, screen_h;
  } cases[] = {{320, 200, 0x13, 320, 200}, {97, 61, 0x13, 320, 200},   {321, 200, 0x100, 640, 400},
               {640, 480, 0x101, 640, 480}, {641, 480, 0x103, 800, 600}, {1024, 768, 0x105, 1024, 768},
               {1100, 800, 0x105, 1024, 768}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    ViewerSession session;
    const int count = 4;
    session.AddFile("A.FLC", File(c.w, c.h, count));
    // Spells the mode in hexadecimal for the script: 0x103 / 256 is 1 and 0x103 % 16 is 3, giving
    // 0x103. The middle digit is a fixed 0, so a mode such as 0x112 would come out wrong.
    const std::string hex = c.mode < 0x100 ? "13" : "0x" + std::to_string(c.mode / 256) + "0" + std::to_string(c.mode % 16);
    const RunResult run = session.Run("until-idle\nkey Enter\nuntil-mode " + hex +
                                      "\nrecord @/rec\nwait 400\nkey Esc\nuntil-mode 3\nrecord off\n");
    // An ASSERT leaves the whole test, not just this case, so the sizes after a failed run are not
    // tried.
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(Modes(run), (std::vector<int>{3, c.mode, 3}));
    // Only a frame beyond 1024 x 768 is clipped; it starts at the top left corner and one note is
    // traced. Smaller frames are centred with the halves rounded down: 97 x 61 in 320 x 200 starts
    // at column 111, row 69.
    const bool clipped = c.w > 1024 || c.h > 768;
    EXPECT_EQ(run.Count("note"), clipped ? 1u : 0u);
    const auto frames = Frames(c.w, c.h, count);
    const int left = clipped ? 0 : (c.screen_w - c.w) / 2, top = clipped ? 0 : (c.screen_h - c.h) / 2;
    std::vector<Image> want;
    for (const auto& f : frames) want.push_back(OnScreen(f, c.w, c.h, c.screen_w, c.screen_h, left, top));
    const auto recorded = session.ReadRecording("rec");
    // 400 ms at 30 ms a frame is about 13 pictures, which leaves room above the 8 asked for. The
    // check also makes the indexes 0 and 1 below valid.
    ASSERT_GE(recorded.size(), 2u * count) << "two passes at least";
    // The recording may start on the cleared screen before frame 1; from the first frame on,
    // every picture is the next one in order.
    const size_t first = recorded[0].picture == want[0] ? 0 : 1;
    // Playback may already be past frame 1 when the recording starts, so the order is followed
    // from whichever frame is found here.
    size_t at = std::find(want.begin(), want.end(), recorded[first].picture) - want.begin();
    ASSERT_LT(at, want.size()) << "the first picture is no frame";
    // The last entry is not compared, because recording goes on until mode 3 is back. The
    // remainder takes frame 4 on to frame 1, so a frame skipped or shown twice at the turn of a
    // pass is caught.
    for (size_t k = first + 1; k + 1 < recorded.size(); ++k) {
      at = (at + 1) % want.size();
      EXPECT_TRUE(recorded[k].picture == want[at]) << "picture " << k + 1 << ", frame " << at + 1;
    }
  }
}

TEST(ViewsFlc, ThePlayerAsksTheVesaBiosAsADosProgramDoesAndTheAnswersAreTraced) {
  ViewerSession session;
  session.AddFile("A.FLC", File(800, 600, 3));
  const RunResult run = session.Run("until-idle\nkey Enter\nuntil-mode 103\nwait 300\nkey Esc\nuntil-mode 3\n");
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto answers = run.Events("vbe");
  // Three answers are read by index, and at least one more has to follow for the bank switches.
  ASSERT_GE(answers.size(), 4u);
  // The order is part of the check: controller information first, then the mode's description, and
  // only then the mode set.
  EXPECT_EQ(answers[0].fields["function"].Int(), 0);
  EXPECT_EQ(answers[0].fields["version"].Int(), 0x0102);
  EXPECT_EQ(answers[0].fields["memory_kb"].Int(), 1024);
  EXPECT_EQ(answers[1].fields["function"].Int(), 1);
  EXPECT_EQ(answers[1].fields["mode"].Int(), 0x103);
  EXPECT_EQ(answers[1].fields["width"].Int(), 800);
  // A line takes exactly 800 bytes, with no padding, which the bank count below relies on.
  EXPECT_EQ(answers[1].fields["bytes_per_line"].Int(), 800);
  EXPECT_EQ(answers[1].fields["granularity_kb"].Int(), 64);
  EXPECT_EQ(answers[1].fields["model"].Int(), 4);
  EXPECT_EQ(answers[2].fields["function"].Int(), 2);
  EXPECT_EQ(answers[2].fields["mode"].Int(), 0x103);
  // 800 x 600 dots fill 7.3 windows of 64 KiB: the frames are drawn through banks 0 to 7.
  std::vector<int> banks;
  // Every call must report success, the bank switches included.
  for (const auto& a : answers) {
    EXPECT_EQ(a.fields["ax"].Int(), 0x004F);
    if (a.fields["function"].Int() == 5) banks.push_back(a.fields["position"].Int());
  }
  ASSERT_FALSE(banks.empty());
  // The last dot is at offset 479999, and 479999 / 65536 is 7. A higher bank would mean drawing
  // beyond the picture, a lower one that its bottom was never drawn.
  EXPECT_EQ(*std::max_element(banks.begin(), banks.end()), 7);
  EXPECT_EQ(*std::min_element(banks.begin(), banks.end()), 0);
}

TEST(ViewsFlc, FlcNamesAndMagicNumbersChooseThePath) {
  const Bytes flc = File(40, 30, 3);
  // Each broken file is a copy with one byte changed, so a refusal can come from that field alone.
  // The magic number is stored low byte first, so byte 4 alone turns it into 0xAF44.
  Bytes variant = flc;
  variant[4] = 0x44;  // 0xAF44
  Bytes deep = flc;
  deep[12] = 16;  // a depth of 16 bits
  const struct {
    const char* name;
    Bytes bytes;
    std::vector<int> modes;  // the mode events
    const char* said;        // on the text screen once the list is back; empty: nothing
    size_t tones;
  } cases[] = {
      {"A.FLC", flc, {3, 0x13, 3}, "", 0},
      {"A.CEL", flc, {3, 0x13, 3}, "", 0},
      // An .FLI name is read as an FLI first: mode 13h is set for it, then for the FLC.
      {"A.FLI", flc, {3, 0x13, 3, 0x13, 3}, "", 0},
      {"A.FLC", variant, {3, 3}, "magic number is 0xAF44", 1},
      {"A.FLI", variant, {3, 0x13, 3, 3}, "magic number is 0xAF44", 1},
      {"A.FLC", deep, {3, 3}, "depth is 16 bits a dot", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + std::string(" ") + c.said);
    ViewerSession session;
    session.AddFile(c.name, c.bytes);
    // One script serves the files that play and those that are refused, so it waits fixed times
    // instead of for a graphics mode that a refused file never sets.
    const RunResult run =
        session.Run("until-idle\nkey Enter\nwait 700\nkey Esc\nwait 300\nuntil-idle\ntext @/list.txt\nkey Esc\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(Modes(run), c.modes);
    EXPECT_EQ(run.Count("tone"), c.tones);
    EXPECT_EQ(run.Count("halt"), 0u);
    const auto text = session.ReadTextDump("list.txt");
    if (*c.said != '\0') {
      EXPECT_TRUE(ScreenHolds(text, c.said));
    }
  }
}

// The name alone does not make an animation: the same extension plays above when the content is an
// FLC. Here each byte is 0x0A, so the magic number reads 0x0A0A and no graphics mode is set.
TEST(ViewsFlc, APictureUnderACelNameIsOpenedOnceAndBeepsAsBefore) {
  ViewerSession session;
  Bytes not_flc(200, 0x0A);
  session.AddFile("SUN.CEL", not_flc);
  const RunResult run = session.Run("until-idle\nkey Enter\nwait 700\nuntil-idle\ntext @/list.txt\nkey Esc\n");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.Count("open"), 1u) << "its magic number is read";
  EXPECT_EQ(run.Count("tone"), 1u);
  EXPECT_EQ(Modes(run), (std::vector<int>{3, 3}));
  EXPECT_TRUE(ScreenHolds(session.ReadTextDump("list.txt"), "sun.cel"));
}

// The size decides as well as the display: Mcga refuses 640 x 480 but plays 320 x 200 in mode 13h.
// Ega is turned away earlier, with no second mode set at all.
TEST(ViewsFlc, DisplaysWithoutTheModeSayWhy) {
  const struct {
    DisplayClass display;
    int w, h;
    std::vector<int> modes;
    const char* said;
    size_t stdout_lines;
  } cases[] = {
      {DisplayClass::Mcga, 640, 480, {3, 3}, "Mode not supported", 0},
      {DisplayClass::Pga, 800, 600, {3, 3}, "Mode not supported", 0},
      {DisplayClass::Mcga, 320, 200, {3, 0x13, 3}, "", 0},
      {DisplayClass::Ega, 64, 64, {3}, "This program requires VGA graphics mode!", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(platform::DisplayClassName(c.display)) + " " + std::to_string(c.w));
    ViewerSession session;
    session.AddFile("A.FLC", File(c.w, c.h, 2));
    // The screen is dumped before the first Esc, so that no later key can have cleared the
    // message.
    const RunResult run = session.Run("until-idle\nkey Enter\nwait 700\ntext @/said.txt\nkey Esc\nwait 300\n"
                                      "until-idle\nkey Esc\n",
                                      {c.display});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(Modes(run), c.modes);
    // Only the VGA message goes out through stdout; the unsupported mode is reported on the screen
    // without it.
    EXPECT_EQ(run.Count("stdout"), c.stdout_lines);
    if (*c.said != '\0') {
      EXPECT_TRUE(ScreenHolds(session.ReadTextDump("said.txt"), c.said));
    }
  }
}

TEST(ViewsFlc, CorpusFlcFilesPlayInTheViewer) {
  RETROVIEW_NEED_CORPUS();
  for (const char* name : {"2422.FLC", "TEST.FLC", "HEXPAT.FLC", "SUN.CEL", "HOPPER.FLI"}) {
    SCOPED_TRACE(name);
    ViewerSession session;
    session.AddFileFrom(name, testing_support::CorpusDir() / "flc" / name);
    // For HOPPER.FLI the first mode 13h, set for the attempt as an FLI, can already end this wait;
    // the 1500 ms then give the second one time to come.
    const RunResult run = session.Run("until-idle\nkey Enter\nuntil-mode 13\nwait 1500\nkey Esc\nuntil-mode 3\n"
                                      "until-idle\nkey Esc\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.Count("halt"), 0u);
    const std::vector<int> modes = Modes(run);
    // The FLI name costs one extra mode 13h, as in the A.FLI case above; the other names go
    // straight to the FLC player and set it once.
    EXPECT_EQ(std::count(modes.begin(), modes.end(), 0x13), std::string(name) == "HOPPER.FLI" ? 2 : 1);
  }
}

}  // namespace
}  // namespace views
