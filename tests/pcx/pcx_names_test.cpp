/*
 * Checks what a PCX file name tells the viewer: a two-character code taken after the first ".",
 * the number read from it, whether the name is accepted, and whether a "_" asks for the default
 * palette. The number rests on a whole-number conversion in the style of Turbo Pascal's Val, which
 * has its own table of texts and error positions. Both tables hold characters that GoogleTest does
 * not allow in test names, so they share one function that spells such characters out.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>

#include "pcx/pcx_names.h"

namespace {

using pcx::ReadPcxNameRules;
using pcx::ValWholeNumber;

// A test name from a text that may hold any character: letters and digits stay, every other
// character becomes a word between underscores, so that no two texts give the same name.
std::string NameOf(std::string_view text) {
  // GoogleTest does not accept an empty name, and the Val table has an empty text.
  if (text.empty()) return "Empty";
  std::string name;
  for (char ch : text) {
    // isalnum is undefined for a negative char, and the hex digits below need a value from 0 to
    // 255 for the shift to give an index from 0 to 15.
    const auto byte = static_cast<unsigned char>(ch);
    if (std::isalnum(byte)) {
      name += ch;
      continue;
    }
    switch (ch) {
      case '.': name += "_dot_"; break;
      case '\\': name += "_bs_"; break;
      case '_': name += "_us_"; break;
      case ':': name += "_colon_"; break;
      case ' ': name += "_sp_"; break;
      case '\t': name += "_tab_"; break;
      case '+': name += "_plus_"; break;
      case '-': name += "_minus_"; break;
      case '$': name += "_dollar_"; break;
      // Two hex digits keep other characters apart: ";" is 3Bh and becomes "_x3B_".
      default: {
        constexpr char kHex[] = "0123456789ABCDEF";
        name += "_x";
        name += kHex[byte >> 4];
        name += kHex[byte & 0x0F];
        name += "_";
      }
    }
  }
  return name;
}

struct NameCase {
  const char* name;
  const char* code;
  uint8_t number;
  bool accepted;
  bool default_palette;
};

// PrintToString puts the texts in quotes and escapes them, so blanks at either end and empty codes
// can be seen in a failure.
void PrintTo(const NameCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::string(c.name)) << ": code " << ::testing::PrintToString(std::string(c.code))
      << ", number " << int{c.number} << (c.accepted ? ", accepted" : ", refused")
      << (c.default_palette ? ", default palette" : "");
}

class PcxNameRulesTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(PcxNameRulesTest, CodeNumberAndAcceptance) {
  const NameCase& c = GetParam();
  const auto rules = ReadPcxNameRules(c.name);
  EXPECT_EQ(rules.extension_code, c.code);
  EXPECT_EQ(rules.extension_number, c.number);
  EXPECT_EQ(rules.accepted, c.accepted);
  EXPECT_EQ(rules.use_default_palette, c.default_palette);
}

// With the first "." at position p, counted from 1, the code is the characters at p + 2 and p + 3,
// or fewer if the name ends sooner. "B.P19" has p = 2, so positions 4 and 5 give "19"; without a
// "." p counts as 0. Code "CX" is accepted although its number is 0, but "cx" is not, so case
// matters there.
INSTANTIATE_TEST_SUITE_P(
    Names, PcxNameRulesTest,
    ::testing::Values(NameCase{"\\PICS\\CAT.PCX", "CX", 0, true, false},
                      NameCase{"\\PICS\\CAT.pcx", "cx", 0, false, false},
                      NameCase{"\\PICS\\CAT.X13", "13", 13, true, false},
                      NameCase{"\\PICS\\CAT_.PCX", "CX", 0, true, true},
                      NameCase{"\\PICS\\CAT.P6", "6", 6, true, false},
                      NameCase{"\\PICS\\CAT.P$D", "$D", 13, true, false},
                      NameCase{"\\PICS\\CAT.BMP", "MP", 0, false, false},
                      // No ".": the characters at positions 2 and 3 of the whole path.
                      NameCase{"\\PICS\\CAT", "PI", 0, false, false},
                      // The first "." is the directory's.
                      NameCase{"\\PIC.S\\CAT.PCX", "\\C", 0, false, false},
                      NameCase{"C:\\A\\B.P19", "19", 19, true, false},
                      NameCase{"B.P40", "40", 40, true, false},
                      NameCase{"B.P43", "43", 43, true, false},
                      NameCase{"B.P44", "44", 44, false, false},
                      NameCase{"B.P14", "14", 14, true, false},
                      NameCase{"B.P16", "16", 16, true, false},
                      NameCase{"B.P18", "18", 18, true, false},
                      // A sign keeps the low 8 bits: -6 is 250, not 6.
                      NameCase{"B.P-6", "-6", 250, false, false},
                      NameCase{"B.P+6", "+6", 6, true, false},
                      NameCase{"B.P 6", " 6", 6, true, false},
                      NameCase{"B.P6 ", "6 ", 0, false, false},
                      NameCase{"B.", "", 0, false, false},
                      NameCase{"B.P", "", 0, false, false},
                      // "_" right before the first ".", even in a directory name.
                      NameCase{"\\A_.B\\CAT.PCX", "\\C", 0, false, true},
                      NameCase{"_.P13", "13", 13, true, true}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return NameOf(info.param.name); });

TEST(PcxNameRules, DefaultPaletteNeedsACharacterBeforeTheDot) {
  // p = 1 has no character before it; the "_" must be right before the ".".
  EXPECT_FALSE(ReadPcxNameRules(".PCX").use_default_palette);
  // Here p = 3 and the "_" stands at position 2, directly before the "."; in the next name an "A"
  // stands between them.
  EXPECT_TRUE(ReadPcxNameRules("A_.PCX").use_default_palette);
  EXPECT_FALSE(ReadPcxNameRules("_A.PCX").use_default_palette);
}

// On success code is 0. Otherwise it is the position, from 1, of the character that stopped the
// reading, and value is 0 even if digits came first.
struct ValCase {
  const char* text;
  int32_t value;
  uint16_t code;
};

void PrintTo(const ValCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::string(c.text)) << ": value " << c.value << ", code " << c.code;
}

class PcxValTest : public ::testing::TestWithParam<ValCase> {};

TEST_P(PcxValTest, FollowsTurboPascal) {
  const ValCase& c = GetParam();
  const auto result = ValWholeNumber(c.text);
  EXPECT_EQ(result.code, c.code) << c.text;
  EXPECT_EQ(result.value, c.value) << c.text;
}

// A text that ends too early reports one past its length: "" gives 1, "+" gives 2 and two spaces
// give 3. Leading spaces are skipped but a tab is not, and a trailing space is an error, so "13 "
// stops at 3. "$" starts a hex number in either case, while "0x3" stops at the "x".
INSTANTIATE_TEST_SUITE_P(Val, PcxValTest,
                         ::testing::Values(ValCase{" 13", 13, 0}, ValCase{"+6", 6, 0}, ValCase{"$D", 13, 0},
                                           ValCase{"$d", 13, 0}, ValCase{"6", 6, 0}, ValCase{"-6", -6, 0},
                                           ValCase{"CX", 0, 1}, ValCase{"13 ", 0, 3}, ValCase{"", 0, 1},
                                           ValCase{"  ", 0, 3}, ValCase{"+", 0, 2}, ValCase{"$", 0, 2},
                                           ValCase{"X3", 0, 1}, ValCase{"0x3", 0, 2}, ValCase{"$G", 0, 2},
                                           ValCase{"\t6", 0, 1}),
                         [](const ::testing::TestParamInfo<ValCase>& info) { return NameOf(info.param.text); });

}  // namespace
