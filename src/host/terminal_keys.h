#pragma once
// Keys read from a terminal turned into the BIOS key codes the program expects (scan code in the
// high byte, ASCII code in the low byte): printable characters, control keys and the escape
// sequences that terminals send for the cursor, page and function keys.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The BIOS code of an ASCII character typed on a US keyboard: its scan code and the character
// (control characters with the scan code of their letter, as Ctrl+letter gives). Nothing for
// characters no key produces.
std::optional<uint16_t> BiosKeyForAscii(uint8_t ch);

// The BIOS code of Alt with a letter or digit (the scan code with ASCII 0).
std::optional<uint16_t> BiosKeyForAlt(uint8_t ch);

// A lone Esc is only known to be Esc once nothing follows it for this long; terminals send the
// rest of an escape sequence in the same write, so a short wait keeps Esc prompt.
inline constexpr int64_t kLoneEscDelayNs = 40'000'000;

class TerminalKeyDecoder {
 public:
  // Takes bytes read from the terminal at host time now_ns; complete keys go to out.
  void Feed(std::string_view bytes, int64_t now_ns, std::vector<uint16_t>& out);
  // Gives the lone Esc (or the Esc-led bytes that never became a sequence) once its wait is over.
  void Expire(int64_t now_ns, std::vector<uint16_t>& out);
  // When Expire has something to do, or nothing.
  std::optional<int64_t> DeadlineNs() const;
  void Reset();

 private:
  void Decode(bool final_flush, std::vector<uint16_t>& out);

  std::string pending_;
  int64_t esc_since_ns_ = 0;
};

}  // namespace host
