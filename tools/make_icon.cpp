// Draws retroview's icon: a PC monitor on its stand, its screen showing rings of VGA colours, as
// pixel art on a 16 by 16 grid. Written as PNG at every size of the hicolor theme, each a whole
// multiple of the grid, so the pixels stay square and sharp:
//   retroview-make-icon DIR     DIR/NxN/apps/retroview.png for each size N the build names
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int kGrid = 16;

// The monitor: K outline, G bezel, L power light, s screen, . transparent.
constexpr std::array<const char*, kGrid> kMonitor = {
    "................",  //
    ".KKKKKKKKKKKKKK.",  //
    ".KGGGGGGGGGGGGK.",  //
    ".KGssssssssssGK.",  //
    ".KGssssssssssGK.",  //
    ".KGssssssssssGK.",  //
    ".KGssssssssssGK.",  //
    ".KGssssssssssGK.",  //
    ".KGssssssssssGK.",  //
    ".KGssssssssssGK.",  //
    ".KGGGGGGGGGGLGK.",  //
    ".KKKKKKKKKKKKKK.",  //
    "......KGGK......",  //
    "....KKKKKKKK....",  //
    "....KGGGGGGK....",  //
    "....KKKKKKKK....",  //
};

struct Rgba {
  uint8_t r, g, b, a;
};

constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kOutline{0x20, 0x20, 0x20, 0xFF};
constexpr Rgba kBezel{0xAA, 0xAA, 0xAA, 0xFF};
constexpr Rgba kLight{0x55, 0xFF, 0x55, 0xFF};
constexpr Rgba kScreenBlack{0x00, 0x00, 0x00, 0xFF};
// Rings in the bright colours of the VGA's first 16, from the centre out.
constexpr std::array<Rgba, 6> kRings = {{
    {0xFF, 0x55, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55, 0xFF},
    {0x55, 0xFF, 0x55, 0xFF},
    {0x55, 0xFF, 0xFF, 0xFF},
    {0x55, 0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0xFF, 0xFF},
}};

// The screen's colour at a point of the grid (x, y in grid units): rings around its middle,
// black in the corners as on a curved tube.
Rgba ScreenAt(double x, double y) {
  constexpr double kLeft = 3, kRight = 13, kTop = 3, kBottom = 10;
  const double cx = (kLeft + kRight) / 2, cy = (kTop + kBottom) / 2;
  const double dx = (x - cx) / ((kRight - kLeft) / 2), dy = (y - cy) / ((kBottom - kTop) / 2);
  const double distance = std::sqrt(dx * dx + dy * dy);
  if (distance > 1.25) return kScreenBlack;
  const int ring = static_cast<int>(distance * 4.5);
  return kRings[static_cast<size_t>(ring) % kRings.size()];
}

char CellAt(int gx, int gy) { return kMonitor[static_cast<size_t>(gy)][static_cast<size_t>(gx)]; }

// The icon at size pixels a side. The screen is drawn finer than the grid, up to four dots a
// cell, so the rings stay round on the larger icons.
std::vector<Rgba> Draw(int size) {
  const int scale = size / kGrid;
  const int dots = std::min(scale, 4);
  std::vector<Rgba> pixels(static_cast<size_t>(size) * size, kClear);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const int gx = x / scale, gy = y / scale;
      Rgba colour = kClear;
      switch (CellAt(gx, gy)) {
        case 'K': colour = kOutline; break;
        case 'G': colour = kBezel; break;
        case 'L': colour = kLight; break;
        case 's': {
          const int step = scale / dots;
          const double sx = (x / step * step + step / 2.0) / scale, sy = (y / step * step + step / 2.0) / scale;
          colour = ScreenAt(sx, sy);
          break;
        }
        default: break;
      }
      pixels[static_cast<size_t>(y) * size + x] = colour;
    }
  }
  return pixels;
}

bool WritePng(const std::filesystem::path& path, int size, const std::vector<Rgba>& pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  const bool ok = png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
  if (!ok) std::fprintf(stderr, "retroview-make-icon: %s: %s\n", path.c_str(), image.message);
  png_image_free(&image);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  for (int size : {RETROVIEW_ICON_SIZES}) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / name / "apps";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
      std::fprintf(stderr, "retroview-make-icon: %s: %s\n", dir.c_str(), ec.message().c_str());
      return 1;
    }
    if (!WritePng(dir / "retroview.png", size, Draw(size))) return 1;
  }
  return 0;
}
