/*
 * Looks a page's key name up among the named keys, then as Tab, then as one printable ASCII
 * character with its modifiers; a key that fits none gives no code, and the host pushes nothing.
 */
#include "host/web/web_keys.h"

#include <cctype>

#include "host/terminal/terminal_keys.h"

namespace host {

namespace {

struct NamedKey {
  std::string_view name;
  // Scan code in the high byte, character in the low one: Enter is 0x1C and 0x0D.
  uint16_t code;
};

// The names of KeyboardEvent.key for keys that type no character.
constexpr NamedKey kNamedKeys[] = {
    {"ArrowUp", 0x4800},  {"ArrowDown", 0x5000}, {"ArrowLeft", 0x4B00}, {"ArrowRight", 0x4D00},
    {"PageUp", 0x4900},   {"PageDown", 0x5100},  {"Home", 0x4700},      {"End", 0x4F00},
    {"Insert", 0x5200},   {"Delete", 0x5300},    {"Enter", 0x1C0D},     {"Escape", 0x011B},
    {"Backspace", 0x0E08}, {"F1", 0x3B00},       {"F2", 0x3C00},        {"F3", 0x3D00},
    {"F4", 0x3E00},       {"F5", 0x3F00},        {"F6", 0x4000},        {"F7", 0x4100},
    {"F8", 0x4200},       {"F9", 0x4300},        {"F10", 0x4400},
};

}  // namespace

std::optional<uint16_t> BiosKeyForPageKey(std::string_view key, PageModifiers mods) {
  // Modifiers are ignored here, so Ctrl+ArrowLeft still gives 0x4B00.
  for (const NamedKey& named : kNamedKeys) {
    if (named.name == key) return named.code;
  }
  if (key == "Tab") return mods.shift ? uint16_t{0x0F00} : uint16_t{0x0F09};
  // One character of ASCII; a character beyond it has no key on the keyboard the program knows.
  if (key.size() != 1) return std::nullopt;
  const auto ch = static_cast<uint8_t>(key[0]);
  if (ch < 0x20 || ch >= 0x7F) return std::nullopt;
  const auto lower = static_cast<uint8_t>(std::tolower(ch));
  if (mods.alt && std::isalnum(lower)) return BiosKeyForAlt(lower);
  // The low five bits make the control character: 'c', 0x63, becomes 0x03. With Alt also held, the
  // line above has already returned.
  if (mods.ctrl && std::isalpha(lower)) return BiosKeyForAscii(static_cast<uint8_t>(lower & 0x1F));
  if (mods.ctrl || mods.alt) return std::nullopt;
  // Shift is already in the character: the page sends "A", not "a".
  return BiosKeyForAscii(ch);
}

bool PageKeyIsScreenshot(std::string_view key) { return key == "F12" || key == "PrintScreen"; }

}  // namespace host
