// Files of the project's own writer read back frame by frame: every picture and palette as
// written, at sizes from 64 x 64 to 1024 x 768, odd widths and even, with and without a ring
// frame, a prefix chunk, a postage stamp and right, zero or wrong frame offsets.
#include "flc/flc_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flc_fixture.h"
#include "platform/runtime.h"

namespace {

using flc_test::Bytes;
using flc_writer::FrameOffsets;

class FlcReaderTest : public flc_test::FlcTest {};

struct FileCase {
  std::string name;
  flc_writer::Options options;
  int frames = 6;
};

flc_writer::Options Sized(uint16_t w, uint16_t h) {
  flc_writer::Options o;
  o.width = w;
  o.height = h;
  return o;
}

// Every frame is compared, not just the last, so a failure names the first frame that went wrong.
TEST_F(FlcReaderTest, EveryFrameReadsBackAsWritten) {
  std::vector<FileCase> cases;
  for (auto [w, h] : std::vector<std::pair<uint16_t, uint16_t>>{
           {64, 64}, {65, 64}, {146, 140}, {320, 200}, {319, 201}, {641, 480}, {1024, 768}}) {
    // Widths of 640 and up get 3 frames instead of 6, which still takes in the palette change
    // Moving makes at f = 2.
    cases.push_back({std::to_string(w) + "x" + std::to_string(h), Sized(w, h), w >= 640 ? 3 : 6});
  }
  // Starts from a 67 x 40 picture, whose odd width leaves a last dot outside the whole words of a
  // line.
  auto with = [](std::string name, auto change) {
    FileCase c{std::move(name), Sized(67, 40)};
    change(c.options);
    return c;
  };
  cases.push_back(with("no ring frame", [](auto& o) { o.ring_frame = false; }));
  cases.push_back(with("prefix chunk and stamp", [](auto& o) { o.prefix_chunk = o.stamp_chunk = true; }));
  cases.push_back(with("offsets 0, prefix", [](auto& o) { o.offsets = FrameOffsets::Zero, o.prefix_chunk = true; }));
  cases.push_back(with("offsets wrong", [](auto& o) { o.offsets = FrameOffsets::Wrong; }));
  cases.push_back(with("offsets 0, no ring", [](auto& o) { o.offsets = FrameOffsets::Zero, o.ring_frame = false; }));
  cases.push_back(with("depth 0", [](auto& o) { o.depth = 0; }));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pictures = flc_test::Moving(c.options.width, c.options.height, c.frames);
    Put("A.FLC", flc_writer::WriteFlc(pictures, c.options));
    // Two passes: after the last frame the ring frame (frame 1 again) or frame 1 itself, then
    // on from frame 2.
    const int n = c.frames;
    // Frame 1 and then 2 * n more, 2 * n + 1 in all: with n = 3 the pictures come as 0, 1, 2, 0,
    // 1, 2, 0.
    const auto shown = ReadFrames("A.FLC", 2 * n);
    ASSERT_EQ(shown.size(), size_t(2 * n + 1));
    EXPECT_EQ(flc::Flc.HasRingFrame, c.options.ring_frame);
    for (int k = 0; k <= 2 * n; ++k) {
      const int picture = k % n;
      // Compared inside EXPECT_TRUE, so a mismatch prints the frame's number and not the bytes.
      EXPECT_TRUE(shown[k] == flc_test::Expected(pictures[picture])) << "frame " << k + 1 << ", picture " << picture + 1;
    }
    EXPECT_EQ(platform::IoResult(), 0);
  }
}

TEST_F(FlcReaderTest, HeadersThatAreNoEightBitFlcAreRefused) {
  const auto pictures = flc_test::Moving(16, 8, 2);
  auto file = [&](auto change) {
    flc_writer::Options o = Sized(16, 8);
    change(o);
    return flc_writer::WriteFlc(pictures, o);
  };
  Bytes no_width = file([](auto&) {});
  // Bytes 8 and 9 of the header hold the width; zeroing them in the finished file leaves the rest
  // as written for 16 x 8.
  no_width[8] = no_width[9] = 0;
  const struct {
    std::string name;
    Bytes bytes;
    flc::FlcOpen verdict;
  } cases[] = {
      {"FLI magic", file([](auto& o) { o.magic = 0xAF11; }), flc::FlcOpen::NotFlc},
      {"0xAF44", file([](auto& o) { o.magic = 0xAF44; }), flc::FlcOpen::NotFlc},
      {"depth 16", file([](auto& o) { o.depth = 16; }), flc::FlcOpen::NotEightBit},
      {"width 0", no_width, flc::FlcOpen::NoPicture},
      {"cut inside the header", Bytes(no_width.begin(), no_width.begin() + 100), flc::FlcOpen::Short},
  };
  // The cut file has width 0 too, yet Short is expected: the header's length has to be judged
  // before its fields.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Put("B.FLC", c.bytes);
    platform::FileVar f;
    EXPECT_EQ(flc::OpenFlc("B.FLC", f), c.verdict);
    EXPECT_FALSE(f.open);
    EXPECT_EQ(platform::IoResult(), 0);
  }
  platform::FileVar f;
  EXPECT_EQ(flc::OpenFlc("NONE.FLC", f), flc::FlcOpen::NotOpened);
  EXPECT_EQ(platform::IoResult(), 0);
  // B.FLC still holds the last case, 100 bytes long, so the magic must be readable even from a
  // header that is cut.
  EXPECT_EQ(flc::ReadMagic("B.FLC"), 0xAF12);
  EXPECT_EQ(flc::ReadMagic("NONE.FLC"), 0);
}

TEST_F(FlcReaderTest, AFileCutAnywhereReadsWhatItHoldsAndEndsThere) {
  const auto pictures = flc_test::Moving(33, 20, 4);
  const Bytes whole = flc_writer::WriteFlc(pictures, Sized(33, 20));
  for (size_t cut = 128; cut < whole.size(); cut += 7) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    Put("C.FLC", Bytes(whole.begin(), whole.begin() + cut));
    const auto shown = ReadFrames("C.FLC", 8);
    // The file header's 128 bytes and the frame header's 16 must be whole before frame 1 counts as
    // read: cuts at 128, 135 and 142 show nothing, while 149 must show a frame even if its chunks
    // are cut.
    EXPECT_EQ(shown.empty(), cut < 128 + 16);
    EXPECT_EQ(platform::IoResult(), 0);
  }
}

}  // namespace
