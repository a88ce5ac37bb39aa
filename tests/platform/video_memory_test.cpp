// Display memory as the program reaches it: MoveToVideo/FillVideo at segment:offset, the planes
// through the map mask, the CGA banks, the linear page, and what lies outside the mode's window.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/bios.h"
#include "platform/devices/video_adapter.h"
#include "platform/port_io.h"
#include "platform/video_memory.h"
#include "support/machine_fixture.h"

namespace {

using platform::kSegmentA000;
using platform::kSegmentB800;

class VideoMemoryTest : public testing_support::MachineTest {
 protected:
  void SetUp() override { StartMachine(); }
  // The assertion leaves only this helper when it fails; the calling test is marked failed but
  // runs on.
  void SetMode(uint8_t mode) {
    testing_support::SetVideoMode(mode);
    ASSERT_EQ(video().Mode(), mode);
  }
  platform::VideoAdapter& video() { return machine().video(); }
  // A word written to 3C4h puts its low byte, index 2, in the index port and its high byte, the
  // mask, in the data port at 3C5h.
  void SetMapMask(uint8_t mask) { platform::PortOutW(0x3C4, static_cast<uint16_t>(0x02 | (mask << 8))); }
};

TEST_F(VideoMemoryTest, PlanarWriteReachesExactlyTheMaskedPlanes) {
  SetMode(0x12);
  for (int mask = 0; mask < 16; ++mask) {
    SCOPED_TRACE(mask);
    // Start each round with known contents: all planes 11h at offsets 100-101.
    SetMapMask(0x0F);
    platform::FillVideo(kSegmentA000, 100, 0x11, 2);
    SetMapMask(static_cast<uint8_t>(mask));
    // Two different bytes show that the source advances along with the offset.
    const uint8_t bytes[2] = {0xA5, 0x3C};
    platform::MoveToVideo(kSegmentA000, 100, bytes, 2);
    for (int p = 0; p < 4; ++p) {
      // Bit p of the mask enables plane p: mask 5 changes planes 0 and 2, while planes 1 and 3
      // keep 11h.
      const bool enabled = (mask >> p) & 1;
      EXPECT_EQ(video().Plane(p)[100], enabled ? 0xA5 : 0x11) << "plane " << p;
      EXPECT_EQ(video().Plane(p)[101], enabled ? 0x3C : 0x11) << "plane " << p;
    }
  }
}

TEST_F(VideoMemoryTest, PlanarWriteHonoursSetResetRotateAndBitMask) {
  SetMode(0x10);
  SetMapMask(0x0F);
  platform::FillVideo(kSegmentA000, 0, 0xF0, 1);
  (void)video().Read(kSegmentA000, 0);  // loads the latches with F0h in every plane
  struct Case {
    const char* name;
    // The low byte is the register index, the high byte its value: 0403h puts 4 in register 3, the
    // rotate count.
    std::vector<uint16_t> gc_writes;  // 16-bit OUTs to 3CEh
    uint8_t cpu;
    std::array<uint8_t, 4> planes;
  };
  // Registers keep their values from case to case, so each case writes all those it depends on.
  // 0001h switches off the set/reset enable left by the first case. Worked results against latches
  // of F0h: 12h rotated by 4 is 21h; FFh XOR F0h is 0Fh; with bit mask 0Fh the high four bits come
  // from the latches and the low four from the CPU, so 0Fh gives FFh.
  const Case cases[] = {
      {"set/reset on planes 0 and 2", {0x0500, 0x0501, 0x0003, 0xFF08}, 0x12, {0xFF, 0x12, 0xFF, 0x12}},
      {"rotate right by 4", {0x0001, 0x0403, 0xFF08}, 0x12, {0x21, 0x21, 0x21, 0x21}},
      {"XOR with the latches", {0x0001, 0x1803, 0xFF08}, 0xFF, {0x0F, 0x0F, 0x0F, 0x0F}},
      {"bit mask keeps latch bits", {0x0001, 0x0003, 0x0F08}, 0x00, {0xF0, 0xF0, 0xF0, 0xF0}},
      {"bit mask takes CPU bits", {0x0001, 0x0003, 0x0F08}, 0x0F, {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint16_t w : c.gc_writes) platform::PortOutW(0x3CE, w);
    // The target is offset 8, not the latched offset 0, and nothing reads display memory through
    // the adapter in between, so every case still works against latches of F0h.
    platform::MoveToVideo(kSegmentA000, 8, &c.cpu, 1);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(video().Plane(p)[8], c.planes[p]) << "plane " << p;
  }
}

TEST_F(VideoMemoryTest, CgaRowsAlternateBetweenTheTwoBanks) {
  SetMode(0x04);
  // Row y starts at (y AND 1) * 2000h + (y SHR 1) * 80. 1Bh holds pixels 0, 1, 2, 3.
  const struct {
    int row;
    uint16_t offset;
  } rows[] = {{0, 0x0000}, {1, 0x2000}, {2, 80}, {3, 0x2000 + 80}, {198, 99 * 80}, {199, 0x2000 + 99 * 80}};
  const uint8_t pixels = 0x1B;
  // The rows cover the first two and the last line of each bank, where a wrong bank or stride
  // would show.
  for (const auto& r : rows) platform::MoveToVideo(kSegmentB800, r.offset, &pixels, 1);
  platform::RgbImage image;
  video().Render(image);
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 200);
  // After the mode set: black, light cyan, light magenta, white.
  const uint32_t expected[4] = {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF};
  auto colour = [&](int x, int y) {
    // Three bytes per pixel, rows without padding: pixel 2 of row 1 starts at (320 + 2) * 3 = 966.
    const uint8_t* p = image.rgb.data() + (static_cast<size_t>(y) * 320 + x) * 3;
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  };
  for (int y = 0; y < 200; ++y) {
    const bool written = std::any_of(std::begin(rows), std::end(rows), [y](const auto& r) { return r.row == y; });
    // Rows that were not written must stay black, so a byte landing in the wrong bank fails too.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(colour(x, y), written ? expected[x] : 0u) << "x " << x << " y " << y;
  }
}

TEST_F(VideoMemoryTest, WritesPastTheSegmentEndAreDropped) {
  SetMode(0x13);
  std::vector<uint8_t> bytes(300, 0x5A);
  // From FF00h only 256 of the 300 bytes fit below the segment end; the other 44 must vanish.
  platform::MoveToVideo(kSegmentA000, 0xFF00, bytes.data(), 300);
  EXPECT_EQ(video().LinearPage()[0xFFFF], 0x5A);
  EXPECT_EQ(video().LinearPage()[0x0000], 0x00) << "no wrap to the segment start";
  // Only the first of the ten bytes has a place, at FFFFh.
  platform::FillVideo(kSegmentA000, 0xFFFF, 0x77, 10);
  EXPECT_EQ(video().LinearPage()[0xFFFF], 0x77);
  EXPECT_EQ(video().LinearPage()[0x0000], 0x00);

  SetMode(0x03);
  // B800h holds 32 KiB; the rest of the segment answers nothing.
  platform::FillVideo(kSegmentB800, 0x7FFE, 0x41, 0x8000);
  // The fill began at 7FFEh, so 7FFFh is the last byte of the window and the second one written.
  EXPECT_EQ(video().CgaMemory()[0x7FFF], 0x41);
}

TEST_F(VideoMemoryTest, OnlyTheWindowOfTheCurrentModeIsMapped) {
  struct Case {
    uint8_t mode;
    bool a000_mapped;
  };
  for (const Case c : {Case{0x03, false}, Case{0x04, false}, Case{0x0D, true}, Case{0x13, true}}) {
    SCOPED_TRACE(c.mode);
    SetMode(c.mode);
    const std::string before = video().MemorySha256();
    platform::FillVideo(kSegmentA000, 0, 0xEE, 16);
    EXPECT_EQ(video().MemorySha256() != before, c.a000_mapped) << "A000h write";
    // A second hash, taken after the A000h fill, keeps that write out of the B800h comparison. In
    // each mode exactly one of the two fills may change memory.
    const std::string middle = video().MemorySha256();
    platform::FillVideo(kSegmentB800, 0, 0xEE, 16);
    EXPECT_EQ(video().MemorySha256() != middle, !c.a000_mapped) << "B800h write";
  }
}

TEST_F(VideoMemoryTest, SegmentsAreLinearAddresses) {
  // An address is segment * 16 + offset: A800h gives A8000h, which is 8000h past the start of the
  // window at A0000h.
  SetMode(0x13);
  // A800h:0000h is A000h:8000h.
  const uint8_t value = 0x99;
  platform::MoveToVideo(0xA800, 0x0000, &value, 1);
  EXPECT_EQ(video().LinearPage()[0x8000], 0x99);
  // Ten bytes from AFFFh:0008h: the first eight end the window at AFFFFh; the rest lie beyond.
  platform::FillVideo(0xAFFF, 0x0008, 0x44, 10);
  EXPECT_EQ(video().LinearPage()[0xFFFF], 0x44);
}

TEST_F(VideoMemoryTest, TheLinearPageIsTheProgramsPointer) {
  SetMode(0x13);
  uint8_t* page = platform::DisplayMemoryA000();
  // Row 10, column 5 of a 320-byte row, offset 3205, written through the bare pointer without a
  // call into the adapter.
  page[320 * 10 + 5] = 0x21;
  EXPECT_EQ(video().LinearPage()[3205], 0x21);
  // Compares addresses, not contents; the B800h pointer must name the CGA memory even while mode
  // 13h is set.
  EXPECT_EQ(platform::DisplayMemoryB800(), video().CgaMemory());
}

}  // namespace
