/*
 * Runs a real window host on SDL without a visible display and checks both directions: SDL events
 * turning into keys, mouse state, screenshots or a stop, and the machine's video turning into
 * pixels and a title. The fixtures choose SDL's drivers, start SDL, open the window, then start a
 * machine and make the window its host; TearDown takes this apart before the base fixture cleans
 * up. Most input is built by hand and given straight to HandleEvent, so SDL's queue matters only
 * where Pump is tested. Drawing happens in PresentIfChanged, which comes before a test reads drawn
 * sizes, pixels or the title bar.
 */
#if RETROVIEW_HAVE_SDL2
#include "host/window/window_host.h"

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/bios.h"
#include "platform/devices/keyboard.h"
#include "platform/dos.h"
#include "platform/devices/video_adapter.h"
#include "platform/render/image.h"
#include "support/machine_fixture.h"

namespace host {
namespace {

// Keeps the leak checker off for a scope: blocks allocated on this thread while it lives are not
// reported. The two calls must balance, and the destructor sees to that even when GTEST_SKIP or
// ASSERT_TRUE returns early. Without __SANITIZE_ADDRESS__ the struct is empty, hence maybe_unused
// where one is declared.
struct LeakCheckPause {
#if defined(__SANITIZE_ADDRESS__)
  LeakCheckPause() { __lsan_disable(); }
  ~LeakCheckPause() { __lsan_enable(); }
#endif
};

// SDL's offscreen video driver: a real window host with no display.
class WindowHostTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    // SDL reads the driver choice while it starts, so the variables and hints have to be set
    // before SDL_Init.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // No sound device: the host runs on silently, which is what it must do without one.
    setenv("SDL_AUDIODRIVER", "none", 1);
    // Without this hint SDL would catch SIGINT and SIGTERM and turn them into SDL_QUIT events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL's software renderer, shown without OpenGL: the GL the offscreen driver finds takes
    // long to start, and the GL libraries keep memory that the leak checker reports.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    {
      // The video and GL drivers that SDL loads while it starts keep memory they never free and
      // are unloaded before exit, so the leak checker cannot tell their blocks from ours; what
      // is allocated from here on is checked as usual.
      [[maybe_unused]] LeakCheckPause pause;
      if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no offscreen video: " << SDL_GetError();
      std::string error;
      ASSERT_TRUE(window_.Open(&error)) << error;
    }
    StartMachine();
    machine().SetHost(&window_);
  }
  void TearDown() override {
    // The machine gets the fixture's own host back before the window closes, so that it is not
    // left with a closed one.
    if (HaveMachine()) machine().SetHost(&host());
    window_.Close();
    SDL_Quit();
    MachineTest::TearDown();
  }
  // SDL's state stands for the machine's: when SDL_Init fails, SetUp skips before a machine is
  // started, yet gtest still calls TearDown.
  bool HaveMachine() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

  static SDL_Event KeyDown(SDL_Keycode sym, uint16_t mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    return event;
  }
  static SDL_Event Wheel(int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = y;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return event;
  }
  static SDL_Event Button(uint32_t type, int x, int y, uint8_t button = SDL_BUTTON_LEFT) {
    SDL_Event event{};
    event.type = type;
    event.button.button = button;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    return event;
  }
  // The host's window: the one window SDL has.
  static SDL_Window* TheWindow() {
    for (uint32_t id = 1; id < 64; ++id) {
      if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
    }
    return nullptr;
  }
  // Calls the mouse driver as a DOS program would through INT 33h, with the function number in AX
  // and, for some functions, a button in BX. The answer comes back in the same registers.
  static platform::Registers Driver(uint16_t function, uint16_t bx = 0) {
    platform::Registers regs;
    regs.ax = function;
    regs.bx = bx;
    platform::Int33(regs);
    return regs;
  }
  // Empties the buffer as it reads, so a later call returns only the keys that came after this
  // one.
  std::vector<uint16_t> TakeKeys() {
    std::vector<uint16_t> keys;
    while (!machine().keyboard().Empty()) keys.push_back(machine().keyboard().Pop());
    return keys;
  }

  WindowHost window_;
};

