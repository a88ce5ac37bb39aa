#pragma once
// Code page 437, the character set of the text screen, as Unicode.
#include <cstdint>
#include <string>

namespace platform {

char32_t Cp437ToUnicode(uint8_t code);
void AppendUtf8(std::string& out, char32_t code_point);
// The cell's character as UTF-8.
inline void AppendCp437AsUtf8(std::string& out, uint8_t code) { AppendUtf8(out, Cp437ToUnicode(code)); }

}  // namespace platform
