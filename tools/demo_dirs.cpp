// The demo folder's directories: enough of them for the file list to have something to walk.
#include <cstdio>
#include <string>

#include "tools/demo.h"

namespace demo {

namespace {

namespace fs = std::filesystem;

// Directory names that sort between files (A.B has an extension, as a file would), nest
// several levels deep, need a short alias (a long name with blanks), or fill more rows than
// the list window has.
void WriteNested(const fs::path& root) {
  fs::create_directories(root / "A.B");
  fs::create_directories(root / "NESTED" / "LEVEL1" / "LEVEL2" / "LEVEL3");
  fs::create_directories(root / "NESTED" / "SIDE");
  fs::create_directories(root / "Long Folder Name");
}

void WriteManyEntries(const fs::path& root) {
  constexpr int kCount = 30;
  const fs::path many = root / "MANY";
  for (int i = 1; i <= kCount; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "ITEM%02d", i);
    fs::create_directories(many / name);
  }
}

}  // namespace

void WriteDemoDirectories(const std::filesystem::path& root) {
  fs::create_directories(root);
  WriteNested(root);
  WriteManyEntries(root);
}

}  // namespace demo
