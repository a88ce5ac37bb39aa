/*
 * Draws an RGB picture, scaled by nearest dot, into a 32-bit window buffer and redraws just the
 * rows that differ from the last paint. Paint first asks SameSetting whether the size, placement
 * and buffer still match. If not, Prepare clips, builds the lookup tables and blackens the buffer;
 * otherwise picture rows are compared with the kept copy. DrawRow then fills the window rows whose
 * source row changed, and neighbouring ones are merged into the rectangles returned.
 */
#include "host/window_painter.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

bool SamePlacement(const Placement& a, const Placement& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The picture dot under the middle of window dot d of a span of placed dots showing grid dots.
int SourceIndex(int64_t d, int64_t placed, int64_t grid) {
  // Doubling both sides keeps the half-dot middle in whole numbers. With 320 dots shown on 640,
  // window dots 0 and 1 give 0 and dot 2 gives 1600 / 1280 = 1.
  return static_cast<int>(std::min((2 * d + 1) * grid / (2 * placed), grid - 1));
}

size_t PictureRowBytes(const platform::RgbImage& picture) { return static_cast<size_t>(picture.width) * 3; }

const uint8_t* PictureRow(const platform::RgbImage& picture, int row) {
  return picture.rgb.data() + static_cast<size_t>(row) * PictureRowBytes(picture);
}

bool WellFormed(const platform::RgbImage& picture) {
  return picture.width > 0 && picture.height > 0 && picture.rgb.size() >= PictureRowBytes(picture) * picture.height;
}

}  // namespace

bool WindowPainter::SameSetting(const platform::RgbImage& picture, const Placement& placement,
                                const PixelTarget& target) const {
  // A different buffer address or pitch counts as a new setting, because the rows painted earlier
  // are not in that buffer.
  return valid_ && picture.width == shown_.width && picture.height == shown_.height &&
         SamePlacement(placement, placement_) && target.pixels == target_.pixels && target.pitch == target_.pitch &&
         target.width == target_.width && target.height == target_.height && target.layout == target_.layout;
}

uint32_t* WindowPainter::TargetRow(int row) const {
  return reinterpret_cast<uint32_t*>(target_.pixels + static_cast<size_t>(row) * target_.pitch);
}

void WindowPainter::Prepare(const platform::RgbImage& picture, const Placement& placement, const PixelTarget& target) {
  placement_ = placement;
  target_ = target;
  left_ = std::clamp(placement.x, 0, target.width);
  // The lower bound left_ keeps the span from going negative, so an empty or wholly outside
  // placement runs no loop and never divides by zero. At x -10 and width 100 in a window 80 wide,
  // the span is 0 to 80 and its first column maps placed dot 10.
  right_ = std::clamp(placement.x + placement.width, left_, target.width);
  top_ = std::clamp(placement.y, 0, target.height);
  bottom_ = std::clamp(placement.y + placement.height, top_, target.height);
  column_source_.resize(static_cast<size_t>(right_ - left_));
  for (int x = left_; x < right_; ++x) column_source_[x - left_] = SourceIndex(x - placement.x, placement.width, picture.width);
  row_source_.resize(static_cast<size_t>(bottom_ - top_));
  for (int y = top_; y < bottom_; ++y) row_source_[y - top_] = SourceIndex(y - placement.y, placement.height, picture.height);
  line_.resize(static_cast<size_t>(picture.width));
  // Black everywhere first: the bars are drawn only now, the picture over them below.
  for (int y = 0; y < target.height; ++y) std::fill_n(TargetRow(y), target.width, target.layout.opaque);
  shown_ = picture;
  valid_ = true;
}

void WindowPainter::DrawRow(const platform::RgbImage& picture, int row, bool copy_above) {
  uint32_t* out = TargetRow(row) + left_;
  const size_t count = static_cast<size_t>(right_ - left_);
  if (copy_above) {
    // The same picture row as the window row above: enlarging downwards is a plain copy.
    std::memcpy(out, TargetRow(row - 1) + left_, count * sizeof(uint32_t));
    return;
  }
  const PixelLayout& layout = target_.layout;
  const uint8_t* in = PictureRow(picture, row_source_[row - top_]);
  // The picture row is converted once per dot, so enlarging sideways costs one table lookup for
  // each window dot.
  for (int x = 0; x < picture.width; ++x, in += 3) {
    line_[x] = layout.opaque | uint32_t{in[0]} << layout.red_shift | uint32_t{in[1]} << layout.green_shift |
               uint32_t{in[2]} << layout.blue_shift;
  }
  for (size_t i = 0; i < count; ++i) out[i] = line_[column_source_[i]];
}

const std::vector<PaintedRect>& WindowPainter::Paint(const platform::RgbImage& picture, const Placement& placement,
                                                     const PixelTarget& target) {
  painted_.clear();
  // The pitch is in bytes and a dot takes four. A refused call returns an empty list and leaves
  // the kept picture as it was.
  if (!WellFormed(picture) || target.pixels == nullptr || target.width <= 0 || target.height <= 0 ||
      target.pitch < target.width * 4) {
    return painted_;
  }
  const bool everything = !SameSetting(picture, placement, target);
  if (everything) {
    Prepare(picture, placement, target);
    row_changed_.assign(static_cast<size_t>(picture.height), 1);
  } else {
    row_changed_.resize(static_cast<size_t>(picture.height));
    const size_t row_bytes = PictureRowBytes(picture);
    for (int y = 0; y < picture.height; ++y) {
      const bool changed = std::memcmp(PictureRow(picture, y), PictureRow(shown_, y), row_bytes) != 0;
      row_changed_[y] = changed;
      // The kept copy must follow at once, or the next paint would compare with an outdated row.
      // Both pictures have the same size here, so the row fits.
      if (changed) std::memcpy(shown_.rgb.data() + y * row_bytes, PictureRow(picture, y), row_bytes);
    }
  }
  int band_start = -1;
  for (int y = top_; y < bottom_; ++y) {
    const int source = row_source_[y - top_];
    if (!row_changed_[source]) {
      if (band_start >= 0) painted_.push_back({left_, band_start, right_ - left_, y - band_start});
      band_start = -1;
      continue;
    }
    // An open band proves that the row above was drawn in this pass, and testing it first keeps
    // the index from reaching -1 at top_.
    DrawRow(picture, y, band_start >= 0 && row_source_[y - 1 - top_] == source);
    if (band_start < 0) band_start = y;
  }
  if (band_start >= 0) painted_.push_back({left_, band_start, right_ - left_, bottom_ - band_start});
  // The bars were blackened too, so the whole buffer replaces the bands.
  if (everything) painted_.assign(1, {0, 0, target.width, target.height});
  return painted_;
}

}  // namespace host
