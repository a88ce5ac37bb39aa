#pragma once
// SDL key events turned into the BIOS key codes the program expects. Keys that type a character
// come through SDL's text input (so the user's own layout decides the character, and the US
// keyboard's scan code goes with it); the others, and Ctrl or Alt with a key, come from the key
// press itself.
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace host {

// The code for a key press, or nothing when the press is left to text input or has no BIOS code.
std::optional<uint16_t> BiosKeyForKeyDown(SDL_Keycode sym, uint16_t mod);

// Whether text input that arrives while these modifiers are held is a typed character (not Alt
// or Ctrl with a key, which the key press already gave).
bool TextInputTypes(uint16_t mod);

// The codes for the characters of a text input event (UTF-8); characters beyond ASCII have no
// key on the keyboard the program knows and are skipped.
std::vector<uint16_t> BiosKeysForText(const char* utf8);

// Window-level commands that never reach the program.
enum class WindowCommand { None, ToggleFullScreen, Screenshot };
WindowCommand WindowCommandFor(SDL_Keycode sym, uint16_t mod);

}  // namespace host
