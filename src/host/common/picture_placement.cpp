/*
 * Fits a 4:3 picture into a window as an exact area or as whole multiples of the grid, and picks
 * one. PlacePicture chooses and centres; PicturePointAt maps window points back through the
 * Placement it returned. Nothing is kept between calls.
 */
#include "host/common/picture_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace host {

namespace {

Placement ExactFit(int window_width, int window_height) {
  Placement p;
  // A window no wider than 4:3 is bound by its width: 800 x 1000 gives 800 x 600, 1920 x 1080
  // gives 1440 x 1080.
  if (int64_t{window_width} * 3 <= int64_t{window_height} * 4) {
    p.width = window_width;
    p.height = window_width * 3 / 4;
  } else {
    p.height = window_height;
    p.width = window_height * 4 / 3;
  }
  return p;
}

bool CloseToFourByThree(int width, int height) {
  const double shape = static_cast<double>(width) / height;
  return std::abs(shape / (4.0 / 3.0) - 1.0) <= kShapeTolerance;
}

// The largest whole-pixel picture near 4:3 that fits, or width 0.
Placement BestWholePixels(int window_width, int window_height, int grid_width, int grid_height) {
  Placement best;
  for (int sy = 1; grid_height * sy <= window_height; ++sy) {
    for (int sx = 1; grid_width * sx <= window_width; ++sx) {
      const int width = grid_width * sx;
      const int height = grid_height * sy;
      if (!CloseToFourByThree(width, height)) continue;
      if (int64_t{width} * height > int64_t{best.width} * best.height) {
        best.width = width;
        best.height = height;
      }
    }
  }
  best.whole_pixels = best.width > 0;
  return best;
}

int CeilDiv(int a, int b) { return (a + b - 1) / b; }

}  // namespace

Placement PlacePicture(int window_width, int window_height, int grid_width, int grid_height) {
  // A zero grid would keep the loops in BestWholePixels from ending; the width 0 returned here
  // reads as nothing placed.
  if (window_width <= 0 || window_height <= 0 || grid_width <= 0 || grid_height <= 0) return {};
  Placement chosen = ExactFit(window_width, window_height);
  const Placement whole = BestWholePixels(window_width, window_height, grid_width, grid_height);
  const double exact_area = static_cast<double>(chosen.width) * chosen.height;
  // A 320 x 200 grid in 1920 x 1080 gets 4 x 5, so 1280 x 1000: about 82 per cent of the exact
  // area, and kept.
  if (whole.whole_pixels && static_cast<double>(whole.width) * whole.height >= kWholePixelMinShare * exact_area) {
    chosen = whole;
  } else {
    // Rounding up means smoothing never has to enlarge: 640 x 480 from 320 x 200 takes factors 2
    // and 3.
    chosen.prescale_x = std::max(1, CeilDiv(chosen.width, grid_width));
    chosen.prescale_y = std::max(1, CeilDiv(chosen.height, grid_height));
  }
  chosen.x = (window_width - chosen.width) / 2;
  chosen.y = (window_height - chosen.height) / 2;
  return chosen;
}

void InitialWindowSize(int desktop_width, int desktop_height, int& width, int& height) {
  int factor = 2;
  // On 1920 x 1080 the limits are 1728 and 972, so the factor stops at 4; it never passes 6.
  while (320 * (factor + 1) <= desktop_width * 9 / 10 && 240 * (factor + 1) <= desktop_height * 9 / 10 &&
         factor < 6) {
    ++factor;
  }
  width = 320 * factor;
  height = 240 * factor;
}

bool PicturePointAt(const Placement& placement, int window_x, int window_y, int& x, int& y) {
  x = y = 0;
  if (placement.width <= 0 || placement.height <= 0) return false;
  const int64_t dx = int64_t{window_x} - placement.x;
  const int64_t dy = int64_t{window_y} - placement.y;
  x = static_cast<int>(std::clamp<int64_t>(dx, 0, placement.width - 1));
  y = static_cast<int>(std::clamp<int64_t>(dy, 0, placement.height - 1));
  // Clamping leaves only inside points unchanged.
  return dx == x && dy == y;
}

}  // namespace host
