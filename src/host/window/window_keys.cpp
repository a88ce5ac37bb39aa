/*
 * Turns SDL keys and text into 16-bit BIOS codes, scan code in the high byte and ASCII in the low
 * one, and picks out the window's own shortcuts. A key press is looked up in the fixed tables
 * first, then handled by rule; an empty result leaves the character to text input. The press and
 * text paths test Alt and Ctrl through the same helpers, so that one keystroke is not delivered
 * twice.
 */
#include "host/window/window_keys.h"

#include "host/terminal/terminal_keys.h"

namespace host {

namespace {

struct KeyCode {
  SDL_Keycode sym;
  uint16_t code;
};

// Keys whose code does not depend on the modifiers.
constexpr KeyCode kFixedKeys[] = {
    {SDLK_UP, 0x4800},       {SDLK_DOWN, 0x5000},      {SDLK_LEFT, 0x4B00},   {SDLK_RIGHT, 0x4D00},
    {SDLK_PAGEUP, 0x4900},   {SDLK_PAGEDOWN, 0x5100},  {SDLK_HOME, 0x4700},   {SDLK_END, 0x4F00},
    {SDLK_INSERT, 0x5200},   {SDLK_DELETE, 0x5300},    {SDLK_RETURN, 0x1C0D}, {SDLK_KP_ENTER, 0x1C0D},
    {SDLK_ESCAPE, 0x011B},   {SDLK_BACKSPACE, 0x0E08}, {SDLK_F1, 0x3B00},     {SDLK_F2, 0x3C00},
    {SDLK_F3, 0x3D00},       {SDLK_F4, 0x3E00},        {SDLK_F5, 0x3F00},     {SDLK_F6, 0x4000},
    {SDLK_F7, 0x4100},       {SDLK_F8, 0x4200},        {SDLK_F9, 0x4300},     {SDLK_F10, 0x4400},
};

// The keypad's cursor keys, which it is while Num Lock is off; with Num Lock on it types digits.
constexpr KeyCode kKeypadKeys[] = {
    {SDLK_KP_8, 0x4800}, {SDLK_KP_2, 0x5000}, {SDLK_KP_4, 0x4B00}, {SDLK_KP_6, 0x4D00},
    {SDLK_KP_9, 0x4900}, {SDLK_KP_3, 0x5100}, {SDLK_KP_7, 0x4700}, {SDLK_KP_1, 0x4F00},
    {SDLK_KP_0, 0x5200}, {SDLK_KP_PERIOD, 0x5300},
};

std::optional<uint16_t> Find(const KeyCode* begin, const KeyCode* end, SDL_Keycode sym) {
  for (const KeyCode* k = begin; k != end; ++k) {
    if (k->sym == sym) return k->code;
  }
  return std::nullopt;
}

// Left Alt only: on many layouts the right one is AltGr, which types characters.
bool AltHeld(uint16_t mod) { return (mod & KMOD_LALT) != 0; }
bool CtrlHeld(uint16_t mod) { return (mod & KMOD_CTRL) != 0; }

}  // namespace

std::optional<uint16_t> BiosKeyForKeyDown(SDL_Keycode sym, uint16_t mod) {
  // Modifiers are ignored here: Ctrl+Left still gives 0x4B00.
  if (auto code = Find(std::begin(kFixedKeys), std::end(kFixedKeys), sym)) return code;
  if ((mod & KMOD_NUM) == 0) {
    if (auto code = Find(std::begin(kKeypadKeys), std::end(kKeypadKeys), sym)) return code;
  }
  if (sym == SDLK_TAB) return (mod & KMOD_SHIFT) ? uint16_t{0x0F00} : uint16_t{0x0F09};
  if (sym >= SDLK_a && sym <= SDLK_z) {
    const auto letter = static_cast<uint8_t>(sym);
    if (AltHeld(mod)) return BiosKeyForAlt(letter);
    // Keeping the low five bits makes the control character: 'c' is 0x63, which becomes 0x03. Alt
    // is tested first, so it wins when both are held.
    if (CtrlHeld(mod)) return BiosKeyForAscii(static_cast<uint8_t>(letter & 0x1F));
  }
  if (sym >= SDLK_0 && sym <= SDLK_9 && AltHeld(mod)) return BiosKeyForAlt(static_cast<uint8_t>(sym));
  return std::nullopt;
}

bool TextInputTypes(uint16_t mod) { return !AltHeld(mod) && !CtrlHeld(mod); }

std::vector<uint16_t> BiosKeysForText(const char* utf8) {
  std::vector<uint16_t> keys;
  for (const char* p = utf8; p != nullptr && *p != '\0'; ++p) {
    const auto ch = static_cast<uint8_t>(*p);
    // Control characters are dropped too. In UTF-8 each byte of a longer sequence is 0x80 or
    // above, so "é" (C3 A9) adds nothing.
    if (ch < 0x20 || ch >= 0x7F) continue;  // bytes of a character beyond ASCII
    if (auto key = BiosKeyForAscii(ch)) keys.push_back(*key);
  }
  return keys;
}

WindowCommand WindowCommandFor(SDL_Keycode sym, uint16_t mod) {
  // Either Alt counts here, unlike in AltHeld. BiosKeyForKeyDown gives 0x1C0D for the same press,
  // so this check must come first to keep Enter from the program.
  if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (mod & KMOD_ALT) != 0) return WindowCommand::ToggleFullScreen;
  if (sym == SDLK_F12 || sym == SDLK_PRINTSCREEN) return WindowCommand::Screenshot;
  return WindowCommand::None;
}

}  // namespace host
