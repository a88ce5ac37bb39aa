/*
 * Runs a TerminalHost on the slave side of a pseudo-terminal and plays the terminal from the other
 * side, typing bytes, resizing the window and reading back what was drawn. The fixture starts the
 * machine first, then the host, then ties the two together; tests change the video mode, the keys
 * or the window size and call Pump, which both takes input and redraws. Output is judged by its
 * escape sequences: ESC P opens a sixel image, ESC _G a kitty one, and ESC [2J clears for a full
 * redraw. Redraws are limited in rate, so a test that needs a second one waits first, and a large
 * image has to be read while it is being written.
 */
#include "host/terminal/terminal_host.h"

#include <termios.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <ostream>
#include <thread>

#include "host/terminal_pty.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/video_adapter.h"
#include "support/machine_fixture.h"

namespace platform {

// Found by GoogleTest beside the type, so that a test's parameter shows as the class's name.
inline void PrintTo(DisplayClass display, std::ostream* os) { *os << DisplayClassName(display); }

}  // namespace platform

namespace host {
namespace {

class TerminalHostTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    pty_.Resize(80, 25);
    StartMachine(display_class_);
    std::string error;
    ASSERT_TRUE(terminal_.Start(&error)) << error;
    machine().SetHost(&terminal_);
  }
  void TearDown() override {
    // The machine goes back to the fixture's own host before terminal_ stops, so that nothing done
    // during teardown reaches a stopped host.
    machine().SetHost(&host());
    terminal_.Stop();
    MachineTest::TearDown();
  }
  // A pump whose output may be more than the pseudo-terminal holds (an image): read while it
  // writes.
  std::string PumpReading() {
    // Pump writes on this thread and would block for good once the pseudo-terminal is full, hence
    // the second thread that empties it. The flag is atomic because both threads use it; the
    // string needs no lock, since this thread touches it only after join. The last Drain picks up
    // what was written after the reader's final look.
    std::atomic<bool> done{false};
    std::string out;
    std::thread reader([&] {
      while (!done.load()) {
        out += pty_.Drain();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    terminal_.Pump(machine());
    done.store(true);
    reader.join();
    return out + pty_.Drain();
  }
  // The redraw is held to about 60 a second; a test that needs the next one waits it out.
  static void WaitForNextRedraw() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

  platform::DisplayClass display_class_ = platform::DisplayClass::Vga;
  Pty pty_;
  // Declared after pty_ because its initializer calls pty_.slave(), and members are built in the
  // order of declaration.
  TerminalHost terminal_{pty_.slave(), pty_.slave(), ColourDepth::TrueColour};
};

// One row gives the two ways a terminal can tell its cell size, and what must come of them. The
// cell stays {} where symbols are expected.
struct CellAnswerCase {
  const char* name;
  int width_dots;   // the window's size in dots, as the terminal's size gives it (0: not given)
  int height_dots;
  std::string reply;  // to the cell size query
  bool pixels;        // an image is drawn, else symbols
  CellSize cell;
};

// A cell size is believed only within bounds: cells of 2000 x 2000 dots made chafa write out of
// bounds, cells of hundreds of dots or a window of 24000 x 15000 made GLib give up on an
// allocation. A terminal that answers so is drawn in symbols.
TEST_F(TerminalHostTest, CellSizesOutOfBoundsAreRefusedForSymbols) {
  // A window's dots are divided by its 80 x 25 cells: 800 x 500 gives 10 x 20, 24000 x 15000 gives
  // 300 x 600, and 80 x 25 gives 1 x 1. The reply names the height before the width, so 6;20;10 is
  // a cell 10 wide and 20 high. The last row shows that a refused window size still leaves the
  // reply to be used.
  const CellAnswerCase cases[] = {
      {"a window of 800 x 500 dots", 800, 500, "", true, {10, 20}},
      {"a cell of 10 x 20 in the reply", 0, 0, "\x1b[6;20;10t", true, {10, 20}},
      {"a window of 24000 x 15000 dots", 24000, 15000, "", false, {}},
      {"a cell of 2000 x 2000 in the reply", 0, 0, "\x1b[6;2000;2000t", false, {}},
      {"a cell of 400 x 5000 in the reply", 0, 0, "\x1b[6;5000;400t", false, {}},
      {"a cell beyond six digits", 0, 0, "\x1b[6;99999999;99999999t", false, {}},
      {"a cell of one dot", 80, 25, "", false, {}},
      {"a window out of bounds, the reply within", 24000, 15000, "\x1b[6;16;8t", true, {8, 16}},
  };
  for (const CellAnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalHost terminal(pty_.slave(), pty_.slave(), ColourDepth::TrueColour);
    // Both hosts use the same slave, so the fixture's one stops before the local one starts. Stop
    // runs here for each case and once more in TearDown, so it has to bear being called on a host
    // already stopped.
    terminal_.Stop();
    pty_.Resize(80, 25, c.width_dots, c.height_dots);
    std::string error;
    ASSERT_TRUE(terminal.Start(&error)) << error;
    machine().SetHost(&terminal);
    // The answers are typed ahead, since nobody replies while ChooseGraphics runs on this thread.
    // The device attributes answer comes last, behind the cell size reply if there is one.
    pty_.Type(c.reply + "\x1b[?62;4c");
    terminal.ChooseGraphics(GraphicsProtocol::Sixel, {"xterm", "", "", "", ""});
    EXPECT_EQ(terminal.Cell(), c.cell);
    machine().video().SetMode(0x13, true);
    // Drops what Start and ChooseGraphics wrote, so that the search for ESC P below sees the
    // output of Pump alone.
    pty_.Drain();
    std::atomic<bool> done{false};
    std::string shown;
    // The same reading thread as in PumpReading, which cannot serve here because it pumps
    // terminal_ and not the local host.
    std::thread reader([&] {
      while (!done.load()) {
        shown += pty_.Drain();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    terminal.Pump(machine());
    done.store(true);
    reader.join();
    shown += pty_.Drain();
    EXPECT_EQ(shown.find("\x1bP") != std::string::npos, c.pixels) << "an image, not symbols";
    machine().video().SetMode(0x03, true);
    // The local host dies at the end of this pass, so the machine must let go of its pointer
    // first.
    machine().SetHost(&terminal_);
    terminal.Stop();
  }
  pty_.Resize(80, 25);
}

// Every display class starts in its own text mode (07h on the monochrome adapter, 03h else).
class TerminalHostDisplayTest : public TerminalHostTest, public testing::WithParamInterface<platform::DisplayClass> {
 protected:
  // Set in the constructor because SetUp, which runs after it, hands the value to StartMachine.
  TerminalHostDisplayTest() { display_class_ = GetParam(); }
};

TEST_P(TerminalHostDisplayTest, TheTextModeIsShownAsTextEvenWhereImagesAreTaken) {
  terminal_.ChooseGraphics(GraphicsProtocol::Sixel, {"xterm", "", "", "", ""});
  uint8_t* cells = machine().video().CgaMemory();
  // A text cell is two bytes, the character and then its attribute, so the six letters fill the
  // first 12 bytes; 07h is light grey on black.
  for (char ch : std::string("LISTED")) {
    *cells++ = static_cast<uint8_t>(ch);
    *cells++ = 0x07;
  }
  const std::string shown = PumpReading();
  EXPECT_NE(shown.find("LISTED"), std::string::npos) << "the text as text";
  EXPECT_EQ(shown.find("\x1bP"), std::string::npos) << "no image of the text";
}

INSTANTIATE_TEST_SUITE_P(EveryClass, TerminalHostDisplayTest,
                         testing::Values(platform::DisplayClass::Vga, platform::DisplayClass::Ega,
                                         platform::DisplayClass::Cga, platform::DisplayClass::Mcga,
                                         platform::DisplayClass::Pga, platform::DisplayClass::Mono),
                         [](const testing::TestParamInfo<platform::DisplayClass>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names and wants no two alike, so DisplayClassName must keep to that
                           // for the classes listed.
                           return std::string(platform::DisplayClassName(info.param));
                         });

TEST_F(TerminalHostTest, TypedKeysReachTheKeyboardBuffer) {
  pty_.Type("\x1b[Bq\r");
  terminal_.Pump(machine());
  ASSERT_EQ(machine().keyboard().Count(), 3u);
  // Keys come out in the order typed, with the scan code in the high byte and the character in the
  // low one: 5000h is cursor down, which has no character, and 1071h is scan code 10h with 'q'
  // (71h).
  EXPECT_EQ(machine().keyboard().Pop(), 0x5000);
  EXPECT_EQ(machine().keyboard().Pop(), 0x1071);
  EXPECT_EQ(machine().keyboard().Pop(), 0x1C0D);
}

TEST_F(TerminalHostTest, SleepWakesForInputAndDeliversIt) {
  pty_.Type("a");
  // The key is typed before the sleep begins, and SleepUntil itself must put it in the keyboard
  // buffer: no Pump follows.
  terminal_.SleepUntil(machine(), machine().NowNs() + 5'000'000'000);
  ASSERT_EQ(machine().keyboard().Count(), 1u);
  EXPECT_EQ(machine().keyboard().Pop(), 0x1E61);
}

TEST_F(TerminalHostTest, DrawsTheTextScreenOnceUntilItChanges) {
  terminal_.Pump(machine());
  const std::string first = pty_.Drain();
  EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
  // At 60 a second a redraw is due about every 16.7 ms, so after this wait of 20 ms the silence
  // comes from the unchanged screen and not from the rate limit.
  WaitForNextRedraw();
  terminal_.Pump(machine());
  EXPECT_EQ(pty_.Drain(), "") << "nothing visible changed";
}

TEST_F(TerminalHostTest, SmallTerminalGetsTheMessageUntilItGrows) {
  // The signal is raised by hand after each resize. raise does not return before a handler has
  // run, so the next Pump already knows of the change.
  pty_.Resize(60, 20);
  ::raise(SIGWINCH);
  terminal_.Pump(machine());
  const std::string small = pty_.Drain();
  EXPECT_NE(small.find(TooSmallMessage(60, 20)), std::string::npos) << small;
  pty_.Resize(100, 30);
  ::raise(SIGWINCH);
  WaitForNextRedraw();
  terminal_.Pump(machine());
  const std::string redrawn = pty_.Drain();
  EXPECT_NE(redrawn.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(redrawn.find("retroview needs"), std::string::npos);
}

TEST_F(TerminalHostTest, KeysDoNotReachAListThatCannotBeShown) {
  pty_.Resize(60, 20);
  ::raise(SIGWINCH);
  pty_.Type("\r");
  terminal_.Pump(machine());
  EXPECT_TRUE(machine().keyboard().Empty()) << "a blind Enter would play a file";
  machine().video().SetMode(0x13, true);
  WaitForNextRedraw();
  pty_.Type("\r");
  terminal_.Pump(machine());
  // One key and not two also proves that the first Enter was thrown away, not held back until the
  // picture came.
  EXPECT_EQ(machine().keyboard().Count(), 1u) << "a picture is shown at any size; its key passes";
  machine().video().SetMode(0x03, true);
  // Empties the buffer and the output, so that the last two checks speak of the third Enter and
  // the 80 x 24 redraw alone.
  machine().keyboard().Pop();
  pty_.Drain();
  pty_.Resize(80, 24);
  ::raise(SIGWINCH);
  WaitForNextRedraw();
  pty_.Type("\r");
  terminal_.Pump(machine());
  EXPECT_EQ(machine().keyboard().Count(), 1u) << "80 x 24 shows the list";
  EXPECT_EQ(pty_.Drain().find("retroview needs"), std::string::npos);
}

TEST_F(TerminalHostTest, StopSignalEndsTheProgramInOrder) {
  ::raise(SIGTERM);
  // raise has already returned normally by now: the stop surfaces as an exception out of Pump, on
  // the caller's stack. SIGTERM is 15, so the status is 143, the shell's way of reporting a death
  // by signal.
  try {
    terminal_.Pump(machine());
    FAIL() << "the pump should have stopped the program";
  } catch (const platform::HostStop& stop) {
    EXPECT_EQ(stop.status, 128 + SIGTERM);
  }
  EXPECT_NO_THROW(terminal_.Pump(machine())) << "the stop is given once; the exit chain may still poll";
}

TEST_F(TerminalHostTest, StopPutsTheTerminalBack) {
  termios raw{};
  ASSERT_EQ(::tcgetattr(pty_.slave(), &raw), 0);
  EXPECT_EQ(raw.c_lflag & ICANON, 0u);
  // Drops the start-up output, so that the comparison at the end can ask for the restore sequence
  // and nothing else.
  pty_.Drain();
  terminal_.Stop();
  termios after{};
  ASSERT_EQ(::tcgetattr(pty_.slave(), &after), 0);
  EXPECT_NE(after.c_lflag & ICANON, 0u);
  EXPECT_EQ(pty_.Drain(), kTerminalRestoreSequence);
}

TEST_F(TerminalHostTest, KittyPicturesAreDeletedForTextAndAtTheEnd) {
  terminal_.ChooseGraphics(GraphicsProtocol::Kitty, {"xterm-kitty", "", "1", "", ""});
  EXPECT_EQ(terminal_.Graphics(), GraphicsProtocol::Kitty);
  machine().video().SetMode(0x13, true);
  const std::string picture = PumpReading();
  EXPECT_NE(picture.find("\x1b_Ga=T"), std::string::npos) << "an image, not cells";
  WaitForNextRedraw();
  terminal_.Pump(machine());
  EXPECT_EQ(pty_.Drain(), "") << "the same picture is not sent again";
  machine().video().SetMode(0x03, true);
  // A slow present is followed by the next no sooner than it took.
  std::string text;
  // The wait grows with the time the picture took, so a fixed one would not do; 200 rounds of 20
  // ms allow at least 4 seconds before the test gives up.
  for (int i = 0; i < 200 && text.empty(); ++i) {
    WaitForNextRedraw();
    text = PumpReading();
  }
  // rfind with position 0 matches only at the very start, so nothing at all may be sent ahead of
  // the deletion.
  EXPECT_EQ(text.rfind(kKittyDeleteImages, 0), 0u) << "the picture goes before the text comes";
  EXPECT_NE(text.find("\x1b[2J"), std::string::npos);
  terminal_.Stop();
  // Stop sends the deletion again although the change to text already did, and sends it before the
  // restore sequence.
  EXPECT_EQ(pty_.Drain(), std::string(kKittyDeleteImages) + std::string(kTerminalRestoreSequence));
}

TEST_F(TerminalHostTest, SixelPictureStaysAboveTheBottomRow) {
  terminal_.ChooseGraphics(GraphicsProtocol::Sixel, {"tmux-256color", "", "", "", ""});
  machine().video().SetMode(0x13, true);
  const std::string picture = PumpReading();
  const size_t begin = picture.find("\x1bP");
  ASSERT_NE(begin, std::string::npos);
  // If the clear were missing, find would give npos, the largest size_t, and the check would fail
  // as well.
  EXPECT_LT(picture.find("\x1b[0;40m\x1b[2J"), begin) << "black around the picture, whatever the terminal's background";
  // 80 x 24 cells of the assumed 10 x 20 pixels above the bottom row: at most 24 x 20 pixels
  // high, so the terminal never scrolls.
  const size_t raster = picture.find('"', begin);
  ASSERT_NE(raster, std::string::npos);
  int aspect_num = 0, aspect_den = 0, width = 0, height = 0;
  // A sixel image's raster attributes follow a double quote: two numbers for the pixel aspect,
  // then width and height in pixels.
  ASSERT_EQ(std::sscanf(picture.c_str() + raster, "\"%d;%d;%d;%d", &aspect_num, &aspect_den, &width, &height), 4);
  EXPECT_LE(height, 24 * 20);
  // The room is 800 x 480 pixels, so height is the limit and a 4:3 picture comes to 640 x 480. The
  // tolerance leaves space for rounding: at 480 high, widths from about 616 to 664 pass.
  EXPECT_NEAR(static_cast<double>(width) / height, 4.0 / 3.0, 0.05);
  terminal_.Stop();
  EXPECT_EQ(pty_.Drain(), kTerminalRestoreSequence) << "sixel scrolling never touched";
}

}  // namespace
}  // namespace host