// A buffer word has the scan code in its high byte and the character in its low byte: Page Down is
// 51h with no character, Enter 1Ch with 0Dh, q 10h with 71h. The letter goes in as a text event,
// since SDL reports typed text apart from key presses.
TEST_F(WindowHostTest, KeysAndTextReachTheKeyboardBuffer) {
  window_.HandleEvent(machine(), KeyDown(SDLK_PAGEDOWN));
  window_.HandleEvent(machine(), KeyDown(SDLK_KP_ENTER, KMOD_NUM));
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  SDL_strlcpy(text.text.text, "q", sizeof text.text.text);
  window_.HandleEvent(machine(), text);
  EXPECT_EQ(TakeKeys(), (std::vector<uint16_t>{0x5100, 0x1C0D, 0x1071}));
}

TEST_F(WindowHostTest, AltEnterAndScreenshotKeysStayWithTheHost) {
  // Screenshots go to the current directory, so the test moves into a temporary one and leaves it
  // again before it is deleted. Two saves must give two numbers, and the title names the later
  // one.
  const auto cwd = std::filesystem::current_path();
  testing_support::TempDir shots;
  std::filesystem::current_path(shots.path());
  window_.HandleEvent(machine(), KeyDown(SDLK_RETURN, KMOD_LALT));
  window_.HandleEvent(machine(), KeyDown(SDLK_F12));
  window_.HandleEvent(machine(), KeyDown(SDLK_PRINTSCREEN));
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(TakeKeys().empty());
  EXPECT_TRUE(std::filesystem::exists(shots.path() / "retroview-0001.png"));
  EXPECT_TRUE(std::filesystem::exists(shots.path() / "retroview-0002.png"));
  EXPECT_EQ(window_.Title(), "retroview - saved retroview-0002.png");
}

TEST_F(WindowHostTest, TitleBarNamesTheFileShownUntilTheListIsBack) {
  root().Write("PICTURES/SUNSET.PCX", {10, 5, 1, 8});
  auto set_mode = [](uint16_t mode) {
    platform::Registers regs;
    regs.ax = mode;
    platform::Int10(regs);
  };
  auto title_bar = [&] {
    window_.PresentIfChanged(machine());
    return window_.TitleBar();
  };
  uint16_t handle = 0;
  ASSERT_EQ(platform::DosOpen("C:\\PICTURES\\NONE.PCX", 2, handle), platform::DosFileNotFound);
  EXPECT_EQ(window_.Title(), "retroview") << "a file that did not open is not shown";
  ASSERT_EQ(platform::DosOpen("C:\\PICTURES\\SUNSET.PCX", 2, handle), platform::DosOk);
  EXPECT_EQ(title_bar(), "retroview - C:\\PICTURES\\SUNSET.PCX");
  // The file is closed while a graphics mode is up, and its name must survive that; the return to
  // text mode 3 is what clears it.
  set_mode(0x13);
  platform::DosClose(handle);
  EXPECT_EQ(title_bar(), "retroview - C:\\PICTURES\\SUNSET.PCX") << "a picture stays after its file is closed";
  set_mode(0x03);
  EXPECT_EQ(title_bar(), "retroview") << "the list is back";
}

TEST_F(WindowHostTest, AltEnterTwiceLeavesTheWindowAtItsOwnSize) {
  window_.PresentIfChanged(machine());
  const std::pair<int, int> before = window_.DrawnSize();
  ASSERT_GT(before.first, 0);
  window_.HandleEvent(machine(), KeyDown(SDLK_RETURN, KMOD_LALT));
  // Presenting between the two key presses lets the host draw in its full-screen state too, so a
  // size kept from there would show in the last comparison.
  window_.PresentIfChanged(machine());
  window_.HandleEvent(machine(), KeyDown(SDLK_RETURN, KMOD_LALT));
  window_.PresentIfChanged(machine());
  EXPECT_EQ(window_.DrawnSize(), before) << "drawn for the size the window has again";
}

TEST_F(WindowHostTest, ClosingTheWindowEndsTheProgramOnce) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  // This event goes through SDL's queue, because Pump fetches its events there. SDL_PushEvent
  // returns 1 when the event was queued.
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  try {
    window_.Pump(machine());
    FAIL() << "the pump should have stopped the program";
  } catch (const platform::HostStop& stop) {
    EXPECT_EQ(stop.status, 0);
  }
  EXPECT_NO_THROW(window_.Pump(machine())) << "the exit chain may still poll";
}

