#include "tools/demo.h"

namespace demo {

void WriteDemoDirectories(const std::filesystem::path& root) { std::filesystem::create_directories(root); }

}  // namespace demo
