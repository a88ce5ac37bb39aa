// The demo pictures: one for every display mode the viewer reaches, named so that each name rule
// shows (.PCX, the mode numbers .P13 to .P19, .P6, the CGA palettes .P40 to .P43, "_" for the
// built-in colours, a version-3 file), and a few that must be refused.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/demo.h"
#include "tools/pcx_writer.h"

namespace demo {

namespace {

using pcx_writer::Options;
using pcx_writer::Picture;
using pcx_writer::Rgb;

// Paints the demo pictures from formulas and a small built-in font, then encodes them as PCX
// files. The painters write palette entry numbers, not colours, into a Picture, so each one has to
// be saved with a palette laid out the way it expects, such as Sunset with SunsetPalette. Later
// drawing covers earlier drawing, which is why backgrounds come first and captions last.
// WriteDemoPictures pairs pictures, palettes and file names, passes them through the small Write
// helpers to Save, and finishes with the files that are to be refused.
constexpr double kPi = 3.14159265358979323846;

// A 5 x 7 capital font, enough for the captions.
struct Glyph {
  char c;
  // Seven strings of five characters, top row first; '#' marks a set pixel. DrawText reads columns
  // 0 to 4 without a length check, so no row may be shorter.
  std::array<const char*, 7> rows;
};

// The count must match the list: 26 letters, 10 digits and 8 other characters make 44. A larger
// count would compile and leave entries with null row pointers.
constexpr std::array<Glyph, 44> kFont = {{
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."}},
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."}},
    {'_', {".....", ".....", ".....", ".....", ".....", ".....", "#####"}},
    {'(', {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."}},
    {')', {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."}},
}};

// A linear search that returns null for characters outside the table, lower-case letters among
// them. DrawText then leaves a blank of normal width.
const Glyph* FindGlyph(char c) {
  for (const auto& glyph : kFont) {
    if (glyph.c == c) return &glyph;
  }
  return nullptr;
}

// Drops points outside the picture, so text, circles, stars and stems may run over an edge without
// writing out of bounds.
void Plot(Picture& p, int x, int y, uint8_t value) {
  if (x >= 0 && y >= 0 && x < p.width && y < p.height) p.At(x, y) = value;
}

// A character takes five columns and a gap of one, and the gap after the last is taken off.
// "CENTRED" at scale 2 gives 7 * 12 - 2 = 82 pixels.
int TextWidth(std::string_view text, int scale) { return static_cast<int>(text.size()) * 6 * scale - scale; }

// Text with a one-pixel shadow (scaled) so captions read on any background.
void DrawText(Picture& p, int x, int y, std::string_view text, uint8_t colour, int scale, int shadow = -1) {
  // Pass 0 draws the shadow, moved right and down by one scaled pixel; pass 1 draws the text over
  // it. A negative shadow skips pass 0, so 0 remains usable as a shadow colour.
  for (int pass = shadow >= 0 ? 0 : 1; pass < 2; ++pass) {
    const int dx = pass == 0 ? scale : 0;
    const auto value = static_cast<uint8_t>(pass == 0 ? shadow : colour);
    int pen = x;
    for (char c : text) {
      if (const Glyph* glyph = FindGlyph(c)) {
        for (int row = 0; row < 7; ++row) {
          for (int col = 0; col < 5; ++col) {
            if (glyph->rows[static_cast<size_t>(row)][col] != '#') continue;
            for (int sy = 0; sy < scale; ++sy) {
              for (int sx = 0; sx < scale; ++sx) Plot(p, pen + col * scale + sx + dx, y + row * scale + sy + dx, value);
            }
          }
        }
      }
      // Outside the glyph test, so an unknown character still takes its place and the width agrees
      // with TextWidth.
      pen += 6 * scale;
    }
  }
}

void DrawCentredText(Picture& p, int y, std::string_view text, uint8_t colour, int scale, int shadow = -1) {
  // Text wider than the picture gives a negative start, and Plot cuts both ends.
  DrawText(p, (p.width - TextWidth(text, scale)) / 2, y, text, colour, scale, shadow);
}

// The right and bottom limits are exclusive: rows 172 to 200 fill 172 up to 199. Limits beyond the
// picture are clipped, and a reversed range fills nothing.
void FillRect(Picture& p, int x0, int y0, int x1, int y1, uint8_t value) {
  for (int y = std::max(y0, 0); y < std::min(y1, p.height); ++y) {
    for (int x = std::max(x0, 0); x < std::min(x1, p.width); ++x) p.At(x, y) = value;
  }
}

// How much taller than wide one pixel shows on a 4:3 screen (2.4 in 640 x 200).
double PixelAspect(const Picture& p) { return (3.0 / p.height) / (4.0 / p.width); }

// aspect squeezes the circle vertically so it looks round on the screen.
void FillCircle(Picture& p, double cx, double cy, double r, uint8_t value, double aspect = 1.0) {
  // The casts drop fractions, so the box is widened by one on each side to keep rim pixels; the
  // distance test below decides what is really drawn.
  for (int y = static_cast<int>(cy - r / aspect) - 1; y <= static_cast<int>(cy + r / aspect) + 1; ++y) {
    for (int x = static_cast<int>(cx - r) - 1; x <= static_cast<int>(cx + r) + 1; ++x) {
      const double dx = x - cx;
      // Scaling dy up makes the circle cover fewer rows than columns. In 640 x 200 the aspect is
      // 2.4, so a radius of 32 columns reaches about 13 rows.
      const double dy = (y - cy) * aspect;
      if (dx * dx + dy * dy <= r * r) Plot(p, x, y, value);
    }
  }
}

// 4 x 4 ordered dither: mixes two palette entries in the ratio t (0 = all a, 1 = all b), so the
// 16-colour pictures get smooth-looking gradients.
uint8_t Dither(int x, int y, double t, uint8_t a, uint8_t b) {
  static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  // The position in a repeating 4 x 4 tile selects the threshold. With t = 0.5 the left side is 8,
  // which exceeds 0.5 to 7.5 but not 8.5, so 8 of 16 pixels take b. The added 0.5 makes t = 0 give
  // none and t = 1 give all.
  return (t * 16.0 > kBayer[y & 3][x & 3] + 0.5) ? b : a;
}

// A gradient over a run of palette entries first..last, dithered between neighbours.
uint8_t DitherRamp(int x, int y, double t, uint8_t first, uint8_t last) {
  // Turns t into a position counted in entries. For entries 1 to 6 and t = 0.5 this is 2.5: base
  // is 2, and entries 3 and 4 are mixed half and half.
  t = std::clamp(t, 0.0, 1.0) * (last - first);
  const auto base = static_cast<uint8_t>(std::min<double>(std::floor(t), last - first));
  const uint8_t a = static_cast<uint8_t>(first + base);
  // At t = 1 a is already the last entry, so the limit keeps b from stepping into the colour after
  // the ramp.
  const uint8_t b = static_cast<uint8_t>(std::min<int>(a + 1, last));
  return Dither(x, y, t - base, a, b);
}

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
  Rgb out{};
  // The difference is computed as int, so a channel may fall as well as rise. Clamping t keeps the
  // result between the two colours.
  for (size_t c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(std::lround(a[c] + (b[c] - a[c]) * std::clamp(t, 0.0, 1.0)));
  return out;
}

void Save(const std::filesystem::path& path, const Picture& picture, const Options& options) {
  pcx_writer::SaveFile(path, pcx_writer::WritePcx(picture, options));
}

// --- 256 colours -------------------------------------------------------------------------

// Entries 0-63 sky, 64-95 sun, 96-127 far hills, 128-159 near hills, 160-223 water, 255 white.
std::array<Rgb, 256> SunsetPalette() {
  std::array<Rgb, 256> pal{};
  const Rgb night{12, 8, 56}, dusk{140, 40, 120}, glow{255, 150, 60};
  for (int i = 0; i < 64; ++i) {
    const double t = i / 63.0;
    // Two blends that meet at dusk: entries 0 to 37 run from night to dusk, and 38 to 63 from dusk
    // to glow, the colour at the horizon.
    pal[static_cast<size_t>(i)] = t < 0.6 ? Mix(night, dusk, t / 0.6) : Mix(dusk, glow, (t - 0.6) / 0.4);
  }
  // Sunset gives the centre of the sun the highest entry, so the ramp runs from the orange rim to
  // the pale middle.
  for (int i = 0; i < 32; ++i) pal[static_cast<size_t>(64 + i)] = Mix({255, 120, 20}, {255, 250, 200}, i / 31.0);
  for (int i = 0; i < 32; ++i) pal[static_cast<size_t>(96 + i)] = Mix({60, 20, 80}, {120, 50, 110}, i / 31.0);
  for (int i = 0; i < 32; ++i) pal[static_cast<size_t>(128 + i)] = Mix({10, 4, 24}, {40, 16, 56}, i / 31.0);
  // Split at the same point as the sky ramp, so the water entry for a mirrored sky position has a
  // darker, related colour.
  for (int i = 0; i < 64; ++i) {
    const double t = i / 63.0;
    pal[static_cast<size_t>(160 + i)] = t < 0.6 ? Mix({8, 10, 40}, {90, 40, 100}, t / 0.6) : Mix({90, 40, 100}, {230, 140, 70}, (t - 0.6) / 0.4);
  }
  // Sunset itself paints nothing above entry 223, which leaves 254 free as the caption shadow and
  // 255 as the caption colour.
  pal[254] = {40, 20, 60};
  pal[255] = {255, 255, 255};
  return pal;
}

double HillHeight(double x, double phase, double scale) {
  // The three weights add up to 1, so the result stays within plus or minus scale. Different
  // phases give the far and near ridges different outlines.
  return scale * (0.5 * std::sin(x * 0.021 + phase) + 0.3 * std::sin(x * 0.057 + 2 * phase) + 0.2 * std::sin(x * 0.13 + phase * 3));
}

Picture Sunset(int width, int height) {
  Picture p(width, height, 1, 8);
  const int horizon = height * 13 / 20;
  // With 200 lines the horizon is row 130 and the sun's centre row 114 with radius 40, so the
  // lower part of the disc falls below the horizon, where the water branch paints instead.
  const double sun_x = width * 0.5, sun_y = horizon - height * 0.08, sun_r = height * 0.2;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t v;
      if (y < horizon) {
        // Sky, sun, far hills and near hills are tried in this order, and each match overwrites v,
        // so nearer things hide those behind. Row 0 gets entry 0 and the row above the horizon
        // gets 63.
        v = static_cast<uint8_t>(std::clamp(y * 63 / std::max(horizon - 1, 1), 0, 63));
        const double d = std::hypot(x - sun_x, y - sun_y);
        // The shade falls from 95 at the centre to 64 at the rim.
        if (d <= sun_r) v = static_cast<uint8_t>(64 + std::clamp(static_cast<int>(31 * (1.0 - d / sun_r)), 0, 31));
        const double far = horizon - height * 0.12 - HillHeight(x, 0.7, height * 0.08);
        const double near = horizon - height * 0.04 - HillHeight(x + 90, 2.1, height * 0.06);
        // The shade is highest at the ridge and drops toward the horizon; the clamp keeps it
        // within the 32 entries of the far hills.
        if (y > far) v = static_cast<uint8_t>(96 + std::clamp(static_cast<int>((horizon - y) * 31.0 / (horizon - far + 1)), 0, 31));
        if (y > near) v = static_cast<uint8_t>(128 + std::clamp(static_cast<int>((horizon - y) * 31.0 / (horizon - near + 1)), 0, 31));
      } else {
        // The water mirrors the sky with ripples that widen toward the viewer.
        const double depth = static_cast<double>(y - horizon) / std::max(height - horizon, 1);
        const double ripple = std::sin(y * 1.7 + std::sin(x * 0.05) * 2.0) * depth * 6.0;
        // Just below the horizon this is near 63, the glow, and it falls toward 0 at the bottom,
        // like the sky upside down. The ripple can push it past either end, hence the clamp.
        const int mirror = std::clamp(static_cast<int>(63 * (1.0 - depth) + ripple), 0, 63);
        v = static_cast<uint8_t>(160 + mirror);
        const double streak = std::abs(x - sun_x + ripple * 3.0);
        // Reuses the sun entries for its reflection, which narrows from the sun's full radius to
        // about 40 percent at the bottom. The remainder test keeps only some rows, breaking the
        // reflection into stripes.
        if (streak < sun_r * (1.0 - depth * 0.6) && static_cast<int>(y * 0.9 + ripple) % 3 == 0) v = static_cast<uint8_t>(64 + 31 * (1.0 - depth));
      }
      p.At(x, y) = v;
    }
  }
  return p;
}

Picture Plasma(int width, int height) {
  Picture p(width, height, 1, 8);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double v = std::sin(x / 16.0) + std::sin(y / 11.0) + std::sin((x + y) / 23.0) +
                       std::sin(std::hypot(x - width / 2.0, y - height / 2.0) / 9.0);
      // Four sines add up to between -4 and 4, so the scaled value lies between 0 and 255.2 and is
      // cut to 255 at most, which spreads it over the whole palette.
      p.At(x, y) = static_cast<uint8_t>(static_cast<int>((v + 4.0) * 31.9) & 0xFF);
    }
  }
  return p;
}

std::array<Rgb, 256> RainbowPalette() {
  std::array<Rgb, 256> pal{};
  for (int i = 0; i < 256; ++i) {
    // One full turn over 256 entries, so entry 255 leads back to entry 0 without a jump. The
    // channels are a third of a turn apart and stay between 0 and 254.
    const double a = i * 2 * kPi / 256.0;
    pal[static_cast<size_t>(i)] = {static_cast<uint8_t>(127 + 127 * std::sin(a)), static_cast<uint8_t>(127 + 127 * std::sin(a + 2 * kPi / 3)),
                                   static_cast<uint8_t>(127 + 127 * std::sin(a + 4 * kPi / 3))};
  }
  return pal;
}

Picture GreyOrbs(int width, int height) {
  Picture p(width, height, 1, 8);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) p.At(x, y) = static_cast<uint8_t>(20 + y * 60 / height);
  }
  // Centre x, centre y and radius, in pixels of a 320 x 200 picture; they do not scale with the
  // size passed in. Later orbs cover earlier ones where they overlap.
  const std::array<std::array<double, 3>, 4> orbs = {{{80, 100, 50}, {170, 80, 40}, {250, 120, 55}, {160, 160, 25}}};
  for (const auto& orb : orbs) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const double dx = x - orb[0], dy = y - orb[1];
        if (dx * dx + dy * dy > orb[2] * orb[2]) continue;
        // Lit from the upper left.
        const double lx = (x - (orb[0] - orb[2] * 0.4)) / orb[2], ly = (y - (orb[1] - orb[2] * 0.4)) / orb[2];
        // Brightness starts at 250 at the lit point and drops by 150 for each radius of distance.
        // At an orb's centre the distance is about 0.57, which gives 166.
        p.At(x, y) = static_cast<uint8_t>(std::clamp(250 - static_cast<int>(std::hypot(lx, ly) * 150), 30, 250));
      }
    }
  }
  DrawCentredText(p, 8, "GREY LEVELS", 255, 2, 0);
  return p;
}

