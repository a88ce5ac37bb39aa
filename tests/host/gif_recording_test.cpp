// A GIF recording's GIF and WAV as a headless run makes them, fed by hand: sizes that no run of a
// test could reach in its time.
#include "host/outputs/gif_recording.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;
constexpr int64_t kHourNs = int64_t{3600} * 1'000'000'000;

class GifRecordingTest : public testing_support::MachineTest {
 protected:
  void SetUp() override { StartMachine(); }
  fs::path Out(const char* name) const { return root().path() / name; }
};

// A sound that runs on for 60 hours after the pass at the card's 22,727 Hz would be a WAV of
// 4.9 GB: an export's pass refuses it with nothing written. A script's GIF recording cuts the
// sound where the GIF ends and writes a small one.
TEST_F(GifRecordingTest, AWavPastFourGibibytesIsRefusedBeforeAnythingIsWritten) {
  const std::vector<uint8_t> samples{1, 2, 3};
  for (const bool export_pass : {true, false}) {
    SCOPED_TRACE(export_pass);
    host::FrameTap tap;
    std::string error;
    const auto recording = host::GifRecording::Start(tap, machine(), Out("a.gif").string(), export_pass, {}, &error);
    ASSERT_NE(recording, nullptr) << error;
    host::Recording& recorder = *recording;
    ASSERT_TRUE(recorder.AtRetrace(tap, machine(), machine().NowNs(), &error)) << error;
    recorder.SoundSamples(machine().NowNs(), 44'000, samples);
    recorder.SoundSamples(machine().NowNs() + 60 * kHourNs, 44'000, samples);
    const int64_t later = machine().NowNs() + 10'000'000;
    while (machine().NowNs() < later) machine().IdleUntil(later);
    const bool stopped = recorder.Stop(tap, machine(), &error);
    if (export_pass) {
      EXPECT_FALSE(stopped);
      EXPECT_NE(error.find("a.wav: the sound would take 4909"), std::string::npos) << error;
      EXPECT_NE(error.find("more than the 4 GiB a WAV file holds"), std::string::npos) << error;
      EXPECT_FALSE(fs::exists(Out("a.gif")));
      EXPECT_FALSE(fs::exists(Out("a.wav")));
    } else {
      EXPECT_TRUE(stopped) << error;
      ASSERT_TRUE(fs::exists(Out("a.wav")));
      EXPECT_LT(fs::file_size(Out("a.wav")), 1000u) << "to the end of the GIF";
    }
  }
}

}  // namespace
