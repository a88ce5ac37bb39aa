#include "platform/resident/voc_walker.h"

#include <algorithm>

#include "platform/byte_reader.h"

namespace platform {

namespace {

constexpr uint32_t kBlockHeaderSize = 4;  // type, then a 3-byte length
constexpr uint8_t kUnpacked = 0;          // packing byte of 8-bit unsigned samples
constexpr uint32_t kNewDataHeader = 12;   // rate (4), bits (1), channels (1), format (2), 4 spare
constexpr uint16_t kFormatUnsigned8 = 0;

// The card's sample period nearest to a rate in hertz: 1 to 256 microseconds, as its time
// constant allows; 0 for a rate of 0.
uint32_t PeriodOfRate(uint32_t rate_hz) {
  if (rate_hz == 0) return 0;
  return std::clamp<uint32_t>((1'000'000 + rate_hz / 2) / rate_hz, 1, 256);
}

}  // namespace

VocMeasure MeasureVoc(std::span<const uint8_t> data) {
  VocMeasure measure;
  VocWalker walker(data, false);
  for (VocPiece piece = walker.Next(); piece.kind != VocPiece::Kind::End; piece = walker.Next()) {
    if (piece.kind != VocPiece::Kind::Samples) continue;
    if (measure.rate_hz == 0) measure.rate_hz = VocRateHz(piece.period_us);
    measure.sample_bytes += piece.count;
  }
  return measure;
}

VocPiece VocWalker::Next() {
  // Every block moves the walk on by at least its header, and a repeat goes back only after a
  // pass that played something, so this loop ends within one pass over the data.
  while (!ended_) {
    Block block;
    if (!ReadBlock(block)) {
      ended_ = true;
      break;
    }
    position_ = block.body + block.length;
    const VocPiece piece = PieceOf(block);
    if (piece.kind != VocPiece::Kind::End) {
      repeat_played_ = true;
      return piece;
    }
  }
  return VocPiece{};
}

bool VocWalker::ReadBlock(Block& block) const {
  if (position_ >= data_.size()) return false;
  ByteReader reader(data_.subspan(position_));
  block.type = reader.U8();
  if (block.type == kVocTerminator) return false;
  const uint32_t low = reader.U16();
  const uint32_t length = low | (uint32_t{reader.U8()} << 16);
  // A block whose header or bytes run past the data ends the sound there: what lies beyond is
  // not the sound's, and a part of a block is not played either.
  if (reader.Failed() || reader.Remaining() < length) return false;
  block.body = position_ + kBlockHeaderSize;
  block.length = length;
  return true;
}

VocPiece VocWalker::PieceOf(const Block& block) {
  ByteReader body(data_.subspan(block.body, block.length));
  switch (block.type) {
    case kVocSoundData:
      return SoundData(block);
    case kVocNewSoundData:
      return NewSoundData(block);
    case kVocExtended:
      Extended(block);
      return {};
    case kVocContinuation:
      // Without a sound data block before it the rate is unknown: passed over.
      if (period_us_ == 0 || packed_ || block.length == 0) return {};
      return {VocPiece::Kind::Samples, block.body, block.length, period_us_};
    case kVocSilence: {
      const uint32_t periods = uint32_t{body.U16()} + 1;
      const uint8_t time_constant = body.U8();
      if (body.Failed()) return {};
      return {VocPiece::Kind::Silence, 0, periods, VocPeriodUs(time_constant)};
    }
    case kVocRepeatStart:
      if (follow_repeats_) StartRepeat(block);
      return {};
    case kVocRepeatEnd:
      if (follow_repeats_) EndRepeat();
      return {};
    default:
      // Markers, text and every kind this walker does not play: passed over by their length.
      return {};
  }
}

VocPiece VocWalker::SoundData(const Block& block) {
  ByteReader body(data_.subspan(block.body, block.length));
  const uint8_t time_constant = body.U8();
  const uint8_t packing = body.U8();
  // Too short for its time constant and packing: nothing to play, passed over.
  if (body.Failed()) return {};
  period_us_ = VocPeriodUs(time_constant);
  packed_ = packing != kUnpacked;
  // An extended block before it gives the rate and packing in place of the block's own.
  if (extended_) {
    extended_ = false;
    period_us_ = extended_period_us_;
    packed_ = !extended_playable_;
  }
  // Packed (compressed) samples are not played, nor the continuations that carry on with
  // them: the card takes 8-bit samples only.
  if (packed_ || body.Remaining() == 0) return {};
  return {VocPiece::Kind::Samples, block.body + 2, block.length - 2, period_us_};
}

VocPiece VocWalker::NewSoundData(const Block& block) {
  ByteReader body(data_.subspan(block.body, block.length));
  const uint32_t rate = body.U32();
  const uint8_t bits = body.U8();
  const uint8_t channels = body.U8();
  const uint16_t format = body.U16();
  if (body.Failed() || rate == 0) return {};
  period_us_ = PeriodOfRate(rate);
  // 8-bit unsigned mono is what the card plays; other formats are passed over, and so are
  // the continuations that carry on with them.
  packed_ = bits != 8 || channels != 1 || format != kFormatUnsigned8;
  if (packed_ || block.length <= kNewDataHeader) return {};
  return {VocPiece::Kind::Samples, block.body + kNewDataHeader, block.length - kNewDataHeader, period_us_};
}

void VocWalker::Extended(const Block& block) {
  ByteReader body(data_.subspan(block.body, block.length));
  const uint16_t time_constant = body.U16();
  const uint8_t packing = body.U8();
  const uint8_t mode = body.U8();
  if (body.Failed()) return;
  // The 16-bit time constant is 65536 - 256000000 / rate: 256ths of a microsecond below 65536.
  extended_ = true;
  extended_period_us_ = std::clamp<uint32_t>((65536u - time_constant + 128) / 256, 1, 256);
  extended_playable_ = packing == kUnpacked && mode == 0;  // mode 1 is stereo
}

void VocWalker::EndEndlessRepeats() {
  endless_ended_ = true;
  if (repeats_left_ == kVocRepeatEndless) repeats_left_ = 0;
}

void VocWalker::StartRepeat(const Block& block) {
  ByteReader body(data_.subspan(block.body, block.length));
  uint16_t count = body.U16();
  if (body.Failed()) return;
  if (endless_ended_ && count == kVocRepeatEndless) count = 0;
  // Repeats do not nest: a second start begins a new repeat where it stands. The count is the
  // number of passes after the first (kVocRepeatEndless: for ever).
  in_repeat_ = true;
  repeat_start_ = position_;
  repeats_left_ = count;
  repeat_played_ = false;
}

void VocWalker::EndRepeat() {
  if (!in_repeat_) return;
  // A pass that played nothing would loop without time passing: the repeat is over.
  if (!repeat_played_ || repeats_left_ == 0) {
    in_repeat_ = false;
    return;
  }
  if (repeats_left_ != kVocRepeatEndless) --repeats_left_;
  position_ = repeat_start_;
  repeat_played_ = false;
}

}  // namespace platform
