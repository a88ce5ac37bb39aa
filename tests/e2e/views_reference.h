#pragma once
// Reference decoders for the whole-program checks, written from the file formats alone: what
// the screen must show after each frame of an FLI animation, and where and in which colours a
// PCX picture must appear on each display.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "e2e/views_harness.h"

namespace views {

using Palette6 = std::array<uint8_t, 768>;  // 256 entries of 6-bit red, green, blue

// ---- FLI ----

struct FliScreen {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(64000, 0);
  Palette6 palette{};
};

// The pictures an FLI file shows, in the order of playback: frame 1, then passes from frame 2
// through the ring frame. Sound frames show nothing and are left out.
class FliReference {
 public:
  explicit FliReference(std::vector<uint8_t> file);

  uint16_t FrameCount() const { return frame_count_; }
  uint16_t Speed() const { return speed_; }
  // The screen after frame 1 and after every picture frame of the given number of passes.
  std::vector<FliScreen> PlayOrder(int passes, const Palette6& start_palette = {}) const;

 private:
  void Frame(size_t& pos, FliScreen& screen, bool& picture) const;

  std::vector<uint8_t> file_;
  uint16_t frame_count_ = 0;
  uint16_t speed_ = 0;
};

Image FliScreenImage(const FliScreen& screen);

// Picture times: one frame delay of Speed x 65 fine-clock units, 256 timer clocks each.
inline double FineUnitsMs(double units) { return units * 256.0 * 1000.0 / 1'193'182.0; }

// ---- PCX ----

// A PCX file decoded as its format says: pixel values of the picture window, rows from the
// top, each plane's bit n giving bit n of the value.
struct PcxPicture {
  int width = 0;   // of the window, XMax - XMin + 1
  int height = 0;
  int y_min = 0;
  int stored = 0;  // pixels a stored line holds, its padding included
  int planes = 0;
  int bits = 0;
  int version = 0;
  int bytes_per_line = 0;
  std::array<std::array<uint8_t, 3>, 16> palette16{};
  bool has_trailer = false;
  std::array<std::array<uint8_t, 3>, 256> trailer{};
  std::vector<uint8_t> values;  // stored x height

  uint8_t At(int x, int y) const { return values[static_cast<size_t>(y) * static_cast<size_t>(stored) + static_cast<size_t>(x)]; }
};
bool DecodePcxReference(std::span<const uint8_t> file, PcxPicture& out);

// Where the picture lands on a screen of a mode: the mode's grid, the horizontal centring by
// whole display bytes, the vertical centring, the cut at the screen's edges, and the pixels
// past the right edge in the last byte cleared. Pixel values, 0 where nothing is drawn.
struct ScreenValues {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> values;
};
ScreenValues PlacePcx(const PcxPicture& picture, uint8_t mode);

// The RGB colour of each pixel value (16 or 256 entries) the display shows.
using ColourTable = std::vector<uint32_t>;
Image Colour(const ScreenValues& screen, const ColourTable& colours);

// The 16 CGA colours (IRGB), as displays show them.
uint32_t CgaColour(int irgb);
// A 64-colour rgbRGB value on a 350-line display (EGA in mode 10h).
uint32_t Ega64Colour(uint8_t value);
// The same value on a 200-line display, which sees only R, G, B and the low green as intensity.
uint32_t Ega200Colour(uint8_t value);

}  // namespace views
