#include "fli/fli_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fli/fli_reader.h"
#include "fli_fixture.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/pit.h"
#include "platform/runtime.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Call {
  int32_t pass, frame, loop;
  uint8_t pixel;  // which picture is on the screen: picture k is all k
  int64_t ns;
  bool operator==(const Call& o) const {
    return pass == o.pass && frame == o.frame && loop == o.loop && pixel == o.pixel;
  }
};

std::ostream& operator<<(std::ostream& os, const Call& c) {
  return os << "(" << c.pass << "," << c.frame << "," << c.loop << " pixel " << int{c.pixel} << ")";
}

std::vector<Call> g_calls;
size_t g_stop_at_call = SIZE_MAX;  // the call (from 0) that answers stop

void Recorder(int32_t pass, int32_t frame, int32_t loop, bool& stop) {
  g_calls.push_back({pass, frame, loop, screen::Screen.DrawPage[0], platform::TheMachine().NowNs()});
  stop = g_calls.size() - 1 == g_stop_at_call;
}

// Playback of the counting animation: frame 1 shows 1, frame k of a pass shows k + 1, and the
// ring frame brings back 1.
std::vector<Call> ExpectedPasses(int frames, int passes) {
  std::vector<Call> out{{0, 0, 0, 1, 0}};
  for (int p = 1; p <= passes; ++p) {
    for (int j = 0; j < frames; ++j) out.push_back({p, j, p, static_cast<uint8_t>(j + 2 > frames ? 1 : j + 2), 0});
  }
  return out;
}

class PlayerTest : public fli_test::FliTest {
 protected:
  void SetUp() override {
    FliTest::SetUp();
    g_calls.clear();
    g_stop_at_call = SIZE_MAX;
  }
  bool Play(const Bytes& file, int16_t speed_override = 0, int16_t loop_limit = 1, bool sync = false) {
    fli::Fli.FrameCallback = Recorder;
    return fli::PlayFli(Put("ANIM.FLI", file), speed_override, loop_limit, sync);
  }
};

TEST_F(PlayerTest, PassesRunFromFrameTwoThroughTheRingFrame) {
  for (int16_t limit : {1, 3}) {
    SCOPED_TRACE(limit);
    g_calls.clear();
    const int32_t heap_before = platform::MemAvail();
    EXPECT_TRUE(Play(fli_test::CountingFli(10), 0, limit));
    EXPECT_EQ(g_calls, ExpectedPasses(10, limit));
    EXPECT_EQ(fli::Fli.FramesPlayed, 10 * limit);
    EXPECT_EQ(fli::Fli.FrameCallback, fli::DefaultFrameCallback);
    EXPECT_EQ(platform::MemAvail(), heap_before);
    EXPECT_EQ(CountEvents("open"), CountEvents("close"));
  }
}

TEST_F(PlayerTest, ACallbackThatStopsAtOnceLeavesFrameOneAndResetsEverything) {
  g_stop_at_call = 0;
  fli::Fli.StopAtLastFrame = true;
  EXPECT_TRUE(Play(fli_test::CountingFli(10), 0, -1));
  EXPECT_EQ(g_calls, ExpectedPasses(10, 0));
  EXPECT_EQ(fli::Fli.FramesPlayed, 0);
  EXPECT_FALSE(fli::Fli.StopAtLastFrame);
  EXPECT_EQ(fli::Fli.FrameCallback, fli::DefaultFrameCallback);
  EXPECT_EQ(CountEvents("close"), 1);
}

TEST_F(PlayerTest, AStopAtTheRingFrameStartsNoFurtherPass) {
  g_stop_at_call = 10;  // the call after the ring frame of pass 1
  EXPECT_TRUE(Play(fli_test::CountingFli(10), 0, -1));
  EXPECT_EQ(g_calls, ExpectedPasses(10, 1));
  EXPECT_EQ(Pixel(0), 1);
}