// --- 16 colours ----------------------------------------------------------------------------

// 0 black, 1-6 a sky ramp, 7-9 greens, 10-11 flowers, 12 brown, 13-14 highlights, 15 white.
std::array<Rgb, 16> GardenPalette() {
  return {{{0, 0, 0}, {20, 30, 90}, {40, 70, 150}, {70, 120, 200}, {120, 170, 230}, {190, 210, 240}, {250, 220, 170},
           {20, 80, 30}, {40, 130, 40}, {110, 190, 60}, {220, 40, 80}, {250, 200, 40}, {110, 70, 30},
           {255, 130, 180}, {180, 120, 255}, {255, 255, 255}}};
}

Picture Garden(int width, int height, std::string_view caption) {
  Picture p(width, height, 4, 1);
  const double aspect = PixelAspect(p);
  for (int y = 0; y < height; ++y) {
    // t is 1 in the top row and reaches 0 at 70 percent of the height, row 140 of 200. Below that
    // DitherRamp clamps it, leaving entry 1 until the hills cover it.
    for (int x = 0; x < width; ++x) p.At(x, y) = DitherRamp(x, y, 1.0 - static_cast<double>(y) / (height * 0.7), 1, 6);
  }
  FillCircle(p, width * 0.8, height * 0.2, width * 0.05, 11, aspect);
  for (int x = 0; x < width; ++x) {
    // The column is scaled to a 320-wide picture, so the hills keep their outline at 640 instead
    // of repeating twice as often.
    const int far = static_cast<int>(height * 0.62 - HillHeight(x * 320.0 / width, 1.3, height * 0.08));
    const int near = static_cast<int>(height * 0.75 - HillHeight(x * 320.0 / width + 60, 0.2, height * 0.06));
    for (int y = std::max(far, 0); y < height; ++y) p.At(x, y) = y < near ? DitherRamp(x, y, (y - far) / (height * 0.2), 8, 9) : 7;
  }
  // A row of flowers along the front.
  for (int i = 0; i < 24; ++i) {
    const double fx = (i + 0.5) * width / 24.0;
    const double fy = height * (0.84 + 0.06 * std::sin(i * 1.9));
    // The stem is drawn before the petals and the centre, so the flower head covers its upper end.
    for (int y = static_cast<int>(fy); y < static_cast<int>(fy + height * 0.08); ++y) Plot(p, static_cast<int>(fx), y, 8);
    // The radius grows with the width, 5 pixels at 320 and 10 at 640, while the aspect keeps the
    // head round. The remainder cycles through entries 10, 13 and 14.
    FillCircle(p, fx, fy, 5.0 * (width / 320.0), (i % 3 == 0) ? 10 : (i % 3 == 1 ? 13 : 14), aspect);
    FillCircle(p, fx, fy, 1.8 * (width / 320.0), 11, aspect);
  }
  const int scale = height >= 350 ? 3 : 2;
  DrawCentredText(p, height / 14, caption, 15, scale, 0);
  return p;
}

