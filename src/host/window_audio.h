#pragma once
// The PC speaker through SDL audio: a square wave at the speaker's frequency while it is on.
#include <SDL.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace host {

// Fills out with a square wave of hz at rate samples a second, continuing from phase, which it
// moves on. The phase counts in steps of 1/(rate) of a period (0 to rate-1), whole numbers, so
// the wave never drifts. Silence when hz is 0 or above half the rate.
void FillSquareWave(int16_t* out, size_t count, uint32_t hz, int rate, uint32_t& phase);

inline constexpr int16_t kSpeakerAmplitude = 6000;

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

 private:
  static void Callback(void* self, Uint8* stream, int length);
  static void SaySilent(const char* why);

  SDL_AudioDeviceID device_ = 0;
  bool open_tried_ = false;
  int rate_ = 0;
  std::atomic<uint32_t> hz_{0};
  uint32_t phase_ = 0;  // touched by the audio thread only
};

}  // namespace host
