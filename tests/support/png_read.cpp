/*
 * Decodes a PNG from memory or a file through libpng's simplified API. Both entry points only
 * begin the read; a shared step finishes it, and a failure at either stage gives an empty picture.
 */
#include "support/png_read.h"

#include <png.h>

namespace testing_support {

namespace {

// The rest of a read that png_image_begin_read_* has started.
Picture FinishRead(png_image& image) {
  // Chosen before the buffer is sized, because PNG_IMAGE_SIZE depends on the format.
  image.format = PNG_FORMAT_RGB;
  Picture picture;
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return {};
  }
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  return picture;
}

}  // namespace

uint32_t Picture::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFF;
  // Rows are packed without padding: in a picture 10 wide, (2, 1) starts at byte (10 + 2) * 3 =
  // 36.
  const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
  return uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2];
}

Picture DecodePng(std::span<const uint8_t> bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) return {};
  return FinishRead(image);
}

Picture ReadPng(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
  return FinishRead(image);
}

}  // namespace testing_support
