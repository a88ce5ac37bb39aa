#pragma once
// Which file names are shown as pictures, and what the name asks for: the number after the
// "." that picks a mode or a CGA palette, and the "_" before it that asks for the built-in
// palette.
#include <cstdint>
#include <string>
#include <string_view>

namespace pcx {

// Turbo Pascal's Val on a whole number: leading blanks, an optional sign, then decimal digits
// or "$" and hexadecimal digits, and nothing after. code is 0 on success, else the position
// (from 1) of the first character that does not fit; value is 0 on failure.
struct ValResult {
  int32_t value = 0;
  uint16_t code = 0;
};
ValResult ValWholeNumber(std::string_view text);

struct PcxNameRules {
  bool use_default_palette = false;
  std::string extension_code;    // at most 2 characters
  uint8_t extension_number = 0;  // low 8 bits of the code's number, 0 when it is none
  bool accepted = false;
};

// The rules on a name of at most 80 characters (the caller cuts it). The first "." of the
// whole path counts, so a "." in a directory name is the one found.
PcxNameRules ReadPcxNameRules(std::string_view name);

}  // namespace pcx
