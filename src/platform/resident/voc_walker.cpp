#include "platform/resident/voc_walker.h"

#include "platform/byte_reader.h"

namespace platform {

namespace {

constexpr uint32_t kBlockHeaderSize = 4;  // type, then a 3-byte length
constexpr uint8_t kUnpacked = 0;          // packing byte of 8-bit unsigned samples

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
    case kVocSoundData: {
      const uint8_t time_constant = body.U8();
      const uint8_t packing = body.U8();
      // Too short for its time constant and packing: nothing to play, passed over.
      if (body.Failed()) return {};
      period_us_ = VocPeriodUs(time_constant);
      packed_ = packing != kUnpacked;
      // Packed (compressed) samples are not played, nor the continuations that carry on with
      // them: the card takes 8-bit samples only.
      if (packed_ || body.Remaining() == 0) return {};
      return {VocPiece::Kind::Samples, block.body + 2, block.length - 2, period_us_};
    }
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

void VocWalker::StartRepeat(const Block& block) {
  ByteReader body(data_.subspan(block.body, block.length));
  const uint16_t count = body.U16();
  if (body.Failed()) return;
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
