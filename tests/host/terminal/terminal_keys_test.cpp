/*
 * Feeds terminal bytes to a TerminalKeyDecoder and compares the BIOS key words it appends, scan
 * code in the high byte and character in the low one. Time is just a number handed to Feed and
 * Expire, so the tests never sleep and can check a deadline to the nanosecond. Two tables run each
 * case through a fresh decoder, one with all bytes at once and one with bytes split over time;
 * later tests drive a decoder by hand to watch its deadline too. The recurring difficulty is a
 * bare ESC, which may be a key or the start of a sequence until more bytes or enough time settle
 * it.
 */
#include "host/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

constexpr int64_t kMs = 1'000'000;

// Expire is never called here, so a case must end in a complete key or sequence; an ESC left
// waiting at the end would give no key.
std::vector<uint16_t> Decode(const std::string& bytes) {
  TerminalKeyDecoder decoder;
  std::vector<uint16_t> keys;
  decoder.Feed(bytes, 0, keys);
  return keys;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<uint16_t> keys;
};

TEST(TerminalKeys, DecodesWhatTerminalsSend) {
  // A trailing x or q after a skipped sequence proves that the decoder is back in step. '!' shares
  // scan code 02h with '1', while Alt with a digit has codes of its own, 78h for 1 up to 81h for
  // 0, and a low byte of zero. The Alt literals are cut in two because a hex escape would swallow
  // the digit that follows.
  const Case cases[] = {
      {"cursor keys", "\x1b[A\x1b[B\x1b[D\x1b[C", {0x4800, 0x5000, 0x4B00, 0x4D00}},
      {"cursor keys, application mode", "\x1bOA\x1bOB\x1bOD\x1bOC", {0x4800, 0x5000, 0x4B00, 0x4D00}},
      {"cursor keys with modifiers", "\x1b[1;5A\x1b[1;2B", {0x4800, 0x5000}},
      {"page keys", "\x1b[5~\x1b[6~", {0x4900, 0x5100}},
      {"home in every form", "\x1b[H\x1bOH\x1b[1~\x1b[7~", {0x4700, 0x4700, 0x4700, 0x4700}},
      {"end in every form", "\x1b[F\x1bOF\x1b[4~\x1b[8~", {0x4F00, 0x4F00, 0x4F00, 0x4F00}},
      {"insert, delete", "\x1b[2~\x1b[3~", {0x5200, 0x5300}},
      {"enter, keypad enter", "\r\n\x1bOM", {0x1C0D, 0x1C0D, 0x1C0D}},
      {"F1-F4, SS3 form", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
      {"F1-F5, CSI form", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00}},
      {"F6-F10", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {0x4000, 0x4100, 0x4200, 0x4300, 0x4400}},
      {"F1-F5, Linux console", "\x1b[[A\x1b[[E", {0x3B00, 0x3F00}},
      {"F11, F12 and unknown sequences are skipped", "\x1b[23~\x1b[24~\x1b[99~\x1b[200~x", {0x2D78}},
      {"letters with US scan codes", "aZ", {0x1E61, 0x2C5A}},
      {"digits and shifted digits", "10!", {0x0231, 0x0B30, 0x0221}},
      {"space, tab, backspace both ways", " \t\x7f\x08", {0x3920, 0x0F09, 0x0E08, 0x0E08}},
      {"punctuation", ".,/\\", {0x342E, 0x332C, 0x352F, 0x2B5C}},
      {"control letters", "\x01\x1a", {0x1E01, 0x2C1A}},
      {"Alt with a letter or digit", "\x1bx\x1bQ\x1b" "1\x1b" "0", {0x2D00, 0x1000, 0x7800, 0x8100}},
      {"two escapes: the first is Esc", "\x1b\x1b[A", {0x011B, 0x4800}},
      {"characters beyond ASCII are skipped whole", "\xc3\xa9\xe2\x94\x80q", {0x1071}},
      {"a kitty terminal's late answer gives no key", "\x1b_Gi=31;OK\x1b\\x", {0x2D78}},
      {"an answer ended by BEL gives no key", "\x1b_Gi=31;EINVAL\ax", {0x2D78}},
      {"late answers to the other queries give no key", "\x1b[?62;4c\x1b[6;20;10tx", {0x2D78}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
}

// Bytes as they come from the terminal, each part at its own time; the decoder is given its
// deadlines between them, as the host gives them.
struct Part {
  std::string bytes;
  // Must not decrease from one part to the next, as the clock in DecodeTimed only runs forward.
  int64_t at_ms;
};

struct TimedCase {
  const char* name;
  std::vector<Part> parts;
  std::vector<uint16_t> keys;
};

std::vector<uint16_t> DecodeTimed(const std::vector<Part>& parts) {
  TerminalKeyDecoder decoder;
  std::vector<uint16_t> keys;
  int64_t now = 0;
  for (const Part& part : parts) {
    // Steps the clock by a millisecond up to the part's time, so a deadline that falls between two
    // parts fires before the later bytes arrive. With parts at 0 and 50, Expire runs for 0 to 49
    // ms and Feed follows at 50.
    for (; now < part.at_ms * kMs; now += kMs) decoder.Expire(now, keys);
    decoder.Feed(part.bytes, now, keys);
  }
  // One more second lets an ESC at the very end come out as a key.
  decoder.Expire(now + 1000 * kMs, keys);
  return keys;
}

TEST(TerminalKeys, AnswersArePassedOverWholeHoweverLateSplitOrLong) {
  // After ESC [ the short delay of a lone Esc no longer applies: the rest may come 300 ms later
  // and still join. In the unended string, the ESC at 100 ms could be the start of its terminator;
  // nothing follows, so it has become the Esc key by the time x arrives at 2000. In the last row
  // the second ESC settles the first as a key and opens the answer itself.
  const TimedCase cases[] = {
      {"cell size split after its parameters began", {{"\x1b[6;2", 0}, {"0;10tx", 50}}, {0x2D78}},
      {"device attributes split long after the query", {{"\x1b[?62;", 0}, {"4cq", 900}}, {0x1071}},
      {"cell size split right after ESC [", {{"\x1b[", 0}, {"6;999999;999999tq", 300}}, {0x1071}},
      {"kitty answer split twice", {{"\x1b_Gi=4242;", 0}, {"OK\x1b", 60}, {"\\x", 200}}, {0x2D78}},
      {"kitty answer longer than any key", {{"\x1b_G" + std::string(5000, 'A') + "\x1b\\x", 0}}, {0x2D78}},
      {"kitty answer ended by BEL, late", {{"\x1b_Gi=1;EINVAL", 0}, {"\ax", 100}}, {0x2D78}},
      {"a string that never ends gives way to Esc and the next key",
       {{"\x1b_q", 0}, {"\x1b", 100}, {"x", 2000}},
       {0x011B, 0x2D78}},
      {"and to Enter, which is read as itself", {{"\x1b_q", 0}, {"\rx", 100}}, {0x1C0D, 0x2D78}},
      {"a lone Esc after an answer is still Esc", {{"\x1b[6;20;10t", 0}, {"\x1b", 10}}, {0x011B}},
      {"Esc typed before an answer", {{"\x1b", 0}, {"\x1b[?62;4c", 10}}, {0x011B}},
  };
  for (const TimedCase& c : cases) EXPECT_EQ(DecodeTimed(c.parts), c.keys) << c.name;
}

TEST(TerminalKeys, WhileAnswersMayComeALoneEscWaitsForThem) {
  TerminalKeyDecoder decoder;
  std::vector<uint16_t> keys;
  decoder.ExpectAnswersUntil(1000 * kMs);
  decoder.Feed("\x1b", 10 * kMs, keys);
  // While answers are expected, the deadline is the end of that period, 1000 ms, and not the ESC's
  // own time of 10 ms plus the usual delay. That is why the rest of the answer at 600 ms still
  // finds its ESC.
  EXPECT_EQ(decoder.DeadlineNs(), 1000 * kMs);
  decoder.Expire(500 * kMs, keys);
  decoder.Feed("[6;20;10t", 600 * kMs, keys);
  EXPECT_TRUE(keys.empty()) << "a late answer split after its ESC";
  decoder.Feed("\x1b", 1200 * kMs, keys);
  EXPECT_EQ(decoder.DeadlineNs(), 1200 * kMs + kLoneEscDelayNs) << "afterwards Esc is prompt again";
  decoder.Expire(1200 * kMs + kLoneEscDelayNs, keys);
  EXPECT_EQ(keys, std::vector<uint16_t>{0x011B});
}

TEST(TerminalKeys, SequenceSplitAcrossReadsIsOneKey) {
  TerminalKeyDecoder decoder;
  std::vector<uint16_t> keys;
  decoder.Feed("\x1b", 0, keys);
  decoder.Feed("[", 1 * kMs, keys);
  EXPECT_TRUE(keys.empty());
  decoder.Feed("6~", 2 * kMs, keys);
  EXPECT_EQ(keys, std::vector<uint16_t>{0x5100});
  // The finished sequence must take its deadline with it, or an Esc that nobody typed could
  // follow.
  EXPECT_FALSE(decoder.DeadlineNs().has_value());
}

TEST(TerminalKeys, LoneEscArrivesAfterTheDelay) {
  TerminalKeyDecoder decoder;
  std::vector<uint16_t> keys;
  decoder.Feed("a\x1b", 100 * kMs, keys);
  // The letter is delivered at once; only the ESC behind it is held.
  EXPECT_EQ(keys, std::vector<uint16_t>{0x1E61});
  ASSERT_TRUE(decoder.DeadlineNs().has_value());
  EXPECT_EQ(*decoder.DeadlineNs(), 100 * kMs + kLoneEscDelayNs);
  // Feed and Expire append to the vector, so it is emptied to show what Expire alone adds.
  keys.clear();
  // The deadline itself counts as expired: one nanosecond earlier gives nothing, the exact time
  // gives Esc.
  decoder.Expire(100 * kMs + kLoneEscDelayNs - 1, keys);
  EXPECT_TRUE(keys.empty());
  decoder.Expire(100 * kMs + kLoneEscDelayNs, keys);
  EXPECT_EQ(keys, std::vector<uint16_t>{0x011B});
  EXPECT_FALSE(decoder.DeadlineNs().has_value());
}

TEST(TerminalKeys, EndlessSequenceDoesNotPileUp) {
  TerminalKeyDecoder decoder;
  std::vector<uint16_t> keys;
  // A thousand parameter digits without a final byte must leave no deadline behind for the host to
  // wait on.
  decoder.Feed("\x1b[" + std::string(1000, '1'), 0, keys);
  EXPECT_FALSE(decoder.DeadlineNs().has_value());
}

TEST(TerminalKeys, AsciiTableCoversEveryKeyOfTheUsKeyboard) {
  // Runs over the 95 printable characters, 20h to 7Eh. The low byte must be the character itself
  // and the high byte a scan code other than zero, as in 1E61h for 'a'.
  for (int ch = 0x20; ch < 0x7F; ++ch) {
    const auto key = BiosKeyForAscii(static_cast<uint8_t>(ch));
    ASSERT_TRUE(key.has_value()) << ch;
    EXPECT_EQ(*key & 0xFF, ch);
    EXPECT_NE(*key >> 8, 0) << ch;
  }
  EXPECT_FALSE(BiosKeyForAscii(0x80).has_value());
}

}  // namespace
}  // namespace host
