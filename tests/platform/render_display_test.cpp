// Rendering: text cells with the font, CGA, planar and linear pixels through each class's
// colour path, the indexed picture beside the RGB one, the fingerprint and the memory digest.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/devices/video_adapter.h"
#include "platform/devices/video_state.h"
#include "platform/port_io.h"
#include "platform/render/font.h"
#include "platform/render/image.h"
#include "platform/render/renderer.h"
#include "platform/sha256.h"
#include "support/machine_fixture.h"

namespace {

using platform::DisplayClass;
using platform::RgbImage;

uint32_t PixelAt(const RgbImage& image, int x, int y) {
  const uint8_t* p = image.rgb.data() + (static_cast<size_t>(y) * image.width + x) * 3;
  return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

class RenderTest : public testing_support::MachineTest {
 protected:
  platform::VideoAdapter& video() { return machine().video(); }
  void SetMode(uint8_t mode) {
    testing_support::SetVideoMode(mode);
    ASSERT_EQ(video().Mode(), mode);
  }
  RgbImage Render() {
    RgbImage image;
    video().Render(image);
    return image;
  }
  void PutCell(int row, int column, uint8_t code, uint8_t attribute) {
    const size_t at = static_cast<size_t>(row * 80 + column) * 2;
    video().CgaMemory()[at] = code;
    video().CgaMemory()[at + 1] = attribute;
  }
};

TEST_F(RenderTest, EachModeHasItsOwnGrid) {
  StartMachine();
  struct Case {
    uint8_t mode;
    int width, height;
  };
  for (const Case c : {Case{0x03, 720, 400}, Case{0x04, 320, 200}, Case{0x06, 640, 200}, Case{0x0D, 320, 200},
                       Case{0x0E, 640, 200}, Case{0x10, 640, 350}, Case{0x12, 640, 480}, Case{0x13, 320, 200}}) {
    SCOPED_TRACE(int(c.mode));
    SetMode(c.mode);
    const RgbImage image = Render();
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.rgb.size(), static_cast<size_t>(c.width) * c.height * 3);
  }
}

TEST_F(RenderTest, TextCellDrawsTheGlyphInItsColours) {
  StartMachine();
  const platform::Font& font = platform::SystemFont();
  // Row 2, column 5: 'A' in yellow on blue.
  PutCell(2, 5, 'A', 0x1E);
  const RgbImage image = Render();
  const int x0 = 5 * 9, y0 = 2 * 16;
  int lit = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool on = (font.glyphs['A'][y] & (0x80 >> x)) != 0;
      lit += on;
      EXPECT_EQ(PixelAt(image, x0 + x, y0 + y), on ? 0xFFFF55u : 0x0000AAu) << x << "," << y;
    }
    EXPECT_EQ(PixelAt(image, x0 + 8, y0 + y), 0x0000AAu) << "ninth column is background for letters";
  }
  EXPECT_GT(lit, 10) << "the font has a real 'A'";
  EXPECT_EQ(PixelAt(image, 0, 0), 0x000000u) << "cleared screen is black";
}

TEST_F(RenderTest, NinthColumnRepeatsTheEighthOnlyForLineDrawingCodes) {
  StartMachine();
  struct Case {
    uint8_t code;
    bool repeats;
  };
  // C4h and DBh join up; the shades B0h and B1h (outside C0h-DFh) keep a background ninth column.
  for (const Case c : {Case{0xC4, true}, Case{0xDB, true}, Case{0xDF, true}, Case{0xB0, false}, Case{0xB1, false}}) {
    SCOPED_TRACE(int(c.code));
    PutCell(0, 0, c.code, 0x07);
    const RgbImage image = Render();
    const platform::Font& font = platform::SystemFont();
    for (int y = 0; y < 16; ++y) {
      const bool eighth = (font.glyphs[c.code][y] & 1) != 0;
      EXPECT_EQ(PixelAt(image, 8, y), (c.repeats && eighth) ? 0xAAAAAAu : 0u) << "line " << y;
    }
  }
}

TEST_F(RenderTest, BlinkBitShowsTheForegroundOverTheLowBackground) {
  StartMachine();
  PutCell(0, 0, 0xDB, 0xCF);  // blinking white block on red (C = blink + red)
  PutCell(0, 1, ' ', 0xCF);
  RgbImage image = Render();
  EXPECT_EQ(PixelAt(image, 0, 0), 0xFFFFFFu) << "not blinked away";
  EXPECT_EQ(PixelAt(image, 9, 0), 0xAA0000u) << "background 4, not 12";
  // With blink off (attribute mode control bit 3 clear) bit 7 is background intensity.
  (void)platform::PortIn(0x3DA);
  platform::PortOut(0x3C0, 0x30);
  platform::PortOut(0x3C0, 0x04);
  image = Render();
  EXPECT_EQ(PixelAt(image, 9, 0), 0xFF5555u);
}

