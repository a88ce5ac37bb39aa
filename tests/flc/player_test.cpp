// The player: the mode and place of each size, the picture in display memory through the bank
// window, the millisecond timing on the fine clock, passes with and without a ring frame, the
// loop limit, and the key that stops a long wait.
#include "flc/flc_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "flc_fixture.h"
#include "platform/bios.h"
#include "platform/runtime.h"

namespace {

using flc_test::Bytes;

struct Seen {
  int64_t ns;
  int32_t pass, frame;
  uint16_t mode;
};
std::vector<Seen> g_seen;
bool g_stop_on_key = false;

void Note(int32_t pass, int32_t frame, int32_t, bool& stop) {
  platform::Machine& m = platform::TheMachine();
  g_seen.push_back({m.NowNs(), pass, frame, m.video().Mode()});
  stop = g_stop_on_key && platform::BiosDataWord(platform::kBdaKeyboardHead) != platform::BiosDataWord(platform::kBdaKeyboardTail);
}

class FlcPlayerTest : public flc_test::FlcTest {
 protected:
  Bytes Make(uint16_t w, uint16_t h, int frames, uint32_t speed_ms, bool ring = true) {
    flc_writer::Options o;
    o.width = w;
    o.height = h;
    o.speed_ms = speed_ms;
    o.ring_frame = ring;
    pictures_ = flc_test::Moving(w, h, frames);
    return flc_writer::WriteFlc(pictures_, o);
  }
  flc::FlcPlay Play(const Bytes& file, int16_t speed, int16_t loops) {
    Put("P.FLC", file);
    g_seen.clear();
    flc::Flc.FrameCallback = Note;
    return flc::PlayFlc("P.FLC", speed, loops);
  }
  std::vector<flc_writer::PictureFrame> pictures_;
};

// What the screen holds after each frame, as the index of the picture it shows (-1: none).
const std::vector<flc_writer::PictureFrame>* g_pictures = nullptr;
std::vector<int> g_shown;

int PictureOnScreen() {
  const platform::VideoAdapter& video = platform::TheMachine().video();
  const auto& info = video.ModeInfo();
  const uint8_t* memory = info.kind == platform::ModeKind::Banked ? video.State().svga.data() : video.State().linear.data();
  for (size_t k = 0; k < g_pictures->size(); ++k) {
    const flc_writer::PictureFrame& p = (*g_pictures)[k];
    const int w = flc::Flc.Header.Width, h = flc::Flc.Header.Height;
    const size_t left = (info.width - w) / 2, top = (info.height - h) / 2;
    bool same = true;
    for (int y = 0; y < h && same; ++y) {
      same = std::equal(p.pixels.begin() + static_cast<ptrdiff_t>(size_t(y) * w),
                        p.pixels.begin() + static_cast<ptrdiff_t>(size_t(y + 1) * w),
                        memory + (top + y) * info.bytes_per_row + left);
    }
    if (same) return static_cast<int>(k);
  }
  return -1;
}

void NoteShown(int32_t pass, int32_t frame, int32_t loops, bool& stop) {
  Note(pass, frame, loops, stop);
  g_shown.push_back(PictureOnScreen());
}

TEST_F(FlcPlayerTest, EachSizeIsDrawnCentredOnItsModeThroughTheWindow) {
  const struct {
    uint16_t w, h, mode;
    bool ring;
  } cases[] = {{64, 40, 0x13, true},   {320, 200, 0x13, false}, {400, 300, 0x100, true},
               {639, 479, 0x101, false}, {701, 533, 0x103, true}, {1000, 700, 0x105, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const Bytes file = Make(c.w, c.h, 3, 0, c.ring);
    Put("P.FLC", file);
    g_seen.clear();
    g_shown.clear();
    g_pictures = &pictures_;
    flc::Flc.FrameCallback = NoteShown;
    ASSERT_EQ(flc::PlayFlc("P.FLC", -1, 2), flc::FlcPlay::Played);
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen[0].mode, c.mode);
    // Frame 1, then two passes of frames 2, 3 and frame 1 again (the ring frame, or frame 1).
    EXPECT_EQ(g_shown, (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
    EXPECT_EQ(machine().video().Mode(), 0x13) << "back to the mode it found";
    EXPECT_EQ(platform::IoResult(), 0);
  }
}

TEST_F(FlcPlayerTest, FramesComeAtTheFilesMillisecondsAndPassesLoopAsTheyShould) {
  // Each frame comes at the retrace after its delay, counted from the end of the wait before
  // (so the steps between frames straddle the delay by up to a retrace, 14.27 ms in mode 13h);
  // over the frames they average it.
  constexpr double kRetraceMs = 14.268;
  const struct {
    uint32_t speed_ms;
    int16_t speed_override;
    double delay_ms;
  } cases[] = {{100, -1, 100}, {20, -1, 20}, {500, 3, 3 * 65 * 256 / 1193.182}, {0, -1, kRetraceMs}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed_ms);
    const int frames = 6, passes = 3;
    ASSERT_EQ(Play(Make(50, 40, frames, c.speed_ms), c.speed_override, passes), flc::FlcPlay::Played);
    ASSERT_EQ(g_seen.size(), 1u + passes * frames);
    EXPECT_EQ(flc::Flc.FramesPlayed, passes * frames);
    for (size_t k = 2; k < g_seen.size(); ++k) {
      const double step = (g_seen[k].ns - g_seen[k - 1].ns) / 1e6;
      EXPECT_GE(step, c.delay_ms - kRetraceMs - 0.5) << k;
      EXPECT_LE(step, c.delay_ms + kRetraceMs + 0.5) << k;
    }
    const double mean = (g_seen.back().ns - g_seen[1].ns) / 1e6 / double(g_seen.size() - 2);
    EXPECT_NEAR(mean, std::max(c.delay_ms, kRetraceMs), kRetraceMs / 2);
    EXPECT_EQ(g_seen[1].pass, 1);
    EXPECT_EQ(g_seen.back().pass, passes);
    EXPECT_EQ(g_seen.back().frame, frames - 1);
  }
}

TEST_F(FlcPlayerTest, AKeyEndsEvenAMinuteLongWaitAtOnce) {
  g_stop_on_key = true;
  host().ScheduleKey(machine().NowNs() + 300'000'000, 0x1C0D);
  ASSERT_EQ(Play(Make(30, 20, 3, 60'000), -1, -1), flc::FlcPlay::Played);
  g_stop_on_key = false;
  ASSERT_GE(g_seen.size(), 2u);
  EXPECT_LT((g_seen.back().ns - g_seen.front().ns) / 1e6, 340);
  EXPECT_EQ(flc::Flc.FrameCallback, fli::DefaultFrameCallback);
}

}  // namespace
