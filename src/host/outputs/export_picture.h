#pragma once
// What --export writes of a picture: on the mode's own grid, as a palette PNG or a GIF with the
// DAC's colours exactly, or as a PC monitor showed it.
#include <string>

#include "platform/render/image.h"

namespace host {

// The size of a 4:3 picture of a grid: 640 x 480, or 720 x 540 for the 720-dot modes (the
// window's smallest screen; wider grids keep their width).
void AspectSize(int grid_width, int& width, int& height);

// The picture at 4:3 as the window draws it: whole-pixel scaling where that fills the screen
// (PlacePicture's choice), else enlarged by whole factors and then smoothed down to the size.
platform::RgbImage AspectPicture(const platform::IndexedImage& picture);

// Writes the display's picture to path: a .gif or .png file on the mode's own grid, or with
// aspect a 4:3 PNG. False with a reason in *error.
bool WriteExportPicture(const platform::IndexedImage& picture, const std::string& path, bool aspect,
                        std::string* error);

}  // namespace host
