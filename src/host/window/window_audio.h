#pragma once
// The PC speaker and the sound card through SDL audio: a square wave at the speaker's frequency
// while it is on, mixed with the card's samples, each played at its time on the machine's clock.
#include <SDL.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

#include "platform/clock.h"
#include "platform/host.h"

namespace host {

// Fills out with a square wave of hz at rate samples a second, continuing from phase, which it
// moves on. The phase counts in steps of 1/(rate) of a period (0 to rate-1), whole numbers, so
// the wave never drifts. Silence when hz is 0 or above half the rate.
void FillSquareWave(int16_t* out, size_t count, uint32_t hz, int rate, uint32_t& phase);

inline constexpr int16_t kSpeakerAmplitude = 6000;
// An 8-bit card sample s sounds as (s - 128) times this.
inline constexpr int16_t kCardScale = 96;

// Samples of the sound card: the first at start_ns on the machine's clock, one each period_ns,
// none from cut_ns on.
struct CardRun {
  int64_t start_ns = 0;
  int64_t period_ns = 1;
  std::vector<uint8_t> samples;
  int64_t cut_ns = platform::kNever;
  int64_t EndNs() const;
};

// Adds to out the card samples that sound at the machine times first_ns + k / rate seconds,
// k from 0 to count - 1, clamped to the 16-bit range.
void MixCardRuns(int16_t* out, size_t count, int rate, int64_t first_ns, const std::deque<CardRun>& runs);

// The machine time of the first sample of the next buffer: on from where the last one ended,
// so the card plays without a break, unless that has come off the machine's clock by more than
// kCardSlackNs (the device's clock runs a little fast or slow, or the machine stood still), in
// which case it starts again from now. So the card never lags the clock by more than that.
inline constexpr int64_t kCardSlackNs = 20'000'000;
int64_t NextCardTime(int64_t cursor_ns, int64_t now_ns);

class WindowAudio {
 public:
  WindowAudio() = default;
  ~WindowAudio() { Close(); }
  WindowAudio(const WindowAudio&) = delete;
  WindowAudio& operator=(const WindowAudio&) = delete;

  // False when no audio device can be opened; the speaker then stays silent, which is said once
  // on standard error. SetFrequency opens the device at the first tone, so a run without a beep
  // never touches the sound system.
  bool Open();
  void Close();
  void SetFrequency(uint32_t hz);
  bool HasDevice() const { return device_ != 0; }

  // The sound card. Its samples are played at their times on clock, which must be a real clock
  // (read from the audio thread); without one they are not played, since a virtual clock's
  // time has nothing to do with what the listener hears.
  void FollowClock(const platform::Clock& clock);
  void AddCardSamples(int64_t start_ns, int64_t period_ns, std::span<const uint8_t> samples);
  void CutCardSamples(int64_t at_ns);
  // Pauses the device once the speaker is quiet and the card's last sample has played.
  void Settle();

 private:
  static void Callback(void* self, Uint8* stream, int length);
  static void SaySilent(const char* why);
  void Run(bool running);
  bool CardAhead() const;

  SDL_AudioDeviceID device_ = 0;
  bool open_tried_ = false;
  bool running_ = false;
  int rate_ = 0;
  std::atomic<uint32_t> hz_{0};
  uint32_t phase_ = 0;  // touched by the audio thread only
  std::atomic<const platform::Clock*> clock_{nullptr};
  std::mutex card_mutex_;
  std::deque<CardRun> card_runs_;  // guarded by card_mutex_
  int64_t card_end_ns_ = 0;        // main thread: when the last sample handed on ends
  int64_t card_cursor_ns_ = -1;    // audio thread only
};

}  // namespace host
