// The chunk decoders on small pictures of their own, each inside a larger buffer whose guard
// bytes catch any write outside the picture.
#include "flc/flc_decoders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flc_fixture.h"

namespace {

using flc_test::Bytes;
constexpr uint8_t kOld = 0xEE;
constexpr uint8_t kGuard = 0x5A;
constexpr size_t kGuardBytes = 64;

// A picture of the given file size with kept part stored_w x stored_h, all kOld, between guards.
struct Framed {
  Bytes buffer;
  flc::Picture picture;
  Framed(uint16_t w, uint16_t h, uint16_t stored_w = 0, uint16_t stored_h = 0) {
    stored_w = stored_w ? stored_w : w;
    stored_h = stored_h ? stored_h : h;
    const size_t size = size_t{stored_w} * stored_h;
    buffer.assign(size + 2 * kGuardBytes, kGuard);
    std::fill(buffer.begin() + kGuardBytes, buffer.begin() + kGuardBytes + size, kOld);
    picture = flc::Picture{{buffer.data() + kGuardBytes, size}, w, h, stored_w, stored_h, 0, 0, {}, {}};
  }
  // The kept rows as text, one char a pixel: '.' old, else the value's hex low digit.
  std::vector<std::string> Rows() const {
    std::vector<std::string> out;
    for (int y = 0; y < picture.StoredHeight; ++y) {
      std::string row;
      for (int x = 0; x < picture.StoredWidth; ++x) {
        const uint8_t v = picture.Pixels[size_t(y) * picture.StoredWidth + x];
        row += v == kOld ? '.' : "0123456789abcdef"[v & 15];
      }
      out.push_back(row);
    }
    return out;
  }
  bool GuardsWhole() const {
    for (size_t i = 0; i < kGuardBytes; ++i) {
      if (buffer[i] != kGuard || buffer[buffer.size() - 1 - i] != kGuard) return false;
    }
    return true;
  }
};

using Decoder = void (*)(std::span<const uint8_t>, flc::Picture&);

struct Case {
  std::string name;
  Decoder decode;
  uint16_t width, height;
  Bytes chunk;
  std::vector<std::string> rows;
  uint16_t changed_top = 0, changed_bottom = 0;
};

class FlcDecoderTest : public flc_test::FlcTest {};

TEST_F(FlcDecoderTest, ChunksDrawWhatTheirPacketsSay) {
  const Decoder ss2 = flc::DecodeDeltaFlc, lc = flc::DecodeLineDelta, brun = flc::DecodeByteRun, copy = flc::CopyPixels;
  const std::vector<Case> cases = {
      // SS2: 2 lines; line 0: 1 packet skip 2, 1 literal word; line skip 1 (FFFFh), then
      // line 2: last byte 7 (8007h), 1 packet skip 0, run of 2 words 3,4.
      {"SS2 literal, line skip, last byte, word run", ss2, 5, 3,
       {2, 0, 1, 0, 2, 1, 1, 2, 0xFF, 0xFF, 0x07, 0x80, 1, 0, 0, 0xFE, 3, 4},
       {"..12.", ".....", "34347"}, 0, 3},
      {"SS2 last byte on an even width goes to the last dot", ss2, 4, 1, {1, 0, 0x09, 0x80, 0, 0}, {"...9"}, 0, 1},
      {"SS2 a word run past the line's end is cut at it", ss2, 5, 2, {1, 0, 1, 0, 0, 0x80, 1, 2}, {"12121", "....."}, 0,
       1},
      {"SS2 a literal past the line's end is cut at it", ss2, 3, 2, {1, 0, 1, 0, 2, 2, 1, 2, 3, 4}, {"..1", "..."}, 0, 1},
      {"SS2 a skip past the picture ends the chunk", ss2, 3, 2, {2, 0, 0xFD, 0xFF, 1, 0, 0, 1, 5, 5}, {"...", "..."}},
      {"SS2 more lines than the picture stop at its bottom", ss2, 2, 1, {9, 0, 1, 0, 0, 1, 6, 6, 1, 0, 0, 1, 7, 7},
       {"66"}, 0, 1},
      {"SS2 a line count of 0 draws nothing", ss2, 2, 1, {0, 0, 1, 0, 0, 1, 6, 6}, {".."}},
      {"SS2 packets cut short draw what came whole", ss2, 4, 1, {1, 0, 2, 0, 0, 1, 1, 2, 0, 2, 3}, {"12.."}, 0, 1},
      {"SS2 the undefined opcode is passed over", ss2, 2, 1, {1, 0, 0x00, 0x40, 1, 0, 0, 1, 8, 8}, {"88"}, 0, 1},
      // LC: first line 1, 1 line; 2 packets: skip 1 literal 2 (1,2), skip 0 run of 3 of 9.
      {"LC literal and run from its first line", lc, 6, 3, {1, 0, 1, 0, 2, 1, 2, 1, 2, 0, 0xFD, 9},
       {"......", ".12999", "......"}, 1, 2},
      {"LC a run past the line's end is cut at it", lc, 3, 2, {0, 0, 1, 0, 1, 2, 0xFC, 4}, {"..4", "..."}, 0, 1},
      {"LC lines past the picture are not there", lc, 2, 2, {1, 0, 5, 0, 1, 0, 0xFE, 3, 1, 0, 0xFE, 4}, {"..", "33"}, 1,
       2},
      // BYTE_RUN: the count byte says 0 but the lines fill to the width.
      {"BYTE_RUN runs and literals fill each line whatever its packet count", brun, 5, 2,
       {0, 3, 1, 0xFE, 2, 3, 200, 5, 6}, {"11123", "66666"}, 0, 2},
      {"BYTE_RUN a run past the line's end is cut there", brun, 3, 2, {1, 5, 7, 1, 3, 8}, {"777", "888"}, 0, 2},
      {"BYTE_RUN data that end leave the rest", brun, 3, 2, {1, 3, 7, 1, 0xFF}, {"777", "..."}, 0, 2},
      {"COPY row after row; a short chunk copies what it holds", copy, 3, 2, {1, 2, 3, 4}, {"123", "4.."}, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Framed f(c.width, c.height);
    c.decode(c.chunk, f.picture);
    EXPECT_EQ(f.Rows(), c.rows);
    EXPECT_TRUE(f.GuardsWhole());
    EXPECT_EQ(f.picture.ChangedTop, c.changed_top);
    EXPECT_EQ(f.picture.ChangedBottom, c.changed_bottom);
  }
}

// Word runs and literals of every length up to 40 words, from every place in lines of odd and
// even widths, against a dot-by-dot reading of the same packet.
TEST_F(FlcDecoderTest, WordRunsAndLiteralsOfEveryLengthMatchADotByDotReading) {
  for (uint16_t width : {37, 40}) {
    for (int words = 1; words <= 40; ++words) {
      for (int skip = 0; skip < width; skip += 3) {
        for (bool run : {false, true}) {
          SCOPED_TRACE("width " + std::to_string(width) + ", " + std::to_string(words) + " words at " +
                       std::to_string(skip) + (run ? ", run" : ", literal"));
          Bytes chunk = {1, 0, 1, 0, static_cast<uint8_t>(skip), static_cast<uint8_t>(run ? -words : words)};
          for (int k = 0; k < (run ? 1 : words); ++k) chunk.insert(chunk.end(), {uint8_t(2 * k + 1), uint8_t(2 * k + 2)});
          Framed f(width, 1);
          flc::DecodeDeltaFlc(chunk, f.picture);
          std::vector<uint8_t> want(width, kOld);
          for (int d = 0; d < 2 * words && skip + d < width; ++d) {
            want[skip + d] = run ? static_cast<uint8_t>(1 + d % 2) : static_cast<uint8_t>(d + 1);
          }
          ASSERT_TRUE(std::equal(want.begin(), want.end(), f.picture.Pixels.begin()));
          ASSERT_TRUE(f.GuardsWhole());
        }
      }
    }
  }
}

TEST_F(FlcDecoderTest, APictureKeptInPartParsesTheFileLinesAndDrawsTheKeptPart) {
  // 6 x 3 in the file, 4 x 2 kept: BYTE_RUN lines still end at the file's width.
  Framed brun(6, 3, 4, 2);
  flc::DecodeByteRun(Bytes{0, 6, 1, 0, 0xFA, 1, 2, 3, 4, 5, 6, 0, 6, 9}, brun.picture);
  EXPECT_EQ(brun.Rows(), (std::vector<std::string>{"1111", "1234"}));
  EXPECT_TRUE(brun.GuardsWhole());
  // The last byte of an SS2 line belongs to the file's last dot, not kept here.
  Framed ss2(5, 1, 4, 1);
  flc::DecodeDeltaFlc(Bytes{1, 0, 0x07, 0x80, 1, 0, 0, 0xFD, 2, 3}, ss2.picture);
  EXPECT_EQ(ss2.Rows(), (std::vector<std::string>{"2323"}));
  EXPECT_TRUE(ss2.GuardsWhole());
  Framed copy(3, 3, 2, 2);
  flc::CopyPixels(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}, copy.picture);
  EXPECT_EQ(copy.Rows(), (std::vector<std::string>{"12", "45"}));
  EXPECT_TRUE(copy.GuardsWhole());
}

TEST_F(FlcDecoderTest, EachRowKeepsTheDotsThatChanged) {
  Framed f(10, 3);
  std::vector<uint16_t> left(3, 10), right(3, 0);
  f.picture.RowLeft = left;
  f.picture.RowRight = right;
  // Row 0: a literal word at 2 and a run of two words from 6 (cut at 10); row 2: its last dot.
  flc::DecodeDeltaFlc(Bytes{2, 0, 2, 0, 2, 1, 1, 1, 2, 0xFE, 3, 3, 0xFF, 0xFF, 0x07, 0x80, 0, 0}, f.picture);
  EXPECT_EQ(left, (std::vector<uint16_t>{2, 10, 9}));
  EXPECT_EQ(right, (std::vector<uint16_t>{10, 0, 10}));
  EXPECT_EQ(f.picture.ChangedTop, 0);
  EXPECT_EQ(f.picture.ChangedBottom, 3);
  f.picture.TakeChanges();
  EXPECT_EQ(left, (std::vector<uint16_t>{10, 10, 10}));
  EXPECT_EQ(right, (std::vector<uint16_t>{0, 0, 0}));
  EXPECT_EQ(f.picture.ChangedBottom, 0);
  // Whole rows where a chunk draws them so.
  flc::DecodeByteRun(Bytes{0, 10, 1, 0, 10, 2}, f.picture);
  EXPECT_EQ(left, (std::vector<uint16_t>{0, 0, 10}));
  EXPECT_EQ(right, (std::vector<uint16_t>{10, 10, 0}));
}

TEST_F(FlcDecoderTest, PaletteChunksReachTheDacInSixBits) {
  struct PaletteCase {
    std::string name;
    void (*decode)(std::span<const uint8_t>);
    Bytes chunk;
    std::vector<std::pair<int, platform::DacEntry>> set;
  };
  const std::vector<PaletteCase> cases = {
      {"COLOR_256 drops the two low bits", flc::SetPalette256, {1, 0, 5, 2, 255, 128, 3, 4, 8, 252},
       {{5, {63, 32, 0}}, {6, {1, 2, 63}}}},
      {"COLOR takes 6-bit values as they are", flc::SetPalette64, {1, 0, 7, 1, 63, 1, 20}, {{7, {63, 1, 20}}}},
      {"COLOR_256 skips count from the last colour, a cut colour is not sent", flc::SetPalette256,
       {3, 0, 1, 1, 4, 4, 4, 2, 1, 8, 8, 8, 9, 9}, {{1, {1, 1, 1}}, {4, {2, 2, 2}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::SetVideoMode(0x13);
    const auto before = machine().video().Dac();
    c.decode(c.chunk);
    auto want = before;
    for (const auto& [index, entry] : c.set) want[index] = entry;
    EXPECT_EQ(machine().video().Dac(), want);
  }
}

TEST_F(FlcDecoderTest, TheFrameWalkResyncsToEachChunksEndAndSkipsOthers) {
  Framed f(4, 1);
  Bytes data;
  auto chunk = [&data](uint16_t type, Bytes body, uint32_t extra = 0) {
    const auto bytes = flc_writer::ChunkBytes(type, body, static_cast<uint32_t>(6 + body.size() + extra));
    data.insert(data.end(), bytes.begin(), bytes.end());
    data.insert(data.end(), extra, 0xAB);
  };
  chunk(flc_writer::kStampChunk, {1, 0, 1, 0, 1, 0});
  chunk(flc_writer::kBlackChunk, {});
  chunk(0x7777, {1, 2, 3});
  chunk(flc_writer::kByteRunChunk, {0, 4, 2}, 3);  // packets end early; the chunk goes on
  chunk(flc_writer::kLineDeltaChunk, {0, 0, 1, 0, 1, 3, 1, 5});
  flc::DecodeFlcFrame(f.picture, 5, data);
  EXPECT_EQ(f.Rows(), (std::vector<std::string>{"2225"}));
  // ChunkCount bounds the walk; a chunk smaller than its header ends it.
  Framed counted(4, 1);
  flc::DecodeFlcFrame(counted.picture, 2, data);
  EXPECT_EQ(counted.Rows(), (std::vector<std::string>{"0000"}));
  Framed tiny(4, 1);
  Bytes broken = {3, 0, 0, 0, 13, 0};
  broken.insert(broken.end(), data.begin(), data.end());
  flc::DecodeFlcFrame(tiny.picture, 6, broken);
  EXPECT_EQ(tiny.Rows(), (std::vector<std::string>{"...."}));
}

}  // namespace
