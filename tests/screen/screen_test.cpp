#include "screen/screen.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/devices/video_adapter.h"
#include "platform/runtime.h"
#include "platform/sha256.h"
#include "platform/video_memory.h"
#include "support/machine_fixture.h"

namespace {

using screen::Screen;

class ScreenTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    StartMachine();
    screen::InitScreenModule();
  }
  uint8_t Mode() { return machine().video().Mode(); }
  bool AllZero(const uint8_t* page) {
    return std::all_of(page, page + screen::ScreenPageSize, [](uint8_t b) { return b == 0; });
  }
};

TEST_F(ScreenTest, StartsWithAnEmptyTable) {
  EXPECT_EQ(Screen.DrawPage, nullptr);
  EXPECT_EQ(Screen.PageCount, 0);
  for (auto* slot : Screen.ScreenPages) EXPECT_EQ(slot, nullptr);
}

TEST_F(ScreenTest, OneOrNoPageIsTheDisplayMemoryAlone) {
  for (uint8_t count : {0, 1}) {
    SCOPED_TRACE(count);
    const int32_t heap_before = platform::MemAvail();
    screen::InitScreenPages(count);
    EXPECT_EQ(Mode(), 0x13);
    EXPECT_EQ(Screen.SavedVideoMode, 0x03);
    EXPECT_EQ(Screen.ScreenPages[1], platform::DisplayMemoryA000());
    EXPECT_EQ(Screen.DrawPage, Screen.ScreenPages[1]);
    for (int slot = 2; slot <= screen::MaxPages; ++slot) EXPECT_EQ(Screen.ScreenPages[slot], nullptr);
    EXPECT_EQ(Screen.PageCount, count);
    EXPECT_EQ(platform::MemAvail(), heap_before);
    screen::DoneScreenPages();
    EXPECT_EQ(Mode(), 0x03);
    EXPECT_EQ(Screen.PageCount, 1);
  }
}

TEST_F(ScreenTest, EightPagesAreSevenCopiesOfTheClearedScreen) {
  const int32_t heap_before = platform::MemAvail();
  screen::InitScreenPages(8);
  for (int slot = 2; slot <= 8; ++slot) {
    ASSERT_NE(Screen.ScreenPages[slot], nullptr);
    EXPECT_TRUE(AllZero(Screen.ScreenPages[slot])) << "slot " << slot;
  }
  EXPECT_LE(platform::MemAvail(), heap_before - 7 * int32_t{screen::ScreenPageSize});

  Screen.DrawPage[0] = 7;
  Screen.DrawPage[63999] = 9;
  screen::CopyPage(1, 5);  // saves the screen
  EXPECT_EQ(Screen.ScreenPages[5][0], 7);
  EXPECT_EQ(Screen.ScreenPages[5][63999], 9);
  screen::CopyPage(2, 1);  // shows a page
  EXPECT_TRUE(AllZero(Screen.DrawPage));

  screen::DoneScreenPages();
  EXPECT_EQ(platform::MemAvail(), heap_before);
  for (int slot = 2; slot <= 8; ++slot) EXPECT_EQ(Screen.ScreenPages[slot], nullptr);
}

TEST_F(ScreenTest, DoneTwiceFreesNothingMoreAndSetsTheSavedModeAgain) {
  screen::InitScreenPages(3);
  screen::DoneScreenPages();
  const int32_t heap_after_first = platform::MemAvail();
  screen::DoneScreenPages();
  EXPECT_EQ(platform::MemAvail(), heap_after_first);
  EXPECT_EQ(Mode(), 0x03);
  EXPECT_EQ(Screen.PageCount, 1);
}

TEST_F(ScreenTest, ASecondInitRecordsMode13AsTheSavedMode) {
  screen::InitScreenPages(1);
  screen::InitScreenPages(1);
  EXPECT_EQ(Screen.SavedVideoMode, 0x13);
}

