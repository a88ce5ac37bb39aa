#if RETROVIEW_HAVE_SDL2
#include "host/window/window_audio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/machine_fixture.h"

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

TEST(WindowAudio, CardSamplesSoundAtTheirTimesOverTheSpeakerAndStopAtTheCut) {
  // 8000 output samples a second (125 us apart) over card samples 250 us apart.
  std::deque<CardRun> runs;
  runs.push_back({1'000'000, 250'000, {128 + 10, 128 + 20, 128 + 30, 128 + 40}});
  std::vector<int16_t> out(12, 100);
  MixCardRuns(out.data(), out.size(), 8000, 750'000, runs);
  const int a = 100 + 10 * kCardScale, b = 100 + 20 * kCardScale, c = 100 + 30 * kCardScale, d = 100 + 40 * kCardScale;
  EXPECT_EQ(out, (std::vector<int16_t>{100, 100, static_cast<int16_t>(a), static_cast<int16_t>(a),
                                        static_cast<int16_t>(b), static_cast<int16_t>(b), static_cast<int16_t>(c),
                                        static_cast<int16_t>(c), static_cast<int16_t>(d), static_cast<int16_t>(d), 100,
                                        100}));
  runs.front().cut_ns = 1'500'000;
  std::vector<int16_t> cut(12, 0);
  MixCardRuns(cut.data(), cut.size(), 8000, 750'000, runs);
  EXPECT_EQ(cut[5], 20 * kCardScale);
  EXPECT_EQ(cut[6], 0) << "nothing from the cut on";

  std::deque<CardRun> loud;
  loud.push_back({0, 1000, {255}});
  std::vector<int16_t> high(1, 30000);
  MixCardRuns(high.data(), 1, 48000, 0, loud);
  EXPECT_EQ(high[0], 32767);
}

TEST(WindowAudio, CardTimeRunsOnAndNeverDriftsFromTheClock) {
  EXPECT_EQ(NextCardTime(-1, 5'000'000), 5'000'000) << "the first buffer starts now";
  EXPECT_EQ(NextCardTime(5'000'000 + kCardSlackNs, 5'000'000), 5'000'000 + kCardSlackNs);
  EXPECT_EQ(NextCardTime(5'000'000 + kCardSlackNs + 1, 5'000'000), 5'000'000);
  // Ten minutes of 512-sample buffers from a device whose clock runs 0.1 % fast: the card's
  // time follows the machine's within the slack throughout, and runs on between the catches.
  const int rate = 48000;
  const int64_t buffer_ns = int64_t{512} * 1'000'000'000 / rate;
  int64_t cursor = -1;
  int64_t largest_gap = 0;
  int restarts = 0;
  for (int64_t now = 0; now < int64_t{600} * 1'000'000'000; now += buffer_ns * 999 / 1000) {
    const int64_t first = NextCardTime(cursor, now);
    if (cursor >= 0 && first != cursor) ++restarts;
    largest_gap = std::max(largest_gap, std::abs(first - now));
    cursor = first + buffer_ns;
  }
  EXPECT_LE(largest_gap, kCardSlackNs);
  EXPECT_LT(restarts, 40) << "a catch every 20 s of a 0.1 % drift";
}

// SDL's disk driver writes what the device plays to a file, at the pace a device would: the
// card's samples reach it, at the level they were given, from about the moment they were due.
TEST(WindowAudio, CardSamplesReachTheDevice) {
  testing_support::TempDir dir;
  const std::string file = (dir.path() / "heard.raw").string();
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  testing::internal::CaptureStderr();  // the disk driver says what it writes
  const platform::Clock clock(platform::ClockKind::Real);
  bool opened = false;
  {
    WindowAudio audio;
    audio.FollowClock(clock);
    audio.AddCardSamples(clock.NowNs(), 1'000'000, std::vector<uint8_t>(2000, 0xFF));  // 2 s
    opened = audio.HasDevice();
    // The driver takes buffers as fast as it may; half a second of them is plenty.
    for (int i = 0; opened && i < 100 && std::filesystem::file_size(file) < 48000; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  (void)testing::internal::GetCapturedStderr();
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  unsetenv("SDL_DISKAUDIODELAY");
  if (!opened) GTEST_SKIP() << "SDL has no disk audio driver here";
  const auto bytes = testing_support::ReadFileBytes(file);
  size_t loud = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto sample = static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (sample == 127 * kCardScale) ++loud;
  }
  EXPECT_GT(loud, 1000u) << bytes.size() << " bytes written";
}

}  // namespace
}  // namespace host
#endif  // RETROVIEW_HAVE_SDL2
