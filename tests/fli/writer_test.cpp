// The FLI writer against the player: what the writer puts in, the player shows.
#include "tools/fli_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fli_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using fli_writer::Palette;
using fli_writer::Picture;
using fli_writer::PictureFrame;

// What one callback saw: the page and the colours in the DAC, copied because the next frame draws
// over both.
struct Shown {
  Picture pixels;
  Palette palette;
};
// Filled by CaptureScreen and emptied by PlayAndCompare before it plays a file.
std::vector<Shown> g_shown;

// The player calls this for each picture shown. Setting stop to false lets it go on to the next
// one, so that the whole file is captured.
void CaptureScreen(int32_t, int32_t, int32_t, bool& stop) {
  Shown s{Picture(screen::Screen.DrawPage, screen::Screen.DrawPage + screen::ScreenPageSize), {}};
  const auto& dac = platform::TheMachine().video().Dac();
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) s.palette[3 * i + c] = dac[i][c];
  }
  g_shown.push_back(std::move(s));
  stop = false;
}

// A linear congruential generator whose unsigned overflow is intended. Bits 16 to 23 are used
// because the lowest bits of such a generator repeat after a few steps. The same seed gives the
// same picture, with hardly any runs to pack.
Picture Noise(uint32_t seed) {
  Picture p = fli_writer::BlankPicture();
  for (auto& b : p) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return p;
}

// Works on its own copy, so the caller's picture stays as it was. Nothing is clipped: the box must
// lie inside 320 by 200.
Picture WithBox(Picture p, int x0, int y0, int w, int h, uint8_t value) {
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) p[static_cast<size_t>(y) * 320 + x] = value;
  }
  return p;
}

// Changes the first of an entry's three components and keeps it within 0 to 63: 60 becomes 77 - 64
// = 13. Adding 17 modulo 64 never gives the old value back, so a listed entry does differ.
Palette Shifted(Palette p, std::initializer_list<int> entries) {
  for (int e : entries) p[3 * e] = static_cast<uint8_t>((p[3 * e] + 17) % 64);
  return p;
}

// A run of pictures that needs every chunk type; ChunkTypes are what a good encoder picks.
struct Step {
  std::string what;
  PictureFrame frame;
  std::vector<uint16_t> chunk_types;
};

std::vector<Step> EveryKindOfChange() {
  using namespace fli_writer;
  const Palette grey = GreyPalette();
  const Picture scene = WithBox(BlankPicture(40), 0, 100, 320, 100, 90);
  const Picture moved = WithBox(scene, 10, 20, 30, 30, 200);
  // Busy detail on the far right of every line: runs, literals, skips past 255 columns.
  Picture detail = moved;
  for (int y = 0; y < 200; ++y) {
    for (int x = 290; x < 320; ++x) detail[static_cast<size_t>(y) * 320 + x] = static_cast<uint8_t>(x % 3 ? y : x);
  }
  // The order matters, as the expected chunks follow from the step before. The black picture needs
  // a colour chunk too, because the palette goes back from the shifted one to grey.
  return {
      {"first: colours and byte runs", {scene, grey}, {kColorChunk, kByteRunChunk}},
      {"a small box: line deltas", {moved, grey}, {kLineDeltaChunk}},
      {"nothing changes: no chunk", {moved, grey}, {}},
      {"colours only: a colour chunk", {moved, Shifted(grey, {10, 11, 17, 255})}, {kColorChunk}},
      {"all zero: black", {BlankPicture(0), grey}, {kColorChunk, kBlackChunk}},
      {"noise: a copy", {Noise(3), grey}, {kCopyChunk}},
      {"back to a plain scene: byte runs beat deltas", {scene, grey}, {kByteRunChunk}},
      {"detail everywhere", {detail, grey}, {kLineDeltaChunk}},
  };
}

class WriterTest : public fli_test::FliTest {
 protected:
  void PlayAndCompare(const Bytes& file, const std::vector<PictureFrame>& frames) {
    g_shown.clear();
    fli::Fli.FrameCallback = CaptureScreen;
    ASSERT_TRUE(fli::PlayFli(Put("W.FLI", file), 0, 1, false));
    // The ring frame at the end leads from the last picture back to the first and is shown as
    // well, so eight pictures give nine captures.
    ASSERT_EQ(g_shown.size(), frames.size() + 1);
    for (size_t k = 0; k <= frames.size(); ++k) {
      const PictureFrame& want = frames[k % frames.size()];  // the ring frame shows frame 1
      EXPECT_TRUE(g_shown[k].pixels == want.pixels) << "picture " << k + 1;
      EXPECT_TRUE(g_shown[k].palette == want.palette) << "palette " << k + 1;
    }
  }
};

