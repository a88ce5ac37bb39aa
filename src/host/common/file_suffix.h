#pragma once
// A name tells what is written to it or read from it by its end (".gif", ".png", ".fli"), in
// whatever case the user typed it.
#include <cctype>
#include <cstddef>
#include <string_view>

namespace host {

// True when name ends in lower_suffix, letter case aside; lower_suffix is in small letters.
inline bool EndsWithIgnoringCase(std::string_view name, std::string_view lower_suffix) {
  if (name.size() < lower_suffix.size()) return false;
  name.remove_prefix(name.size() - lower_suffix.size());
  for (size_t i = 0; i < lower_suffix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(name[i])) != lower_suffix[i]) return false;
  }
  return true;
}

}  // namespace host
