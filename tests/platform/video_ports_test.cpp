// The adapter's register ports: the DAC sequence, the attribute controller's flip-flop, and
// the indexed register pairs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/bios.h"
#include "platform/devices/video_adapter.h"
#include "platform/port_io.h"
#include "platform/render/image.h"
#include "support/machine_fixture.h"

namespace {

using platform::PortIn;
using platform::PortOut;
using platform::PortOutW;

class VideoPortsTest : public testing_support::MachineTest {
 protected:
  void SetUp() override { StartMachine(); }
  platform::VideoAdapter& video() { return machine().video(); }
};

TEST(Widen6, EveryDacValueSpreadsOverTheFullRange) {
  for (int v = 0; v < 64; ++v) {
    const int widened = platform::Widen6(static_cast<uint8_t>(v));
    EXPECT_EQ(widened, (v << 2) | (v >> 4)) << v;
    // Within one step of the exact scaling, and monotonic.
    EXPECT_LE(std::abs(widened - (v * 255 + 31) / 63), 1) << v;
    if (v > 0) {
      EXPECT_GT(widened, platform::Widen6(static_cast<uint8_t>(v - 1))) << v;
    }
  }
  EXPECT_EQ(platform::Widen6(0x15), 0x55);
  EXPECT_EQ(platform::Widen6(0x2A), 0xAA);
  EXPECT_EQ(platform::Widen6(0x3F), 0xFF);
  EXPECT_EQ(platform::Widen6(0xFF), 0xFF) << "bits above the sixth are not the DAC's";
}

TEST_F(VideoPortsTest, DacDataAdvancesAfterBlueAndWrapsAt255) {
  PortOut(0x3C8, 254);
  const uint8_t data[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xFF, 0x40, 0x3F};
  for (uint8_t d : data) PortOut(0x3C9, d);
  EXPECT_EQ(video().Dac()[254], (platform::DacEntry{1, 2, 3}));
  EXPECT_EQ(video().Dac()[255], (platform::DacEntry{4, 5, 6}));
  EXPECT_EQ(video().Dac()[0], (platform::DacEntry{7, 8, 9}));
  EXPECT_EQ(video().Dac()[1], (platform::DacEntry{0x3F, 0x00, 0x3F})) << "only the low 6 bits are kept";
  EXPECT_EQ(PortIn(0x3C8), 2);

  // A new write index restarts the red, green, blue sequence.
  PortOut(0x3C8, 10);
  PortOut(0x3C9, 0x11);
  PortOut(0x3C8, 20);
  PortOut(0x3C9, 0x21);
  PortOut(0x3C9, 0x22);
  PortOut(0x3C9, 0x23);
  EXPECT_EQ(video().Dac()[20], (platform::DacEntry{0x21, 0x22, 0x23}));
  EXPECT_EQ(video().Dac()[10][0], 0x11);

  // Reading back goes through 3C7h and steps the same way.
  PortOut(0x3C7, 255);
  EXPECT_EQ(PortIn(0x3C7), 0x03);
  const uint8_t expected[] = {4, 5, 6, 7, 8, 9};
  for (uint8_t e : expected) EXPECT_EQ(PortIn(0x3C9), e);
}

TEST_F(VideoPortsTest, PelMaskSelectsDacEntries) {
  platform::Registers regs;
  regs.ax = 0x13;
  platform::Int10(regs);
  PortOut(0x3C8, 0x01);
  for (uint8_t d : {0x3F, 0x00, 0x00}) PortOut(0x3C9, d);
  video().LinearPage()[0] = 0x81;
  platform::RgbImage image;
  PortOut(0x3C6, 0x0F);
  video().Render(image);
  EXPECT_EQ(image.rgb[0], 0xFF) << "81h AND 0Fh selects entry 1, red";
  EXPECT_EQ(PortIn(0x3C6), 0x0F);
}

TEST_F(VideoPortsTest, AttributeControllerAlternatesIndexAndDataUntil3DAhIsRead) {
  (void)PortIn(0x3DA);
  PortOut(0x3C0, 0x05);  // index 5, display off
  PortOut(0x3C0, 0x2C);
  EXPECT_EQ(video().PaletteRegisters()[5], 0x2C);
  PortOut(0x3C0, 0x11);  // overscan
  PortOut(0x3C0, 0x09);
  EXPECT_EQ(video().PaletteRegisters()[16], 0x09);
  // Half a pair, then a 3DAh read: the next write is an index again.
  PortOut(0x3C0, 0x06);
  (void)PortIn(0x3DA);
  PortOut(0x3C0, 0x07);
  PortOut(0x3C0, 0x3F);
  EXPECT_EQ(video().PaletteRegisters()[6], 0x14) << "index 6 was never given data";
  EXPECT_EQ(video().PaletteRegisters()[7], 0x3F);
  PortOut(0x3C0, 0x07);
  EXPECT_EQ(PortIn(0x3C1), 0x3F);
  EXPECT_EQ(PortIn(0x3C0) & 0x1F, 0x07);
}

TEST_F(VideoPortsTest, AttributeIndexBit5BlanksTheScreenUntilSetAgain) {
  const uint64_t shown = video().VisibleFingerprint();
  (void)PortIn(0x3DA);
  PortOut(0x3C0, 0x01);
  platform::RgbImage image;
  // Row 0 of the first cell of the cleared screen is background: write a white block there.
  video().CgaMemory()[0] = 0xDB;
  video().Render(image);
  EXPECT_EQ(image.rgb[0], 0) << "blanked";
  EXPECT_NE(video().VisibleFingerprint(), shown);
  PortOut(0x3C0, 0x01);  // data for index 1, unchanged value
  PortOut(0x3C0, 0x20);  // display back on
  video().Render(image);
  EXPECT_EQ(image.rgb[0], 0xAA) << "light grey block";
}

TEST_F(VideoPortsTest, IndexedRegistersReadBackThroughTheirPairs) {
  struct Case {
    uint16_t index_port;
    uint8_t index;
    uint8_t value;
  };
  const Case cases[] = {
      {0x3C4, 0x02, 0x05},  // sequencer map mask
      {0x3C4, 0x04, 0x06},  // sequencer memory mode
      {0x3CE, 0x05, 0x00},  // graphics mode
      {0x3CE, 0x08, 0x7E},  // bit mask
      {0x3D4, 0x0E, 0x01},  // cursor address high
      {0x3D4, 0x0F, 0x40},  // cursor address low
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index_port);
    PortOutW(c.index_port, static_cast<uint16_t>(c.index | (c.value << 8)));
    PortOut(c.index_port, c.index);
    EXPECT_EQ(PortIn(c.index_port), c.index);
    EXPECT_EQ(PortIn(static_cast<uint16_t>(c.index_port + 1)), c.value);
  }
  EXPECT_EQ(video().State().seq.MapMask(), 0x05);
}

TEST_F(VideoPortsTest, OtherWriteModesAreReportedOnceAndActAsWriteMode0) {
  platform::Registers regs;
  regs.ax = 0x12;
  platform::Int10(regs);
  testing::internal::CaptureStderr();
  PortOutW(0x3CE, 0x0205);
  PortOutW(0x3CE, 0x0305);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("write mode 2"), std::string::npos) << said;
  EXPECT_EQ(said.find("write mode 3"), std::string::npos) << "said once";
  const uint8_t b = 0x81;
  video().Write(0xA000, 0, &b, 1);
  EXPECT_EQ(video().Plane(3)[0], 0x81);
}

}  // namespace
