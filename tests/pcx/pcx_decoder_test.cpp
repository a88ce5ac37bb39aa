#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pcx/pcx_decoder.h"
#include "pcx/pcx_display.h"
#include "pcx/pcx_header.h"

namespace {

using pcx::DecodePcxLine;
using pcx::Header;
using pcx::Lines;

// Feeds the line reader from bytes held by the test, in blocks of at most block bytes.
class PcxDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override { pcx::InitPcxModule(); }
  void TearDown() override { pcx::InitPcxModule(); }

  void Feed(std::vector<uint8_t> data, size_t block = pcx::kReadBufferSize) {
    data_ = std::move(data);
    pos_ = 0;
    blocks_ = 0;
    pcx::SetPcxBlockSource([this, block](std::span<uint8_t> out) {
      ++blocks_;
      const size_t n = std::min({block, out.size(), data_.size() - pos_});
      std::copy_n(data_.begin() + static_cast<ptrdiff_t>(pos_), n, out.begin());
      pos_ += n;
      return n;
    });
    pcx::ResetLineReader();
  }
  void Layout(uint8_t planes, uint16_t bytes_per_line) {
    Header.Planes = planes;
    Header.BytesPerLine = bytes_per_line;
  }
  std::vector<uint8_t> Line(size_t n) const { return {Lines.LineBuffer.begin(), Lines.LineBuffer.begin() + static_cast<ptrdiff_t>(n)}; }

  std::vector<uint8_t> data_;
  size_t pos_ = 0;
  int blocks_ = 0;
};

std::vector<uint8_t> Repeat(uint8_t value, size_t n) { return std::vector<uint8_t>(n, value); }

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST_F(PcxDecoderTest, RunPastTheLineEndBeginsTheNextLine) {
  // 35 literal bytes, then a run of 20 of 7Eh on a line of 40: 5 stay, 15 start the next line.
  std::vector<uint8_t> literals;
  for (int i = 0; i < 35; ++i) literals.push_back(static_cast<uint8_t>(i));
  Feed(Concat({literals, {0xC0 | 20, 0x7E}, Repeat(0x01, 25)}));
  Layout(1, 40);

  DecodePcxLine();
  EXPECT_EQ(Line(40), Concat({literals, Repeat(0x7E, 5)}));
  EXPECT_EQ(Lines.CarryCount, 15);

  DecodePcxLine();
  EXPECT_EQ(Line(40), Concat({Repeat(0x7E, 15), Repeat(0x01, 25)}));
  EXPECT_EQ(Lines.CarryCount, 0);
}

TEST_F(PcxDecoderTest, RunLongerThanSeveralLinesFillsThemAll) {
  // A run of 63 over lines of 10 bytes: six whole lines and the first 3 bytes of the seventh.
  Feed(Concat({{0xC0 | 63, 0x55}, Repeat(0x02, 7)}));
  Layout(1, 10);
  for (int line = 0; line < 6; ++line) {
    DecodePcxLine();
    EXPECT_EQ(Line(10), Repeat(0x55, 10)) << "line " << line;
  }
  DecodePcxLine();
  EXPECT_EQ(Line(10), Concat({Repeat(0x55, 3), Repeat(0x02, 7)}));
  EXPECT_EQ(pos_, data_.size());
}

TEST_F(PcxDecoderTest, ZeroRunUsesItsValueAndFillsNothing) {
  Feed({0xC0, 0xAB, 0x10, 0xC1, 0xC5, 0x11});
  Layout(1, 3);
  DecodePcxLine();
  // C0h AB fills nothing; C1h C5h is a single byte of C5h, which can only come as a run.
  EXPECT_EQ(Line(3), (std::vector<uint8_t>{0x10, 0xC5, 0x11}));
}

TEST_F(PcxDecoderTest, RunsCrossPlanesWithinALine) {
  // Four planes of 2 bytes: one run of 6 and two literals make one line.
  Feed({0xC6, 0x0F, 0x01, 0x02});
  Layout(4, 2);
  DecodePcxLine();
  EXPECT_EQ(Line(8), (std::vector<uint8_t>{0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x01, 0x02}));
}

TEST_F(PcxDecoderTest, RunSplitAcrossBlocksKeepsCountAndValueTogether) {
  // The count byte is the last of the first block, its value the first of the next.
  std::vector<uint8_t> data = Repeat(0x03, pcx::kReadBufferSize - 1);
  data.push_back(0xC4);
  data.push_back(0x99);
  Feed(data, pcx::kReadBufferSize);
  Layout(1, 3);
  for (size_t i = 0; i < (pcx::kReadBufferSize - 1) / 3; ++i) DecodePcxLine();
  DecodePcxLine();
  EXPECT_EQ(Line(3), Repeat(0x99, 3));
  EXPECT_EQ(Lines.CarryCount, 1);
  EXPECT_EQ(blocks_, 2);
}

TEST_F(PcxDecoderTest, LinesPastTheEndOfTheDataAreZeros) {
  // The first block leaves 2Eh bytes in the buffer; the data then ends inside the second.
  std::vector<uint8_t> data = Repeat(0x2E, pcx::kReadBufferSize);
  data.push_back(0x21);
  Feed(data);
  Layout(1, 16);
  for (size_t i = 0; i < pcx::kReadBufferSize / 16; ++i) DecodePcxLine();
  DecodePcxLine();
  EXPECT_EQ(Line(16), Concat({{0x21}, Repeat(0x00, 15)}));
  DecodePcxLine();
  EXPECT_EQ(Line(16), Repeat(0x00, 16));
}

TEST_F(PcxDecoderTest, NoHeaderMakesItWritePastTheLineBuffer) {
  // Layouts the header check refuses; called directly, the decoder must still stay inside its
  // buffer (the sanitizers watch). Long runs of a high byte push as far as possible.
  struct Case {
    uint8_t planes;
    uint16_t bytes_per_line;
  };
  for (const Case c : {Case{255, 65535}, Case{4, 20000}, Case{1, 4001}, Case{0, 0}, Case{1, 0}, Case{4, 16384}}) {
    std::vector<uint8_t> runs;
    for (int i = 0; i < 3000; ++i) runs.insert(runs.end(), {0xFF, 0xEE});
    Feed(runs);
    Layout(c.planes, c.bytes_per_line);
    for (int line = 0; line < 3; ++line) DecodePcxLine();
    EXPECT_GE(Lines.CarryCount, 0);
  }
}

TEST(PcxLineBuffer, FitsOnlyLinesWithRoomForARunsOverhang) {
  EXPECT_TRUE(pcx::LineFitsBuffer(4, 985));
  EXPECT_FALSE(pcx::LineFitsBuffer(4, 986));
  EXPECT_TRUE(pcx::LineFitsBuffer(1, 3940));
  EXPECT_FALSE(pcx::LineFitsBuffer(1, 3941));
  // 4 x 16384 wraps to 0 in 16 bits; the check does not.
  EXPECT_FALSE(pcx::LineFitsBuffer(4, 16384));
  EXPECT_TRUE(pcx::LineFitsBuffer(0, 65535));
}

}  // namespace
