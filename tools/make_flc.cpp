// Writes a generated FLC animation for benchmarks and trials: a still background with a
// pattern that moves over it and changes as it goes, every frame an SS2 delta.
//
//   retroview-make-flc WIDTH HEIGHT FRAMES OUT.FLC
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "tools/flc_writer.h"
#include "tools/fli_writer.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s WIDTH HEIGHT FRAMES OUT.FLC\n", argv[0]);
    return 2;
  }
  const int w = std::atoi(argv[1]), h = std::atoi(argv[2]), frames = std::atoi(argv[3]);
  if (w < 16 || h < 16 || w > 4096 || h > 4096 || frames < 1 || frames > 65535) {
    std::fprintf(stderr, "%s: sizes from 16 to 4096, frames from 1 to 65535\n", argv[0]);
    return 2;
  }
  try {
    flc_writer::Options options;
    options.width = static_cast<uint16_t>(w);
    options.height = static_cast<uint16_t>(h);
    options.speed_ms = 0;
    flc_writer::FlcWriter writer(options);
    const int box_w = w / 4, box_h = h / 4;
    for (int f = 0; f < frames; ++f) {
      flc_writer::Picture p(static_cast<size_t>(w) * h);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) p[size_t(y) * w + x] = static_cast<uint8_t>((x + y) / 20 % 64);
      }
      const int bx = (f * 7) % (w - box_w), by = (f * 5) % (h - box_h);
      for (int y = 0; y < box_h; ++y) {
        for (int x = 0; x < box_w; ++x) {
          const double dx = x - box_w / 2.0, dy = y - box_h / 2.0;
          p[size_t(by + y) * w + bx + x] = static_cast<uint8_t>(64 + (static_cast<int>(std::sqrt(dx * dx + dy * dy) / 4) + f) % 128);
        }
      }
      writer.AddPicture(p, flc_writer::RampPalette());
    }
    fli_writer::SaveFile(argv[4], writer.Finish());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
