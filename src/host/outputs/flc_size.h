#pragma once
// What an export needs to know of an FLC file before the program plays it: that it is one, by
// the magic number its header holds, and the size of its pictures.
#include <string>

namespace host {

// The header's magic numbers of the two animations the viewer plays.
inline constexpr unsigned kFliMagic = 0xAF11;
inline constexpr unsigned kFlcMagic = 0xAF12;

// The header's magic number (bytes 4-5) of a host file; 0 when it cannot be read that far.
unsigned ReadAnimationMagic(const std::string& path);
// True for an FLC file (magic 0xAF12), with its width and height from the header.
bool ReadFlcSize(const std::string& path, int& width, int& height);

}  // namespace host
