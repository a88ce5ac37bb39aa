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
// rest of an escape sequence in the same write, so a short wait keeps Esc prompt. What follows
// an ESC as the start of a terminal's answer is passed over to the answer's end, however late
// that comes.
inline constexpr int64_t kLoneEscDelayNs = 40'000'000;

class TerminalKeyDecoder {
 public:
  // A terminal's answer being passed over: a control sequence (ESC [ ...) to its final byte, a
  // control string (ESC _ ...) to its end.
  enum class Answer : uint8_t { None, ControlSequence, ControlString };

  // Takes bytes read from the terminal at host time now_ns; complete keys go to out.
  void Feed(std::string_view bytes, int64_t now_ns, std::vector<uint16_t>& out);
  // Gives the lone Esc (or the Esc-led bytes that never became a sequence) once its wait is over.
  void Expire(int64_t now_ns, std::vector<uint16_t>& out);
  // When Expire has something to do, or nothing.
  std::optional<int64_t> DeadlineNs() const;
  // Until then the terminal may still answer a query that it left unanswered in its time: a lone
  // ESC waits that long before it is the Esc key, since it may be the first byte of an answer.
  void ExpectAnswersUntil(int64_t until_ns);
  void Reset();

 private:
  void Decode(bool final_flush, std::vector<uint16_t>& out);

  std::string pending_;
  int64_t esc_since_ns_ = 0;
  Answer answer_ = Answer::None;
  int64_t answers_until_ns_ = 0;
};

}  // namespace host
