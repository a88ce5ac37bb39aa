#pragma once
// Screenshots of the window host: what the display shows, on the mode's own grid, as the next
// numbered PNG (retroview-0001.png, ...) in a directory. An existing file is never touched.
#include <filesystem>
#include <string>

#include "platform/render/image.h"

namespace host {

inline constexpr int kMaxScreenshots = 9999;

// The name of screenshot number n (from 1).
std::string ScreenshotName(int n);

// Writes picture under the first free numbered name in directory; the name (without the
// directory) in *name. False with a reason when no name is free or the file cannot be written.
bool SaveNumberedScreenshot(const platform::IndexedImage& picture, const std::filesystem::path& directory,
                            std::string* name, std::string* error);

}  // namespace host
