// The VESA BIOS extension of the VGA class: controller and mode information, mode sets with and
// without keeping memory, the bank window at A000h, and the picture of each VESA mode.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/devices/video_adapter.h"
#include "platform/render/image.h"
#include "platform/video_memory.h"
#include "support/machine_fixture.h"

namespace {

using platform::DisplayClass;
using platform::Registers;
using Block = std::array<uint8_t, 256>;

// Makes one INT 10h call and returns the registers as the BIOS left them. Callers read AX for the
// outcome: 004Fh is success, 014Fh is a known extension call that failed, and an unchanged AX
// means nothing handled it.
Registers Vbe(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, void* buffer = nullptr) {
  Registers regs;
  regs.ax = ax;
  regs.bx = bx;
  regs.cx = cx;
  regs.dx = dx;
  regs.buffer = buffer;
  platform::Int10(regs);
  return regs;
}

// Information block fields are little-endian: bytes 02h, 01h give 0102h.
uint16_t Word(const Block& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

class VesaTest : public testing_support::MachineTest {
 protected:
  platform::VideoAdapter& video() { return machine().video(); }
};

TEST_F(VesaTest, OnlyTheVgaClassHasTheExtension) {
  StartMachine(DisplayClass::Vga);
  Block info{};
  EXPECT_EQ(Vbe(0x4F00, 0, 0, 0, info.data()).ax, 0x004F);
  EXPECT_EQ(std::string(info.begin(), info.begin() + 4), "VESA");
  EXPECT_EQ(Word(info, 4), 0x0102);
  EXPECT_EQ(Word(info, 0x12), 16) << "1 MiB in 64 KiB blocks";
  for (DisplayClass display : {DisplayClass::Mcga, DisplayClass::Pga, DisplayClass::Ega, DisplayClass::Cga,
                               DisplayClass::Mono}) {
    SCOPED_TRACE(std::string(platform::DisplayClassName(display)));
    StartMachine(display);
    // Every call passes 101h in BX and CX, so function 4F02h really asks for a mode set here, and
    // the mode check after the loop shows that none took place.
    for (uint16_t ax : {0x4F00, 0x4F01, 0x4F02, 0x4F03, 0x4F05}) {
      EXPECT_EQ(Vbe(ax, 0x101, 0x101, 0, info.data()).ax, ax) << "AX as it was: no extension";
    }
    EXPECT_NE(video().Mode(), 0x101);
  }
}

TEST_F(VesaTest, ModeInformationDescribesEachPackedPixelMode) {
  StartMachine();
  const struct {
    // Whole pictures that fit in 1,048,576 bytes, less one: 640 x 400 takes 256,000 bytes, so four
    // fit and the field holds 3; 1024 x 768 fits once and gives 0.
    uint16_t mode, width, height;
    uint8_t pages;  // image pages beyond the first in 1 MiB
  } cases[] = {{0x100, 640, 400, 3}, {0x101, 640, 480, 2}, {0x103, 800, 600, 1}, {0x105, 1024, 768, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Block b{};
    ASSERT_EQ(Vbe(0x4F01, 0, c.mode, 0, b.data()).ax, 0x004F);
    EXPECT_EQ(Word(b, 0x00) & 0x19, 0x19) << "supported, colour, graphics";
    EXPECT_EQ(b[0x02], 0x07) << "window A there, readable, writable";
    // Window B has no attributes, so callers have to do all their banking through window A.
    EXPECT_EQ(b[0x03], 0x00);
    // Granularity and size are both 64 KiB, so bank numbers step by a full window and neighbouring
    // banks do not overlap.
    EXPECT_EQ(Word(b, 0x04), 64);
    EXPECT_EQ(Word(b, 0x06), 64);
    EXPECT_EQ(Word(b, 0x08), 0xA000);
    // Bytes per scan line, equal to the width because a pixel is one byte and lines have no
    // padding.
    EXPECT_EQ(Word(b, 0x10), c.width);
    EXPECT_EQ(Word(b, 0x12), c.width);
    EXPECT_EQ(Word(b, 0x14), c.height);
    EXPECT_EQ(b[0x18], 1);
    EXPECT_EQ(b[0x19], 8);
    EXPECT_EQ(b[0x1B], 4) << "packed pixel";
    EXPECT_EQ(b[0x1D], c.pages);
  }
  Block b{};
  // Mode 13h is refused here although function 4F02h sets it: only the extension's own modes are
  // described.
  for (uint16_t mode : {0x102, 0x107, 0x13, 0x3}) EXPECT_EQ(Vbe(0x4F01, 0, mode, 0, b.data()).ax, 0x014F) << mode;
}

TEST_F(VesaTest, SetModeCurrentModeAndKeepingMemory) {
  StartMachine();
  ASSERT_EQ(Vbe(0x4F02, 0x101).ax, 0x004F);
  EXPECT_EQ(video().Mode(), 0x101);
  EXPECT_EQ(Vbe(0x4F03).bx, 0x101);
  EXPECT_EQ(platform::BiosDataByte(0x49), 0x13) << "the data area says a 256-colour graphics mode";
  // Offset 300,000 lies in bank 4, beyond the first 64 KiB, so the check covers memory outside the
  // window's starting bank.
  video().State().svga[300000] = 9;
  ASSERT_EQ(Vbe(0x4F02, 0x8105).ax, 0x004F);
  EXPECT_EQ(video().Mode(), 0x105);
  EXPECT_EQ(video().State().svga[300000], 9) << "bit 15 keeps memory";
  // Without bit 15 the mode set clears the memory, so the 9 kept by the previous call is gone.
  ASSERT_EQ(Vbe(0x4F02, 0x103).ax, 0x004F);
  EXPECT_EQ(video().State().svga[300000], 0);
  // A standard mode through the extension, and modes there are not.
  ASSERT_EQ(Vbe(0x4F02, 0x13).ax, 0x004F);
  EXPECT_EQ(video().Mode(), 0x13);
  EXPECT_EQ(Vbe(0x4F03).bx, 0x13);
  // A refused set must leave the current mode alone, hence the check for 13h after each.
  for (uint16_t mode : {0x102, 0x107, 0x11}) {
    EXPECT_EQ(Vbe(0x4F02, mode).ax, 0x014F) << mode;
    EXPECT_EQ(video().Mode(), 0x13);
  }
  EXPECT_EQ(Vbe(0x4F04).ax, 0x014F) << "a function VBE 1.2 has that this BIOS does not offer";
}

TEST_F(VesaTest, TheWindowReachesEveryBankAndNoneBeyond) {
  StartMachine();
  ASSERT_EQ(Vbe(0x4F02, 0x105).ax, 0x004F);
  const std::vector<uint8_t> bytes(32, 0x77);
  for (uint16_t bank = 0; bank < 16; ++bank) {
    ASSERT_EQ(Vbe(0x4F05, 0x0000, 0, bank).ax, 0x004F);
    // BH = 1 asks for the window's position, returned in DX; BH = 0 sets it.
    EXPECT_EQ(Vbe(0x4F05, 0x0100).dx, bank);
    // Bank plus one keeps the value nonzero, so bank 0 cannot pass on cleared memory.
    const uint8_t value = static_cast<uint8_t>(bank + 1);
    platform::FillVideo(0xA000, 0x1234, value, 1);
    // For bank 3 the byte lands at 3 x 10000h + 1234h = 31234h.
    EXPECT_EQ(video().State().svga[bank * 0x10000u + 0x1234], value);
    EXPECT_EQ(video().Read(0xA000, 0x1234), value);
  }
  // Past the memory's end, and windows or subfunctions there are not: refused, the window stays.
  for (auto [bx, dx] : std::vector<std::pair<uint16_t, uint16_t>>{{0x0000, 16}, {0x0000, 0xFFFF}, {0x0001, 0}, {0x0200, 0}}) {
    EXPECT_EQ(Vbe(0x4F05, bx, 0, dx).ax, 0x014F) << bx << " " << dx;
    // The loop above ended on bank 15, and every refused call has to leave it there.
    EXPECT_EQ(Vbe(0x4F05, 0x0100).dx, 15);
  }
  // A block that runs past the window's end is cut there; the next bank is not reached.
  platform::MoveToVideo(0xA000, 0xFFF0, bytes.data(), bytes.size());
  // From FFF0h only 16 of the 32 bytes fit, so this is the last one written.
  EXPECT_EQ(video().State().svga[15 * 0x10000u + 0xFFFF], 0x77);
  // A window placed past the memory behind the BIOS's back still writes inside it.
  video().State().window_bank = 40;
  // Bank 40 wraps on the 16 banks there are: 40 mod 16 = 8, which is where the byte is expected.
  platform::FillVideo(0xA000, 0xFFFF, 0x55, 1);
  EXPECT_EQ(video().State().svga[8 * 0x10000u + 0xFFFF], 0x55);
  // A mode set puts the window back at 0.
  ASSERT_EQ(Vbe(0x4F02, 0x101).ax, 0x004F);
  // The bank was 40 before the mode set, so a 0 here comes from the set itself.
  EXPECT_EQ(Vbe(0x4F05, 0x0100).dx, 0);
  // No window in a mode that does not bank.
  ASSERT_EQ(Vbe(0x4F02, 0x13).ax, 0x004F);
  EXPECT_EQ(Vbe(0x4F05, 0x0000, 0, 1).ax, 0x014F);
}

TEST_F(VesaTest, EachModeRendersItsMemoryOnItsGrid) {
  StartMachine();
  const struct {
    uint16_t mode;
    int width, height;
    int64_t period_ns_min, period_ns_max;
  } cases[] = {{0x100, 640, 400, 14'200'000, 14'350'000},
               {0x101, 640, 480, 16'600'000, 16'750'000},
               {0x103, 800, 600, 16'500'000, 16'650'000},
               {0x105, 1024, 768, 16'600'000, 16'700'000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // Bit 15 is clear, so each case starts on cleared memory without the pixels of the one before.
    ASSERT_EQ(Vbe(0x4F02, c.mode).ax, 0x004F);
    auto& svga = video().State().svga;
    const size_t last = size_t(c.width) * c.height - 1;
    svga[0] = 1;
    // Row 1, column 2: a wrong line length would move this pixel, which offset 0 alone would not
    // reveal.
    svga[size_t(c.width) + 2] = 2;
    svga[last] = 3;
    platform::RgbImage rgb;
    video().Render(rgb);
    ASSERT_EQ(rgb.width, c.width);
    ASSERT_EQ(rgb.height, c.height);
    platform::IndexedImage indexed;
    video().RenderIndexed(indexed);
    ASSERT_EQ(indexed.width, c.width);
    EXPECT_EQ(indexed.colours, 256);
    EXPECT_EQ(indexed.index[0], 1);
    EXPECT_EQ(indexed.index[size_t(c.width) + 2], 2);
    EXPECT_EQ(indexed.index[last], 3);
    // The last pixel holds 3, so its colour is DAC entry 3, with each 6-bit part widened to 8
    // bits.
    const auto& dac = video().Dac()[3];
    EXPECT_EQ(rgb.rgb[3 * last], platform::Widen6(dac[0]));
    EXPECT_EQ(rgb.rgb[3 * last + 2], platform::Widen6(dac[2]));
    const int64_t now = machine().NowNs();
    const int64_t first = video().NextRetraceStartNs(now);
    // Asking from one nanosecond after the first start finds the following retrace, and the
    // difference is one frame: about 14.3 ms, or 70 Hz, for mode 100h and about 16.6 ms, or 60 Hz,
    // for the others.
    const int64_t period = video().NextRetraceStartNs(first + 1) - first;
    EXPECT_GE(period, c.period_ns_min);
    EXPECT_LE(period, c.period_ns_max);
    const uint64_t before = video().VisibleFingerprint();
    // Changing only the final visible pixel shows that the fingerprint reaches the end of the
    // picture.
    svga[last] = 4;
    EXPECT_NE(video().VisibleFingerprint(), before);
  }
}

}  // namespace
