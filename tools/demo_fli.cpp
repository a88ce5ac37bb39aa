#include "tools/demo.h"

namespace demo {

void WriteDemoAnimations(const std::filesystem::path&) {}

}  // namespace demo
