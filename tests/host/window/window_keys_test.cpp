/*
 * Checks how SDL key presses and text input become BIOS key words. The two sources share the work:
 * BiosKeyForKeyDown answers for cursor, function, Ctrl and Alt keys and returns nullopt for keys
 * that type a character, which BiosKeysForText then supplies, so one press does not give two keys.
 * WindowCommandFor picks out the presses that the host acts on itself.
 */
#if RETROVIEW_HAVE_SDL2
#include "host/window/window_keys.h"

#include <gtest/gtest.h>

namespace host {
namespace {

struct Case {
  const char* name;
  SDL_Keycode sym;
  uint16_t mod;
  // nullopt means that the press alone gives no key word.
  std::optional<uint16_t> code;
};

TEST(WindowKeys, KeyPressesGiveTheBiosCodes) {
  // Ctrl keeps the scan code and gives the control character: c is scan 2Eh and character 3, so
  // 2E03h. Alt leaves the character zero: x is 2D00h.
  const Case cases[] = {
      {"up", SDLK_UP, KMOD_NONE, 0x4800},
      {"down", SDLK_DOWN, KMOD_NONE, 0x5000},
      {"left", SDLK_LEFT, KMOD_NONE, 0x4B00},
      {"right", SDLK_RIGHT, KMOD_NONE, 0x4D00},
      {"page up", SDLK_PAGEUP, KMOD_NONE, 0x4900},
      {"page down", SDLK_PAGEDOWN, KMOD_NONE, 0x5100},
      {"home", SDLK_HOME, KMOD_NONE, 0x4700},
      {"end", SDLK_END, KMOD_NONE, 0x4F00},
      {"enter", SDLK_RETURN, KMOD_NONE, 0x1C0D},
      {"keypad enter", SDLK_KP_ENTER, KMOD_NUM, 0x1C0D},
      {"esc", SDLK_ESCAPE, KMOD_NONE, 0x011B},
      {"backspace", SDLK_BACKSPACE, KMOD_NONE, 0x0E08},
      {"tab", SDLK_TAB, KMOD_NONE, 0x0F09},
      {"shift tab", SDLK_TAB, KMOD_LSHIFT, 0x0F00},
      {"F1", SDLK_F1, KMOD_NONE, 0x3B00},
      {"F10", SDLK_F10, KMOD_NONE, 0x4400},
      {"F11 has no code for the BIOS services", SDLK_F11, KMOD_NONE, std::nullopt},
      {"ctrl c", SDLK_c, KMOD_LCTRL, 0x2E03},
      {"alt x", SDLK_x, KMOD_LALT, 0x2D00},
      {"alt 1", SDLK_1, KMOD_LALT, 0x7800},
      {"keypad 8 as a cursor key", SDLK_KP_8, KMOD_NONE, 0x4800},
      {"keypad 3 as a cursor key", SDLK_KP_3, KMOD_NONE, 0x5100},
      {"keypad 8 with Num Lock types through text input", SDLK_KP_8, KMOD_NUM, std::nullopt},
      {"a letter types through text input", SDLK_a, KMOD_LSHIFT, std::nullopt},
      {"space types through text input", SDLK_SPACE, KMOD_NONE, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(BiosKeyForKeyDown(c.sym, c.mod), c.code) << c.name;
}

TEST(WindowKeys, TextInputGivesCharactersWithUsScanCodes) {
  // A shifted character keeps the scan code of its key: the question mark is 3Fh on the slash key,
  // 35h.
  EXPECT_EQ(BiosKeysForText("aZ 1?"), (std::vector<uint16_t>{0x1E61, 0x2C5A, 0x3920, 0x0231, 0x353F}));
  EXPECT_EQ(BiosKeysForText("\xc3\xa9x"), (std::vector<uint16_t>{0x2D78})) << "beyond ASCII is skipped";
  EXPECT_TRUE(BiosKeysForText("").empty());
  EXPECT_TRUE(TextInputTypes(KMOD_NONE));
  EXPECT_TRUE(TextInputTypes(KMOD_LSHIFT | KMOD_CAPS));
  EXPECT_TRUE(TextInputTypes(KMOD_RALT)) << "AltGr types characters";
  // Left Alt and Ctrl presses already give their code on key down, so text from them would be a
  // second key.
  EXPECT_FALSE(TextInputTypes(KMOD_LALT));
  EXPECT_FALSE(TextInputTypes(KMOD_LCTRL));
}

TEST(WindowKeys, WindowCommandsStayWithTheHost) {
  EXPECT_EQ(WindowCommandFor(SDLK_RETURN, KMOD_LALT), WindowCommand::ToggleFullScreen);
  EXPECT_EQ(WindowCommandFor(SDLK_KP_ENTER, KMOD_RALT), WindowCommand::ToggleFullScreen);
  EXPECT_EQ(WindowCommandFor(SDLK_RETURN, KMOD_NONE), WindowCommand::None);
  EXPECT_EQ(WindowCommandFor(SDLK_F12, KMOD_NONE), WindowCommand::Screenshot);
  EXPECT_EQ(WindowCommandFor(SDLK_PRINTSCREEN, KMOD_NONE), WindowCommand::Screenshot);
  // F10 has a BIOS code, 4400h, and so has to pass through to the machine.
  EXPECT_EQ(WindowCommandFor(SDLK_F10, KMOD_NONE), WindowCommand::None);
}

}  // namespace
}  // namespace host
#endif  // RETROVIEW_HAVE_SDL2