// 0 night, 1-4 sky, 5-7 buildings, 8-9 windows, 10 moon, 11-15 captions and bars.
std::array<Rgb, 16> CityPalette() {
  return {{{0, 0, 16}, {10, 10, 40}, {30, 20, 70}, {70, 30, 100}, {140, 60, 120}, {30, 30, 50}, {45, 45, 70}, {60, 60, 90},
           {250, 220, 120}, {255, 170, 60}, {240, 240, 220}, {255, 80, 80}, {80, 255, 120}, {80, 160, 255}, {255, 255, 80}, {255, 255, 255}}};
}

Picture City(int width, int height, std::string_view caption) {
  Picture p(width, height, 4, 1);
  for (int y = 0; y < height; ++y) {
    // The factor 1.3 ends the ramp early: with 350 lines t passes 1 near row 269, and the sky
    // stays at entry 4 from there down.
    for (int x = 0; x < width; ++x) p.At(x, y) = DitherRamp(x, y, static_cast<double>(y) / height * 1.3, 0, 4);
  }
  // Stars from a fixed little generator, so the demo is the same on every run.
  uint32_t seed = 12345;
  // The comma steps the seed first and then returns 15 of its upper bits. Stars, buildings and
  // windows share this one sequence, so adding or removing a call changes what is drawn after it.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int i = 0; i < width / 4; ++i) Plot(p, static_cast<int>(next() % width), static_cast<int>(next() % (height / 2)), 15);
  FillCircle(p, width * 0.18, height * 0.2, width * 0.05, 10, PixelAspect(p));
  int x = 0;
  int building = 0;
  while (x < width) {
    // Buildings are 30 to 79 pixels wide, and the loop runs until the row is full; FillRect cuts
    // off the last one at the edge.
    const int w = 30 + static_cast<int>(next() % 50);
    const int top = height / 3 + static_cast<int>(next() % (height / 3));
    const auto shade = static_cast<uint8_t>(5 + building % 3);
    // Stopping two columns short leaves a strip of sky between neighbours.
    FillRect(p, x, top, x + w - 2, height, shade);
    for (int wy = top + 8; wy < height - 10; wy += 12) {
      for (int wx = x + 5; wx < x + w - 8; wx += 9) {
        // A result of 0 leaves the window dark as plain wall, about one in three. The second draw
        // happens only for lit windows and gives about a quarter of them entry 9.
        if (next() % 3 != 0) FillRect(p, wx, wy, wx + 4, wy + 6, next() % 4 == 0 ? 9 : 8);
      }
    }
    x += w;
    ++building;
  }
  // A bar of the six bright colours under the caption.
  for (int i = 0; i < 5; ++i) FillRect(p, width / 2 - 150 + i * 60, height / 8 + 40, width / 2 - 150 + i * 60 + 56, height / 8 + 48, static_cast<uint8_t>(11 + i));
  DrawCentredText(p, height / 8, caption, 15, 3, 1);
  return p;
}

