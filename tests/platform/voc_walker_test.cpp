/*
 * Builds VOC data byte by byte and checks what VocWalker makes of it: which runs of samples and
 * silence come out, in what order, and with what offset, count and period. Small builders make one
 * block each, Join strings them together, and Walk drains a walker into a list to compare with the
 * expected pieces. Offsets count from the start of the joined data, so an expected offset depends
 * on the size of the blocks before it. MeasureVoc and the conversions between time constant,
 * period and rate are tested last.
 */
#include "platform/resident/voc_walker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::VocPiece;
using Bytes = std::vector<uint8_t>;
using Kind = VocPiece::Kind;

// One VOC block: its type, the 3-byte length of its body, the body.
Bytes Block(uint8_t type, const Bytes& body) {
  // The length leaves out the 4 header bytes and is stored low byte first. Sound(166, 70000) has a
  // body of 70002 bytes, 0x011172, stored as 0x72, 0x11, 0x01, so the third byte matters there.
  const auto length = static_cast<uint32_t>(body.size());
  Bytes out{type, static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>((length >> 8) & 0xFF),
            static_cast<uint8_t>(length >> 16)};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The time constant and the packing byte belong to the body, so the first sample lies 6 bytes into
// the block, and Sound(166, 3) takes 9 bytes in all.
Bytes Sound(uint8_t time_constant, size_t samples, uint8_t packing = 0) {
  Bytes body{time_constant, packing};
  for (size_t i = 0; i < samples; ++i) body.push_back(static_cast<uint8_t>(i));
  return Block(platform::kVocSoundData, body);
}
// A continuation carries neither rate nor packing: its samples begin right after the 4-byte
// header, and both come from the sound data before it.
Bytes More(size_t samples) { return Block(platform::kVocContinuation, Bytes(samples, 0x40)); }
Bytes Silence(uint16_t periods_less_one, uint8_t time_constant) {
  return Block(platform::kVocSilence, {static_cast<uint8_t>(periods_less_one & 0xFF),
                                       static_cast<uint8_t>(periods_less_one >> 8), time_constant});
}
// The count is of passes after the first, so n gives n + 1 of them, except that 0xFFFF repeats
// without end.
Bytes Repeat(uint16_t count) {
  return Block(platform::kVocRepeatStart, {static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8)});
}
Bytes RepeatEnd() { return Block(platform::kVocRepeatEnd, {}); }
// Sound data with a rate in hertz, bits, channels and format (0: unsigned PCM).
Bytes NewSound(uint32_t rate, size_t samples, uint8_t bits = 8, uint8_t channels = 1) {
  Bytes body{static_cast<uint8_t>(rate & 0xFF), static_cast<uint8_t>((rate >> 8) & 0xFF),
             static_cast<uint8_t>((rate >> 16) & 0xFF), static_cast<uint8_t>(rate >> 24), bits, channels, 0, 0, 0, 0, 0, 0};
  // The header in the body is 12 bytes long, which puts the first sample 16 bytes into the block.
  body.insert(body.end(), samples, 0x77);
  return Block(platform::kVocNewSoundData, body);
}
// The rate and packing of the next sound data block: a 16-bit time constant of 65536 - 256 x
// the period in microseconds, packing, mode (0 mono, 1 stereo).
Bytes Extended(uint32_t period_us, uint8_t packing = 0, uint8_t mode = 0) {
  // For 100 us this is 65536 - 25600 = 39936, or 0x9C00. The period must lie between 1 and 256, or
  // the value no longer fits the two bytes written below.
  const uint32_t time_constant = 65536 - 256 * period_us;
  return Block(platform::kVocExtended, {static_cast<uint8_t>(time_constant & 0xFF),
                                        static_cast<uint8_t>(time_constant >> 8), packing, mode});
}
// The terminator is a lone type byte without a length, so it can't be made with Block, which would
// add three length bytes.
const Bytes kEnd{platform::kVocTerminator};

VocPiece Samples(uint32_t offset, uint32_t count, uint32_t period) { return {Kind::Samples, offset, count, period}; }
// Silence has no bytes in the data, so its offset is expected to be 0.
VocPiece Quiet(uint32_t count, uint32_t period) { return {Kind::Silence, 0, count, period}; }

