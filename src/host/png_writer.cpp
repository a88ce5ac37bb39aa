#include "host/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <new>

namespace host {

namespace {

void OnPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error != nullptr) *error = message;
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void OnPngWrite(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  bool grown = true;
  try {
    out->insert(out->end(), data, data + size);
  } catch (const std::bad_alloc&) {
    grown = false;  // no exception may cross libpng's C frames: it fails its own way below
  }
  if (!grown) png_error(png, "out of memory");
}

void OnPngFlush(png_structp) {}

// The libpng part alone: it longjmps out on failure, so nothing here may own a resource that
// needs a destructor.
bool Encode(const platform::RgbImage& image, std::vector<uint8_t>* out, std::string* error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, OnPngError, OnPngWarning);
  if (png == nullptr) {
    *error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, OnPngWrite, OnPngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  const size_t stride = static_cast<size_t>(image.width) * 3;
  for (int y = 0; y < image.height; ++y) {
    png_write_row(png, const_cast<png_bytep>(image.rgb.data() + stride * static_cast<size_t>(y)));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool EncodePng(const platform::RgbImage& image, std::vector<uint8_t>* png, std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  png->clear();
  const size_t needed = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3;
  if (image.width <= 0 || image.height <= 0 || image.rgb.size() < needed) {
    *error = "the picture is empty";
    return false;
  }
  return Encode(image, png, error);
}

bool WritePng(const std::string& path, const platform::RgbImage& image, std::string* error) {
  std::vector<uint8_t> png;
  if (!EncodePng(image, &png, error)) return false;
  platform::OutputFile file;
  if (!file.Open(path, platform::OutputName::Replace, error)) return false;
  file.Write(png);
  return file.Close(error);
}

}  // namespace host