Picture ColourBars(int width, int height, std::string_view title, std::string_view caption) {
  Picture p(width, height, 4, 1);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) p.At(x, y) = Dither(x, y, static_cast<double>(x) / width, 0, 1);
  }
  const int top = height / 3, bottom = height * 5 / 6, bar = width / 16;
  for (int i = 0; i < 16; ++i) {
    // Each bar stays two pixels inside its slot. At width 640 a slot is 40 wide, so bars of 36
    // pixels stand 4 apart and the dithered background shows between them.
    FillRect(p, i * bar + 2, top, (i + 1) * bar - 2, bottom, static_cast<uint8_t>(i));
    // Moves the label left by half its width: one digit is 5 pixels wide and two digits are 11,
    // hence 2 and 5.
    DrawText(p, i * bar + bar / 2 - (i < 10 ? 2 : 5), bottom + 8, std::to_string(i), 15, 1);
  }
  const double aspect = PixelAspect(p);
  for (int i = 0; i < 6; ++i) FillCircle(p, width * (0.12 + i * 0.15), top - height / 14.0, width / 40.0, static_cast<uint8_t>(9 + i), aspect);
  const int scale = height >= 480 ? 6 : (height >= 350 ? 5 : 3);
  DrawCentredText(p, height / 30, title, 15, scale, 8);
  // With 200 lines the bars end at row 166 and the caption starts at 190. At scale 1 its 7 rows
  // fit; the 14 rows of scale 2 would run over the bottom edge.
  DrawCentredText(p, bottom + 24, caption, 14, height >= 350 ? 2 : 1, 0);
  return p;
}

