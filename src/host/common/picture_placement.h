#pragma once
// Where the window host puts the display's picture: a 4:3 screen in the window, drawn with whole
// pixels (every dot of the mode's grid the same number of window pixels) where the window is
// large enough, else scaled to the largest 4:3 area and letterboxed.
namespace host {

struct Placement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool whole_pixels = false;
  // Fractional scaling first enlarges the grid by these whole factors (sharp), then smooths
  // down to width x height; 1 x 1 when whole_pixels.
  int prescale_x = 1;
  int prescale_y = 1;
};

// A 4:3 picture on a grid whose dots are not square (320 x 200, 640 x 350, 720 x 400) needs
// different whole factors across and down; a shape this close to 4:3 still counts as 4:3.
inline constexpr double kShapeTolerance = 0.05;
// Whole pixels are kept while they fill at least this share of the area that exact scaling
// would; below that the larger smooth picture is worth more.
inline constexpr double kWholePixelMinShare = 0.75;

Placement PlacePicture(int window_width, int window_height, int grid_width, int grid_height);

// The largest multiple of 320 x 240 (at least 640 x 480) that fits 90 per cent of the desktop.
void InitialWindowSize(int desktop_width, int desktop_height, int& width, int& height);

// The dot of the placed picture (of placement.width x placement.height) under a window point,
// taken to the nearest edge from outside it; false outside the picture, or when nothing is
// placed yet.
bool PicturePointAt(const Placement& placement, int window_x, int window_y, int& x, int& y);

}  // namespace host
