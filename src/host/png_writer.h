#pragma once
// PNG files of the display, written the same way every time (no time stamp, fixed settings), so
// the same picture always gives the same bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/output_file.h"
#include "platform/render/image.h"

namespace host {

// The PNG of image (8-bit RGB) in *png. False with a reason in *error.
bool EncodePng(const platform::RgbImage& image, std::vector<uint8_t>* png, std::string* error);

// Writes image as a PNG file, made or replaced, never through a link in its place. False with
// a reason in *error when the file cannot be written.
bool WritePng(const std::string& path, const platform::RgbImage& image, std::string* error);

}  // namespace host
