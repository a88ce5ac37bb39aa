#pragma once
// The data blocks of a VOC sound, walked one playable piece at a time: samples with their sample
// period, stretches of silence, repeats, and the end. The walk never reads outside the data it
// is given, and every piece it hands out lies wholly inside them.
#include <cstdint>
#include <span>

namespace platform {

// Block types of VOC data.
inline constexpr uint8_t kVocTerminator = 0;
inline constexpr uint8_t kVocSoundData = 1;
inline constexpr uint8_t kVocContinuation = 2;
inline constexpr uint8_t kVocSilence = 3;
inline constexpr uint8_t kVocRepeatStart = 6;
inline constexpr uint8_t kVocRepeatEnd = 7;
inline constexpr uint8_t kVocExtended = 8;   // the rate and packing of the next sound data block
inline constexpr uint8_t kVocNewSoundData = 9;  // sound data with a rate in hertz and a format
// A repeat count that means "for ever", until output is stopped.
inline constexpr uint16_t kVocRepeatEndless = 0xFFFF;

// The sample period a time constant gives: 256 - TC microseconds (TC 166 is 90 us, 11111 Hz).
constexpr uint32_t VocPeriodUs(uint8_t time_constant) { return 256u - time_constant; }

struct VocPiece {
  enum class Kind { Samples, Silence, End };
  Kind kind = Kind::End;
  uint32_t offset = 0;     // Samples: where the samples begin in the data
  uint32_t count = 0;      // sample periods: samples, or silent periods
  uint32_t period_us = 0;  // 256 - time constant

  friend bool operator==(const VocPiece&, const VocPiece&) = default;
};

// The samples of a sound as they lie in its data (repeats not followed), and the rate of the
// first of them (0 without any).
struct VocMeasure {
  uint64_t sample_bytes = 0;
  uint32_t rate_hz = 0;
};
VocMeasure MeasureVoc(std::span<const uint8_t> data);

// The rate of a sample period, to the nearest hertz.
constexpr uint32_t VocRateHz(uint32_t period_us) { return period_us == 0 ? 0 : (1'000'000 + period_us / 2) / period_us; }

class VocWalker {
 public:
  // data: the VOC data blocks, the file header not included. Without follow_repeats every
  // block is walked once, repeats passed over: the sound as it lies in the data.
  explicit VocWalker(std::span<const uint8_t> data, bool follow_repeats = true)
      : data_(data), follow_repeats_(follow_repeats) {}

  // The next piece to play; End from then on once the data are done with.
  VocPiece Next();
  // From now on a repeat "for ever" ends with the pass it is in, so that the walk has an end.
  void EndEndlessRepeats();

 private:
  struct Block {
    uint8_t type = kVocTerminator;
    uint32_t body = 0;    // offset of the block's bytes behind its 4-byte header
    uint32_t length = 0;  // their count
  };

  // The block at position_, or false when it is the terminator or does not fit in the data.
  bool ReadBlock(Block& block) const;
  // A piece for the block, or none (Kind::End) when the block plays nothing.
  VocPiece PieceOf(const Block& block);
  VocPiece SoundData(const Block& block);
  VocPiece NewSoundData(const Block& block);
  void Extended(const Block& block);
  void StartRepeat(const Block& block);
  void EndRepeat();

  std::span<const uint8_t> data_;
  bool follow_repeats_ = true;
  uint32_t position_ = 0;
  bool ended_ = false;
  uint32_t period_us_ = 0;     // of the last sound data block; 0 before the first
  bool packed_ = false;        // the last sound data block holds samples the card cannot play
  // An extended block's rate and packing, waiting for the sound data block they are for.
  bool extended_ = false;
  uint32_t extended_period_us_ = 0;
  bool extended_playable_ = false;
  bool in_repeat_ = false;
  uint32_t repeat_start_ = 0;  // the block after the repeat start
  uint16_t repeats_left_ = 0;  // further passes; kVocRepeatEndless for ever
  bool repeat_played_ = false; // the current pass of the repeat handed out a piece
  bool endless_ended_ = false;
};

}  // namespace platform