TEST_F(RenderTest, MonochromeAttributes) {
  StartMachine(DisplayClass::Mono);
  struct Case {
    uint8_t attribute;
    uint32_t fg, bg;
    bool underline;
  };
  const Case cases[] = {
      {0x07, 0xAAAAAA, 0x000000, false}, {0x0F, 0xFFFFFF, 0x000000, false}, {0x70, 0x000000, 0xAAAAAA, false},
      {0x01, 0xAAAAAA, 0x000000, true},  {0x00, 0x000000, 0x000000, false}, {0x88, 0x000000, 0x000000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.attribute));
    PutCell(0, 0, 0xDB, c.attribute);  // full block: foreground everywhere but the ninth column
    PutCell(0, 1, ' ', c.attribute);
    const RgbImage image = Render();
    EXPECT_EQ(PixelAt(image, 0, 0), c.fg);
    EXPECT_EQ(PixelAt(image, 9, 0), c.bg);
    EXPECT_EQ(PixelAt(image, 9, 15), c.underline ? c.fg : c.bg);
  }
}

TEST_F(RenderTest, CgaPixelOnEachClass) {
  // Pixel (1, 1) of mode 04h = 2 (bits 5-4 of the byte at 2000h); mode 06h pixel (9, 1) = 1.
  for (DisplayClass display : {DisplayClass::Vga, DisplayClass::Ega, DisplayClass::Cga}) {
    SCOPED_TRACE(std::string(platform::DisplayClassName(display)));
    StartMachine(display);
    SetMode(0x04);
    const uint8_t two_at_1 = 0x20;
    video().Write(0xB800, 0x2000, &two_at_1, 1);
    RgbImage image = Render();
    EXPECT_EQ(PixelAt(image, 1, 1), 0xFF55FFu) << "light magenta";
    EXPECT_EQ(PixelAt(image, 1, 0), 0u);
    SetMode(0x06);
    const uint8_t one_at_9 = 0x40;
    video().Write(0xB800, 0x2001, &one_at_9, 1);
    image = Render();
    EXPECT_EQ(PixelAt(image, 9, 1), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(image, 8, 1), 0u);
  }
}

TEST_F(RenderTest, PlanarPixelTakesOneBitFromEachPlane) {
  StartMachine();
  SetMode(0x12);
  // Pixel (10, 3): offset 3 * 80 + 1, mask 80h >> 2. Value 1011b = 11, light cyan.
  const uint16_t offset = 3 * 80 + 1;
  const uint8_t bit = 0x20;
  for (int plane : {0, 1, 3}) {
    platform::PortOutW(0x3C4, static_cast<uint16_t>(0x02 | ((1 << plane) << 8)));
    video().Write(0xA000, offset, &bit, 1);
  }
  const RgbImage image = Render();
  EXPECT_EQ(PixelAt(image, 10, 3), 0x55FFFFu);
  EXPECT_EQ(PixelAt(image, 9, 3), 0u);
  EXPECT_EQ(PixelAt(image, 11, 3), 0u);
  EXPECT_EQ(PixelAt(image, 10, 2), 0u);
}

TEST_F(RenderTest, LinearPixelFollowsAChangedDacEntry) {
  for (DisplayClass display : {DisplayClass::Vga, DisplayClass::Mcga}) {
    StartMachine(display);
    SetMode(0x13);
    video().LinearPage()[7 * 320 + 300] = 0xC8;
    platform::PortOut(0x3C8, 0xC8);
    for (uint8_t v : {0x3F, 0x20, 0x01}) platform::PortOut(0x3C9, v);
    const RgbImage image = Render();
    EXPECT_EQ(PixelAt(image, 300, 7), 0xFF8204u);
    EXPECT_EQ(PixelAt(image, 299, 7), 0u);
  }
}