TEST_F(WindowHostTest, WheelTurnsTheMouseWheelAndTypesNoKey) {
  Driver(0x0011);  // the wheel reported
  window_.HandleEvent(machine(), Wheel(2));
  window_.HandleEvent(machine(), Wheel(-9));
  // Turns add up until they are read: 2 - 9 is -7 in SDL's sense, reported with the sign reversed
  // as 7. Reading clears the count, so the single turn below gives -1 and not 6. BH holds a signed
  // byte, hence the cast.
  EXPECT_EQ(static_cast<int8_t>(Driver(0x0003).bh()), 7) << "a turn towards the user counts positive";
  machine().video().SetMode(0x13, true);
  window_.HandleEvent(machine(), Wheel(1));
  EXPECT_TRUE(TakeKeys().empty()) << "a turn of the wheel must not end an animation";
  EXPECT_EQ(static_cast<int8_t>(Driver(0x0003).bh()), -1);
}

TEST_F(WindowHostTest, ButtonsAndMotionReachTheMouseWhereTheyFallOnTheScreen) {
  window_.PresentIfChanged(machine());  // the text screen placed in the window
  int width = 0, height = 0;
  SDL_GetWindowSize(TheWindow(), &width, &height);
  ASSERT_GT(width, 0);
  window_.HandleEvent(machine(), Button(SDL_MOUSEBUTTONDOWN, width / 2, height / 2));
  EXPECT_EQ(Driver(0x0003).bl(), 0x01) << "left button down";
  window_.HandleEvent(machine(), Button(SDL_MOUSEBUTTONUP, width / 2, height / 2));
  window_.HandleEvent(machine(), Button(SDL_MOUSEBUTTONDOWN, width / 2, height / 2, SDL_BUTTON_RIGHT));
  window_.HandleEvent(machine(), Button(SDL_MOUSEBUTTONUP, width / 2, height / 2, SDL_BUTTON_RIGHT));
  const platform::Registers left = Driver(0x0005, 0);
  EXPECT_EQ(left.ax, 0) << "no button down";
  EXPECT_EQ(left.bx, 1);
  EXPECT_EQ(left.cx, 320) << "the middle of the 80 x 25 screen, on a cell's corner";
  // Text positions count 8 units to a cell and are rounded down to the cell's corner: 25 rows make
  // 200 units, whose middle, 100, becomes 96. The last row starts at 24 * 8 = 192, which is what
  // the motion below the window must give.
  EXPECT_EQ(left.dx, 96);
  EXPECT_EQ(Driver(0x0005, 1).bx, 1) << "the right button counted apart";
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = -5;
  motion.motion.y = height + 5;
  window_.HandleEvent(machine(), motion);
  const platform::Registers at = Driver(0x0003);
  EXPECT_EQ(at.cx, 0) << "beyond the window, at the screen's edge";
  EXPECT_EQ(at.dx, 192);
}

// The colour the window shows at (x, y) of its pixels, as 0xRRGGBB.
uint32_t WindowPixel(SDL_Window* window, int x, int y) {
  // Failure gives FFFFFFFFh, which no colour can equal, because a colour fills only the low 24
  // bits.
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr || x < 0 || y < 0 || x >= surface->w || y >= surface->h) return 0xFFFFFFFF;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  const uint8_t* at = static_cast<const uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch +
                      static_cast<size_t>(x) * surface->format->BytesPerPixel;
  uint32_t value = 0;
  std::memcpy(&value, at, surface->format->BytesPerPixel);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  uint8_t r = 0, g = 0, b = 0;
  SDL_GetRGB(value, surface->format, &r, &g, &b);
  return uint32_t{r} << 16 | uint32_t{g} << 8 | b;
}