std::array<Rgb, 16> PastelPalette() {
  std::array<Rgb, 16> pal{};
  pal[0] = {16, 16, 32};
  pal[1] = {40, 40, 80};
  // The loop also fills entry 15, which is set to white afterwards, so that assignment has to stay
  // below the loop.
  for (int i = 2; i < 16; ++i) {
    const double a = (i - 2) * 2 * kPi / 14.0;
    pal[static_cast<size_t>(i)] = {static_cast<uint8_t>(170 + 80 * std::sin(a)), static_cast<uint8_t>(170 + 80 * std::sin(a + 2.1)),
                                   static_cast<uint8_t>(170 + 80 * std::sin(a + 4.2))};
  }
  pal[15] = {255, 255, 255};
  return pal;
}

Picture Waves(int width, int height, std::string_view caption) {
  Picture p(width, height, 4, 1);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double v = std::sin(x / 40.0 + 2.0 * std::sin(y / 23.0)) + std::sin(y / 9.0 + x / 70.0);
      // The two sines add up to between -2 and 2, mapped here to 0 to 1. The ramp uses entries 2
      // to 14 only, keeping 0, 1 and 15 for the band, shadow and caption.
      p.At(x, y) = DitherRamp(x, y, (v + 2.0) / 4.0, 2, 14);
    }
  }
  FillRect(p, 0, height / 2 - 16, width, height / 2 + 16, 0);
  DrawCentredText(p, height / 2 - 7, caption, 15, 2, 1);
  return p;
}

