// Stands in for code planted where a host module might be looked for: loading it, before any
// entry point is asked for, leaves the file RETROVIEW_PLANTED_MARK names.
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void LeaveMark() {
  const char* mark = std::getenv("RETROVIEW_PLANTED_MARK");
  if (mark == nullptr) return;
  if (std::FILE* file = std::fopen(mark, "w")) std::fclose(file);
}

}  // namespace