TEST_F(RenderTest, EgaShowsRgbiAt200LinesAndRgbrgbAt350) {
  StartMachine(DisplayClass::Ega);
  const uint8_t table[17] = {0x00, 0x24, 0x3F, 0x14, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    uint8_t mode;
    std::vector<uint32_t> colours;  // of pixel values 1-4
  };
  const Case cases[] = {
      {0x10, {0xFF0000, 0xFFFFFF, 0xAA5500, 0xAAAA00}},  // 24h bright red; 06h dark yellow
      {0x0D, {0xAA0000, 0xFFFFFF, 0xFF5555, 0xAA5500}},  // 24h dark red; 14h read as RGBI light red; 06h brown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    SetMode(c.mode);
    platform::Registers regs;
    regs.ax = 0x1002;
    regs.es = table;
    platform::Int10(regs);
    // Pixels 0-4 in the first five dots of row 0: planes get the bits of 0, 1, 2, 3, 4.
    const uint8_t plane_bytes[4] = {0x50, 0x30, 0x08, 0x00};  // 0 1 2 3 4 -> dots 0-4
    for (int p = 0; p < 4; ++p) {
      platform::PortOutW(0x3C4, static_cast<uint16_t>(0x02 | ((1 << p) << 8)));
      video().Write(0xA000, 0, &plane_bytes[p], 1);
    }
    const RgbImage image = Render();
    for (int v = 1; v <= 4; ++v) EXPECT_EQ(PixelAt(image, v, 0), c.colours[v - 1]) << "pixel value " << v;
  }
}

TEST_F(RenderTest, FingerprintFollowsWhatIsVisible) {
  StartMachine();
  SetMode(0x13);
  const uint64_t start = video().VisibleFingerprint();
  EXPECT_EQ(video().VisibleFingerprint(), start) << "stable";
  video().LinearPage()[63999] = 1;
  const uint64_t drawn = video().VisibleFingerprint();
  EXPECT_NE(drawn, start);
  video().LinearPage()[64000] = 1;  // past the screen
  EXPECT_EQ(video().VisibleFingerprint(), drawn);
  platform::PortOut(0x3C8, 200);
  platform::PortOut(0x3C9, 1);
  EXPECT_NE(video().VisibleFingerprint(), drawn) << "a DAC change";
  // Two changes in neighbouring words that a plain multiply-xor hash would cancel.
  const uint64_t before = video().VisibleFingerprint();
  video().LinearPage()[7] ^= 0x80;
  video().LinearPage()[15] ^= 0x80;
  EXPECT_NE(video().VisibleFingerprint(), before);
}

// The fingerprint is kept with a copy of what it was made from: every later look must still
// see a change anywhere in what it covers, and a change undone gives the first value again.
TEST_F(RenderTest, FingerprintSeesChangesAfterItWasKept) {
  StartMachine();
  SetMode(0x12);
  const uint64_t blank = video().VisibleFingerprint();
  const uint8_t b = 0x01;
  platform::PortOutW(0x3C4, 0x0802);  // plane 3
  video().Write(0xA000, 80 * 480 - 1, &b, 1);
  const uint64_t drawn = video().VisibleFingerprint();
  EXPECT_NE(drawn, blank) << "the last byte of the last plane";
  const uint8_t zero = 0;
  video().Write(0xA000, 80 * 480 - 1, &zero, 1);
  EXPECT_EQ(video().VisibleFingerprint(), blank) << "undone";
  (void)platform::PortIn(0x3DA);  // the attribute flip-flop to the index
  platform::PortOut(0x3C0, 0x05);
  platform::PortOut(0x3C0, 0x3F);
  platform::PortOut(0x3C0, 0x20);
  EXPECT_NE(video().VisibleFingerprint(), blank) << "a palette register";
  const uint64_t recoloured = video().VisibleFingerprint();
  SetMode(0x13);
  EXPECT_NE(video().VisibleFingerprint(), recoloured) << "another mode";
}

// While the program sits in one clock wait it changes nothing, so looks in it are answered
// from the first without comparing memory (the write below breaks that promise on purpose, to
// show no look is made); the wait's end and any machine-time event in it start looking again.
TEST_F(RenderTest, FingerprintIsNotLookedForAgainWithinOneClockWait) {
  StartMachine();
  SetMode(0x13);
  machine().BeginClockWait();
  const uint64_t waiting = video().VisibleFingerprint();
  video().LinearPage()[100] = 7;
  EXPECT_EQ(video().VisibleFingerprint(), waiting);
  machine().EndClockWait();
  const uint64_t drawn = video().VisibleFingerprint();
  EXPECT_NE(drawn, waiting) << "after the wait";

  machine().BeginClockWait();
  EXPECT_EQ(video().VisibleFingerprint(), drawn);
  video().LinearPage()[100] = 8;
  machine().At(machine().NowNs(), [] {});
  machine().PumpHost();  // runs the event
  EXPECT_NE(video().VisibleFingerprint(), drawn) << "after an event";
  machine().EndClockWait();
}

