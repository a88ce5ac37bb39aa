// retroview-set-module-folder PROGRAM FOLDER: writes FOLDER into the field of PROGRAM (an
// installed copy of retroview) that names the folder its host modules are loaded from. The field
// is found by its marker, which must be there exactly once; the rest of the file stays as it is.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/cli/load_module.h"

namespace {

int Fail(const std::string& why) {
  std::fprintf(stderr, "retroview-set-module-folder: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: retroview-set-module-folder PROGRAM FOLDER");
  const std::string program = argv[1];
  const std::string folder = argv[2];
  if (folder.empty() || folder.front() != '/') return Fail("the folder '" + folder + "' is not an absolute path");
  if (folder.size() >= host::kModuleFolderCapacity) return Fail("the folder '" + folder + "' is too long");

  std::ifstream in(program, std::ios::binary);
  if (!in) return Fail("cannot read " + program);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad() || bytes.empty()) return Fail("cannot read " + program);
  const std::string marker = host::kModuleFolderMarker;
  const auto first = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
  if (first == bytes.end()) return Fail(program + " holds no module folder to set");
  if (std::search(first + 1, bytes.end(), marker.begin(), marker.end()) != bytes.end()) {
    return Fail(program + " holds the module folder's marker more than once");
  }
  const auto field = first + static_cast<long>(marker.size());
  if (bytes.end() - field < static_cast<long>(host::kModuleFolderCapacity)) return Fail(program + " is cut short");

  std::string value = folder;
  value.resize(host::kModuleFolderCapacity, '\0');
  std::fstream out(program, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(field - bytes.begin());
  out.write(value.data(), static_cast<std::streamsize>(value.size()));
  out.close();
  if (!out) return Fail("cannot write " + program);
  return 0;
}
