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
  RETROVIEW_NEED_CORPUS();
  auto hashes = testing_support::CorpusFrameHashes();
  for (const char* name : {"ANN2.FLI", "BBALL.FLI", "SERENITY.FLI", "A.FLI", "PRAX4.FLI"}) {
    SCOPED_TRACE(name);
    const auto bytes = testing_support::ReadFileBytes(testing_support::CorpusDir() / "fli" / name);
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

struct RetraceModel {
  double mode_set_ms;
  // VGA 320x200: 449 lines of 800 dots at 25.175 MHz, the retrace from line 412.
  static constexpr double kPeriodMs = 449.0 * 800.0 / 25175.0;
  static constexpr double kStartMs = 412.0 * 800.0 / 25175.0;

  // The first retrace start at or after ms.
  double NextStart(double ms) const {
    const double k = std::ceil((ms - mode_set_ms - kStartMs) / kPeriodMs);
    return mode_set_ms + kStartMs + std::max(0.0, k) * kPeriodMs;
  }
};

// Frame 1 is drawn at the first retrace after the file is opened. Each later picture waits for
// its frame delay (and a sound frame before it for one more): a wait ends at the first reading
// of the fine clock more than Speed x 65 units after the reading that ended the wait before,
// which is one or, when a reading skips a unit, two units more; the picture is drawn at the
// retrace after that. So the time between two pictures is that many delays less a retrace at
// the most, or more by a retrace at the most, and over a whole recording the retraces even out.
TEST(ViewsFli, PicturesAppearAtTheRetraceAfterEachFrameDelay) {
  struct Case {
    uint16_t speed;
    bool with_sounds;
  };
  // Below Speed 4 a delay is shorter than the 255 units by which the reading falls back in the
  // last 256 timer clocks of each tick, where a wait may end early, as the player's rules have
  // it; those speeds would need the readings followed to a fraction of a unit.
  for (const Case c : {Case{0, false}, Case{4, false}, Case{5, false}, Case{20, false}, Case{0, true}, Case{6, true}}) {
    SCOPED_TRACE("speed " + std::to_string(c.speed) + (c.with_sounds ? " with sound frames" : ""));
    constexpr int kFrames = 8;
    const int waits = c.with_sounds ? 2 : 1;
    ViewerSession session;
    session.AddFile("STEPS.FLI", ColourSteps(c.speed, kFrames, c.with_sounds));
    const int play_ms = 300 + 3 * kFrames * c.speed * 15 * waits;
    // Without sound: the sounds here are no VOC data and end at once, after which the player,
    // which waits for its sound, would stop at the start of the second pass.
    const RunResult run = session.Run("until-idle\nkey Enter\nrecord @/rec\nwait " + std::to_string(play_ms) +
                                          "\nkey Esc\nuntil-mode 3\nrecord off\n",
                                      {.sound = false});
    ASSERT_EQ(run.status, 0) << run.errors;
    const auto opens = run.Events("open");
    ASSERT_EQ(opens.size(), 1u);
    double mode_set = 0;
    for (const TraceEvent& event : run.Events("mode")) {
      if (event.fields["mode"].Int() == 0x13) mode_set = event.t;
    }
    const RetraceModel retrace{mode_set};
    // Every picture differs from the one before, so picture m is frame m + 1 of the play order.
    const auto pictures = AnimationPictures(session.ReadRecording("rec"));
    ASSERT_GE(pictures.size(), 2u * kFrames);
    // The index gives machine milliseconds with three decimals, cut.
    EXPECT_NEAR(pictures[0].ms, retrace.NextStart(opens[0].t), 0.002);
    const double shortest = waits * FineUnitsMs(c.speed * 65 + 1);
    const double longest = waits * FineUnitsMs(c.speed * 65 + 2);
    const double period = RetraceModel::kPeriodMs;
    for (size_t m = 1; m < pictures.size(); ++m) {
      const double gap = pictures[m].ms - pictures[m - 1].ms;
      if (c.speed == 0) {
        EXPECT_NEAR(gap, period, 0.002) << "frame " << m + 1;
      } else {
        EXPECT_GT(gap, shortest - period - 0.002) << "frame " << m + 1;
        EXPECT_LT(gap, longest + period + 0.002) << "frame " << m + 1;
      }
      // Each picture comes at a retrace.
      EXPECT_NEAR(retrace.NextStart(pictures[m].ms - 0.01), pictures[m].ms, 0.002) << "frame " << m + 1;
    }
    const double span = pictures.back().ms - pictures.front().ms;
    const double frames = static_cast<double>(pictures.size() - 1);
    if (c.speed != 0) {
      EXPECT_GT(span, frames * shortest - period);
      EXPECT_LT(span, frames * longest + period);
    }
  }
}

}  // namespace
}  // namespace views