// --- CGA -----------------------------------------------------------------------------------

Picture CgaRings(std::string_view caption) {
  Picture p(320, 200, 1, 2);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // The horizontal distance is divided by the pixel aspect, 1.2 in 320 x 200, so the rings
      // look round on a 4:3 screen.
      const double d = std::hypot((x - 160) / PixelAspect(p), y - 100);
      p.At(x, y) = static_cast<uint8_t>(static_cast<int>(d / 9.0) % 4);
    }
  }
  FillRect(p, 0, 0, 320, 28, 0);
  FillRect(p, 0, 172, 320, 200, 0);
  // The swatches lie on a band of entry 0, where a swatch of 0 would not show, so the first one
  // takes entry 3 instead.
  for (int i = 0; i < 4; ++i) FillRect(p, 40 + i * 64, 178, 40 + i * 64 + 48, 194, static_cast<uint8_t>(i == 0 ? 3 : i));
  DrawCentredText(p, 7, caption, 3, 2);
  return p;
}

Picture CgaMono(std::string_view caption) {
  Picture p(640, 200, 1, 1);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      // A moire of two ring centres, the look of 1980s CGA demos.
      const double a = std::hypot((x - 200) / PixelAspect(p), y - 100), b = std::hypot((x - 440) / PixelAspect(p), y - 100);
      // Each pixel takes the parity of its two ring numbers, so crossing a ring edge of either
      // centre flips it, and the moire appears where the ring sets cross.
      p.At(x, y) = static_cast<uint8_t>((static_cast<int>(a / 6) + static_cast<int>(b / 6)) & 1);
    }
  }
  // Clears rows 80 to 119 for the caption, which at scale 4 takes rows 86 to 113; without it the
  // letters would be lost in the rings.
  FillRect(p, 120, 80, 520, 120, 0);
  DrawCentredText(p, 86, caption, 1, 4);
  return p;
}

