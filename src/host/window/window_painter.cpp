/*
 * Paints a picture into a 32-bit pixel buffer that must keep its contents between calls, because
 * later paints touch only what differs. Paint compares the setting with the last one: a new
 * setting makes Prepare rebuild the scaling maps and blacken the target, an unchanged one makes
 * FindChanges compare the picture with the stored copy. Both leave a changed range per picture
 * row, which the maps turn into window columns for DrawRow. The returned list is a member that the
 * next Paint overwrites.
 */
#include "host/window/window_painter.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

bool SamePlacement(const Placement& a, const Placement& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The picture dot under the middle of window dot d of a span of placed dots showing grid dots.
int SourceIndex(int64_t d, int64_t placed, int64_t grid) {
  // Doubling lets the middle of a dot be computed in whole numbers: with 320 dots shown on 640, d
  // = 1 gives 960 / 1280 = 0 and d = 2 gives 1600 / 1280 = 1.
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

// Pixels are compared by address only, so contents lost at the same address need Invalidate.
bool WindowPainter::SameSetting(const platform::RgbImage& picture, const Placement& placement,
                                const PixelTarget& target) const {
  return valid_ && picture.width == shown_.width && picture.height == shown_.height &&
         SamePlacement(placement, placement_) && target.pixels == target_.pixels && target.pitch == target_.pitch &&
         target.width == target_.width && target.height == target_.height && target.layout == target_.layout;
}

uint32_t* WindowPainter::TargetRow(int row) const {
  // The pitch counts bytes, so it is added before the cast to 32-bit pixels.
  return reinterpret_cast<uint32_t*>(target_.pixels + static_cast<size_t>(row) * target_.pitch);
}

void WindowPainter::Prepare(const platform::RgbImage& picture, const Placement& placement, const PixelTarget& target) {
  placement_ = placement;
  target_ = target;
  left_ = std::clamp(placement.x, 0, target.width);
  // The lower bound left_ keeps the range from turning negative: a placement wholly outside the
  // target becomes empty.
  right_ = std::clamp(placement.x + placement.width, left_, target.width);
  top_ = std::clamp(placement.y, 0, target.height);
  bottom_ = std::clamp(placement.y + placement.height, top_, target.height);
  column_source_.resize(static_cast<size_t>(right_ - left_));
  for (int x = left_; x < right_; ++x) column_source_[x - left_] = SourceIndex(x - placement.x, placement.width, picture.width);
  // The extra entry lets an exclusive end equal to the picture's width be looked up; entries not
  // reached below keep the visible column count.
  column_start_.assign(static_cast<size_t>(picture.width) + 1, right_ - left_);
  int next_source = 0;
  // Each entry becomes the first visible column whose source is at or past that picture column.
  // Two columns enlarged to four give starts 0, 2, 4; four shrunk to two have sources 1 and 3 and
  // starts 0, 0, 1, 1, 2, so a change in column 0 alone maps to an empty range.
  for (int i = 0; i < right_ - left_; ++i) {
    while (next_source <= column_source_[i]) column_start_[next_source++] = i;
  }
  row_source_.resize(static_cast<size_t>(bottom_ - top_));
  for (int y = top_; y < bottom_; ++y) row_source_[y - top_] = SourceIndex(y - placement.y, placement.height, picture.height);
  line_.resize(static_cast<size_t>(picture.width));
  // Black everywhere first: the bars are drawn only now, the picture over them below.
  for (int y = 0; y < target.height; ++y) std::fill_n(TargetRow(y), target.width, target.layout.opaque);
  shown_ = picture;
  valid_ = true;
}

void WindowPainter::FindChanges(const platform::RgbImage& picture) {
  const size_t row_bytes = PictureRowBytes(picture);
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t* now = PictureRow(picture, y);
    uint8_t* was = shown_.rgb.data() + y * row_bytes;
    int first = 0;
    int end = 0;
    // The scans inside have no bound of their own and stop only because the row is known to
    // differ. Changes at dots 3 and 7 give the range [3, 8).
    if (std::memcmp(now, was, row_bytes) != 0) {
      first = 0;
      while (std::memcmp(now + first * 3, was + first * 3, 3) == 0) ++first;
      end = picture.width;
      while (std::memcmp(now + (end - 1) * 3, was + (end - 1) * 3, 3) == 0) --end;
      // Bringing the stored copy up to date here makes the next paint compare against this
      // picture.
      std::memcpy(was + first * 3, now + first * 3, static_cast<size_t>(end - first) * 3);
    }
    change_first_[y] = first;
    change_end_[y] = end;
  }
}

// The range must not be empty, as its last column is looked up at end - 1.
void WindowPainter::DrawRow(const platform::RgbImage& picture, int row, int first, int end, bool copy_above) {
  uint32_t* out = TargetRow(row) + left_;
  if (copy_above) {
    // The same picture row as the window row above: enlarging downwards is a plain copy.
    std::memcpy(out + first, TargetRow(row - 1) + left_ + first, static_cast<size_t>(end - first) * sizeof(uint32_t));
    return;
  }
  const PixelLayout& layout = target_.layout;
  const int source_first = column_source_[first];
  const int source_end = column_source_[end - 1] + 1;
  const uint8_t* in = PictureRow(picture, row_source_[row - top_]) + source_first * 3;
  // Each picture dot is converted once into line_, then spread over the window columns that show
  // it.
  for (int x = source_first; x < source_end; ++x, in += 3) {
    line_[x] = layout.opaque | uint32_t{in[0]} << layout.red_shift | uint32_t{in[1]} << layout.green_shift |
               uint32_t{in[2]} << layout.blue_shift;
  }
  for (int i = first; i < end; ++i) out[i] = line_[column_source_[i]];
}

const std::vector<PaintedRect>& WindowPainter::Paint(const platform::RgbImage& picture, const Placement& placement,
                                                     const PixelTarget& target) {
  painted_.clear();
  // Unusable input returns an empty list before any stored state is touched, so the last painted
  // setting still holds.
  if (!WellFormed(picture) || target.pixels == nullptr || target.width <= 0 || target.height <= 0 ||
      target.pitch < target.width * 4) {
    return painted_;
  }
  // This has to be settled before Prepare overwrites the stored setting.
  const bool everything = !SameSetting(picture, placement, target);
  change_first_.resize(static_cast<size_t>(picture.height));
  change_end_.resize(static_cast<size_t>(picture.height));
  if (everything) {
    Prepare(picture, placement, target);
    std::fill(change_first_.begin(), change_first_.end(), 0);
    std::fill(change_end_.begin(), change_end_.end(), picture.width);
  } else {
    FindChanges(picture);
  }
  // Runs of window rows whose picture rows changed, each drawn over the window columns of its
  // changed picture columns; a run is handed on as one rectangle around all of them.
  int band_top = -1;
  int band_left = 0;
  int band_right = 0;
  const auto close_band = [&](int bottom) {
    if (band_top >= 0 && band_right > band_left) {
      painted_.push_back({left_ + band_left, band_top, band_right - band_left, bottom - band_top});
    }
    band_top = -1;
  };
  for (int y = top_; y < bottom_; ++y) {
    const int source = row_source_[y - top_];
    const int first = column_start_[change_first_[source]];
    const int end = column_start_[change_end_[source]];
    // Besides unchanged rows, this skips changes that fall only on clipped columns or on ones that
    // shrinking leaves out.
    if (first >= end) {
      close_band(y);
      continue;
    }
    // An open band means the row above was drawn in this paint, and the same source row means the
    // same column range, so its pixels can be copied.
    DrawRow(picture, y, first, end, band_top >= 0 && row_source_[y - 1 - top_] == source);
    if (band_top < 0) {
      band_top = y;
      band_left = first;
      band_right = end;
    } else {
      // The rectangle has to cover each row of the band: ranges [10, 20) and [30, 40) widen it to
      // [10, 40).
      band_left = std::min(band_left, first);
      band_right = std::max(band_right, end);
    }
  }
  // A band that reaches the last visible row is still open after the loop.
  close_band(bottom_);
  // Prepare also painted the bars, so the whole target replaces the bands.
  if (everything) painted_.assign(1, {0, 0, target.width, target.height});
  return painted_;
}

}  // namespace host