// Each mode's screen filled with one colour: the window shows that colour in its middle, in the
// window's first shape and in a tall one, where the 4:3 picture leaves black above and below.
TEST_F(WindowHostTest, PresentsEveryModeInAnyWindowShape) {
  struct Case {
    uint8_t mode;
    uint16_t segment;
    uint8_t fill;
    uint32_t colour;
  };
  // In mode 13h the fill is colour 4, red in the default palette. In the last three modes FFh sets
  // all the bits of the dots, which gives white.
  const Case cases[] = {
      {0x03, 0xB800, 0xDB, 0x55FFFF},  // full blocks (code DBh) in light cyan (attribute DBh)
      {0x13, 0xA000, 0x04, 0xAA0000},
      {0x12, 0xA000, 0xFF, 0xFFFFFF},
      {0x10, 0xA000, 0xFF, 0xFFFFFF},
      {0x06, 0xB800, 0xFF, 0xFFFFFF},
  };
  SDL_Window* window = window_.Window();
  ASSERT_NE(window, nullptr);
  for (const bool tall : {false, true}) {
    if (tall) {
      // At 400 wide a 4:3 picture is 300 high, which leaves 200 of the 700 rows black above it and
      // 200 below, so rows 2 and 697 lie well inside the bars.
      SDL_SetWindowSize(window, 400, 700);
      SDL_Event resized{};
      resized.type = SDL_WINDOWEVENT;
      resized.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
      window_.HandleEvent(machine(), resized);
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "mode " << int{c.mode} << (tall ? " tall" : ""));
      machine().video().SetMode(c.mode, true);
      machine().video().Fill(c.segment, 0, c.fill, 0xFFFF);
      platform::RgbImage shown;
      machine().video().Render(shown);
      const uint8_t* middle = shown.rgb.data() + (static_cast<size_t>(shown.height / 2) * shown.width + shown.width / 2) * 3;
      ASSERT_EQ(uint32_t{middle[0]} << 16 | uint32_t{middle[1]} << 8 | middle[2], c.colour) << "the screen as filled";
      window_.PresentIfChanged(machine());
      int width = 0, height = 0;
      SDL_GetWindowSize(window, &width, &height);
      EXPECT_EQ(WindowPixel(window, width / 2, height / 2), c.colour);
      if (tall) {
        EXPECT_GT(height, width);
        EXPECT_EQ(WindowPixel(window, width / 2, 2), 0u) << "black above the picture";
        EXPECT_EQ(WindowPixel(window, width / 2, height - 3), 0u) << "black below it";
      }
    }
  }
}

// A bare X server, with no window manager, as `make demo` has it under Xvfb: nothing makes a
// window full screen there, though SDL takes it to be.
class BareXServerTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb (xvfb) missing";
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    server_ = ::fork();
    ASSERT_GE(server_, 0);
    if (server_ == 0) {
      ::close(fds[0]);
      // With -displayfd the server picks a free display itself and writes its number to this
      // descriptor, so runs side by side do not clash.
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    // The server writes its display number once it takes connections.
    std::string number;
    // Reading stops at the newline, or at end of file if the child dies first. End of file can
    // come only because the parent has closed its own copy of the write end; number then stays
    // empty and the test is skipped.
    char ch = 0;
    while (::read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
    ::close(fds[0]);
    if (number.empty()) GTEST_SKIP() << "Xvfb did not start";
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "none", 1);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    {
      [[maybe_unused]] LeakCheckPause pause;
      if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no X video: " << SDL_GetError();
      std::string error;
      ASSERT_TRUE(window_.Open(&error)) << error;
    }
    StartMachine();
    machine().SetHost(&window_);
  }
  void TearDown() override {
    // SDL has to leave the display before the server is stopped, because Xlib ends the process
    // when it loses its connection.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
      machine().SetHost(&host());
      [[maybe_unused]] LeakCheckPause pause;
      window_.Close();
      SDL_Quit();
    }
    // The check matters: kill with a pid of -1 would signal every process this user may signal.
    // waitpid then collects the child, so that no zombie stays behind.
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      ::waitpid(server_, nullptr, 0);
    }
    MachineTest::TearDown();
  }

  pid_t server_ = -1;
  WindowHost window_;
};

TEST_F(BareXServerTest, AltEnterDrawsForTheSizeTheWindowHas) {
  window_.PresentIfChanged(machine());
  const std::pair<int, int> windowed = window_.DrawnSize();
  ASSERT_EQ(windowed, std::make_pair(960, 720)) << "the window of a 1280 x 1024 screen";
  SDL_Event alt_enter{};
  alt_enter.type = SDL_KEYDOWN;
  alt_enter.key.keysym.sym = SDLK_RETURN;
  alt_enter.key.keysym.mod = KMOD_LALT;
  // SDL takes the window to be full screen from here on, although it keeps its 960 x 720, so
  // drawing for the size of the screen would fail the next check.
  window_.HandleEvent(machine(), alt_enter);
  window_.PresentIfChanged(machine());
  EXPECT_EQ(window_.DrawnSize(), windowed) << "not the 1280 x 1024 that no window manager granted";
  window_.HandleEvent(machine(), alt_enter);
  window_.PresentIfChanged(machine());
  EXPECT_EQ(window_.DrawnSize(), windowed);
}

}  // namespace
}  // namespace host
#endif  // RETROVIEW_HAVE_SDL2
