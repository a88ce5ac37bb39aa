// The three line writers against the adapter's display memory: edge masks, centring offsets,
// the CGA banks and the cut at the screen's right edge.
#include <gtest/gtest.h>

#include <numeric>
#include <ostream>
#include <string>

#include "pcx/pcx_decoder.h"
#include "pcx/pcx_display.h"
#include "pcx/pcx_header.h"
#include "pcx/pcx_state.h"
#include "pcx/pcx_writers.h"
#include "pcx_fixture.h"

namespace {

using pcx::Pcx;

// Puts the high digit first, so the byte 13 gives "0Dh". The text also goes into test names, where
// gtest takes letters, digits and underscores but no blanks or signs.
std::string Hex(uint8_t byte) {
  constexpr char kHex[] = "0123456789ABCDEF";
  return std::string{kHex[byte >> 4], kHex[byte & 0x0F], 'h'};
}

class PcxWritersTest : public pcx_test::PcxMachineTest {
 protected:
  void SetUp() override { Start(); }

  // Call this before filling the buffer and putting a line. The mode is set twice, in the BIOS and
  // in the program's own state, and the two have to agree. XMax is inclusive, so width 640 becomes
  // 0 to 639. BytesPerLine is given apart from the width and may be larger than the picture needs.
  void Prepare(uint8_t mode, int width, uint8_t planes, uint8_t bits, uint16_t bytes_per_line) {
    pcx::SetBiosMode(mode);
    Pcx.Display.ScreenMode = mode;
    Pcx.Header.XMin = 0;
    Pcx.Header.XMax = static_cast<int16_t>(width - 1);
    Pcx.Header.Planes = planes;
    Pcx.Header.BitsPerPixel = bits;
    Pcx.Header.BytesPerLine = bytes_per_line;
  }
  // Every byte of the line buffer set, plane p's bytes to p + 1 in the low bits.
  void FillPlanes(uint8_t planes, uint16_t bytes_per_line, uint8_t value) {
    // The planes lie back to back in the line buffer: with 100 bytes per line, plane 3 starts at
    // byte 300.
    for (int p = 0; p < planes; ++p) {
      std::fill_n(Pcx.Lines.LineBuffer.begin() + p * bytes_per_line, bytes_per_line, static_cast<uint8_t>(value));
    }
  }
};

// One picture width and what should reach the screen. In mode 12h, width 630 is 78 full bytes and
// 6 pixels, so 79 bytes with FCh in the last. The offset is half of the free bytes, rounded down:
// 13 bytes in a 40-byte row start at 13.
struct PlanarCase {
  uint8_t mode;
  int width;
  int bytes;          // bytes written of each plane
  uint8_t last_mask;  // what is left of an FFh in the last byte
  int offset;         // RowOffset
};

// gtest finds this by argument lookup and prints the case in words when a test fails.
void PrintTo(const PlanarCase& c, std::ostream* os) {
  *os << "mode " << Hex(c.mode) << ", width " << c.width << ": " << c.bytes << " bytes, last mask "
      << Hex(c.last_mask) << ", offset " << c.offset;
}

class PcxPlanarLineTest : public PcxWritersTest, public ::testing::WithParamInterface<PlanarCase> {};

TEST_P(PcxPlanarLineTest, MasksCutsAndCentres) {
  const PlanarCase& c = GetParam();
  // Eight pixels share a byte of a plane, so the 320 pixels of mode 0Dh take 40 bytes and the 640
  // of the others take 80.
  const int row_bytes = c.mode == 0x0D ? 40 : 80;
  const uint16_t bpl = 100;  // wider than any row, so the cut shows
  Prepare(c.mode, c.width, 4, 1, bpl);
  FillPlanes(4, bpl, 0xFF);
  const uint16_t row = 7;
  pcx::PutPlanarLine(row);
  EXPECT_EQ(Pcx.Lines.RowOffset, c.offset);
  for (int p = 0; p < 4; ++p) {
    const uint8_t* line = Plane(p) + row * row_bytes;
    for (int x = 0; x < row_bytes; ++x) {
      uint8_t want = 0;
      // Outside the centred span the memory must still be 0, which also shows that the masked-off
      // bits were not set.
      if (x >= c.offset && x < c.offset + c.bytes) want = (x == c.offset + c.bytes - 1) ? c.last_mask : 0xFF;
      ASSERT_EQ(line[x], want) << "plane " << p << " byte " << x;
    }
    // An uncut line of 100 bytes would spill 20 bytes into the following row, and this is the
    // first one it would hit.
    EXPECT_EQ(Plane(p)[(row + 1) * row_bytes], 0) << "the next row stays clear";
  }
}

// A line that takes the whole row expects FFh at its end, even at 636, where the 80th byte holds
// just 4 pixels of the picture. Width 800 needs 100 bytes and is cut to 80.
INSTANTIATE_TEST_SUITE_P(Widths, PcxPlanarLineTest,
                         ::testing::Values(PlanarCase{0x12, 630, 79, 0xFC, 0}, PlanarCase{0x12, 636, 80, 0xFF, 0},
                                           PlanarCase{0x12, 800, 80, 0xFF, 0}, PlanarCase{0x12, 640, 80, 0xFF, 0},
                                           PlanarCase{0x0E, 320, 40, 0xFF, 20}, PlanarCase{0x0E, 3, 1, 0xE0, 39},
                                           PlanarCase{0x0D, 320, 40, 0xFF, 0}, PlanarCase{0x0D, 100, 13, 0xF0, 13},
                                           PlanarCase{0x10, 1, 1, 0x80, 39}),
                         [](const ::testing::TestParamInfo<PlanarCase>& info) {
                           return "Mode" + Hex(info.param.mode) + "_Width" + std::to_string(info.param.width);
                         });

TEST_F(PcxWritersTest, PlanarLineSendsEachPlaneItsOwnBytes) {
  Prepare(0x12, 640, 4, 1, 80);
  // The planes get 11h, 22h, 33h and 44h, so a byte sent to the wrong plane or to several at once
  // shows up.
  for (int p = 0; p < 4; ++p) std::fill_n(Pcx.Lines.LineBuffer.begin() + p * 80, 80, static_cast<uint8_t>(0x11 * (p + 1)));
  pcx::PutPlanarLine(479);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(Plane(p)[479 * 80 + 40], 0x11 * (p + 1));
}

// As PlanarCase, but with one plane and 1 or 2 bits per pixel. At 2 bits a byte holds 4 pixels, so
// width 5 takes 2 bytes, keeps one pixel (C0h) in the second and starts at (80 - 2) / 2 = 39.
struct CgaCase {
  uint8_t mode;
  uint8_t bits;
  int width;
  int bytes;
  uint8_t last_mask;
  int offset;
};

void PrintTo(const CgaCase& c, std::ostream* os) {
  *os << "mode " << Hex(c.mode) << ", " << int{c.bits} << " bits, width " << c.width << ": " << c.bytes
      << " bytes, last mask " << Hex(c.last_mask) << ", offset " << c.offset;
}

class PcxCgaLineTest : public PcxWritersTest, public ::testing::WithParamInterface<CgaCase> {};

TEST_P(PcxCgaLineTest, MasksCutsAndCentres) {
  const CgaCase& c = GetParam();
  Prepare(c.mode, c.width, 1, c.bits, 100);
  FillPlanes(1, 100, 0xFF);
  pcx::PutCgaLine(0);
  EXPECT_EQ(Pcx.Lines.RowOffset, c.offset);
  for (int x = 0; x < 80; ++x) {
    uint8_t want = 0;
    if (x >= c.offset && x < c.offset + c.bytes) want = (x == c.offset + c.bytes - 1) ? c.last_mask : 0xFF;
    ASSERT_EQ(Cga()[x], want) << "byte " << x;
  }
}

// Unlike the planar table, a full row is still masked here: 318 pixels at 2 bits end with 2 pixels
// in byte 80, hence F0h. Width 322 needs 81 bytes and is cut to 80 full ones.
INSTANTIATE_TEST_SUITE_P(Widths, PcxCgaLineTest,
                         ::testing::Values(CgaCase{0x04, 2, 318, 80, 0xF0, 0}, CgaCase{0x04, 2, 322, 80, 0xFF, 0},
                                           CgaCase{0x04, 2, 320, 80, 0xFF, 0}, CgaCase{0x04, 2, 5, 2, 0xC0, 39},
                                           CgaCase{0x06, 1, 640, 80, 0xFF, 0}, CgaCase{0x06, 1, 630, 79, 0xFC, 0},
                                           CgaCase{0x06, 1, 9, 2, 0x80, 39}),
                         [](const ::testing::TestParamInfo<CgaCase>& info) {
                           return "Mode" + Hex(info.param.mode) + "_Width" + std::to_string(info.param.width);
                         });

TEST_F(PcxWritersTest, CgaRowsAlternateBetweenTheTwoBanks) {
  Prepare(0x06, 640, 1, 1, 80);
  struct RowAt {
    uint16_t row;
    int offset;
  };
  // Even rows lie from 0 and odd rows from 8192, with 80 bytes per row inside a bank. Row 199 is
  // the 100th odd row, so it starts at 8192 + 99 * 80 = 16112.
  for (const RowAt r : {RowAt{0, 0}, RowAt{1, 8192}, RowAt{2, 80}, RowAt{3, 8192 + 80}, RowAt{199, 8192 + 99 * 80}}) {
    // The value is row + 1 so that row 0 also differs from cleared memory; 200 for the last row
    // still fits a byte.
    std::fill_n(Pcx.Lines.LineBuffer.begin(), 80, static_cast<uint8_t>(r.row + 1));
    pcx::PutCgaLine(r.row);
    EXPECT_EQ(Cga()[r.offset], r.row + 1) << "row " << r.row;
    EXPECT_EQ(Cga()[r.offset + 79], r.row + 1) << "row " << r.row;
  }
}

// A pixel is a whole byte here, so there is no mask. Width 49 leaves 271 free pixels and starts at
// 135; width 371 is cut to 320 and starts at 0.
struct Mode13Case {
  int width;
  uint16_t row;
  int offset;
  int bytes;
};

void PrintTo(const Mode13Case& c, std::ostream* os) {
  *os << "width " << c.width << ", row " << c.row << ": offset " << c.offset << ", " << c.bytes << " bytes";
}

class PcxMode13LineTest : public PcxWritersTest, public ::testing::WithParamInterface<Mode13Case> {};

TEST_P(PcxMode13LineTest, CopiesAtTheCentre) {
  const Mode13Case& c = GetParam();
  Prepare(0x13, c.width, 1, 8, 400);
  // The ramp wraps after 255, and the cast in the expected value below wraps the same way, so a
  // shift by even one pixel is noticed.
  std::iota(Pcx.Lines.LineBuffer.begin(), Pcx.Lines.LineBuffer.begin() + 400, uint8_t{1});
  pcx::PutMode13Line(c.row);
  EXPECT_EQ(Pcx.Lines.RowOffset, c.offset);
  const uint8_t* line = Linear() + c.row * 320;
  for (int x = 0; x < 320; ++x) {
    const uint8_t want = (x >= c.offset && x < c.offset + c.bytes) ? static_cast<uint8_t>(x - c.offset + 1) : 0;
    ASSERT_EQ(line[x], want) << "pixel " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, PcxMode13LineTest,
                         ::testing::Values(Mode13Case{320, 5, 0, 320}, Mode13Case{200, 199, 60, 200},
                                           Mode13Case{371, 0, 0, 320}, Mode13Case{49, 100, 135, 49}),
                         [](const ::testing::TestParamInfo<Mode13Case>& info) {
                           return "Width" + std::to_string(info.param.width) + "_Row" + std::to_string(info.param.row);
                         });

}  // namespace
