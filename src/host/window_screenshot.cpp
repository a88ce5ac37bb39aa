#include "host/window_screenshot.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace host {

namespace {

// Interim encoder until the shared PNG writer is there: 8-bit RGB, no interlace.
bool WritePng(FILE* file, const platform::RgbImage& picture) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < picture.height; ++y) {
    png_write_row(png, picture.rgb.data() + static_cast<size_t>(y) * picture.width * 3);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::string ScreenshotName(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "retroview-%04d.png", n);
  return name;
}

bool SaveNumberedScreenshot(const platform::RgbImage& picture, const std::filesystem::path& directory,
                            std::string* name, std::string* error) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.rgb.size() < static_cast<size_t>(picture.width) * picture.height * 3) {
    if (error) *error = "nothing to save";
    return false;
  }
  for (int n = 1; n <= kMaxScreenshots; ++n) {
    const std::filesystem::path path = directory / ScreenshotName(n);
    // Made only if it does not exist yet, so no file of the user's is ever overwritten, even
    // one that appears between two screenshots.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      if (error) *error = std::strerror(errno);
      return false;
    }
    FILE* file = ::fdopen(fd, "wb");
    bool written = file != nullptr && WritePng(file, picture);
    if (file != nullptr) {
      written = (std::fclose(file) == 0) && written;
    } else {
      ::close(fd);
    }
    if (!written) {
      // Only the file just made here goes: a half-written picture helps nobody.
      ::unlink(path.c_str());
      if (error) *error = "cannot write " + path.filename().string();
      return false;
    }
    if (name) *name = path.filename().string();
    return true;
  }
  if (error) *error = "retroview-0001.png to retroview-9999.png all exist";
  return false;
}

}  // namespace host