// The pieces of a walk, at most limit of them (an endless repeat never ends by itself).
std::vector<VocPiece> Walk(const Bytes& data, size_t limit = 16) {
  platform::VocWalker walker(data);
  std::vector<VocPiece> pieces;
  // The next piece is fetched before the limit is tested, so a walk cut off by the limit has taken
  // one piece more from the walker than it returns.
  for (VocPiece piece = walker.Next(); piece.kind != Kind::End && pieces.size() < limit; piece = walker.Next()) {
    pieces.push_back(piece);
  }
  return pieces;
}

std::string Describe(const std::vector<VocPiece>& pieces) {
  std::string text;
  for (const VocPiece& p : pieces) {
    text += (p.kind == Kind::Samples ? "S(" : "Q(") + std::to_string(p.offset) + "," + std::to_string(p.count) +
            "," + std::to_string(p.period_us) + ") ";
  }
  return text;
}

struct WalkCase {
  const char* name;
  Bytes data;
  std::vector<VocPiece> pieces;
};

// TC 166: 90 us a sample (11111 Hz); TC 156: 100 us; TC 206: 50 us.
TEST(VocWalkerTest, BlockKindsAndBadLengths) {
  // Expected offsets are the sizes of the blocks before, plus the header of the block itself. In
  // the continuation case Sound(156, 2) fills bytes 0 to 7, the header of More(3) bytes 8 to 11,
  // and its samples start at 12. In the case of two repeat starts, 6 + 7 + 6 bytes come before the
  // second sound, whose samples therefore start at 19 + 6 = 25. Changing the size of a block moves
  // the offsets of the pieces after it.
  const WalkCase cases[] = {
      {"sound data", Join({Sound(166, 3), kEnd}), {Samples(6, 3, 90)}},
      {"no terminator: the data end the sound", Sound(166, 3), {Samples(6, 3, 90)}},
      {"continuation at the rate before it", Join({Sound(156, 2), More(3), kEnd}),
       {Samples(6, 2, 100), Samples(12, 3, 100)}},
      {"continuation without a rate is passed over", Join({More(3), Sound(166, 1), kEnd}), {Samples(13, 1, 90)}},
      {"empty sound data still sets the rate", Join({Sound(156, 0), More(2), kEnd}), {Samples(10, 2, 100)}},
      {"silence: count + 1 periods at its own rate", Join({Sound(166, 1), Silence(99, 206), kEnd}),
       {Samples(6, 1, 90), Quiet(100, 50)}},
      {"silence too short is passed over", Join({Block(3, {1, 0}), Sound(166, 1)}), {Samples(12, 1, 90)}},
      {"repeat 2: three passes", Join({Repeat(2), Sound(166, 1), RepeatEnd(), kEnd}),
       {Samples(12, 1, 90), Samples(12, 1, 90), Samples(12, 1, 90)}},
      {"repeat 0: one pass", Join({Repeat(0), Sound(166, 1), RepeatEnd(), Sound(156, 1)}),
       {Samples(12, 1, 90), Samples(23, 1, 100)}},
      {"repeat end without a start is passed over", Join({RepeatEnd(), Sound(166, 1)}), {Samples(10, 1, 90)}},
      {"repeat of nothing ends, for ever or not", Join({Repeat(0xFFFF), Block(4, {1, 0}), RepeatEnd(), Sound(166, 1)}),
       {Samples(22, 1, 90)}},
      {"a second start restarts the repeat",
       Join({Repeat(5), Sound(166, 1), Repeat(1), Sound(156, 1), RepeatEnd(), kEnd}),
       {Samples(12, 1, 90), Samples(25, 1, 100), Samples(25, 1, 100)}},
      {"unknown blocks passed over by their length", Join({Block(5, {'h', 'i', 0}), Block(0x42, {9, 9}), Sound(166, 1)}),
       {Samples(19, 1, 90)}},
      {"packed data and its continuation are not played",
       Join({Sound(166, 4, 1), More(2), Sound(156, 1), More(1), kEnd}),
       {Samples(22, 1, 100), Samples(27, 1, 100)}},
      {"sound data too short for its rate is passed over", Join({Block(1, {166}), Sound(166, 1)}),
       {Samples(11, 1, 90)}},
      {"terminator: nothing after it", Join({Sound(166, 1), kEnd, Sound(166, 5)}), {Samples(6, 1, 90)}},
      {"a block past the data ends the sound, unplayed",
       Join({Sound(166, 2), Bytes{1, 100, 0, 0, 166, 0, 1, 2, 3}}), {Samples(6, 2, 90)}},
      {"a length past the data by one byte", Join({Sound(166, 1), Bytes{2, 3, 0, 0, 7, 7}}), {Samples(6, 1, 90)}},
      {"a header cut short", Join({Sound(166, 1), Bytes{1, 5}}), {Samples(6, 1, 90)}},
      {"a length of more than 16 bits", Join({Sound(166, 70000), kEnd}), {Samples(6, 70000, 90)}},
      {"new sound data at the card's period nearest its rate", Join({NewSound(11025, 3), More(2), kEnd}),
       {Samples(16, 3, 91), Samples(23, 2, 91)}},
      {"new sound data of 16 bits or two channels is passed over, with its continuation",
       Join({NewSound(10000, 4, 16), More(2), NewSound(10000, 2, 8, 2), Sound(156, 1)}), {Samples(50, 1, 100)}},
      {"new sound data too short for its header is passed over", Join({Block(9, {1, 2, 3}), Sound(166, 1)}),
       {Samples(13, 1, 90)}},
      {"an extended block gives the next sound data its rate, once",
       Join({Extended(100), Sound(166, 2), Sound(166, 1)}), {Samples(14, 2, 100), Samples(22, 1, 90)}},
      {"an extended block of stereo keeps the next sound data from playing",
       Join({Extended(100, 0, 1), Sound(166, 2), More(1), Sound(166, 1)}), {Samples(27, 1, 90)}},
      {"nothing at all", {}, {}},
  };
  for (const WalkCase& c : cases) {
    const auto pieces = Walk(c.data);
    EXPECT_EQ(pieces, c.pieces) << c.name << ": " << Describe(pieces);
    for (const VocPiece& piece : pieces) {
      if (piece.kind == Kind::Samples) {
        // Guards the reader of the pieces: a run of samples must lie wholly inside the data,
        // whatever length its block claims.
        EXPECT_LE(piece.offset + piece.count, c.data.size()) << c.name;
      }
    }
  }
}

