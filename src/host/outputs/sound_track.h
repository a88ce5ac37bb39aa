#pragma once
// What a recording holds of the sound card: its samples laid out on the machine's clock from
// the moment the recording started, silence between, at the rate of the first sound heard.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace host {

// 8-bit unsigned silence.
inline constexpr uint8_t kSilentSample = 0x80;

class SoundTrack {
 public:
  void Begin(int64_t start_ns);
  void Add(int64_t start_ns, int64_t period_ns, std::span<const uint8_t> samples);
  // Samples at or after at_ns that were handed on are not played.
  void Cut(int64_t at_ns);

  bool Heard() const { return !runs_.empty(); }
  // When the last sample handed on ends; the track's start before any.
  int64_t EndNs() const;
  // Samples a second: of the first sound heard, to the nearest hertz; 0 before any.
  uint32_t RateHz() const { return rate_hz_; }
  // How many samples Render(end_ns) gives, worked out without making them.
  uint64_t SampleCount(int64_t end_ns) const;
  // The track from its start to end_ns. Runs at the track's rate are copied sample for sample;
  // runs at another rate take, at each of the track's samples, the one that sounds then.
  std::vector<uint8_t> Render(int64_t end_ns) const;
  // Render's samples from the first on, as many as out holds (and the track has): a long
  // track can be written a piece at a time without ever being held whole.
  void RenderInto(int64_t end_ns, uint64_t first, std::span<uint8_t> out) const;
  // The memory the track takes for what it holds.
  size_t HeldBytes() const;

 private:
  struct Run {
    int64_t start_ns;
    int64_t period_ns;
    std::vector<uint8_t> samples;
    int64_t index;  // where the first sample lies in the track (may be before its start)
  };

  int64_t IndexAt(int64_t ns) const;
  static int64_t EndOf(const Run& run);
  void PlaceHeld(const Run& run, int64_t first, std::span<uint8_t> out) const;

  int64_t start_ns_ = 0;
  uint32_t rate_hz_ = 0;
  int64_t period_ns_ = 0;  // of the track's rate, as the card plays it
  std::vector<Run> runs_;
};

}  // namespace host
