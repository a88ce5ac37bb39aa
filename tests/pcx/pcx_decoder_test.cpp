#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

#include "pcx/pcx_decoder.h"
#include "pcx/pcx_display.h"
#include "pcx/pcx_header.h"
#include "pcx/pcx_state.h"
#include "pcx_fixture.h"
#include "platform/byte_reader.h"
#include "platform/runtime.h"

namespace {

using pcx::Pcx;

// Decodes lines from bytes held by the test, through the decoder's core.
class PcxDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override { pcx::InitPcxModule(); }
  void TearDown() override { pcx::InitPcxModule(); }

  void Feed(std::vector<uint8_t> data) {
    data_ = std::move(data);
    reader_ = platform::ByteReader(data_);
    pcx::ResetLineReader();
  }
  void Layout(uint8_t planes, uint16_t bytes_per_line) {
    Pcx.Header.Planes = planes;
    Pcx.Header.BytesPerLine = bytes_per_line;
  }
  bool DecodeLine() { return pcx::DecodeLineFrom(reader_, int32_t{Pcx.Header.Planes} * Pcx.Header.BytesPerLine); }
  std::vector<uint8_t> Line(size_t n) const { return {Pcx.Lines.LineBuffer.begin(), Pcx.Lines.LineBuffer.begin() + static_cast<ptrdiff_t>(n)}; }

  std::vector<uint8_t> data_;
  platform::ByteReader reader_;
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

  EXPECT_TRUE(DecodeLine());
  EXPECT_EQ(Line(40), Concat({literals, Repeat(0x7E, 5)}));
  EXPECT_EQ(Pcx.Lines.CarryCount, 15);

  EXPECT_TRUE(DecodeLine());
  EXPECT_EQ(Line(40), Concat({Repeat(0x7E, 15), Repeat(0x01, 25)}));
  EXPECT_EQ(Pcx.Lines.CarryCount, 0);
}

TEST_F(PcxDecoderTest, RunLongerThanSeveralLinesFillsThemAll) {
  // A run of 63 over lines of 10 bytes: six whole lines and the first 3 bytes of the seventh.
  Feed(Concat({{0xC0 | 63, 0x55}, Repeat(0x02, 7)}));
  Layout(1, 10);
  for (int line = 0; line < 6; ++line) {
    EXPECT_TRUE(DecodeLine());
    EXPECT_EQ(Line(10), Repeat(0x55, 10)) << "line " << line;
  }
  EXPECT_TRUE(DecodeLine());
  EXPECT_EQ(Line(10), Concat({Repeat(0x55, 3), Repeat(0x02, 7)}));
  EXPECT_TRUE(reader_.AtEnd());
}

TEST_F(PcxDecoderTest, ZeroRunUsesItsValueAndFillsNothing) {
  Feed({0xC0, 0xAB, 0x10, 0xC1, 0xC5, 0x11});
  Layout(1, 3);
  EXPECT_TRUE(DecodeLine());
  // C0h AB fills nothing; C1h C5h is a single byte of C5h, which can only come as a run.
  EXPECT_EQ(Line(3), (std::vector<uint8_t>{0x10, 0xC5, 0x11}));
}

TEST_F(PcxDecoderTest, RunsCrossPlanesWithinALine) {
  // Four planes of 2 bytes: one run of 6 and two literals make one line.
  Feed({0xC6, 0x0F, 0x01, 0x02});
  Layout(4, 2);
  EXPECT_TRUE(DecodeLine());
  EXPECT_EQ(Line(8), (std::vector<uint8_t>{0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x01, 0x02}));
}

// Data that runs out in the middle of a line, wherever that is (between a run's count and its
// value too), gives the same lines once the rest follows as the data in one piece.
TEST_F(PcxDecoderTest, ALineGoesOnWhereItsDataRanOut) {
  const std::vector<uint8_t> data = {0x01, 0xC4, 0x99, 0x02, 0xC7, 0x33, 0xC0, 0x44, 0x05, 0xC2, 0x66, 0x07};
  Layout(1, 5);
  Feed(data);
  std::vector<std::vector<uint8_t>> whole;
  for (int line = 0; line < 3; ++line) {
    ASSERT_TRUE(DecodeLine());
    whole.push_back(Line(5));
  }
  ASSERT_EQ(whole[0], (std::vector<uint8_t>{0x01, 0x99, 0x99, 0x99, 0x99}));
  const size_t used = reader_.Tell();

  for (size_t split = 0; split <= data.size(); ++split) {
    SCOPED_TRACE(split);
    pcx::ResetLineReader();
    const std::span<const uint8_t> bytes(data);
    platform::ByteReader first(bytes.first(split));
    platform::ByteReader rest(bytes.subspan(split));
    for (int line = 0; line < 3; ++line) {
      if (!pcx::DecodeLineFrom(first, 5)) {
        ASSERT_TRUE(pcx::DecodeLineFrom(rest, 5));
      }
      EXPECT_EQ(Line(5), whole[static_cast<size_t>(line)]) << "line " << line;
    }
    EXPECT_EQ(first.Tell() + rest.Tell(), used);
  }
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
    for (int line = 0; line < 3; ++line) DecodeLine();
    EXPECT_GE(Pcx.Lines.CarryCount, 0);
  }
}

// From the picture file: blocks of 4096 bytes, and zeros once the file has ended.
class PcxFileLinesTest : public pcx_test::PcxMachineTest {};

TEST_F(PcxFileLinesTest, LinesPastTheEndOfTheFileAreZeros) {
  // The first block leaves 2Eh bytes in the buffer; the data then ends inside the second.
  std::vector<uint8_t> data = Repeat(0x2E, pcx::kReadBufferSize);
  data.push_back(0x21);
  Start();
  Put("LINES.PCX", data);
  platform::Assign(Pcx.Display.PictureFile, "C:\\LINES.PCX");
  platform::Reset(Pcx.Display.PictureFile, 1);
  ASSERT_EQ(platform::IoResult(), 0);
  Pcx.Header.Planes = 1;
  Pcx.Header.BytesPerLine = 16;
  pcx::ResetLineReader();
  for (size_t i = 0; i < pcx::kReadBufferSize / 16; ++i) pcx::DecodePcxLine();
  EXPECT_EQ(std::vector<uint8_t>(Pcx.Lines.LineBuffer.begin(), Pcx.Lines.LineBuffer.begin() + 16), Repeat(0x2E, 16));
  pcx::DecodePcxLine();
  EXPECT_EQ(std::vector<uint8_t>(Pcx.Lines.LineBuffer.begin(), Pcx.Lines.LineBuffer.begin() + 16),
            Concat({{0x21}, Repeat(0x00, 15)}));
  pcx::DecodePcxLine();
  EXPECT_EQ(std::vector<uint8_t>(Pcx.Lines.LineBuffer.begin(), Pcx.Lines.LineBuffer.begin() + 16), Repeat(0x00, 16));
  platform::Close(Pcx.Display.PictureFile);
  EXPECT_EQ(platform::IoResult(), 0) << "the end of the file is no failure";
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
