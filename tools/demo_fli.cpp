// The demo animations, in ANIM/ and one in the root: every chunk type, palette cycling,
// speeds from 0 (as fast as the retrace allows) to half a second, and sound frames.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/demo.h"
#include "tools/fli_writer.h"

namespace demo {

namespace {

using fli_writer::Palette;
using fli_writer::Picture;
using fli_writer::PictureFrame;

constexpr int kW = fli_writer::kWidth;
constexpr int kH = fli_writer::kHeight;
constexpr double kPi = 3.14159265358979323846;

uint8_t& At(Picture& p, int x, int y) { return p[static_cast<size_t>(y) * kW + static_cast<size_t>(x)]; }

void SetColour(Palette& p, int index, int r, int g, int b) {
  p[3 * index] = static_cast<uint8_t>(r);
  p[3 * index + 1] = static_cast<uint8_t>(g);
  p[3 * index + 2] = static_cast<uint8_t>(b);
}

// A colour wheel at full brightness, position 0 to 1, as 6-bit DAC values.
void WheelColour(Palette& p, int index, double t) {
  auto channel = [&](double phase) {
    const double v = 0.5 + 0.5 * std::cos(2 * kPi * (t - phase));
    return static_cast<int>(std::lround(v * 63));
  };
  SetColour(p, index, channel(0.0), channel(1.0 / 3), channel(2.0 / 3));
}

// Entry 0 black, 1-127 a blue-to-cyan ramp for backgrounds, 128-255 a colour wheel.
Palette ScenePalette() {
  Palette p{};
  for (int i = 1; i < 128; ++i) SetColour(p, i, 0, i / 4, 16 + i * 47 / 127);
  for (int i = 128; i < 256; ++i) WheelColour(p, i, (i - 128) / 128.0);
  return p;
}

Picture SkyPicture() {
  Picture p = fli_writer::BlankPicture();
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) At(p, x, y) = static_cast<uint8_t>(1 + y * 126 / (kH - 1));
  }
  return p;
}

void Disc(Picture& p, int cx, int cy, int r, uint8_t colour) {
  for (int y = cy - r; y <= cy + r; ++y) {
    for (int x = cx - r; x <= cx + r; ++x) {
      if (x < 0 || y < 0 || x >= kW || y >= kH) continue;
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) At(p, x, y) = colour;
    }
  }
}

void Box(Picture& p, int x0, int y0, int w, int h, uint8_t colour) {
  for (int y = y0; y < y0 + h && y < kH; ++y) {
    for (int x = x0; x < x0 + w && x < kW; ++x) At(p, x, y) = colour;
  }
}

// A ball falling and bouncing back over the sky: small changes, coded as line deltas.
std::vector<PictureFrame> Bounce(int frames) {
  std::vector<PictureFrame> out;
  const Palette palette = ScenePalette();
  for (int i = 0; i < frames; ++i) {
    Picture p = SkyPicture();
    const double t = static_cast<double>(i) / frames;
    const int x = 30 + static_cast<int>(260 * t);
    const int y = 170 - static_cast<int>(140 * std::fabs(std::sin(2 * kPi * t)));
    Disc(p, x, y, 18, static_cast<uint8_t>(128 + (i * 128 / frames)));
    out.push_back({p, palette});
  }
  return out;
}

// Rings of colours 1 to 255 whose palette turns: only the colours change from frame to frame.
std::vector<PictureFrame> Cycle(int frames) {
  Picture p = fli_writer::BlankPicture();
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const double d = std::hypot(x - kW / 2.0, (y - kH / 2.0) * 1.2);
      At(p, x, y) = static_cast<uint8_t>(1 + static_cast<int>(d * 1.5) % 255);
    }
  }
  std::vector<PictureFrame> out;
  for (int i = 0; i < frames; ++i) {
    Palette palette{};
    for (int c = 1; c < 256; ++c) WheelColour(palette, c, (c - 1) / 255.0 + static_cast<double>(i) / frames);
    out.push_back({p, palette});
  }
  return out;
}

