/*
 * Checks how a PCX header record is parsed and what is worked out from it: the screen mode for a
 * picture's layout and the blank lines above a short picture. The parser gets a 128-byte record
 * built by hand, with telling values at the edges of fields so that a wrong offset shows. The mode
 * and centring rules are tables of cases run through parameterised tests, each with its own
 * printer and name function. All of it is plain function calls on local values, with no machine
 * started.
 */
#include <gtest/gtest.h>

#include <array>
#include <iomanip>
#include <ostream>
#include <string>

#include "pcx/pcx_header.h"

namespace {

using pcx::ChooseScreenMode;
using pcx::PcxHeader;
using pcx::ScreenModeChoice;

TEST(PcxHeaderRecord, ReadsLittleEndianSignedFields) {
  std::array<uint8_t, 128> bytes{};
  bytes[0] = 10;
  bytes[1] = 5;
  bytes[2] = 1;
  bytes[3] = 8;
  bytes[4] = 0xFF, bytes[5] = 0xFF;  // XMin -1
  bytes[6] = 0x02, bytes[7] = 0x00;  // YMin 2
  bytes[8] = 0x3F, bytes[9] = 0x01;  // XMax 319
  bytes[10] = 0x00, bytes[11] = 0x80;  // YMax -32768
  bytes[16] = 0xAB;  // first red of the palette
  bytes[19] = 0x60;  // red of entry 1
  // The palette starts at byte 16 with three bytes per entry, so the blue of entry 15 is at 16 +
  // 15 * 3 + 2 = 63.
  bytes[63] = 0xCD;  // last blue
  bytes[65] = 4;
  bytes[66] = 0x34, bytes[67] = 0x12;
  // Filler begins at byte 70, so its index 57 is the last byte of the record: 70 + 57 = 127.
  bytes[127] = 0x77;
  const PcxHeader h = pcx::ParsePcxHeader(bytes);
  EXPECT_EQ(h.Manufacturer, 10);
  EXPECT_EQ(h.Version, 5);
  EXPECT_EQ(h.Encoding, 1);
  EXPECT_EQ(h.BitsPerPixel, 8);
  EXPECT_EQ(h.XMin, -1);
  EXPECT_EQ(h.YMin, 2);
  EXPECT_EQ(h.XMax, 319);
  EXPECT_EQ(h.YMax, -32768);
  EXPECT_EQ(h.Palette16[0][0], 0xAB);
  EXPECT_EQ(h.Palette16[1][0], 0x60);
  EXPECT_EQ(h.Palette16[15][2], 0xCD);
  EXPECT_EQ(h.Planes, 4);
  EXPECT_EQ(h.BytesPerLine, 0x1234);
  EXPECT_EQ(h.Filler[57], 0x77);
}

struct ModeCase {
  uint8_t planes;
  uint8_t bits;
  uint8_t number;
  int16_t height;  // YMax with YMin 0 is height - 1
  // When false, mode and screen_height are not compared, and refused rows carry zeros there.
  bool shown;
  uint16_t mode;
  uint16_t screen_height;
};

// GoogleTest finds this by argument-dependent lookup when it describes a case. The int{}
// conversions are needed because a stream writes a uint8_t as a character.
void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << int{c.planes} << " planes of " << int{c.bits} << " bits, number " << int{c.number} << ", height " << c.height;
  if (c.shown) {
    *os << ": mode " << std::hex << std::uppercase << std::setw(2) << std::setfill('0') << c.mode << std::dec << "h, "
        << c.screen_height << " lines";
  } else {
    *os << ": refused";
  }
}

class PcxModeTableTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(PcxModeTableTest, PicksTheRowThatApplies) {
  const ModeCase& c = GetParam();
  PcxHeader h{};
  h.Planes = c.planes;
  h.BitsPerPixel = c.bits;
  h.YMin = 0;
  // Both ends count: YMin 0 with YMax 479 is 480 lines.
  h.YMax = static_cast<int16_t>(c.height - 1);
  ScreenModeChoice choice{};
  ASSERT_EQ(ChooseScreenMode(h, c.number, choice), c.shown);
  if (!c.shown) return;
  EXPECT_EQ(choice.mode, c.mode);
  EXPECT_EQ(choice.height, c.screen_height);
}

