#include "host/terminal/terminal_keys.h"

#include <algorithm>
#include <array>

#include "host/common/us_keyboard.h"

namespace host {

namespace {

constexpr uint8_t kEsc = 0x1B;

constexpr uint16_t kKeyUp = 0x4800;
constexpr uint16_t kKeyDown = 0x5000;
constexpr uint16_t kKeyLeft = 0x4B00;
constexpr uint16_t kKeyRight = 0x4D00;
constexpr uint16_t kKeyHome = 0x4700;
constexpr uint16_t kKeyEnd = 0x4F00;
constexpr uint16_t kKeyPgUp = 0x4900;
constexpr uint16_t kKeyPgDn = 0x5100;
constexpr uint16_t kKeyInsert = 0x5200;
constexpr uint16_t kKeyDelete = 0x5300;
constexpr uint16_t kKeyEnter = 0x1C0D;
constexpr uint16_t kKeyEscape = 0x011B;
constexpr uint16_t kKeyBackTab = 0x0F00;
constexpr uint16_t kKeyF1 = 0x3B00;  // F1..F10 follow at 3Bh..44h

// A CSI sequence longer than this is no key: the rest of it is passed over.
constexpr size_t kMaxSequenceBytes = 32;

uint16_t Combine(uint8_t scan, uint8_t ascii) { return static_cast<uint16_t>((scan << 8) | ascii); }

// The key of a CSI sequence: its numeric first parameter and its final byte.
std::optional<uint16_t> CsiKey(int param, char final_byte) {
  switch (final_byte) {
    case 'A': return kKeyUp;
    case 'B': return kKeyDown;
    case 'C': return kKeyRight;
    case 'D': return kKeyLeft;
    case 'H': return kKeyHome;
    case 'F': return kKeyEnd;
    case 'Z': return kKeyBackTab;
    case 'P': case 'Q': case 'R': case 'S':
      return static_cast<uint16_t>(kKeyF1 + ((final_byte - 'P') << 8));
    case '~': break;
    default: return std::nullopt;
  }
  switch (param) {
    case 1: case 7: return kKeyHome;
    case 2: return kKeyInsert;
    case 3: return kKeyDelete;
    case 4: case 8: return kKeyEnd;
    case 5: return kKeyPgUp;
    case 6: return kKeyPgDn;
    case 11: case 12: case 13: case 14: case 15:
      return static_cast<uint16_t>(kKeyF1 + ((param - 11) << 8));
    case 17: case 18: case 19: case 20: case 21:
      return static_cast<uint16_t>(kKeyF1 + ((param - 12) << 8));
    default: return std::nullopt;  // F11, F12 and the rest: keys the BIOS services skip
  }
}

// SS3 (ESC O x): what terminals in application mode send for cursor keys, F1-F4, keypad Enter.
std::optional<uint16_t> Ss3Key(char final_byte) {
  if (final_byte == 'M') return kKeyEnter;
  return CsiKey(0, final_byte);
}

size_t Utf8Length(uint8_t lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

enum class Parse { Done, NeedMore };

struct Step {
  Parse parse;
  size_t consumed;
};

bool CsiParameter(uint8_t c) { return c >= 0x20 && c <= 0x3F; }
bool CsiFinal(uint8_t c) { return c >= 0x40 && c <= 0x7E; }

// ESC [ ...: parameters and intermediates up to a final byte. ESC [ [ x is the Linux console's
// F1-F5. A sequence that outgrows any key is passed over from where it is (too_long).
Step ParseCsi(std::string_view s, std::vector<uint16_t>& out, bool& too_long) {
  if (s.size() < 3) return {Parse::NeedMore, 0};
  if (s[2] == '[') {
    if (s.size() < 4) return {Parse::NeedMore, 0};
    if (s[3] >= 'A' && s[3] <= 'E') out.push_back(static_cast<uint16_t>(kKeyF1 + ((s[3] - 'A') << 8)));
    return {Parse::Done, 4};
  }
  int param = 0;
  bool first_param = true;
  for (size_t i = 2; i < s.size(); ++i) {
    const auto c = static_cast<uint8_t>(s[i]);
    if (CsiFinal(c)) {
      if (auto key = CsiKey(param, static_cast<char>(c))) out.push_back(*key);
      return {Parse::Done, i + 1};
    }
    if (!CsiParameter(c)) return {Parse::Done, i};  // cut short by a control byte, which is read as itself
    if (i >= kMaxSequenceBytes) {
      too_long = true;
      return {Parse::Done, i};
    }
    if (c == ';') first_param = false;
    if (first_param && c >= '0' && c <= '9' && param < 1000) param = param * 10 + (c - '0');
  }
  return {Parse::NeedMore, 0};
}

// The rest of a terminal's answer that is being passed over, up to its end. An answer may come
// after its query stopped waiting for it (a slow link), split anywhere, and long: read as keys,
// its ESC would leave the list. A control sequence ends at its final byte; a control string
// (ESC _ ..., kitty's answer) at ST (ESC \) or BEL. Any other control byte, or an ESC that
// begins something else, ends it too and is read as itself: so a typed Enter, or Esc with the
// key after it, is never lost to a string that does not end.
Step PassOver(std::string_view s, std::vector<uint16_t>& out, TerminalKeyDecoder::Answer& answer) {
  using Answer = TerminalKeyDecoder::Answer;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<uint8_t>(s[i]);
    if (answer == Answer::ControlSequence) {
      if (CsiParameter(c)) continue;
      answer = Answer::None;
      return {Parse::Done, CsiFinal(c) ? i + 1 : i};
    }
    if (c == '\a') {
      answer = Answer::None;
      return {Parse::Done, i + 1};
    }
    if (c == kEsc) {
      // What follows tells whether it ends the string or is the Esc key, however long it takes.
      if (i + 1 >= s.size()) return i > 0 ? Step{Parse::Done, i} : Step{Parse::NeedMore, 0};
      answer = Answer::None;
      const char next = s[i + 1];
      if (next == '\\') return {Parse::Done, i + 2};
      if (next == '[' || next == 'O' || next == '_' || next == '\x1b') return {Parse::Done, i};
      // The Esc key, not Alt with the key that came after it, perhaps much later.
      out.push_back(kKeyEscape);
      return {Parse::Done, i + 1};
    }
    if (c < 0x20) {
      answer = Answer::None;
      return {Parse::Done, i};
    }
  }
  return {Parse::Done, s.size()};
}

// One step at an ESC: a sequence, the start of a terminal's answer, Alt with a key, or Esc itself.
Step ParseEscape(std::string_view s, bool final_flush, std::vector<uint16_t>& out,
                 TerminalKeyDecoder::Answer& answer) {
  using Answer = TerminalKeyDecoder::Answer;
  if (s.size() < 2) {
    if (!final_flush) return {Parse::NeedMore, 0};
    out.push_back(kKeyEscape);
    return {Parse::Done, 1};
  }
  const auto next = static_cast<uint8_t>(s[1]);
  if (next == '_') {
    // An application program command: how a kitty terminal answers its graphics query.
    answer = Answer::ControlString;
    return {Parse::Done, 2};
  }
  if (next == '[') {
    bool too_long = false;
    const Step step = ParseCsi(s, out, too_long);
    if (too_long) answer = Answer::ControlSequence;
    if (step.parse == Parse::Done || !final_flush) return step;
    // Unfinished when its wait ran out: an answer split on a slow link, whose rest is still to
    // come. It is passed over whole, as a finished one is.
    if (s[2] != '[') answer = Answer::ControlSequence;
    return {Parse::Done, s.size()};
  }
  if (next == 'O') {
    if (s.size() >= 3) {
      if (auto key = Ss3Key(s[2])) out.push_back(*key);
      return {Parse::Done, 3};
    }
    if (!final_flush) return {Parse::NeedMore, 0};
    // The sequence never finished: what came was Esc and then an ordinary key.
    out.push_back(kKeyEscape);
    return {Parse::Done, 1};
  }
  if (auto alt = BiosKeyForAlt(next)) {
    out.push_back(*alt);
    return {Parse::Done, 2};
  }
  out.push_back(kKeyEscape);
  return {Parse::Done, 1};
}

// One step at an ordinary byte.
Step ParsePlain(std::string_view s, bool final_flush, std::vector<uint16_t>& out) {
  const auto c = static_cast<uint8_t>(s[0]);
  if (c < 0x80) {
    if (auto key = BiosKeyForAscii(c)) out.push_back(*key);
    return {Parse::Done, 1};
  }
  // A character beyond ASCII has no key on the US keyboard the program knows: it is skipped whole.
  const size_t length = Utf8Length(c);
  if (s.size() < length && !final_flush) return {Parse::NeedMore, 0};
  return {Parse::Done, std::min(length, s.size())};
}

}  // namespace

std::optional<uint16_t> BiosKeyForAscii(uint8_t ch) {
  switch (ch) {
    case 0x00: return Combine(0x03, 0x00);  // Ctrl+@ (Ctrl+2)
    case 0x08: case 0x7F: return Combine(0x0E, 0x08);  // terminals send either for Backspace
    case 0x09: return Combine(0x0F, 0x09);
    case 0x0A: case 0x0D: return kKeyEnter;
    case 0x1B: return kKeyEscape;
    case 0x1C: return Combine(0x2B, 0x1C);
    case 0x1D: return Combine(0x1B, 0x1D);
    case 0x1E: return Combine(0x07, 0x1E);
    case 0x1F: return Combine(0x0C, 0x1F);
    default: break;
  }
  if (ch >= 0x01 && ch <= 0x1A) return Combine(*UsScanCode(static_cast<char>('a' + ch - 1)), ch);
  if (auto scan = UsScanCode(static_cast<char>(ch))) return Combine(*scan, ch);
  return std::nullopt;
}

std::optional<uint16_t> BiosKeyForAlt(uint8_t ch) {
  if (ch >= 'A' && ch <= 'Z') ch = static_cast<uint8_t>(ch - 'A' + 'a');
  if (ch >= 'a' && ch <= 'z') return Combine(*UsScanCode(static_cast<char>(ch)), 0);
  // Alt with the digit row has its own codes, 78h (1) to 81h (0).
  if (ch >= '1' && ch <= '9') return Combine(static_cast<uint8_t>(0x78 + ch - '1'), 0);
  if (ch == '0') return Combine(0x81, 0);
  return std::nullopt;
}

void TerminalKeyDecoder::Feed(std::string_view bytes, int64_t now_ns, std::vector<uint16_t>& out) {
  if (bytes.empty()) return;
  const bool was_empty = pending_.empty();
  const size_t before = pending_.size();
  pending_.append(bytes);
  Decode(false, out);
  // The wait for the rest of a sequence starts when its first byte came: a tail left after
  // something was decoded is new.
  const size_t consumed = before + bytes.size() - pending_.size();
  if (!pending_.empty() && (was_empty || consumed > 0)) esc_since_ns_ = now_ns;
}

void TerminalKeyDecoder::Expire(int64_t now_ns, std::vector<uint16_t>& out) {
  const std::optional<int64_t> deadline = DeadlineNs();
  if (!deadline || now_ns < *deadline) return;
  Decode(true, out);
}

std::optional<int64_t> TerminalKeyDecoder::DeadlineNs() const {
  // Inside a string only its ESC waits, for the byte that tells what it is.
  if (pending_.empty() || answer_ == Answer::ControlString) return std::nullopt;
  const int64_t deadline = esc_since_ns_ + kLoneEscDelayNs;
  if (pending_ == "\x1b") return std::max(deadline, answers_until_ns_);
  return deadline;
}

void TerminalKeyDecoder::ExpectAnswersUntil(int64_t until_ns) { answers_until_ns_ = until_ns; }

void TerminalKeyDecoder::Reset() {
  pending_.clear();
  esc_since_ns_ = 0;
  answer_ = Answer::None;
  answers_until_ns_ = 0;
}

void TerminalKeyDecoder::Decode(bool final_flush, std::vector<uint16_t>& out) {
  std::string_view rest = pending_;
  while (!rest.empty()) {
    Step step{Parse::Done, 0};
    if (answer_ != Answer::None) {
      step = PassOver(rest, out, answer_);
    } else if (static_cast<uint8_t>(rest[0]) == kEsc) {
      step = ParseEscape(rest, final_flush, out, answer_);
    } else {
      step = ParsePlain(rest, final_flush, out);
    }
    if (step.parse == Parse::NeedMore) break;
    rest.remove_prefix(step.consumed);
  }
  pending_.erase(0, pending_.size() - rest.size());
}

}  // namespace host
