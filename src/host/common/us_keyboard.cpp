/*
 * Finds the key for a typed character by searching one constant table in order; the key word
 * lookup builds on the scan code lookup.
 */
#include "host/common/us_keyboard.h"

namespace host {

namespace {

// No character sits in two entries, so their order does not affect a lookup. Enter, Tab and Esc
// are absent and find nothing.
constexpr UsKey kUsKeys[] = {
    {0x02, '1', '!'}, {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'}, {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'}, {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'}, {0x14, 't', 'T'}, {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'}, {0x19, 'p', 'P'}, {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'}, {0x20, 'd', 'D'}, {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'}, {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'}, {0x30, 'b', 'B'}, {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'}, {0x35, '/', '?'}, {0x39, ' ', ' '},
};

}  // namespace

// The table is static, so the span stays valid throughout the run.
std::span<const UsKey> UsKeys() { return kUsKeys; }

std::optional<uint8_t> UsScanCode(char c) {
  for (const UsKey& key : kUsKeys) {
    if (key.plain == c || key.shifted == c) return key.scan;
  }
  return std::nullopt;
}

std::optional<uint16_t> UsKeyWord(char c) {
  const std::optional<uint8_t> scan = UsScanCode(c);
  if (!scan) return std::nullopt;
  // The scan code fills the high byte: 'a' gives 0x1E61 and 'A' 0x1E41, so Shift shows only in the
  // low byte.
  return static_cast<uint16_t>(*scan << 8 | static_cast<uint8_t>(c));
}

}  // namespace host
