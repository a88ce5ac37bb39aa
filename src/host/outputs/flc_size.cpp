/*
 * Reads the first 12 bytes of a file and takes the magic number, width and height from them; a
 * shorter file gives 0 or false.
 */
#include "host/outputs/flc_size.h"

#include <fstream>

namespace host {

namespace {

// The first 12 bytes of the header: size, magic, frames, width, height.
bool ReadStart(const std::string& path, unsigned char (&start)[12]) {
  std::ifstream in(path, std::ios::binary);
  return static_cast<bool>(in.read(reinterpret_cast<char*>(start), sizeof start));
}

// Low byte first, whatever the host's own order: the bytes 12 AF give 0xAF12.
unsigned Word(const unsigned char* at) { return at[0] | (unsigned{at[1]} << 8); }

}  // namespace

unsigned ReadAnimationMagic(const std::string& path) {
  unsigned char start[12];
  return ReadStart(path, start) ? Word(start + 4) : 0;
}

bool ReadFlcSize(const std::string& path, int& width, int& height) {
  unsigned char start[12];
  if (!ReadStart(path, start) || Word(start + 4) != kFlcMagic) return false;
  width = static_cast<int>(Word(start + 8));
  height = static_cast<int>(Word(start + 10));
  // A zero width or height is refused, though both are set by then.
  return width > 0 && height > 0;
}

}  // namespace host