TEST_F(PlayerTest, StopAtLastFrameEndsOnFrameNWithALoopLimit) {
  fli::Fli.StopAtLastFrame = true;
  EXPECT_TRUE(Play(fli_test::CountingFli(10), 0, 1));
  auto expected = ExpectedPasses(10, 1);
  expected.pop_back();  // the ring frame is not read
  EXPECT_EQ(g_calls, expected);
  EXPECT_EQ(Pixel(0), 10);
  EXPECT_EQ(fli::Fli.FramesPlayed, 9);
  EXPECT_FALSE(fli::Fli.StopAtLastFrame);

  // Without a loop limit it has no say.
  g_calls.clear();
  fli::Fli.StopAtLastFrame = true;
  g_stop_at_call = 15;
  EXPECT_TRUE(Play(fli_test::CountingFli(10), 0, -1));
  EXPECT_EQ(g_calls.size(), 16u);
}

TEST_F(PlayerTest, AFileThatIsNotFliChangesNothing) {
  Bytes flc = fli_test::CountingFli(3);
  flc[4] = 0x12;  // the FLC magic 0xAF12
  fli::Fli.StopAtLastFrame = true;
  fli::Fli.FrameCallback = Recorder;
  EXPECT_FALSE(fli::PlayFli(Put("HOP.FLI", flc), -1, -1, true));
  EXPECT_FALSE(fli::PlayFli("NONE.FLI", -1, -1, true));
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(fli::Fli.FrameCallback, Recorder);
  EXPECT_TRUE(fli::Fli.StopAtLastFrame);
  EXPECT_EQ(machine().pit().Counter(0).Mode(), platform::PitMode::SquareWave);
  EXPECT_EQ(machine().video().Dac()[1], (platform::DacEntry{0, 0, 42}));  // nothing drawn

  g_stop_at_call = 0;
  EXPECT_TRUE(Play(fli_test::CountingFli(3)));
  EXPECT_EQ(machine().pit().Counter(0).Mode(), platform::PitMode::RateGenerator);
  EXPECT_EQ(machine().pit().Counter(0).Divisor(), 65536u);
}

TEST_F(PlayerTest, AFileOfNoFramesEndsByItsLoopLimitOrHoldsFrameOneUntilStopped) {
  fli_writer::Options options;
  options.frame_count = 0;  // frame 1 is there, the header counts none
  const Bytes file = fli_writer::WriteFli({{fli_writer::BlankPicture(6), fli_writer::GreyPalette()}}, options);
  EXPECT_TRUE(Play(file, 0, 3));
  EXPECT_EQ(g_calls.size(), 1u);

  g_calls.clear();
  g_stop_at_call = 4;
  EXPECT_TRUE(Play(file, 5, -1));
  ASSERT_EQ(g_calls.size(), 5u);
  for (size_t i = 1; i < g_calls.size(); ++i) {
    EXPECT_EQ(g_calls[i], (Call{static_cast<int32_t>(i), 0, static_cast<int32_t>(i), 6, 0}));
    EXPECT_GT(g_calls[i].ns, g_calls[i - 1].ns);  // paced like frames, never a spin
  }
  EXPECT_EQ(fli::Fli.FramesPlayed, 0);
}

