#pragma once
// PCX files for the whole-program checks, the colours the palette rules give on each display,
// and one picture shown through the viewer with what it left behind.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "e2e/views_harness.h"
#include "e2e/views_reference.h"
#include "tools/pcx_writer.h"

namespace views {

using Rgb = pcx_writer::Rgb;

// Values of every kind a layout holds, in stretches (runs for the coder) and noise.
pcx_writer::Picture Values(int width, int height, uint8_t planes, uint8_t bits, unsigned seed);
std::array<Rgb, 16> Palette16(unsigned seed);
std::array<Rgb, 256> Palette256(unsigned seed);

pcx_writer::Options With16(unsigned seed, int16_t x_min = 0, int16_t y_min = 0);
pcx_writer::Options With256(unsigned seed, int16_t x_min = 0, int16_t y_min = 0);
// Header bytes 16 (background) and 19 (the CGA palette bits).
pcx_writer::Options CgaHeader(uint8_t byte16, uint8_t byte19);
pcx_writer::Options CrossingRuns(pcx_writer::Options options);

// ---- what the display must show ----

uint32_t Rgb8(const Rgb& c);
// An 8-bit palette component through the 6-bit DAC.
uint32_t ThroughDac(const Rgb& c);
// The top two bits of each component in the EGA's rgbRGB order.
uint8_t EgaRegister(const Rgb& c);
extern const std::array<Rgb, 16> kBuiltInPalette;
bool IsVgaClass(platform::DisplayClass d);
uint32_t VgaDefaultColour(int i);
// Mode 04h: background, then the three colours of the selection at low intensity.
ColourTable CgaFourColours(int selection, int background);
// The palette rules of the picture path, for a picture shown in `mode` on `display`.
ColourTable ExpectedColours(const PcxPicture& picture, uint8_t mode, platform::DisplayClass display, bool built_in,
                            int cga_number);

// ---- a picture shown ----

struct Shown {
  RunResult run;
  Image shot;   // while the picture waits for its key
  Json state;   // at the same moment
  std::vector<std::string> list_text;  // after the key
};
// Chooses the drive's only file, takes a shot and the state, presses Space, dumps the text
// screen and leaves with Esc.
Shown Show(const std::string& name, const std::vector<uint8_t>& bytes,
           platform::DisplayClass display = platform::DisplayClass::Vga);
// The list is on the text screen again, with the file in it (the list shows names in lower case).
bool ListIsBack(const Shown& shown, const std::string& name);
void ExpectShotsEqual(const Image& shot, const Image& expected);

struct LayoutCase {
  const char* label;
  std::string name;  // as the host names the file, an 8.3 name in upper case
  pcx_writer::Picture picture;
  pcx_writer::Options options;
  platform::DisplayClass display;
  uint8_t mode;    // the mode the table gives
  int number = 0;  // the name's number, for the CGA selection
};
void CheckShown(const std::string& label, const std::string& name, const std::vector<uint8_t>& bytes,
                platform::DisplayClass display, uint8_t mode, int number = 0);
void CheckLayout(const LayoutCase& c);

}  // namespace views
