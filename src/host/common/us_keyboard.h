#pragma once
// The printable keys of a US keyboard, as the BIOS reports them: the one table behind every
// host that turns a typed character into a key press (the terminal's input, the script's keys).
#include <cstdint>
#include <optional>
#include <span>

namespace host {

struct UsKey {
  uint8_t scan;  // the key's scan code
  char plain;    // the character without Shift
  char shifted;  // and with Shift
};

std::span<const UsKey> UsKeys();

// The scan code of the key that types c (with or without Shift); none for other characters.
std::optional<uint8_t> UsScanCode(char c);

// The BIOS key word (scan code, ASCII code) of typing c; none for a character no key types.
std::optional<uint16_t> UsKeyWord(char c);

}  // namespace host
