#include "tools/demo.h"

namespace demo {

void WriteDemoPictures(const std::filesystem::path&) {}

}  // namespace demo
