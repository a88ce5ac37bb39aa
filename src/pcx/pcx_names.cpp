#include "pcx/pcx_names.h"

#include <algorithm>
#include <array>

namespace pcx {

namespace {

// 6, 13, 14, 16, 18, 19 are the BIOS modes 06h to 13h written in decimal; 40 to 43 are mode
// 04h with CGA palette selection 0 to 3.
constexpr std::array<uint8_t, 10> kAcceptedNumbers = {6, 13, 14, 16, 18, 19, 40, 41, 42, 43};

int DigitValue(char c, int base) {
  int digit = -1;
  if (c >= '0' && c <= '9') digit = c - '0';
  if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
  return digit < base ? digit : -1;
}

ValResult ValError(size_t position) { return {0, static_cast<uint16_t>(std::min<size_t>(position, UINT16_MAX))}; }

}  // namespace

ValResult ValWholeNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  // Nothing after the blanks, the sign or the "$": the text ended too early.
  if (i >= text.size()) return ValError(text.size() + 1);
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) return ValError(i + 1);
    value = value * base + digit;
    if (value > int64_t{INT32_MAX} + 1) return ValError(i + 1);
  }
  value = negative ? -value : value;
  if (value > INT32_MAX) return ValError(text.size());
  return {static_cast<int32_t>(value), 0};
}

PcxNameRules ReadPcxNameRules(std::string_view name) {
  PcxNameRules rules;
  const size_t dot = name.find('.');
  // Positions counted from 1 as the rules are written: p is 0 when there is no ".".
  const size_t p = dot == std::string_view::npos ? 0 : dot + 1;
  rules.use_default_palette = p > 1 && name[p - 2] == '_';
  // The code is the two characters at p + 2 and p + 3; the one right after the "." is not
  // looked at, so ".PCX" gives "CX" and ".P13" gives "13".
  const size_t code_start = p + 1;  // index from 0 of position p + 2
  if (code_start < name.size()) rules.extension_code = std::string(name.substr(code_start, 2));
  const ValResult number = ValWholeNumber(rules.extension_code);
  rules.extension_number = number.code == 0 ? static_cast<uint8_t>(number.value & 0xFF) : 0;
  rules.accepted = rules.extension_code == "CX" ||
                   std::find(kAcceptedNumbers.begin(), kAcceptedNumbers.end(), rules.extension_number) !=
                       kAcceptedNumbers.end();
  return rules;
}

}  // namespace pcx