TEST_F(RenderTest, MemoryDigestCoversTheModesOwnBytes) {
  StartMachine();
  SetMode(0x10);
  const uint8_t b = 0xFF;
  // Plane 3, last used byte (28000 per plane): the digest is of planes 0-3 in order.
  platform::PortOutW(0x3C4, 0x0802);
  video().Write(0xA000, 27999, &b, 1);
  std::vector<uint8_t> expected(4 * 28000, 0);
  expected.back() = 0xFF;
  EXPECT_EQ(video().MemorySha256(), platform::Sha256Hex(expected));
  video().Write(0xA000, 28000, &b, 1);  // beyond the shown picture
  EXPECT_EQ(video().MemorySha256(), platform::Sha256Hex(expected));
}

// Every mode of every class, with its memory random (byte by byte, or in runs of one byte, as
// a plain background is) and its colour registers as the mode set leaves them, scrambled
// (palette registers, colour select, plane enable, PEL mask, DAC, blink), and blanked: the
// indexed picture through its palette is the RGB picture, dot for dot.
TEST(RenderIndexedTest, ThroughItsPaletteEqualsTheRgbPicture) {
  std::mt19937 random(1987);
  int run_left = 0;
  uint8_t run_byte = 0;
  bool in_runs = false;
  auto byte = [&] {
    if (!in_runs) return static_cast<uint8_t>(random());
    if (run_left-- <= 0) {
      run_left = static_cast<int>(random() % 40);
      run_byte = static_cast<uint8_t>(random() % 3 == 0 ? 0 : random());
    }
    return run_byte;
  };
  enum class Registers { AsSet, Scrambled, Blanked };
  for (const bool runs : {false, true}) {
    in_runs = runs;
    for (DisplayClass display : {DisplayClass::Vga, DisplayClass::Ega, DisplayClass::Cga, DisplayClass::Mcga,
                                 DisplayClass::Pga, DisplayClass::Mono}) {
      for (int mode = 0; mode <= 0x13; ++mode) {
        if (!platform::ClassHasMode(display, static_cast<uint8_t>(mode))) continue;
        for (Registers registers : {Registers::AsSet, Registers::Scrambled, Registers::Blanked}) {
          SCOPED_TRACE(std::string(platform::DisplayClassName(display)) + " mode " + std::to_string(mode) +
                       " registers " + std::to_string(int(registers)) + (runs ? ", in runs" : ""));
          auto state = std::make_unique<platform::VideoState>(display);
          ASSERT_TRUE(platform::ApplyMode(*state, static_cast<uint8_t>(mode), true, 0, true));
          for (auto& plane : state->planes) std::generate(plane.begin(), plane.end(), byte);
          std::generate(state->linear.begin(), state->linear.end(), byte);
          std::generate(state->b800.begin(), state->b800.end(), byte);
          if (registers == Registers::Scrambled) {
            for (auto& entry : state->dac.entries) std::generate(entry.begin(), entry.end(), byte);
            std::generate(state->attr.palette.begin(), state->attr.palette.end(), byte);
            state->attr.mode_control ^= 0x88;  // blink and the VGA's colour select bits 0-3
            state->attr.plane_enable = byte() | 0x01;
            state->attr.color_select = byte();
            state->dac.pel_mask = byte() | 0x80;
            state->cga.color_select = byte();
            state->cga.mode_control ^= 0x20;
          }
          if (registers == Registers::Blanked) state->attr.display_enabled = false;

          RgbImage rgb;
          platform::RenderDisplay(*state, rgb);
          platform::IndexedImage indexed;
          platform::RenderDisplayIndexed(*state, indexed);
          ASSERT_EQ(indexed.width, rgb.width);
          ASSERT_EQ(indexed.height, rgb.height);
          ASSERT_EQ(indexed.index.size(), static_cast<size_t>(rgb.width) * rgb.height);
          ASSERT_GE(indexed.colours, 1);
          ASSERT_LE(indexed.colours, 256);
          size_t wrong = 0, out_of_palette = 0;
          for (size_t i = 0; i < indexed.index.size(); ++i) {
            const uint8_t index = indexed.index[i];
            out_of_palette += index >= indexed.colours;
            const platform::Rgb& c = indexed.palette[index];
            wrong += c != platform::Rgb{rgb.rgb[3 * i], rgb.rgb[3 * i + 1], rgb.rgb[3 * i + 2]};
          }
          EXPECT_EQ(wrong, 0u);
          EXPECT_EQ(out_of_palette, 0u);
        }
      }
    }
  }
}

}  // namespace
