// --export of FLC files: the GIF at the animation's own size, not its screen's, every frame of
// one pass as the writer made it or as ffmpeg decodes the corpus files, and the delays of the
// file's milliseconds in hundredths of a second.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "e2e/views_harness.h"
#include "host/outputs/export.h"
#include "host/cli/options.h"
#include "host/cli/run.h"
#include "platform/sha256.h"
#include "support/gif_decode.h"
#include "support/machine_fixture.h"
#include "tools/flc_writer.h"

namespace views {
namespace {

using Bytes = std::vector<uint8_t>;

// Makes count pictures that all differ: every even row has one dot of value 150 + f, which moves 7
// columns a frame and wraps at the width, and the last pixel holds f. At width 97, row 32 of frame
// 1 has its dot at (96 + 7) % 97 = column 6. As no two neighbours are equal, a test can expect one
// GIF picture for each frame.
std::vector<flc_writer::PictureFrame> Frames(int w, int h, int count) {
  std::vector<flc_writer::PictureFrame> out;
  for (int f = 0; f < count; ++f) {
    flc_writer::PictureFrame frame{flc_writer::BlankPicture(w, h, 9), flc_writer::RampPalette()};
    for (int y = 0; y < h; y += 2) frame.pixels[size_t(y) * w + (y * 3 + f * 7) % w] = static_cast<uint8_t>(150 + f);
    frame.pixels[size_t(w) * h - 1] = static_cast<uint8_t>(f);
    out.push_back(std::move(frame));
  }
  return out;
}

// Runs the export inside the test's process with the session's drive as root, returns its status
// and replaces errors with what it wrote to standard error.
int Export(const ViewerSession& session, const std::string& start, const fs::path& out, std::string& errors,
           platform::DisplayClass display = platform::DisplayClass::Vga) {
  host::Options options;
  options.display = display;
  options.start_dir = (session.Drive() / start).string();
  options.root = session.Drive().string();
  options.export_path = out.string();
  // googletest holds one capture of standard error at a time, so this one must be ended before the
  // next call.
  testing::internal::CaptureStderr();
  const int status = host::RunExport(options);
  errors = testing::internal::GetCapturedStderr();
  return status;
}

// 6-bit colours of each dot, hashed, as the corpus references are.
std::string DacHash(const std::vector<uint32_t>& screen) {
  Bytes dac;
  // A dot is 0xRRGGBB, and each shift keeps the top six bits of one colour: 0xFC8040 gives 63, 32,
  // 16.
  for (uint32_t dot : screen) dac.insert(dac.end(), {uint8_t((dot >> 18) & 63), uint8_t((dot >> 10) & 63), uint8_t((dot >> 2) & 63)});
  return platform::Sha256Hex(dac);
}

// Hashes the same layout as DacHash, three 6-bit values a pixel in row order, so the two strings
// can be compared. Width and height are not part of the hash.
std::string FrameHash(const flc_writer::PictureFrame& frame) {
  Bytes dac;
  for (uint8_t v : frame.pixels) {
    for (int c = 0; c < 3; ++c) dac.push_back(static_cast<uint8_t>(frame.palette[3 * v + c] >> 2));
  }
  return platform::Sha256Hex(dac);
}

TEST(ExportFlc, TheGifHasTheAnimationsOwnSizeEveryFrameAndItsDelays) {
  const struct {
    int w, h;
    const char* name;
  } cases[] = {{97, 61, "SMALL.FLC"}, {320, 200, "FULL.CEL"}, {640, 480, "WIDE.FLI"}, {801, 600, "BIG.FLC"},
               {1100, 800, "HUGE.FLC"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerSession session;
    const int count = 5;
    flc_writer::Options o;
    o.width = static_cast<uint16_t>(c.w);
    o.height = static_cast<uint16_t>(c.h);
    o.speed_ms = 100;
    const auto frames = Frames(c.w, c.h, count);
    session.AddFile(c.name, flc_writer::WriteFlc(frames, o));
    std::string errors;
    ASSERT_EQ(Export(session, c.name, session.Out("a.gif"), errors), 0) << errors;
    const auto gif = testing_support::DecodeGifFile(session.Out("a.gif"));
    ASSERT_TRUE(gif.ok);
    // The GIF holds at most 1024 by 768 dots: HUGE.FLC is cut to that from 1100 by 800, while
    // BIG.FLC at 801 by 600 stays whole.
    const int kept_w = std::min(c.w, 1024), kept_h = std::min(c.h, 768);
    EXPECT_EQ(gif.width, kept_w);
    EXPECT_EQ(gif.height, kept_h);
    ASSERT_EQ(gif.screens.size(), size_t(count));
    for (int k = 0; k < count; ++k) {
      flc_writer::PictureFrame kept = frames[k];
      // The expected picture is then the top left corner. Rows are found by the full width c.w,
      // but only kept_w pixels of each are copied; the palette stays as it was.
      if (kept_w != c.w || kept_h != c.h) {
        kept.pixels.clear();
        for (int y = 0; y < kept_h; ++y) {
          const auto row = frames[k].pixels.begin() + static_cast<ptrdiff_t>(size_t(y) * c.w);
          kept.pixels.insert(kept.pixels.end(), row, row + kept_w);
        }
      }
      EXPECT_EQ(DacHash(gif.screens[k]), FrameHash(kept)) << "frame " << k + 1;
    }
    // 100 ms, then the retrace that shows the frame: 10 to 12 hundredths.
    for (int k = 0; k + 1 < count; ++k) {
      EXPECT_GE(gif.delays_cs[k], 10) << k;
      EXPECT_LE(gif.delays_cs[k], 12) << k;
    }
  }
}

TEST(ExportFlc, TheCorpusFlcFilesShowEveryFrameOfOnePass) {
  RETROVIEW_NEED_CORPUS();
  std::map<std::string, std::vector<std::string>> hashes;
  std::ifstream in(std::string(RETROVIEW_FLC_TEST_DIR) + "/corpus_frames.sha256");
  std::string file, hash;
  size_t k = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    // The frame number is read only to reach the hash; the order of the lines gives the order of
    // the frames. A line without all three fields is skipped.
    if (fields >> file >> k >> hash) hashes[file].push_back(hash);
  }
  // Also catches a reference file that did not open, which would leave the map empty and the loop
  // below with nothing to check.
  ASSERT_EQ(hashes.size(), 5u);
  for (const auto& [name, want_all] : hashes) {
    SCOPED_TRACE(name);
    ViewerSession session;
    session.AddFileFrom(name, testing_support::CorpusDir() / "flc" / name);
    std::string errors;
    ASSERT_EQ(Export(session, name, session.Out("a.gif"), errors), 0) << errors;
    const auto gif = testing_support::DecodeGifFile(session.Out("a.gif"));
    ASSERT_TRUE(gif.ok);
    // Frames 1 to N (the ring frame is frame 1 again, the GIF's own loop); a frame that changes
    // nothing is part of the one before.
    const size_t frames = name == "HEXPAT.FLC" || name == "HOPPER.FLI" ? want_all.size() : want_all.size() - 1;
    std::vector<std::string> want;
    for (size_t i = 0; i < frames; ++i) {
      // Joins only equal neighbours, so A A B A becomes A B A and a picture that returns later
      // still counts.
      if (want.empty() || want.back() != want_all[i]) want.push_back(want_all[i]);
    }
    std::vector<std::string> got;
    for (const auto& screen : gif.screens) got.push_back(DacHash(screen));
    for (const int delay : gif.delays_cs) EXPECT_GE(delay, 2);
    // A GIF shows no picture for less than 2 hundredths: of SUN.CEL's frames of 5 ms (one a
    // retrace) it holds some, in order, from the first.
    const auto bytes = testing_support::ReadFileBytes(testing_support::CorpusDir() / "flc" / name);
    // The header's speed is a little-endian 32-bit number at byte 16. The top byte is widened to
    // unsigned first, so that its shift cannot overflow an int.
    const uint32_t speed_ms = bytes[16] | bytes[17] << 8 | bytes[18] << 16 | uint32_t{bytes[19]} << 24;
    // 20 ms is the 2 hundredths a GIF picture lasts at least, so from there on no frame may be
    // missing.
    if (speed_ms >= 20) {
      EXPECT_EQ(got, want);
    } else {
      ASSERT_FALSE(got.empty());
      EXPECT_EQ(got[0], want[0]);
      // The position only moves forward. With A B C D wanted, A C D passes; in A C B the search
      // for B starts at C and runs off the end, which fails.
      size_t at = 0;
      for (const auto& h : got) {
        while (at < want.size() && want[at] != h) ++at;
        EXPECT_LT(at, want.size()) << "a picture out of order or no frame";
      }
    }
  }
}

TEST(ExportFlc, ARefusedFlcNamesItsCause) {
  flc_writer::Options o;
  o.width = 640;
  o.height = 480;
  const Bytes wide = flc_writer::WriteFlc(Frames(640, 480, 2), o);
  Bytes variant = wide;
  // The magic number is little-endian at bytes 4 and 5, so this changes its low byte and leaves
  // the rest of the file valid.
  variant[4] = 0x44;  // 0xAF44
  const struct {
    const char* name;
    Bytes bytes;
    platform::DisplayClass display;
    const char* cause;
  } cases[] = {
      {"WIDE.FLC", wide, platform::DisplayClass::Mcga, "mode not supported: --display mcga has no VESA mode"},
      {"WIDE.FLC", wide, platform::DisplayClass::Ega, "only on an MCGA, VGA or PGA display"},
      {"OTHER.FLC", variant, platform::DisplayClass::Vga, "the header's magic number is 0xAF44"},
      {"OTHER.CEL", variant, platform::DisplayClass::Vga, "the header's magic number is 0xAF44"},
      {"OTHER.FLI", variant, platform::DisplayClass::Vga, "the header's magic number is 0xAF44"},
  };
  // The same bytes must be refused for a different cause on each display, and the changed magic
  // number must give the same cause under all three extensions.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + std::string(" ") + c.cause);
    ViewerSession session;
    session.AddFile(c.name, c.bytes);
    std::string errors;
    EXPECT_EQ(Export(session, c.name, session.Out("a.gif"), errors, c.display), 2);
    EXPECT_FALSE(fs::exists(session.Out("a.gif")));
    EXPECT_NE(errors.find(c.cause), std::string::npos) << errors;
    // An animation's refusal must speak of the animation, without wording about opening it as a
    // picture.
    EXPECT_EQ(errors.find("as a picture"), std::string::npos) << errors;
  }
}

}  // namespace
}  // namespace views
