#pragma once
// A page's key presses (KeyboardEvent.key, with its modifiers) turned into the BIOS key codes
// the program expects, through the same tables as the other hosts: the US keyboard's for typed
// characters, the window host's codes for the named keys.
#include <cstdint>
#include <optional>
#include <string_view>

namespace host {

struct PageModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

std::optional<uint16_t> BiosKeyForPageKey(std::string_view key, PageModifiers mods);

// F12 and Print Screen save a picture of the screen, as in the window; they never reach the
// program.
bool PageKeyIsScreenshot(std::string_view key);

}  // namespace host