void WriteSixteenColour(const std::filesystem::path& path, const Picture& picture, const std::array<Rgb, 16>& palette, uint8_t version = 5) {
  Options options;
  options.version = version;
  options.palette16 = palette;
  Save(path, picture, options);
}

void WriteTwoFiftySix(const std::filesystem::path& path, const Picture& picture, const std::array<Rgb, 256>& palette) {
  Options options;
  options.palette256 = palette;
  Save(path, picture, options);
}

void WriteCga(const std::filesystem::path& path, const Picture& picture, uint8_t byte16, uint8_t byte19) {
  Options options;
  // The 16-colour palette starts at header byte 16 with three bytes per entry, so the first byte
  // of entry 1 is byte 19.
  options.palette16[0][0] = byte16;  // background in its top four bits
  options.palette16[1][0] = byte19;  // palette selection bits
  Save(path, picture, options);
}

void WriteRefusedPictures(const std::filesystem::path& dir) {
  const Picture small = Garden(320, 200, "NEVER SHOWN");
  Options bad_first;
  bad_first.palette16 = GardenPalette();
  // Each pair is a header offset and the value to put there. A PCX file starts with 0x0A, so this
  // file fails on its first byte.
  bad_first.header_bytes = {{0, 0x0B}};
  Save(dir / "BADHEAD.PCX", small, bad_first);

  Options uncoded = bad_first;
  // Replaces the copied override, so the first byte is good again and only the encoding byte at
  // offset 2 is wrong: 0 where run-length coding is marked by 1.
  uncoded.header_bytes = {{2, 0}};
  Save(dir / "NOTRLE.PCX", small, uncoded);

  // One plane of four bits: a layout no CGA, EGA, VGA or MCGA mode takes.
  Picture nibbles(64, 64, 1, 4);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) nibbles.At(x, y) = static_cast<uint8_t>((x / 8 + y / 8) & 15);
  }
  Save(dir / "WRONGFMT.PCX", nibbles, Options{});

  auto truncated = pcx_writer::WritePcx(small, Options{});
  // Cuts the file inside the 128-byte PCX header, so not even the header can be read whole.
  truncated.resize(50);
  pcx_writer::SaveFile(dir / "SHORT.PCX", truncated);

  // A good picture under a name the viewer does not take: only a beep.
  WriteSixteenColour(dir / "PHOTO.BMP", small, GardenPalette());
  // The first "." of the path is the directory's, so this name is not taken either.
  WriteSixteenColour(dir / "DOT.DIR" / "INSIDE.PCX", small, GardenPalette());
}

}  // namespace