Picture Noise(uint32_t seed) {
  Picture p = fli_writer::BlankPicture();
  for (auto& b : p) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(128 + ((seed >> 16) & 0x7F));
  }
  return p;
}

// One frame of each kind: FLI_COLOR and FLI_BRUN first, FLI_LC, FLI_BLACK, FLI_COPY (noise
// does not compress), a palette change alone, and the ring frame back.
std::vector<PictureFrame> EveryChunk() {
  const Palette palette = ScenePalette();
  Palette warm = palette;
  for (int i = 1; i < 128; ++i) SetColour(warm, i, 16 + i * 47 / 127, i / 4, 0);
  Picture sky = SkyPicture();
  Picture boxed = sky;
  Box(boxed, 100, 60, 120, 80, 200);
  return {{sky, palette},
          {boxed, palette},
          {fli_writer::BlankPicture(), palette},
          {Noise(7), palette},
          {boxed, palette},
          {boxed, warm}};
}

// A bar turning about the centre, for the speed demos.
std::vector<PictureFrame> Spinner(int frames) {
  const Palette palette = ScenePalette();
  std::vector<PictureFrame> out;
  for (int i = 0; i < frames; ++i) {
    Picture p = fli_writer::BlankPicture(10);
    const double a = 2 * kPi * i / frames;
    for (int r = -80; r <= 80; r += 2) {
      Disc(p, kW / 2 + static_cast<int>(r * std::cos(a)), kH / 2 + static_cast<int>(r * std::sin(a)), 4,
           static_cast<uint8_t>(128 + (r + 80) * 127 / 160));
    }
    out.push_back({p, palette});
  }
  return out;
}

// A short tune: C, E, G and high C, a quarter of a second each, then the C major chord, each
// note with a quick rise and a falling tail so that nothing clicks.
std::vector<uint8_t> Tune(uint32_t rate) {
  struct Note {
    std::vector<double> hz;
    double seconds;
  };
  const Note notes[] = {{{523.25}, 0.25}, {{659.26}, 0.25}, {{783.99}, 0.25}, {{1046.50}, 0.25},
                        {{523.25, 659.26, 783.99}, 1.2}};
  std::vector<uint8_t> samples;
  for (const Note& note : notes) {
    const auto count = static_cast<size_t>(note.seconds * rate);
    for (size_t i = 0; i < count; ++i) {
      const double t = static_cast<double>(i) / rate;
      const double envelope = std::min(1.0, t / 0.01) * std::exp(-3.0 * t / note.seconds);
      double wave = 0;
      for (const double hz : note.hz) wave += std::sin(2 * kPi * hz * t);
      samples.push_back(static_cast<uint8_t>(std::lround(128 + 90 * envelope * wave / note.hz.size())));
    }
  }
  return samples;
}

void Save(const std::filesystem::path& path, const std::vector<PictureFrame>& frames, uint16_t speed,
          const std::vector<fli_writer::SoundAt>& sounds = {}) {
  fli_writer::Options options;
  options.speed = speed;
  fli_writer::SaveFile(path, fli_writer::WriteFli(frames, options, sounds));
}

}  // namespace

void WriteDemoAnimations(const std::filesystem::path& root) {
  const auto anim = root / "ANIM";
  std::filesystem::create_directories(anim);
  Save(root / "BOUNCE.FLI", Bounce(40), 3);
  Save(anim / "CHUNKS.FLI", EveryChunk(), 35);
  Save(anim / "CYCLE.FLI", Cycle(48), 2);
  Save(anim / "TURBO.FLI", Spinner(36), 0);
  Save(anim / "SLOWMO.FLI", Spinner(12), 35);

  // The tune comes first, as frame 1, which is read once: the animation loops on until the tune
  // has ended (about two passes), then the list comes back. 11111 Hz is a sample every 90 us,
  // the card's time constant 166 exactly.
  constexpr uint32_t kRate = 11111;
  const std::vector<fli_writer::SoundAt> sounds{{0, fli_writer::MakeVocImage(Tune(kRate), kRate)}};
  Save(anim / "SOUND.FLI", Bounce(20), 6, sounds);
}

}  // namespace demo