TEST_F(WriterTest, ThePlayerShowsEveryPictureTheWriterWasGiven) {
  // The two settings may choose different chunks; what the player shows must be the same.
  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast" : "best");
    std::vector<PictureFrame> frames;
    for (const auto& step : EveryKindOfChange()) frames.push_back(step.frame);
    fli_writer::Options options;
    options.fast = fast;
    PlayAndCompare(fli_writer::WriteFli(frames, options), frames);
  }
}

TEST_F(WriterTest, EachFrameGetsTheChunksAGoodEncoderWouldChoose) {
  fli_writer::FliWriter writer;
  const auto steps = EveryKindOfChange();
  for (const auto& step : steps) writer.AddPicture(step.frame.pixels, step.frame.palette);
  const Bytes file = writer.Finish();
  const auto& summaries = writer.Summaries();
  // The ring frame has a summary of its own, the last one; the loop below stops before it.
  ASSERT_EQ(summaries.size(), steps.size() + 1);
  for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(summaries[i].chunk_types, steps[i].chunk_types) << steps[i].what;
  EXPECT_EQ(file[6] | (file[7] << 8), static_cast<int>(steps.size()));  // the ring frame is not counted
}

TEST(ColorEncoding, ChangedEntriesGoInSkipAndCountPackets) {
  const Palette grey = fli_writer::GreyPalette();
  const Palette changed = Shifted(grey, {10, 11, 17});
  auto rgb = [&](int e) { return Bytes(changed.begin() + 3 * e, changed.begin() + 3 * e + 3); };
  // Two packets, as a 16-bit count with the low byte first; then skip 10 entries and change 2,
  // which are 10 and 11.
  Bytes expected{2, 0, 10, 2};
  for (int e : {10, 11}) {
    const Bytes c = rgb(e);
    expected.insert(expected.end(), c.begin(), c.end());
  }
  // The skip counts from the entry after the last one written: 17 - 12 = 5.
  expected.insert(expected.end(), {5, 1});
  const Bytes c17 = rgb(17);
  expected.insert(expected.end(), c17.begin(), c17.end());
  EXPECT_EQ(fli_writer::EncodeColor(&grey, changed), expected);
  // No change gives no data at all, which is how a frame can go without a colour chunk.
  EXPECT_TRUE(fli_writer::EncodeColor(&grey, grey).empty());
  // Without an earlier palette there is nothing to compare with, so all 256 entries are written. A
  // count byte of 0 stands for 256, which does not fit in a byte.
  const Bytes all = fli_writer::EncodeColor(nullptr, grey);
  EXPECT_EQ(Bytes(all.begin(), all.begin() + 4), (Bytes{1, 0, 0, 0}));  // one packet of 256
  EXPECT_EQ(all.size(), 4u + 768u);
}

TEST(SoundFrames, GoWhereTheyAreAskedForAndCountAsFrames) {
  const Bytes voc = fli_writer::MakeVocImage(Bytes(50, 0x80), 8000);
  // File header, block header, rate and packing bytes, samples and the closing zero: 83 bytes.
  ASSERT_EQ(voc.size(), 26u + 4u + 2u + 50u + 1u);
  EXPECT_EQ(std::string(voc.begin(), voc.begin() + 20), std::string("Creative Voice File\x1A"));
  EXPECT_EQ(voc[22] | (voc[23] << 8), 0x010A);
  // The check word of the version before it: the complement of 0x010A is 0xFEF5, and adding 0x1234
  // gives 0x1129 in 16 bits.
  EXPECT_EQ(voc[24] | (voc[25] << 8), 0x1129);

  std::vector<PictureFrame> frames(3, {fli_writer::BlankPicture(1), fli_writer::GreyPalette()});
  fli_writer::FliWriter writer;
  writer.AddSound(voc);
  for (const auto& f : frames) writer.AddPicture(f.pixels, f.palette);
  writer.AddSound({});
  const Bytes file = writer.Finish();
  std::vector<uint16_t> types;
  for (const auto& s : writer.Summaries()) types.push_back(s.frame_type);
  // Finish puts the ring frame after the closing sound, so it comes last. The header's count of 5
  // is three pictures and two sounds, without the ring.
  EXPECT_EQ(types, (std::vector<uint16_t>{0xFF03, 0xF1FA, 0xF1FA, 0xF1FA, 0xFF03, 0xF1FA}));
  EXPECT_EQ(file[6] | (file[7] << 8), 5);
  // The first frame: FrameSize 16 + payload, type 0xFF03, ChunkCount 0, then the payload.
  EXPECT_EQ(file[128] | (file[129] << 8), static_cast<int>(16 + voc.size()));
  EXPECT_EQ(file[132] | (file[133] << 8), 0xFF03);
  EXPECT_EQ(file[134] | (file[135] << 8), 0);
  EXPECT_EQ(Bytes(file.begin() + 144, file.begin() + 144 + static_cast<std::ptrdiff_t>(voc.size())), voc);
}

}  // namespace
