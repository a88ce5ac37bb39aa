// The host-name to 8.3 mapping, and back: host names are the fuzzer's bytes split at newlines.
// Every name that gets a short name gets a valid, unique one; a valid 8.3 name that no other
// name of the same letters claims first shows as itself in upper case; a second assignment
// with the first as the earlier map keeps them, also after a name has gone; and each short
// name looks itself up again. (dos_drive_fuzz.cpp takes the names through a mounted drive.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> names;
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      if (!current.empty()) names.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (!current.empty()) names.push_back(current);

  const platform::ShortNameMap first = platform::AssignShortNames(names);
  std::set<std::string> seen;
  for (const auto& [host_name, short_name] : first) {
    if (!platform::IsShortName(short_name)) std::abort();
    if (platform::UpperAscii(short_name) != short_name) std::abort();
    if (!seen.insert(short_name).second) std::abort();
    std::string normalized;
    if (!platform::NormalizeDosComponent(short_name, false, normalized) || normalized != short_name) std::abort();
    if (!platform::WildcardMatches("*.*", normalized)) std::abort();
  }
  // Of valid names differing only in case, the first in sorted order keeps its own.
  std::set<std::string> claimed;
  for (const auto& [host_name, short_name] : first) {
    if (!platform::IsShortName(host_name)) continue;
    const std::string upper = platform::UpperAscii(host_name);
    if (claimed.insert(upper).second && short_name != upper) std::abort();
  }
  const platform::ShortNameMap again = platform::AssignShortNames(names, first);
  if (again != first) std::abort();
  const std::vector<std::string> listed = platform::ShortNames(names);
  for (size_t i = 0; i < names.size(); ++i) {
    const auto found = first.find(names[i]);
    if (listed[i] != (found == first.end() ? std::string() : found->second)) std::abort();
  }
  // Aliases stay fixed for the run: a file that goes away takes no other file's name along.
  if (!names.empty()) {
    std::vector<std::string> fewer(names.begin() + 1, names.end());
    const platform::ShortNameMap after = platform::AssignShortNames(fewer, first);
    for (const auto& [host_name, short_name] : after) {
      if (host_name != names.front() && first.count(host_name) != 0 && first.at(host_name) != short_name) std::abort();
    }
  }
  return 0;
}
