#pragma once
// PNG files of the display, written the same way every time (no time stamp, fixed settings), so
// the same picture always gives the same bytes.
#include <string>

#include "platform/render/image.h"

namespace host {

// Writes image as an 8-bit RGB PNG. False with a reason in *error when the file cannot be written.
bool WritePng(const std::string& path, const platform::RgbImage& image, std::string* error);

}  // namespace host
