// The demo FLC animations, in ANIM/: one at 320 x 200 (mode 13h), a small one shown centred,
// and one at 640 x 480 (VESA mode 101h) whose deltas use every SS2 opcode.
#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/demo.h"
#include "tools/flc_writer.h"
#include "tools/fli_writer.h"

namespace demo {

namespace {

using flc_writer::Palette;
using flc_writer::Picture;
using flc_writer::PictureFrame;

constexpr double kPi = 3.14159265358979323846;

// 8-bit components: a dark blue ramp in 0-63, a colour wheel in 64-255.
Palette FlcPalette() {
  Palette p{};
  for (int i = 0; i < 64; ++i) {
    p[3 * i + 1] = static_cast<uint8_t>(i * 2);
    p[3 * i + 2] = static_cast<uint8_t>(40 + i * 3);
  }
  for (int i = 64; i < 256; ++i) {
    const double t = (i - 64) / 192.0;
    for (int c = 0; c < 3; ++c) {
      p[3 * i + c] = static_cast<uint8_t>(std::lround(127.5 + 127.5 * std::cos(2 * kPi * (t - c / 3.0))));
    }
  }
  return p;
}

// Rings that widen from the middle, over a ramp background, and a sweeping hand.
std::vector<PictureFrame> Rings(int w, int h, int frames) {
  std::vector<PictureFrame> out;
  const Palette palette = FlcPalette();
  for (int f = 0; f < frames; ++f) {
    Picture p = flc_writer::BlankPicture(w, h);
    const double angle = 2 * kPi * f / frames;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const double dx = x - w / 2.0, dy = y - h / 2.0;
        const double r = std::sqrt(dx * dx + dy * dy);
        uint8_t v = static_cast<uint8_t>(y * 63 / h);
        if (std::fmod(r - f * 3.0 + 1000.0, 24.0) < 6.0) v = static_cast<uint8_t>(64 + (static_cast<int>(r) + f * 5) % 192);
        const double a = std::atan2(dy, dx);
        if (r < h / 2.5 && std::fabs(std::remainder(a - angle, 2 * kPi)) < 0.05) v = 255;
        p[size_t(y) * w + x] = v;
      }
    }
    out.push_back({std::move(p), palette});
  }
  return out;
}

// Changes that call for every SS2 opcode: whole bands of lines that stay (line skips), the last
// dot of some lines alone (last byte), runs of one word and literal stretches.
std::vector<PictureFrame> Opcodes(int w, int h, int frames) {
  std::vector<PictureFrame> out = Rings(w, h, 1);
  for (int f = 1; f < frames; ++f) {
    PictureFrame frame = out.back();
    Picture& p = frame.pixels;
    for (int y = 0; y < h; ++y) {
      if ((y / 40) % 2 == f % 2) continue;  // bands that stay
      uint8_t* row = p.data() + size_t(y) * w;
      if (y % 5 == 0) row[w - 1] = static_cast<uint8_t>(64 + (f * 11 + y) % 192);
      const int bar = (f * 16 + y / 2) % (w - 64);
      for (int x = bar; x < bar + 48; ++x) row[x] = static_cast<uint8_t>(64 + f * 9 % 192);  // a run
      for (int x = 0; x < 20; ++x) row[(bar + 200 + x * 3) % (w - 1)] = static_cast<uint8_t>(x * 3 + f);  // literals
    }
    out.push_back(std::move(frame));
  }
  return out;
}

void Save(const std::filesystem::path& path, const std::vector<PictureFrame>& frames, uint16_t w, uint16_t h,
          uint32_t speed_ms) {
  flc_writer::Options options;
  options.width = w;
  options.height = h;
  options.speed_ms = speed_ms;
  fli_writer::SaveFile(path, flc_writer::WriteFlc(frames, options));
}

}  // namespace

void WriteDemoFlcAnimations(const std::filesystem::path& root) {
  const auto anim = root / "ANIM";
  std::filesystem::create_directories(anim);
  Save(anim / "RINGS.FLC", Rings(320, 200, 24), 320, 200, 50);
  Save(anim / "SMALL.FLC", Rings(97, 61, 16), 97, 61, 80);
  Save(anim / "WIDE.FLC", Opcodes(640, 480, 20), 640, 480, 60);
}

}  // namespace demo
