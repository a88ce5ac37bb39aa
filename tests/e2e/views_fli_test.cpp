// Animations through the whole program: the list, the mode switch, playback, the key that
// stops it and the way back, with every recorded picture compared against the reference
// decoder and every picture time against the frame delay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "e2e/views_fli_files.h"
#include "e2e/views_harness.h"
#include "e2e/views_reference.h"
#include "platform/sha256.h"
#include "support/machine_fixture.h"
#include "tools/fli_writer.h"

namespace views {
namespace {

using fli_writer::ChunkBytes;
using fli_writer::RawChunk;

constexpr char kPlayTwoSecondsAndLeave[] =
    "until-idle\n"
    "key Enter\n"
    "until-mode 13\n"
    "record @/rec\n"
    "wait 2000\n"
    "key Esc\n"
    "until-mode 3\n"
    "record off\n";

// ---- the tests ----

TEST(ViewsFli, EveryPictureOfAnEveryChunkAnimationMatchesTheReference) {
  ViewerSession session;
  const Animation animation = EveryKindOfChunk();
  const auto file = animation.Bytes();
  session.AddFile("CHUNKS.FLI", file);
  const RunResult run = session.Run(kPlayTwoSecondsAndLeave);
  ASSERT_EQ(run.status, 0) << run.errors;
  // Speed 2 is about 28 ms a frame: two seconds cover more than eight passes of 7 frames.
  ExpectPicturesInPlayOrder(AnimationPictures(session.ReadRecording("rec")), file, 10, 40);
}


// Real animations against the frame hashes two other decoders agree on: the hash of each
// picture's 6-bit colours, in the order of the file's picture frames, ring frame last.
TEST(ViewsFli, CorpusAnimationsShowTheFramesOtherDecodersShow) {
  std::map<std::string, std::vector<std::string>> hashes;
  {
    std::ifstream list(testing_support::SharedDir() / "corpus/fli/FRAMES.sha256");
    std::string file, hash;
    int index = 0;
    while (list >> file >> index >> hash) hashes[file].push_back(hash);
  }
  for (const char* name : {"ANN2.FLI", "BBALL.FLI", "SERENITY.FLI", "A.FLI", "PRAX4.FLI"}) {
    SCOPED_TRACE(name);
    const auto bytes = testing_support::ReadFileBytes(testing_support::SharedDir() / "corpus/fli" / name);
    const FliReference file(bytes);
    ASSERT_EQ(hashes[name].size(), file.FrameCount() + 1u);
    ViewerSession session;
    session.AddFile(name, bytes);
    // One pass and a little: every frame delay of the header and a few retraces each.
    const int pass_ms = static_cast<int>(FineUnitsMs((file.FrameCount() + 1.0) * (file.Speed() * 65 + 2))) + 300;
    const RunResult run = session.Run("until-idle\nkey Enter\nuntil-mode 13\nrecord @/rec\nwait " +
                                      std::to_string(pass_ms) + "\nkey Esc\nuntil-mode 3\nrecord off\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    std::vector<std::string> expected;
    for (const std::string& hash : hashes[name]) {
      if (expected.empty() || expected.back() != hash) expected.push_back(hash);
    }
    std::vector<std::string> shown;
    for (const RecordEntry& entry : AnimationPictures(session.ReadRecording("rec"))) {
      std::vector<uint8_t> six_bit(entry.picture.rgb.size());
      std::transform(entry.picture.rgb.begin(), entry.picture.rgb.end(), six_bit.begin(), [](uint8_t v) { return v >> 2; });
      shown.push_back(platform::Sha256Hex(six_bit));
    }
    ASSERT_GE(shown.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(shown[k], expected[k]) << "picture " << k + 1;
  }
}

// ---- frame times ----

// The PIT runs at 1193182 Hz; the player's fine clock reads the BIOS tick count and the high
// byte of timer 0's count, which it reloads with 65536 at the start of playback.
int64_t PitClocks(double ms) { return static_cast<int64_t>(std::floor(ms * 1193.182)); }

struct FineClockModel {
  int64_t reload_clocks;
  uint64_t ticks_at_reload;

  explicit FineClockModel(double reload_ms)
      : reload_clocks(PitClocks(reload_ms)), ticks_at_reload(static_cast<uint64_t>(PitClocks(reload_ms) / 65536)) {}

  uint32_t Reading(double ms) const {
    const int64_t since = std::max<int64_t>(0, PitClocks(ms) - reload_clocks);
    const uint64_t ticks = ticks_at_reload + static_cast<uint64_t>(since / 65536);
    const uint32_t count = static_cast<uint32_t>((65536 - since % 65536) % 65536);
    const uint32_t fraction = (256 - (count >> 8)) & 0xFF;
    return static_cast<uint32_t>((ticks & 0xFFFFFF) << 8 | fraction);
  }
};

struct RetraceModel {
  double mode_set_ms;
  // VGA 320x200: 449 lines of 800 dots at 25.175 MHz, the retrace from line 412.
  static constexpr double kPeriodMs = 449.0 * 800.0 / 25175.0;
  static constexpr double kStartMs = 412.0 * 800.0 / 25175.0;
  static constexpr double kLengthMs = 2.0 * 800.0 / 25175.0;

  // The retrace start a wait for the retrace made at ms returns at.
  double NextStart(double ms) const {
    const double since = ms - mode_set_ms - kStartMs;
    double k = std::ceil(since / kPeriodMs);
    if (since - (k - 1) * kPeriodMs < kLengthMs && k > 0) k = std::max(k, 1.0);
    return mode_set_ms + kStartMs + std::max(0.0, k) * kPeriodMs;
  }
};

// The retraces a frame may be drawn at: the model reads the clock at moments that can differ
// from the program's by a few poll steps, so a wait that ends near a retrace may end on either
// side of it.
struct ExpectedFrame {
  double earliest_ms;
  double latest_ms;
};

// When each frame is drawn, by the rules of the player: frame 1 at the first retrace after the
// start; then each wait ends at the first reading more than D units from the reading at which
// the previous wait ended (or, for frame 2, from the reading taken before frame 1), and the
// frame is drawn at the next retrace.
std::vector<ExpectedFrame> ExpectedDrawTimes(double start_ms, double mode_set_ms, uint16_t speed, int count) {
  // Every read of the clock's sources lets one poll step of the virtual clock pass: a reading
  // reads the tick count, latches the timer, and reads its two bytes.
  constexpr double kPollMs = 0.053638;
  const FineClockModel clock(start_ms);
  const RetraceModel retrace{mode_set_ms};
  const int32_t delay = speed * 65;
  double now = start_ms;
  auto read = [&] {
    const uint32_t reading = clock.Reading(now + 2 * kPollMs);
    now += 4 * kPollMs;
    return reading;
  };
  uint32_t mark = read();
  std::vector<ExpectedFrame> frames;
  for (int k = 0; k < count; ++k) {
    double slack = 0;
    if (k > 0 && delay != 0) {
      uint32_t reading = 0;
      do {
        reading = read();
      } while (std::abs(static_cast<int32_t>(reading - mark)) <= delay);
      mark = reading;
      slack = 1.5;
    }
    frames.push_back({retrace.NextStart(now - slack), retrace.NextStart(now + slack)});
    const double drawn = retrace.NextStart(now);
    // The retrace wait returns as the retrace ends; the key test of the stop callback follows.
    now = drawn + RetraceModel::kLengthMs + 2 * kPollMs;
  }
  return frames;
}

TEST(ViewsFli, PicturesAppearAtTheRetraceAfterEachFrameDelay) {
  for (const uint16_t speed : {0, 1, 5, 20}) {
    SCOPED_TRACE("speed " + std::to_string(speed));
    constexpr int kFrames = 8;
    ViewerSession session;
    const auto file = ColourSteps(speed, kFrames);
    session.AddFile("STEPS.FLI", file);
    const int play_ms = 300 + 3 * kFrames * speed * 15;
    const RunResult run = session.Run("until-idle\nkey Enter\nrecord @/rec\nwait " + std::to_string(play_ms) +
                                      "\nkey Esc\nuntil-mode 3\nrecord off\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    const auto opens = run.Events("open");
    ASSERT_EQ(opens.size(), 1u);
    double mode_set = 0;
    for (const TraceEvent& event : run.Events("mode")) {
      if (event.fields["mode"].Int() == 0x13) mode_set = event.t;
    }
    const auto pictures = AnimationPictures(session.ReadRecording("rec"));
    ASSERT_GE(pictures.size(), 2u * kFrames);
    // Picture m is frame m + 1 of the play order.
    const auto expected = ExpectedDrawTimes(opens[0].t, mode_set, speed, static_cast<int>(pictures.size()));
    for (size_t m = 0; m < pictures.size(); ++m) {
      const ExpectedFrame& frame = expected[m];
      // The index gives machine milliseconds with three decimals, cut.
      const bool on_time = pictures[m].ms > frame.earliest_ms - 0.002 && pictures[m].ms < frame.latest_ms + 0.002;
      EXPECT_TRUE(on_time) << "frame " << m + 1 << " shown at " << pictures[m].ms << " ms, drawn at " << frame.earliest_ms
                           << " to " << frame.latest_ms << " ms";
    }
  }
}

}  // namespace
}  // namespace views
