#pragma once
// PNG files of the display, written the same way every time (no time stamp, fixed settings), so
// the same picture always gives the same bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/render/image.h"

namespace host {

// The PNG of an indexed picture: a palette PNG holding only the colours the picture uses (each
// once), at 1, 2, 4 or 8 bits a pixel as few as they need. It decodes to the same RGB pixels as
// the picture. False with a reason in *error.
bool EncodePng(const platform::IndexedImage& image, std::vector<uint8_t>* png, std::string* error);

// The PNG of an RGB picture (a smoothed one, of any number of colours): 8 bits a channel.
bool EncodeRgbPng(const platform::RgbImage& image, std::vector<uint8_t>* png, std::string* error);

// Writes image as a PNG file, made or replaced, never through a link in its place. False with
// a reason in *error when the file cannot be written.
bool WritePng(const std::string& path, const platform::IndexedImage& image, std::string* error);

// Writes image as a new PNG file name in the directory dir_fd: a name that exists already is
// not written through, and a part of a picture never takes the name. False with a reason in
// *error.
bool WriteNewPngIn(int dir_fd, const std::string& name, const platform::IndexedImage& image, std::string* error);

}  // namespace host