void WriteDemoPictures(const std::filesystem::path& root) {
  const auto dir = root / "PICTURES";
  std::filesystem::create_directories(dir);

  WriteTwoFiftySix(root / "WELCOME.PCX", Sunset(320, 200), SunsetPalette());
  {
    Picture sunset = Sunset(320, 200);
    DrawCentredText(sunset, 10, "RETROVIEW", 255, 3, 254);
    WriteTwoFiftySix(dir / "SUNSET.PCX", sunset, SunsetPalette());
  }
  {
    Picture plasma = Plasma(320, 200);
    // Clears a band to entry 0 so the caption stands out from the plasma.
    FillRect(plasma, 0, 86, 320, 114, 0);
    DrawCentredText(plasma, 93, "MODE 13H  256 COLOURS", 128, 2);
    auto pal = RainbowPalette();
    // Entry 0 of the rainbow is a bright green, so it is made black for the band. Plasma pixels
    // that use entry 0 turn black as well.
    pal[0] = {0, 0, 0};
    WriteTwoFiftySix(dir / "PLASMA.P19", plasma, pal);
  }
  {
    // Smaller than the screen: centred both ways.
    Picture small = Sunset(200, 120);
    DrawCentredText(small, 6, "CENTRED", 255, 2, 254);
    WriteTwoFiftySix(dir / "SMALL.PCX", small, SunsetPalette());
  }
  {
    // No palette trailer: the bytes are shown as grey levels.
    Options options;
    // The options stay at their defaults, with no 256-colour palette set, so the entry numbers
    // GreyOrbs writes serve directly as grey levels.
    Save(dir / "GREY256.PCX", GreyOrbs(320, 200), options);
  }

  // The extension gives the mode number in decimal and the caption gives it in hexadecimal: .P13
  // is 0DH, .P16 is 10H and .P18 is 12H.
  WriteSixteenColour(dir / "GARDEN.P13", Garden(320, 200, "MODE 0DH 320X200"), GardenPalette());
  WriteSixteenColour(dir / "WAVES.P14", Waves(640, 200, "MODE 0EH  640 X 200  16 COLOURS"), PastelPalette());
  WriteSixteenColour(dir / "CITY.P16", City(640, 350, "MODE 10H 640X350"), CityPalette());
  WriteSixteenColour(dir / "TITLE.P18", ColourBars(640, 480, "RETROVIEW", "MODE 12H  640 X 480  16 COLOURS"),
                     pcx_writer::StandardPalette16());
  // .PCX four-plane pictures take their mode from their height.
  WriteSixteenColour(dir / "CITY350.PCX", City(640, 350, "350 LINES: MODE 10H"), CityPalette());
  WriteSixteenColour(dir / "GARDEN.PCX", Garden(640, 480, "480 LINES: MODE 12H"), GardenPalette());
  WriteSixteenColour(dir / "BARS200.PCX", ColourBars(640, 200, "16 COLOURS", "200 LINES: MODE 0EH"), pcx_writer::StandardPalette16());
  // The header asks for pale greys; the "_" asks for the built-in colours instead.
  {
    std::array<Rgb, 16> greys{};
    // Equal channels in steps of 8, from 0 to 120, so a viewer that took the header's palette
    // would show bars without any hue.
    for (size_t i = 0; i < 16; ++i) greys[i] = {static_cast<uint8_t>(i * 8), static_cast<uint8_t>(i * 8), static_cast<uint8_t>(i * 8)};
    WriteSixteenColour(dir / "BUILTIN_.PCX", ColourBars(640, 480, "BUILT-IN", "THE _ BEFORE THE DOT: DEFAULT COLOURS"), greys);
  }
  // Version 3 carries no palette: the colours are those the mode set leaves.
  WriteSixteenColour(dir / "VERSION3.PCX", ColourBars(640, 350, "VERSION 3", "COLOURS OF THE MODE SET"), CityPalette(), 3);

  // These four files differ only in caption and extension, with identical header bytes, so any
  // difference in colours comes from the name.
  WriteCga(dir / "RINGS.P40", CgaRings("CGA PALETTE 0"), 0x00, 0x00);
  WriteCga(dir / "RINGS.P41", CgaRings("CGA PALETTE 1"), 0x00, 0x00);
  WriteCga(dir / "RINGS.P42", CgaRings("CGA PALETTE 2"), 0x00, 0x00);
  WriteCga(dir / "RINGS.P43", CgaRings("CGA PALETTE 3"), 0x00, 0x00);
  // Header byte 19 with bit 5 picks palette 1; byte 16 gives a blue background (1 in its top bits).
  WriteCga(dir / "RINGS.PCX", CgaRings("PALETTE FROM HEADER"), 0x10, 0x20);
  WriteSixteenColour(dir / "MOIRE.P6", CgaMono("MODE 06H"), {});

  WriteRefusedPictures(dir);
}

}  // namespace demo
