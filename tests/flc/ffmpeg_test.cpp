// Generated FLC files against ffmpeg's decoding, when ffmpeg is installed (scripts/install-deps.sh
// bench); without it the test is skipped. ffmpeg puts the last-byte opcode's dot at the end of
// its own line, which it pads for its vector code (to a multiple of 64 bytes with AVX-512): the
// widths here are multiples of 64, on which that is the picture's last dot too (the writer uses
// the opcode on even widths as well).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "flc_fixture.h"
#include "support/machine_fixture.h"

namespace {

using flc_test::Bytes;

bool HaveFfmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }

// ffmpeg's frames of the file as rgb24, one after the other.
Bytes FfmpegFrames(const std::string& path) {
  Bytes out;
  const std::string command = "ffmpeg -v error -threads 1 -i '" + path + "' -f rawvideo -pix_fmt rgb24 - 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  uint8_t buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.insert(out.end(), buffer, buffer + n);
  ::pclose(pipe);
  return out;
}

TEST(FlcAgainstFfmpeg, GeneratedFilesOfEvenWidthsDecodeAsFfmpegDecodesThem) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  testing_support::TempDir dir;
  const struct {
    uint16_t w, h;
    bool prefix, stamp, ring;
  } cases[] = {{64, 64, false, true, true}, {192, 140, true, false, true}, {320, 200, false, false, false},
               {640, 480, true, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    flc_writer::Options o;
    o.width = c.w;
    o.height = c.h;
    o.prefix_chunk = c.prefix;
    o.stamp_chunk = c.stamp;
    o.ring_frame = c.ring;
    const int count = 5;
    const auto pictures = flc_test::Moving(c.w, c.h, count);
    const auto path = dir.Write("A.FLC", flc_writer::WriteFlc(pictures, o));
    const Bytes rgb = FfmpegFrames(path.string());
    const size_t frame_bytes = size_t{c.w} * c.h * 3;
    // ffmpeg counts the ring frame, frame 1 again.
    const size_t frames = count + (c.ring ? 1 : 0);
    ASSERT_EQ(rgb.size(), frames * frame_bytes);
    for (size_t k = 0; k < frames; ++k) {
      const auto want = flc_test::Expected(pictures[k % count]);
      bool same = true;
      for (size_t i = 0; i < size_t{c.w} * c.h && same; ++i) {
        for (int ch = 0; ch < 3; ++ch) same = same && (rgb[k * frame_bytes + 3 * i + ch] >> 2) == want.dac[3 * want.pixels[i] + ch];
      }
      size_t first_diff = 0;
      for (size_t i = 0; i < size_t{c.w} * c.h; ++i) {
        if ((rgb[k * frame_bytes + 3 * i] >> 2) != want.dac[3 * want.pixels[i]]) {
          first_diff = i;
          break;
        }
      }
      EXPECT_TRUE(same) << "frame " << k + 1 << " dot " << first_diff % c.w << "," << first_diff / c.w;
    }
  }
}

}  // namespace
