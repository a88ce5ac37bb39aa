// The PCX writer that the tests, the demo and the benchmarks build their files with.
#include <gtest/gtest.h>

#include <vector>

#include "pcx/pcx_header.h"
#include "tools/pcx_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A run is coded as a count byte, C0h plus the length, and then the value, so two 02h become C2
// 02. A single byte below C0h stands for itself. One at or above C0h would read as a count, so it
// needs C1h in front of it.
TEST(PcxWriterRuns, CodesRunsLiteralsAndHighBytes) {
  struct Case {
    Bytes in;
    uint8_t max_run;
    Bytes out;
  };
  const std::vector<Case> cases = {
      {{0x01, 0x02, 0x02}, 63, {0x01, 0xC2, 0x02}},
      {{0xC0}, 63, {0xC1, 0xC0}},                     // a high byte alone is a run of 1
      {{0xFF, 0xFF}, 63, {0xC2, 0xFF}},
      {Bytes(64, 0x07), 63, {0xFF, 0x07, 0x07}},      // 63, then a literal
      {Bytes(5, 0x07), 2, {0xC2, 0x07, 0xC2, 0x07, 0x07}},
      {{}, 63, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(pcx_writer::EncodeRuns(c.in, c.max_run), c.out);
}

TEST(PcxWriterPacking, PacksPixelsMostSignificantFirstAndPlanesByBit) {
  pcx_writer::Picture two_bit(5, 1, 1, 2);
  // Four 2-bit pixels fill a byte from the top: 3, 0, 1, 2 give 11 00 01 10, which is C6h. The
  // fifth pixel starts the second byte and the rest is zero, giving C0h.
  two_bit.pixels = {3, 0, 1, 2, 3};
  EXPECT_EQ(pcx_writer::PackPlaneRow(two_bit, 0, 0, 2), (Bytes{0xC6, 0xC0}));

  pcx_writer::Picture planar(9, 1, 4, 1);
  // Bit p of each pixel goes to plane p. Bit 0 is set in pixels 0, 4 and 8, so plane 0 is 88h 80h.
  planar.pixels = {1, 2, 4, 8, 15, 0, 0, 0, 5};
  EXPECT_EQ(pcx_writer::PackPlaneRow(planar, 0, 0, 2), (Bytes{0x88, 0x80}));
  EXPECT_EQ(pcx_writer::PackPlaneRow(planar, 0, 1, 2), (Bytes{0x48, 0x00}));
  EXPECT_EQ(pcx_writer::PackPlaneRow(planar, 0, 2, 2), (Bytes{0x28, 0x80}));
  EXPECT_EQ(pcx_writer::PackPlaneRow(planar, 0, 3, 2), (Bytes{0x18, 0x00}));
}

TEST(PcxWriterFile, HeaderWindowTrailerAndOverrides) {
  pcx_writer::Picture p(49, 10, 1, 8);
  pcx_writer::Options o;
  o.x_min = -3;
  o.y_min = 7;
  o.palette256.emplace();
  (*o.palette256)[255] = {1, 2, 3};
  // Overrides byte 64 of the header, which the parser returns as Reserved.
  o.header_bytes = {{64, 0x99}};
  const Bytes file = pcx_writer::WritePcx(p, o);
  const auto h = pcx::ParsePcxHeader(std::span<const uint8_t, 128>(file.data(), 128));
  EXPECT_EQ(h.Manufacturer, 10);
  EXPECT_EQ(h.Version, 5);
  EXPECT_EQ(h.XMin, -3);
  // The window is inclusive: -3 + 49 - 1 = 45.
  EXPECT_EQ(h.XMax, 45);
  EXPECT_EQ(h.YMin, 7);
  EXPECT_EQ(h.YMax, 16);
  EXPECT_EQ(h.BytesPerLine, 50) << "odd widths are padded to an even count";
  EXPECT_EQ(h.Reserved, 0x99);
  // Must stop the test here, because the subtraction below would wrap on a shorter file.
  ASSERT_GE(file.size(), 128u + 769u);
  EXPECT_EQ(file[file.size() - 769], 0x0C);
  EXPECT_EQ((Bytes{file.end() - 3, file.end()}), (Bytes{1, 2, 3}));
  // Ten lines of 50 zeros, each coded on its own: a run of 50.
  EXPECT_EQ(file.size(), 128u + 10u * 2u + 769u);
}

TEST(PcxWriterFile, RunsMayCrossLineEnds) {
  pcx_writer::Picture p(10, 3, 1, 8);
  pcx_writer::Options o;
  o.bytes_per_line = 10;
  EXPECT_EQ(pcx_writer::WritePcx(p, o).size(), 128u + 3u * 2u);
  o.runs_cross_lines = true;
  const Bytes file = pcx_writer::WritePcx(p, o);
  // All 30 zeros become one run: C0h + 30 = DEh.
  EXPECT_EQ((Bytes{file.begin() + 128, file.end()}), (Bytes{0xDE, 0x00}));
}

}  // namespace
