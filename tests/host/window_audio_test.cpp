#if RETROVIEW_HAVE_SDL2
#include "host/window_audio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace host {
namespace {

TEST(WindowAudio, SquareWaveHasTheSpeakersPeriodAcrossBuffers) {
  // 1000 Hz at 48000 samples a second: 24 samples up, 24 down; the wave runs on across calls.
  std::vector<int16_t> samples(96);
  uint32_t phase = 0;
  FillSquareWave(samples.data(), 30, 1000, 48000, phase);
  FillSquareWave(samples.data() + 30, 66, 1000, 48000, phase);
  for (size_t i = 0; i < samples.size(); ++i) {
    const bool high = (i % 48) < 24;
    EXPECT_EQ(samples[i], high ? kSpeakerAmplitude : -kSpeakerAmplitude) << i;
  }
}

TEST(WindowAudio, SilenceWhenOffOrBeyondWhatTheRateCanCarry) {
  for (uint32_t hz : {0u, 24001u, 1193181u}) {
    std::vector<int16_t> samples(64, 123);
    uint32_t phase = 7;
    FillSquareWave(samples.data(), samples.size(), hz, 48000, phase);
    for (int16_t s : samples) EXPECT_EQ(s, 0) << hz;
  }
}

// A machine without a sound device: SDL's ALSA driver finds no card, or no driver works at all.
TEST(WindowAudio, WithoutASoundDeviceTheSpeakerIsQuietAndSaysSoOnce) {
  for (const char* driver : {"alsa", "no-such-driver"}) {
    setenv("SDL_AUDIODRIVER", driver, 1);
    testing::internal::CaptureStderr();
    bool opened = false;
    {
      WindowAudio audio;
      audio.SetFrequency(440);
      audio.SetFrequency(0);
      audio.SetFrequency(880);
      opened = audio.HasDevice();
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(errors.find("ALSA lib"), std::string::npos) << driver << ": " << errors;
    if (opened) continue;  // a machine with sound
    EXPECT_EQ(errors.rfind("retroview: no sound device (", 0), 0u) << driver << ": " << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "said once: " << errors;
  }
}

}  // namespace
}  // namespace host
#endif  // RETROVIEW_HAVE_SDL2
