#include "host/outputs/sound_track.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "host/outputs/wav_writer.h"

namespace {

using host::SoundTrack;
using Bytes = std::vector<uint8_t>;

Bytes Ramp(size_t count, uint8_t from) {
  Bytes out(count);
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(from + i);
  return out;
}

TEST(SoundTrack, SamplesLieAtTheirTimesWithSilenceBetween) {
  SoundTrack track;
  track.Begin(1'000'000);
  track.Add(1'000'000 + 300'000, 100'000, Ramp(4, 10));  // 3 samples in, at 10000 Hz
  track.Add(1'000'000 + 1'000'000, 100'000, Ramp(2, 50));
  EXPECT_EQ(track.RateHz(), 10000u);
  const Bytes expected{0x80, 0x80, 0x80, 10, 11, 12, 13, 0x80, 0x80, 0x80, 50, 51, 0x80};
  EXPECT_EQ(track.Render(1'000'000 + 1'300'000), expected);
  // A track's WAV, made in place, is that of its samples, padded or not.
  for (const int64_t end : {1'000'000 + 1'300'000, 1'000'000 + 1'200'000}) {
    EXPECT_EQ(host::WavBytes(track, end), host::WavBytes(track.RateHz(), track.Render(end)));
  }
  // Any piece of it, as a long track is written, is that part of the whole.
  for (uint64_t first = 0; first <= expected.size() + 1; ++first) {
    for (size_t size : {size_t{1}, size_t{4}, expected.size()}) {
      Bytes piece(size, 0x55);
      track.RenderInto(1'000'000 + 1'300'000, first, piece);
      for (size_t i = 0; i < size && first + i < expected.size(); ++i) {
        EXPECT_EQ(piece[i], expected[first + i]) << first << "+" << i;
      }
    }
  }
}

TEST(SoundTrack, TransfersThatFollowOnStaySampleExactAtARoundedRate) {
  // 90 us a sample is 11111.1 Hz: placed by time alone, the samples of a later transfer would
  // slip against the whole-hertz track; one that follows on goes right after the last.
  SoundTrack track;
  track.Begin(0);
  Bytes all;
  int64_t at = 0;
  for (int transfer = 0; transfer < 40; ++transfer) {
    const Bytes samples = Ramp(65536 / 16, static_cast<uint8_t>(transfer));
    track.Add(at, 90'000, samples);
    all.insert(all.end(), samples.begin(), samples.end());
    at += 90'000 * static_cast<int64_t>(samples.size());
  }
  EXPECT_EQ(track.RateHz(), 11111u);
  const Bytes rendered = track.Render(at);
  ASSERT_GE(rendered.size(), all.size() - 2);
  EXPECT_TRUE(std::equal(rendered.begin(), rendered.begin() + static_cast<ptrdiff_t>(all.size() - 2), all.begin()));
}

// A short block repeated hands the card a sample or two a transfer: the track holds them at
// about a byte each, and they sound as the same samples handed on in one transfer would, at
// the track's rate and at another, also once cut.
TEST(SoundTrack, ManySmallTransfersBackToBackAreHeldAndPlayedAsOne) {
  constexpr int64_t kCount = 200'000;
  struct Case {
    const char* name;
    int64_t period_ns;
    int64_t cut_ns;  // where the sound is cut, past its end for none
  };
  const Case cases[] = {
      {"at the track's rate", 100'000, kCount * 100'000 + 1},
      {"at another rate", 45'000, kCount * 45'000 + 1},
      {"cut halfway", 100'000, kCount / 2 * 100'000 + 50'000},
  };
  for (const Case& c : cases) {
    SoundTrack piecemeal, whole;
    for (SoundTrack* track : {&piecemeal, &whole}) {
      track->Begin(0);
      track->Add(0, 100'000, Bytes{7});  // the first sound sets the track's rate: 10000 Hz
    }
    const Bytes samples = Ramp(kCount, 3);
    const int64_t start = 100'000;
    for (int64_t i = 0; i < kCount; ++i) {
      piecemeal.Add(start + i * c.period_ns, c.period_ns, std::span(samples).subspan(static_cast<size_t>(i), 1));
    }
    whole.Add(start, c.period_ns, samples);
    piecemeal.Cut(start + c.cut_ns);
    whole.Cut(start + c.cut_ns);
    const int64_t end = start + kCount * c.period_ns + 300'000;
    EXPECT_EQ(piecemeal.Render(end), whole.Render(end)) << c.name;
    EXPECT_LT(piecemeal.HeldBytes(), size_t{3} * kCount) << c.name;
  }
}

TEST(SoundTrack, CutDropsWhatWasNotPlayedAndEarlierSamplesAreLeftOut) {
  SoundTrack track;
  track.Begin(500'000);
  track.Add(0, 100'000, Ramp(10, 1));  // began before the recording: 5 samples fall before it
  track.Cut(800'000);                  // samples 8 and 9 never sound
  EXPECT_EQ(track.Render(1'100'000), (Bytes{6, 7, 8, 0x80, 0x80, 0x80}));
  track.Cut(0);
  EXPECT_FALSE(track.Heard());
}

TEST(SoundTrack, RunsAtAnotherRateTakeTheSampleThatSounds) {
  SoundTrack track;
  track.Begin(0);
  track.Add(0, 100'000, Bytes{1, 2});        // 10000 Hz: the track's rate
  track.Add(200'000, 50'000, Bytes{3, 4, 5, 6});  // twice as fast
  track.Add(400'000, 200'000, Bytes{7, 8});  // half as fast
  EXPECT_EQ(track.Render(800'000), (Bytes{1, 2, 3, 5, 7, 7, 8, 8}));
}

// Days of machine time, a sample hours after the last, a rate of a megahertz: every index is
// counted exactly, none wraps past 64 bits.
TEST(SoundTrack, FarOffTimesAreCountedWithoutWrapping) {
  constexpr int64_t kHourNs = int64_t{3600} * 1'000'000'000;
  struct Case {
    int64_t period_ns;
    int64_t late_ns;  // when the second sample plays
    uint64_t count;   // samples to the end of it
  };
  const Case cases[] = {
      {1'000, 3 * kHourNs, uint64_t{3} * 3600 * 1'000'000 + 1},           // 1 MHz, three hours on
      {100'000, 2400 * kHourNs, uint64_t{2400} * 3600 * 10'000 + 1},      // 10 kHz, a hundred days
      {1, 2 * kHourNs, uint64_t{2} * 3600 * 1'000'000'000 + 1},           // 1 GHz
      {44'000, 1'000'000 * kHourNs, uint64_t{81'817'200'000'000} + 1},    // 22,727 Hz, a million hours
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period_ns);
    SoundTrack track;
    track.Begin(0);
    track.Add(0, c.period_ns, Bytes{5});
    track.Add(c.late_ns, c.period_ns, Bytes{7});
    EXPECT_EQ(track.EndNs(), c.late_ns + c.period_ns);
    EXPECT_EQ(track.SampleCount(track.EndNs()), c.count);
  }
  SoundTrack track;
  track.Begin(0);
  track.Add(std::numeric_limits<int64_t>::max() - 10, 1000, Bytes{1, 2, 3});
  EXPECT_EQ(track.EndNs(), std::numeric_limits<int64_t>::max()) << "held at the end of time";
  EXPECT_GT(track.SampleCount(track.EndNs()), uint64_t{9'000'000'000'000'000});
}

TEST(WavWriter, ASoundPastFourGibibytesIsRefused) {
  std::string error;
  EXPECT_TRUE(host::WavHolds(host::kMaxWavSamples, &error));
  EXPECT_FALSE(host::WavHolds(host::kMaxWavSamples + 1, &error));
  EXPECT_NE(error.find("4 GiB"), std::string::npos) << error;
  EXPECT_EQ(36 + host::kMaxWavSamples + host::kMaxWavSamples % 2, uint64_t{0xFFFFFFFF} - 1) << "the RIFF size fits";
}

TEST(WavWriter, HeaderOfEightBitMonoAndPaddedData) {
  const Bytes wav = host::WavBytes(11111, Bytes{1, 2, 3});
  ASSERT_EQ(wav.size(), 48u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(wav[4], 40);  // 36 + 3 + 1 pad
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(wav[20], 1);   // PCM
  EXPECT_EQ(wav[22], 1);   // mono
  EXPECT_EQ(wav[24] | (wav[25] << 8), 11111);
  EXPECT_EQ(wav[28] | (wav[29] << 8), 11111);  // bytes a second
  EXPECT_EQ(wav[32], 1);   // bytes a sample
  EXPECT_EQ(wav[34], 8);   // bits
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  EXPECT_EQ(wav[40], 3);
  EXPECT_EQ((Bytes(wav.begin() + 44, wav.end())), (Bytes{1, 2, 3, 0}));
}

}  // namespace