TEST_F(ScreenTest, ModeSetLoadsTheDefaultPaletteIntoTheDac) {
  screen::InitScreenPages(1);
  const auto& dac = machine().video().Dac();
  EXPECT_EQ(dac[1], (platform::DacEntry{0, 0, 42}));
  EXPECT_EQ(dac[255], (platform::DacEntry{63, 63, 63}));
  for (int i = 0; i < 256; ++i) {
    const platform::DacEntry expected{screen::DefaultPalette[3 * i], screen::DefaultPalette[3 * i + 1],
                                      screen::DefaultPalette[3 * i + 2]};
    ASSERT_EQ(dac[i], expected) << "entry " << i;
  }
}

// The whole table is pinned by its digest, taken from the table as published, so that any
// slip in an entry shows; what can be derived is checked as such: the first 16 entries are the
// text colours at levels 0, 21, 42 and 63 (brown in place of dark yellow), and every value fits
// the DAC's 6 bits.
TEST_F(ScreenTest, DefaultPaletteIsThePublishedTableAndStartsWithTheTextColours) {
  EXPECT_EQ(platform::Sha256Hex(screen::DefaultPalette),
            "cb702d54618e4314525c641b917070703d123e4a7a04300e8fdb569bab804ae4");
  for (int i = 0; i < 16; ++i) {
    const int bright = (i & 8) ? 21 : 0;
    const auto level = [&](int bit) { return (i & bit) ? 42 + bright : bright; };
    const int green = i == 6 ? 21 : level(2);
    EXPECT_EQ(screen::DefaultPalette[3 * i], level(4)) << i;
    EXPECT_EQ(screen::DefaultPalette[3 * i + 1], green) << i;
    EXPECT_EQ(screen::DefaultPalette[3 * i + 2], level(1)) << i;
  }
  EXPECT_TRUE(std::all_of(screen::DefaultPalette.begin(), screen::DefaultPalette.end(),
                          [](uint8_t v) { return v <= 63; }));
}

TEST_F(ScreenTest, CountsPastTheTableTouchNoSlotBeyondIt) {
  const int32_t heap_before = platform::MemAvail();
  screen::InitScreenPages(200);
  EXPECT_EQ(Screen.PageCount, 200);
  for (int slot = 2; slot <= 8; ++slot) EXPECT_NE(Screen.ScreenPages[slot], nullptr);
  screen::CopyPage(1, 9);  // no such slot: nothing happens
  screen::DoneScreenPages();
  EXPECT_EQ(platform::MemAvail(), heap_before);
}

TEST_F(ScreenTest, WaitRetraceReturnsOncePerFrameAsTheRetraceBegins) {
  auto& video = machine().video();
  constexpr double kPeriodNs = 14'268'000.0;
  screen::WaitRetrace();
  const int64_t first = machine().NowNs();
  // The read that saw the bit rise lets the machine run on to the bit's next change, the end
  // of this short retrace: the next one starts a frame period minus the retrace later.
  EXPECT_NEAR(static_cast<double>(video.NextRetraceStartNs(first) - first), kPeriodNs - 63'600.0, 100'000.0);
  // Called again at once it waits for the next retrace, not the one just seen.
  screen::WaitRetrace();
  EXPECT_NEAR(static_cast<double>(machine().NowNs() - first), kPeriodNs, 100'000.0);
}

class ScreenShortHeapTest : public testing_support::MachineTest {};

TEST_F(ScreenShortHeapTest, PagesTheHeapCannotGiveStayEmpty) {
  StartMachine(platform::DisplayClass::Vga, 200);  // room for about three pages
  screen::InitScreenModule();
  const int32_t heap_before = platform::MemAvail();
  screen::InitScreenPages(8);
  int held = 0;
  for (int slot = 2; slot <= 8; ++slot) held += Screen.ScreenPages[slot] != nullptr;
  EXPECT_GT(held, 0);
  EXPECT_LT(held, 7);
  screen::CopyPage(1, 8);  // an empty slot is passed over
  screen::CopyPage(8, 1);
  screen::DoneScreenPages();
  EXPECT_EQ(platform::MemAvail(), heap_before);
}

}  // namespace
