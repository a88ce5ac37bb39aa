// Writes the demo folder: subdirectories, animations and pictures that show every rule.
#include <cstdio>
#include <exception>

#include "tools/demo.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  try {
    const std::filesystem::path root = argv[1];
    demo::WriteDemoDirectories(root);
    demo::WriteDemoAnimations(root);
    demo::WriteDemoFlcAnimations(root);
    demo::WriteDemoPictures(root);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "retroview-make-demo: %s\n", e.what());
    return 1;
  }
  return 0;
}
