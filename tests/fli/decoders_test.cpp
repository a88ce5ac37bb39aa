#include "fli/fli_decoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "fli_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t kOld = 0xEE;

// A page of its own, exactly 64000 bytes, so that any write past it is caught.
Bytes OldPage() { return Bytes(64000, kOld); }

// The pixels that differ from kOld, as offset -> value.
std::map<size_t, uint8_t> Changes(const Bytes& page) {
  std::map<size_t, uint8_t> out;
  for (size_t i = 0; i < page.size(); ++i) {
    if (page[i] != kOld) out[i] = page[i];
  }
  return out;
}

// Offsets first..first+n-1 all holding value.
void ExpectRun(const std::map<size_t, uint8_t>& changes, size_t first, size_t n, uint8_t value) {
  for (size_t i = first; i < first + n; ++i) {
    auto it = changes.find(i);
    ASSERT_NE(it, changes.end()) << "offset " << i;
    EXPECT_EQ(it->second, value) << "offset " << i;
  }
}

class ColorChunkTest : public fli_test::FliTest {};

TEST_F(ColorChunkTest, PacketsSetTheColoursTheySkipTo) {
  struct Case {
    std::string name;
    Bytes chunk;
    std::map<int, platform::DacEntry> set;
  };
  Bytes all256{1, 0, 0, 0};
  std::map<int, platform::DacEntry> all_set;
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(i % 64);
    all256.insert(all256.end(), {v, static_cast<uint8_t>(63 - v), 63});
    all_set[i] = {v, static_cast<uint8_t>(63 - v), 63};
  }
  const std::vector<Case> cases = {
      {"count 0 is all 256 from index 0", all256, all_set},
      {"skips count on from the last colour set",
       {2, 0, 10, 2, 1, 2, 3, 4, 5, 6, 5, 1, 63, 63, 63},
       {{10, {1, 2, 3}}, {11, {4, 5, 6}}, {17, {63, 63, 63}}}},
      {"an index past 255 wraps to 0",
       {1, 0, 254, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3},
       {{254, {1, 1, 1}}, {255, {2, 2, 2}}, {0, {3, 3, 3}}}},
      {"no packets", {0, 0}, {}},
      {"a colour cut short by the chunk's end is not sent", {1, 0, 0, 2, 9, 9, 9, 8, 8}, {{0, {9, 9, 9}}}},
      {"packets the chunk does not hold are not read", {5, 0, 3, 1, 7, 7, 7}, {{3, {7, 7, 7}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    screen::LoadDefaultPalette();
    fli::SetPalettePackets(c.chunk);
    for (int i = 0; i < 256; ++i) {
      auto it = c.set.find(i);
      const platform::DacEntry expected =
          it != c.set.end() ? it->second
                            : platform::DacEntry{screen::DefaultPalette[3 * i], screen::DefaultPalette[3 * i + 1],
                                                 screen::DefaultPalette[3 * i + 2]};
      ASSERT_EQ(Dac(i), expected) << "entry " << i;
    }
  }
}

TEST(LineDeltaChunk, PacketsChangeTheLinesTheyName) {
  struct Case {
    std::string name;
    Bytes chunk;
    std::map<size_t, uint8_t> expected;
  };
  const std::vector<Case> cases = {
      {"the bottom line alone", {199, 0, 1, 0, 1, 4, 3, 1, 2, 3},
       {{199 * 320 + 4, 1}, {199 * 320 + 5, 2}, {199 * 320 + 6, 3}}},
      {"a line with no packets keeps its pixels; the next line starts at column 0",
       {10, 0, 2, 0, 0, 1, 2, 1, 9}, {{11 * 320 + 2, 9}}},
      {"size 0 copies nothing and takes no data byte",
       {0, 0, 1, 0, 2, 5, 0, 0, 1, 7}, {{5, 7}}},
      {"no lines", {0, 0, 0, 0, 1, 0, 1, 5}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes page = OldPage();
    fli::DecodeLineDelta(c.chunk, page);
    EXPECT_EQ(Changes(page), c.expected);
  }
}

TEST(LineDeltaChunk, NegativeSizesAreRunsAndPositiveOnesLiterals) {
  Bytes page = OldPage();
  // Line 0: 0x80 writes the next byte 128 times; line 1: 0x7F copies 127 bytes.
  Bytes chunk{0, 0, 2, 0, 1, 0, 0x80, 0x42, 1, 3, 0x7F};
  for (int i = 0; i < 127; ++i) chunk.push_back(static_cast<uint8_t>(i));
  fli::DecodeLineDelta(chunk, page);
  const auto changes = Changes(page);
  EXPECT_EQ(changes.size(), 128u + 127u);
  ExpectRun(changes, 0, 128, 0x42);
  for (size_t i = 0; i < 127; ++i) ASSERT_EQ(page[320 + 3 + i], i);
}

TEST(LineDeltaChunk, ARunPastTheLineEndGoesOnIntoTheNextLine) {
  Bytes page = OldPage();
  // Line 0: skip 255 and 60 to column 315, then a run of 10; line 1 still starts at column 0.
  fli::DecodeLineDelta(Bytes{0, 0, 2, 0, 2, 255, 0, 60, 0xF6, 5, 1, 0, 1, 8}, page);
  const auto changes = Changes(page);
  ExpectRun(changes, 315, 5, 5);
  EXPECT_EQ(page[320], 8);
  ExpectRun(changes, 321, 4, 5);
}

TEST(ByteRunChunk, PositiveSizesAreRunsAndNegativeOnesLiterals) {
  Bytes page = OldPage();
  Bytes chunk{3, 5, 1, 0, 9, 0x80};  // line 0: run of 5, a 0 count that takes one byte, 128 literals
  for (int i = 0; i < 128; ++i) chunk.push_back(static_cast<uint8_t>(i + 1));
  chunk.push_back(0);  // line 1: no packets, keeps its pixels
  chunk.insert(chunk.end(), {1, 0xFF, 4});  // line 2: one literal byte
  fli::DecodeByteRun(chunk, page, 3);
  const auto changes = Changes(page);
  EXPECT_EQ(changes.size(), 5u + 128u + 1u);
  ExpectRun(changes, 0, 5, 1);
  for (size_t i = 0; i < 128; ++i) ASSERT_EQ(page[5 + i], i + 1);
  EXPECT_EQ(page[640], 4);
}

TEST(ByteRunChunk, DecodesWhatTheWriterEncodes) {
  fli_writer::Picture picture = fli_writer::BlankPicture();
  uint32_t seed = 1;
  for (size_t i = 0; i < picture.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    // Stretches of noise between runs of one colour, so both packet kinds appear.
    picture[i] = (i / 50) % 2 ? static_cast<uint8_t>(seed >> 24) : static_cast<uint8_t>(i / 700);
  }
  Bytes page = OldPage();
  fli::DecodeByteRun(fli_writer::EncodeByteRun(picture), page, 200);
  EXPECT_EQ(page, picture);
}

TEST(BlackAndCopyChunks, FillAndCopyFromThePageStart) {
  Bytes page = OldPage();
  fli::FillBytes(page, 64000, 0);
  EXPECT_EQ(page, Bytes(64000, 0));

  Bytes source(64000);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7);
  fli::CopyWords(source, page, 32000);
  EXPECT_EQ(page, source);

  // A source shorter than the picture gives the bytes it holds; the rest of the page stays.
  page = OldPage();
  fli::CopyWords(Bytes{1, 2, 3}, page, 32000);
  EXPECT_EQ(Changes(page), (std::map<size_t, uint8_t>{{0, 1}, {1, 2}, {2, 3}}));
}

class FrameChunksTest : public fli_test::FliTest {
 protected:
  static Bytes Chunk(uint16_t type, const Bytes& data, std::optional<uint32_t> size = std::nullopt) {
    return fli_writer::ChunkBytes(type, data, size);
  }
  static Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
  Bytes Decode(const Bytes& data, uint16_t chunk_count) {
    Bytes page = OldPage();
    fli::FliFrameHeader frame{};
    frame.ChunkCount = chunk_count;
    fli::DecodeFliFrame(page, frame, data);
    return page;
  }
  // The same from a buffer that goes on past the frame's data with `beyond`, into a page
  // inside a larger buffer whose bytes around the page must stay as they were.
  Bytes DecodeAmidOtherBytes(const Bytes& data, uint16_t chunk_count, uint8_t beyond) {
    constexpr size_t kAround = 4096;
    constexpr uint8_t kAroundByte = 0xA5;
    Bytes source = data;
    source.resize(data.size() + kAround, beyond);
    Bytes area(kAround + 64000 + kAround, kAroundByte);
    const std::span<uint8_t> page(area.data() + kAround, 64000);
    std::fill(page.begin(), page.end(), kOld);
    fli::FliFrameHeader frame{};
    frame.ChunkCount = chunk_count;
    fli::DecodeFliFrame(page, frame, std::span<const uint8_t>(source.data(), data.size()));
    const auto untouched = [](auto first, auto last) { return std::all_of(first, last, [](uint8_t b) { return b == kAroundByte; }); };
    EXPECT_TRUE(untouched(area.begin(), area.begin() + kAround)) << "written before the page";
    EXPECT_TRUE(untouched(area.end() - kAround, area.end())) << "written past the page";
    return {page.begin(), page.end()};
  }
};

// A one-pixel FLI_LC chunk: line 0, column x gets value.
Bytes PixelDelta(uint8_t x, uint8_t value) { return {0, 0, 1, 0, 1, x, 1, value}; }

TEST_F(FrameChunksTest, UnknownChunksArePassedOverByTheirSize) {
  for (uint16_t type : {0, 4, 7, 14, 18, 0xFFFF}) {
    SCOPED_TRACE(type);
    const Bytes data = Join({Chunk(type, Bytes(37, 0x99)), Chunk(fli::FliLc, PixelDelta(3, 5))});
    EXPECT_EQ(Changes(Decode(data, 2)), (std::map<size_t, uint8_t>{{3, 5}}));
  }
}

TEST_F(FrameChunksTest, ChunksActInFileOrder) {
  const Bytes data = Join({Chunk(fli::FliLc, PixelDelta(0, 5)), Chunk(fli::FliBlack, {}),
                           Chunk(fli::FliLc, PixelDelta(1, 6))});
  const Bytes page = Decode(data, 3);
  EXPECT_EQ(page[0], 0);
  EXPECT_EQ(page[1], 6);
}

TEST_F(FrameChunksTest, AFrameWithoutChunksChangesNothingButWaitsForTheRetrace) {
  const int64_t before = machine().NowNs();
  const Bytes page = Decode({}, 0);
  EXPECT_TRUE(Changes(page).empty());
  EXPECT_GT(machine().NowNs(), before);
  EXPECT_TRUE(JustAfterARetrace());
}

TEST_F(FrameChunksTest, ChunkSizesThatDoNotFitTheFrame) {
  struct Case {
    std::string name;
    Bytes data;
    uint16_t chunk_count;
    std::map<size_t, uint8_t> expected;
  };
  const std::vector<Case> cases = {
      {"a size past the frame's end is cut to it (an even-padded last chunk)",
       Join({Chunk(fli::FliLc, PixelDelta(2, 4), 15)}), 1, {{2, 4}}},
      {"a size below the header's 6 bytes ends the frame",
       Join({Chunk(99, {}, 3), Chunk(fli::FliLc, PixelDelta(2, 4))}), 2, {}},
      {"a size of 0 ends the frame", Join({Chunk(99, {}, 0), Chunk(fli::FliLc, PixelDelta(2, 4))}), 2, {}},
      {"a count beyond the chunks there are stops at the data's end",
       Join({Chunk(fli::FliLc, PixelDelta(1, 1))}), 60000, {{1, 1}}},
      {"a chunk header cut by the frame's end is not read", Bytes{20, 0, 0}, 1, {}},
      {"a copy chunk cut by the frame's end copies what the frame holds",
       Join({Chunk(fli::FliCopy, {1, 2}, 64006)}), 1, {{0, 1}, {1, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Changes(Decode(c.data, c.chunk_count)), c.expected);
  }
}

// Byte runs that skip lines 0-198 and then put three runs of 127 on line 199: 381 pixels on a
// line of 320.
Bytes RunsPastTheLastLine() {
  Bytes runs(199, 0);
  runs.insert(runs.end(), {3, 127, 1, 127, 2, 127, 3});
  return runs;
}

// Chunks whose counts promise more than the data or the page hold: nothing is read or written
// outside (the page and the chunk are exact-size heap blocks, so the sanitizers see any slip).
TEST(MalformedChunks, CountsThatOverrunStayInsideTheBuffers) {
  struct Case {
    std::string name;
    void (*decode)(const Bytes&, Bytes&);
    Bytes chunk;
    size_t changed;
  };
  auto lc = [](const Bytes& c, Bytes& p) { fli::DecodeLineDelta(c, p); };
  auto brun = [](const Bytes& c, Bytes& p) { fli::DecodeByteRun(c, p, 200); };
  const std::vector<Case> cases = {
      {"lc: first line past the screen", lc, {0x2C, 0x01, 1, 0, 1, 0, 0x80, 1}, 0},
      {"lc: count past line 199 stops there", lc, {198, 0, 0xFF, 0xFF, 1, 0, 0x80, 1, 1, 0, 0x80, 2}, 256},
      {"lc: run past the page end is cut", lc, {199, 0, 1, 0, 3, 255, 0, 60, 0x80, 1, 0, 0x80, 1}, 5},
      {"lc: literal longer than the chunk", lc, {0, 0, 1, 0, 1, 0, 100, 1, 2, 3}, 0},
      {"lc: line packets the chunk does not hold", lc, {0, 0, 5, 0, 200}, 0},
      {"lc: first line word cut", lc, {7}, 0},
      {"brun: runs past the last line are cut", brun, RunsPastTheLastLine(), 320},
      {"brun: literal longer than the chunk", brun, {1, 0x81, 1, 2}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes page = OldPage();
    c.decode(c.chunk, page);
    EXPECT_EQ(Changes(page).size(), c.changed);
  }
}

TEST_F(FrameChunksTest, RandomBytesNeverReachOutsideTheFrameOrThePage) {
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  // Valid frames with bytes changed at random, and noise with plausible chunk headers.
  const auto valid = fli_writer::EncodeLineDelta(fli_writer::BlankPicture(0), fli_writer::BlankPicture(3));
  for (int round = 0; round < 300; ++round) {
    Bytes data;
    if (round % 2 == 0) {
      data = Join({Chunk(fli::FliColor, {1, 0, 0, 0, 1, 2, 3}), Chunk(fli::FliLc, valid)});
      for (int k = 0; k < 20; ++k) data[next() * data.size() / 256] = next();
    } else {
      const uint16_t types[] = {fli::FliColor, fli::FliLc, fli::FliBlack, fli::FliBrun, fli::FliCopy};
      for (int k = 0; k < 3; ++k) {
        Bytes body(next() % 200);
        for (auto& b : body) b = next();
        data = Join({data, Chunk(types[next() % 5], body, next() % 3 == 0 ? std::optional<uint32_t>(next() * 300u)
                                                                            : std::nullopt)});
      }
    }
    // Decoded three times: into an exact-size page for the sanitizers, and twice amid other
    // bytes, which must not show: the same page whatever follows the data, nothing outside it.
    const auto chunk_count = static_cast<uint16_t>(1 + next() % 4);
    const Bytes page = Decode(data, chunk_count);
    ASSERT_EQ(DecodeAmidOtherBytes(data, chunk_count, 0x00), page) << "round " << round;
    ASSERT_EQ(DecodeAmidOtherBytes(data, chunk_count, 0xFF), page) << "round " << round;
  }
}

}  // namespace
