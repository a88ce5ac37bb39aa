#pragma once
// The display state as an RGB picture on the mode's own grid: 720 x 400 for text (80 x 25 cells
// of 9 x 16 dots), 320 x 200 (04h, 0Dh, 13h), 640 x 200 (06h, 0Eh), 640 x 350 (10h), 640 x 480
// (12h, 101h), 640 x 400 (100h), 800 x 600 (103h), 1024 x 768 (105h). The border (overscan) is not part of the picture.
#include "platform/devices/video_state.h"
#include "platform/render/image.h"

namespace platform {

// Throws std::runtime_error when a text mode needs the font and it cannot be read.
void RenderDisplay(const VideoState& state, RgbImage& out);
// The same picture as palette indices: each pixel's colour is out.palette[index], equal to what
// RenderDisplay gives. The palette is the mode's: the 16 colours of the pixel or attribute
// values (text, CGA, planar; 3 on the monochrome display), or the 256 of the DAC in mode 13h.
void RenderDisplayIndexed(const VideoState& state, IndexedImage& out);

}  // namespace platform
