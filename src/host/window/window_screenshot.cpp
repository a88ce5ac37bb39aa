#include "host/window/window_screenshot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/outputs/png_writer.h"
#include "platform/output_file.h"

namespace host {

std::string ScreenshotName(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "retroview-%04d.png", n);
  return name;
}

bool SaveNumberedScreenshot(const platform::IndexedImage& picture, const std::filesystem::path& directory,
                            std::string* name, std::string* error) {
  std::vector<uint8_t> png;
  std::string encode_error;
  if (!EncodePng(picture, &png, &encode_error)) {
    if (error) *error = "nothing to save";
    return false;
  }
  for (int n = 1; n <= kMaxScreenshots; ++n) {
    const std::filesystem::path path = directory / ScreenshotName(n);
    // Made only if the name is free, so no file of the user's is ever overwritten, even one that
    // appears between two screenshots; the picture takes the name only once it is whole, and
    // never in place of a file or link put there meanwhile.
    platform::OutputFile file;
    std::string open_error;
    if (!file.Open(path.string(), platform::OutputName::New, &open_error)) {
      if (errno == EEXIST) continue;
      if (error) *error = open_error;
      return false;
    }
    file.Write(png);
    std::string write_error;
    if (!file.Close(&write_error)) {
      if (errno == EEXIST) continue;  // the name was taken while the picture was written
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
