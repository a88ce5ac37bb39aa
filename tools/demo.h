#pragma once
// The parts of the demo folder, each written by its own maker.
#include <filesystem>

namespace demo {

void WriteDemoDirectories(const std::filesystem::path& root);
void WriteDemoAnimations(const std::filesystem::path& root);
void WriteDemoFlcAnimations(const std::filesystem::path& root);
void WriteDemoPictures(const std::filesystem::path& root);

}  // namespace demo