TEST_F(PlayerTest, FilesOfMoreThan32767FramesPlayEachFrameOncePerPass) {
  fli_writer::FliWriter writer;
  writer.AddPicture(fli_writer::BlankPicture(1), fli_writer::GreyPalette());
  for (int i = 1; i < 40000; ++i) writer.AddRawFrame({});  // frames that change nothing
  host().SetDeadline(int64_t{1'000} * 1'000'000'000);  // each frame waits for its retrace
  EXPECT_TRUE(Play(writer.Finish(), 0, 1));
  ASSERT_EQ(g_calls.size(), 1u + 40000u);
  EXPECT_EQ(g_calls[32768].frame, 32767);
  EXPECT_EQ(g_calls.back().frame, 39999);
  EXPECT_EQ(fli::Fli.FramesPlayed, 40000);
}

// 256 PIT input clocks.
constexpr double kFineUnitNs = 256.0 * 1e9 / 1193182.0;
constexpr double kRetraceNs = 14'268'000.0;

TEST_F(PlayerTest, FrameKIsShownSpeedTimes65UnitsAfterFrameKMinusOne) {
  struct Case {
    uint16_t header_speed;
    int16_t speed_override;
    int32_t units;
  };
  // Delays under a tick (Speed 2 and 3) are among them: the fraction's fall-back at the end of
  // each tick must not end their waits early.
  for (const Case c : {Case{5, -1, 325}, Case{5, 4, 260}, Case{1, 12, 780}, Case{2, -1, 130}, Case{9, 3, 195}}) {
    SCOPED_TRACE(c.units);
    g_calls.clear();
    const int64_t start = machine().NowNs();
    EXPECT_TRUE(Play(fli_test::CountingFli(12, c.header_speed), c.speed_override, 2));
    ASSERT_EQ(g_calls.size(), 25u);
    // Each wait ends at the first reading past the delay after the previous wait ended: within
    // a unit and a reading's five polls (1.25 units) of it. The frame then waits for its
    // retrace before it is drawn.
    for (size_t k = 1; k < g_calls.size(); ++k) {
      const double due = static_cast<double>(start) + static_cast<double>(k) * c.units * kFineUnitNs;
      const double shown = static_cast<double>(g_calls[k].ns);
      EXPECT_GE(shown, due - 0.002e9) << "frame " << k;
      EXPECT_LE(shown, due + static_cast<double>(k) * 2.25 * kFineUnitNs + kRetraceNs + 0.002e9) << "frame " << k;
    }
  }
}

// Over a pass, frames come at the file's pace, or at the display's when that is slower.
TEST_F(PlayerTest, MeanFrameIntervalIsTheDelayOrOneRetraceAtEverySpeed) {
  constexpr int kFrames = 30;
  for (uint16_t speed = 0; speed <= 10; ++speed) {
    SCOPED_TRACE(speed);
    g_calls.clear();
    EXPECT_TRUE(Play(fli_test::CountingFli(kFrames, speed), -1, 1));
    ASSERT_EQ(g_calls.size(), kFrames + 1u);
    const double mean = static_cast<double>(g_calls.back().ns - g_calls.front().ns) / kFrames;
    const double expected = std::max(speed * 65 * kFineUnitNs, kRetraceNs);
    EXPECT_NEAR(mean, expected, 0.03 * expected);
  }
}

// The tick count starts again from 0 at midnight: the wait that spans it still ends, no later
// than its delay.
TEST_F(PlayerTest, AWaitAcrossMidnightEnds) {
  constexpr int64_t kMidnightNs = 86'399'866'000'000;  // 1800B0h ticks of 65536 input clocks
  machine().clock().AdvanceTo(kMidnightNs - 300'000'000);
  host().SetDeadline(kMidnightNs + 10'000'000'000);
  EXPECT_TRUE(Play(fli_test::CountingFli(6, 10), -1, 1));
  ASSERT_EQ(g_calls.size(), 7u);
  EXPECT_GT(g_calls.back().ns, kMidnightNs);
  for (size_t k = 1; k < g_calls.size(); ++k) {
    EXPECT_LE(static_cast<double>(g_calls[k].ns - g_calls[k - 1].ns), 651 * kFineUnitNs + kRetraceNs) << k;
  }
}

void KeyStopRecorder(int32_t pass, int32_t frame, int32_t loop, bool& stop) {
  Recorder(pass, frame, loop, stop);
  stop = !platform::TheMachine().keyboard().Empty();
}

// Speed 65535 waits a quarter of an hour between frames: a key pressed meanwhile ends the
// wait, the next frame is drawn and the callback stops playback on it; the key stays waiting.
TEST_F(PlayerTest, AKeyPressedDuringAFrameDelayEndsTheWait) {
  const int64_t start = machine().NowNs();
  constexpr int64_t kKeyAfterNs = 2'000'000'000;
  host().ScheduleKey(start + kKeyAfterNs, 0x011B);  // Esc
  host().SetDeadline(start + 30'000'000'000);
  fli::Fli.FrameCallback = KeyStopRecorder;
  EXPECT_TRUE(fli::PlayFli(Put("SLOW.FLI", fli_test::CountingFli(4, 65535)), -1, -1, false));
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[1].pixel, 2);
  EXPECT_GE(g_calls[1].ns, start + kKeyAfterNs);
  EXPECT_LE(static_cast<double>(g_calls[1].ns - start), kKeyAfterNs + kFineUnitNs + 2 * kRetraceNs);
  EXPECT_EQ(machine().keyboard().Peek(), 0x011B);
}

TEST_F(PlayerTest, SpeedZeroShowsAFrameAtEveryRetrace) {
  EXPECT_TRUE(Play(fli_test::CountingFli(8, 20), 0, 1));
  ASSERT_EQ(g_calls.size(), 9u);
  for (size_t k = 1; k < g_calls.size(); ++k) {
    EXPECT_NEAR(static_cast<double>(g_calls[k].ns - g_calls[k - 1].ns), kRetraceNs, 200'000.0);
  }
}

// A sound driver whose sound is over as soon as it starts, or never.
bool g_sound_ends_at_once = true;
std::vector<uint16_t> g_driver_calls;
void InstantDriver(uint16_t function, const uint8_t*) {
  g_driver_calls.push_back(function);
  if (function == voice::DriverStartOutput && g_sound_ends_at_once) voice::Voice.VoiceStatus = 0;
}

Bytes CountingFliWithSound(int frames) {
  std::vector<fli_writer::PictureFrame> pictures;
  for (int k = 1; k <= frames; ++k) {
    pictures.push_back({fli_writer::BlankPicture(static_cast<uint8_t>(k)), fli_writer::GreyPalette()});
  }
  const Bytes voc = fli_writer::MakeVocImage(Bytes(200, 0x80), 8000);
  return fli_writer::WriteFli(pictures, {}, {{1, voc}});  // the sound is frame 2
}

TEST_F(PlayerTest, SyncSoundLoopsUntilTheSoundHasEndedAfterTheFirstPass) {
  struct Case {
    std::string name;
    bool driver;
    bool ends;
    size_t calls;
  };
  const std::vector<Case> cases = {
      {"sound over: stops at the first frame of pass 2", true, true, 1 + 5 + 1},
      {"sound still playing: the callback stops it", true, false, 20},
      {"no driver: sync has no effect", false, true, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    voice::InitVoiceModule();
    g_driver_calls.clear();
    g_calls.clear();
    g_sound_ends_at_once = c.ends;
    if (c.driver) voice::InstallDriverForTesting(InstantDriver);
    g_stop_at_call = 19;
    const int32_t heap_before = platform::MemAvail();
    EXPECT_TRUE(Play(CountingFliWithSound(4), 0, -1, true));
    EXPECT_EQ(g_calls.size(), c.calls);
    EXPECT_EQ(fli::Fli.SoundFrameBuffer, nullptr);
    EXPECT_EQ(platform::MemAvail(), heap_before);
    if (c.driver) {
      ASSERT_FALSE(g_driver_calls.empty());
      EXPECT_EQ(g_driver_calls.back(), voice::DriverStopOutput);
    }
  }
}

// Runs PlayFli as the program's main routine, so that a run-time error ends it as it would.
std::string g_program_file;
void PlayAsProgram() { fli::PlayFli(g_program_file, 0, 1, false); }

TEST_F(PlayerTest, AFileThatEndsBeforeItsFramesEndsTheProgramWithError100) {
  const Bytes whole = fli_test::CountingFli(5);
  struct Case {
    std::string name;
    size_t keep;
  };
  const std::vector<Case> cases = {
      {"a header alone", 128}, {"frame 1 cut", 140}, {"the ring frame cut", whole.size() - 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_program_file = Put("CUT.FLI", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.keep)));
    std::string report;
    EXPECT_EQ(platform::RunProgram(machine(), PlayAsProgram, &report), 100);
    EXPECT_TRUE(report.starts_with("Runtime error 100 at ")) << report;
  }
}

TEST_F(PlayerTest, AHeaderThatPromisesMoreFramesThanThereAreEndsTheProgramToo) {
  fli_writer::Options options;
  options.frame_count = 9;
  const Bytes file = fli_writer::WriteFli({{fli_writer::BlankPicture(1), fli_writer::GreyPalette()},
                                            {fli_writer::BlankPicture(2), fli_writer::GreyPalette()}},
                                           options);
  g_program_file = Put("LIE.FLI", file);
  EXPECT_EQ(platform::RunProgram(machine(), PlayAsProgram, nullptr), 100);
}

}  // namespace