// The heights sit on both sides of each limit: 200 lines still get 0Eh and 201 get 10h, 350 still
// get 10h and 351 get 12h. Beyond that 12h stays, even for 1000 lines.
INSTANTIATE_TEST_SUITE_P(
    Modes, PcxModeTableTest,
    ::testing::Values(
        // Four planes of one bit: the number first, whatever the height.
        ModeCase{4, 1, 13, 480, true, 0x0D, 200}, ModeCase{4, 1, 14, 480, true, 0x0E, 200},
        ModeCase{4, 1, 16, 200, true, 0x10, 350}, ModeCase{4, 1, 18, 10, true, 0x12, 480},
        // Any other number (0 for .PCX, 6, 19, 40): the height decides.
        ModeCase{4, 1, 0, 200, true, 0x0E, 200}, ModeCase{4, 1, 0, 201, true, 0x10, 350},
        ModeCase{4, 1, 0, 350, true, 0x10, 350}, ModeCase{4, 1, 0, 351, true, 0x12, 480},
        ModeCase{4, 1, 19, 1000, true, 0x12, 480}, ModeCase{4, 1, 40, 100, true, 0x0E, 200},
        ModeCase{4, 1, 6, 300, true, 0x10, 350},
        // One plane: the number plays no part.
        ModeCase{1, 1, 0, 480, true, 0x06, 200}, ModeCase{1, 1, 13, 200, true, 0x06, 200},
        ModeCase{1, 2, 42, 200, true, 0x04, 200}, ModeCase{1, 8, 18, 480, true, 0x13, 200},
        // Layouts no mode shows.
        ModeCase{1, 4, 0, 200, false, 0, 0}, ModeCase{3, 1, 0, 350, false, 0, 0},
        ModeCase{4, 2, 0, 200, false, 0, 0}, ModeCase{3, 8, 0, 200, false, 0, 0},
        ModeCase{2, 1, 0, 10, false, 0, 0}, ModeCase{0, 8, 0, 200, false, 0, 0},
        ModeCase{4, 8, 0, 200, false, 0, 0}),
    [](const ::testing::TestParamInfo<ModeCase>& info) {
      // GoogleTest wants unique names of letters, digits and underscores, so two rows must differ
      // in at least one of these four values.
      const ModeCase& c = info.param;
      return "Planes" + std::to_string(c.planes) + "_Bits" + std::to_string(c.bits) + "_Number" +
             std::to_string(c.number) + "_Height" + std::to_string(c.height);
    });

struct CentringCase {
  int16_t picture_height;
  uint16_t screen_height;
  int16_t offset;
};

void PrintTo(const CentringCase& c, std::ostream* os) {
  *os << c.picture_height << " lines on " << c.screen_height << ", offset " << c.offset;
}

class PcxCentringTest : public ::testing::TestWithParam<CentringCase> {};

TEST_P(PcxCentringTest, CentresSmallerPicturesOnly) {
  const CentringCase& c = GetParam();
  EXPECT_EQ(pcx::CentringOffset(c.picture_height, c.screen_height), c.offset);
}

// The offset is half of the spare lines, rounded down: (350 - 200) / 2 = 75, while a single spare
// line gives 0. A picture taller than the screen gets 0, not a negative offset.
INSTANTIATE_TEST_SUITE_P(Offsets, PcxCentringTest,
                         ::testing::Values(CentringCase{200, 350, 75}, CentringCase{199, 200, 0},
                                           CentringCase{198, 200, 1}, CentringCase{200, 200, 0},
                                           CentringCase{480, 200, 0}, CentringCase{1, 480, 239},
                                           CentringCase{0, 200, 100}),
                         [](const ::testing::TestParamInfo<CentringCase>& info) {
                           return "Height" + std::to_string(info.param.picture_height) + "_On" +
                                  std::to_string(info.param.screen_height);
                         });

}  // namespace
