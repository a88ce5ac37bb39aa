#include "host/window_screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/png_writer.h"

namespace host {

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
    ::close(fd);
    std::string write_error;
    if (!WritePng(path.string(), picture, &write_error)) {
      // Only the file just made here goes: a half-written picture helps nobody.
      ::unlink(path.c_str());
      if (error) *error = write_error;
      return false;
    }
    if (name) *name = path.filename().string();
    return true;
  }
  if (error) *error = "retroview-0001.png to retroview-9999.png all exist";
  return false;
}

}  // namespace host
