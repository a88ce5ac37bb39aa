#pragma once
// The window host's drawing where no graphics processor helps: the display's picture scaled
// with whole dots (nearest dot, no smoothing) straight into the window's 32-bit pixels, the bars
// around it black. Only what changed since the last paint (in each picture row, the stretch from
// its first to its last changed dot) is drawn again and handed to the window system, which is
// most of the saving: an animation's frame seldom changes all of the picture, and the file list
// changes a line or two at a key.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/common/picture_placement.h"
#include "platform/render/image.h"

namespace host {

// Where the 8-bit channels sit in a 32-bit pixel; opaque holds the bits set in every pixel (an
// alpha channel, if the pixels have one).
struct PixelLayout {
  int red_shift = 16;
  int green_shift = 8;
  int blue_shift = 0;
  uint32_t opaque = 0;
  bool operator==(const PixelLayout&) const = default;
};

// Pixels of 32 bits, rows pitch bytes apart.
struct PixelTarget {
  uint8_t* pixels = nullptr;
  int pitch = 0;
  int width = 0;
  int height = 0;
  PixelLayout layout;
};

struct PaintedRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PaintedRect&) const = default;
};

class WindowPainter {
 public:
  // The target's pixels were lost (a new window surface, an exposed window): the next paint
  // draws everything, bars included.
  void Invalidate() { valid_ = false; }

  // Draws picture at placement (clipped to the target). Returns the parts of the target that
  // changed, as rectangles over runs of changed rows, or the whole target after an invalidation
  // or any change of picture size, placement or target.
  const std::vector<PaintedRect>& Paint(const platform::RgbImage& picture, const Placement& placement,
                                        const PixelTarget& target);

 private:
  bool SameSetting(const platform::RgbImage& picture, const Placement& placement, const PixelTarget& target) const;
  void Prepare(const platform::RgbImage& picture, const Placement& placement, const PixelTarget& target);
  void FindChanges(const platform::RgbImage& picture);
  void DrawRow(const platform::RgbImage& picture, int row, int first, int end, bool copy_above);
  uint32_t* TargetRow(int row) const;

  bool valid_ = false;
  platform::RgbImage shown_;  // the picture as last painted
  Placement placement_;
  PixelTarget target_;
  // The visible part of the placement: columns [left_, right_), rows [top_, bottom_).
  int left_ = 0;
  int right_ = 0;
  int top_ = 0;
  int bottom_ = 0;
  std::vector<int> column_source_;  // picture column of each visible column, from left_
  std::vector<int> column_start_;   // first visible column (from left_) showing each picture column
  std::vector<int> row_source_;     // picture row of each visible row, from top_
  std::vector<uint32_t> line_;      // one picture row in the target's pixels
  // Per picture row, the changed picture columns [first, end); first == end: unchanged.
  std::vector<int> change_first_;
  std::vector<int> change_end_;
  std::vector<PaintedRect> painted_;
};

}  // namespace host