TEST(VocWalkerTest, EndlessRepeatGoesOnAndEndStaysEnd) {
  // The limit of 100 is what ends this walk. Each pass gives the same piece, at 12 because the
  // repeat block takes 6 bytes and the sound's own header 6 more.
  const auto pieces = Walk(Join({Repeat(0xFFFF), Sound(166, 2), RepeatEnd(), kEnd}), 100);
  EXPECT_EQ(pieces.size(), 100u);
  for (const VocPiece& piece : pieces) EXPECT_EQ(piece, Samples(12, 2, 90));

  const Bytes data = Join({Sound(166, 1), kEnd});
  platform::VocWalker walker(data);
  EXPECT_EQ(walker.Next().kind, Kind::Samples);
  EXPECT_EQ(walker.Next().kind, Kind::End);
  EXPECT_EQ(walker.Next().kind, Kind::End);
}

TEST(VocWalkerTest, MeasureCountsTheSamplesAsTheyLieAndTheFirstRate) {
  // The bytes are counted once as stored, 10 + 5 + 3 = 18, although the repeat is endless. The
  // rate is that of the first sound data, 1000000 / 90 = 11111 Hz, and not that of the silence
  // before it at 50 us.
  const auto measure =
      platform::MeasureVoc(Join({Silence(9, 206), Repeat(0xFFFF), Sound(166, 10), More(5), RepeatEnd(), Sound(156, 3)}));
  EXPECT_EQ(measure.sample_bytes, 18u);
  EXPECT_EQ(measure.rate_hz, 11111u);
  EXPECT_EQ(platform::MeasureVoc({}).rate_hz, 0u);
  EXPECT_EQ(platform::VocRateHz(platform::VocPeriodUs(156)), 10000u);
}

}  // namespace
