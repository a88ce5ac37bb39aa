/*
 * Checks what a picture's name alone decides: the code and number in its extension, whether it is
 * accepted, and whether the built-in palette is wanted. The number comes from a conversion with
 * Turbo Pascal's Val rules, which has its own table here. No file is opened, so the names need not
 * exist.
 */
#include <gtest/gtest.h>

#include <string>

#include "pcx/pcx_names.h"

namespace {

using pcx::ReadPcxNameRules;
using pcx::ValWholeNumber;

// A name and what must be read from it. The code is the two characters that follow the first one
// after the ".", so the letter right after the dot is not part of it: .X13 and .P13 both give 13.
struct NameCase {
  const char* name;
  const char* code;
  uint8_t number;
  bool accepted;
  bool default_palette;
};

class PcxNameRulesTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(PcxNameRulesTest, CodeNumberAndAcceptance) {
  const NameCase& c = GetParam();
  const auto rules = ReadPcxNameRules(c.name);
  EXPECT_EQ(rules.extension_code, c.code);
  EXPECT_EQ(rules.extension_number, c.number);
  EXPECT_EQ(rules.accepted, c.accepted);
  // The palette flag is found apart from acceptance, so a refused name can still have it set.
  EXPECT_EQ(rules.use_default_palette, c.default_palette);
}

// The search stops at the first "." of the whole path: in \PIC.S\CAT.PCX it skips the S and reads
// "\C". $D is hexadecimal for 13. A trailing blank makes the conversion fail, and the number is
// then 0. Case matters, so "cx" is refused where "CX" is accepted.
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
                      NameCase{"_.P13", "13", 13, true, true}));

TEST(PcxNameRules, DefaultPaletteNeedsACharacterBeforeTheDot) {
  // p = 1 has no character before it; the "_" must be right before the ".".
  EXPECT_FALSE(ReadPcxNameRules(".PCX").use_default_palette);
  EXPECT_TRUE(ReadPcxNameRules("A_.PCX").use_default_palette);
  EXPECT_FALSE(ReadPcxNameRules("_A.PCX").use_default_palette);
}

// Code 0 means the whole text was a number. Any other code is the position, counted from 1, where
// the conversion stopped, and the value is then 0.
struct ValCase {
  const char* text;
  int32_t value;
  uint16_t code;
};

class PcxValTest : public ::testing::TestWithParam<ValCase> {};

TEST_P(PcxValTest, FollowsTurboPascal) {
  const ValCase& c = GetParam();
  const auto result = ValWholeNumber(c.text);
  EXPECT_EQ(result.code, c.code) << c.text;
  EXPECT_EQ(result.value, c.value) << c.text;
}

// "13 " stops at its third character, the blank. Text that ends too early reports one position
// past its end: 1 for empty text, 2 for "+", 3 for two blanks. Leading blanks are skipped, but a
// tab is not.
INSTANTIATE_TEST_SUITE_P(Val, PcxValTest,
                         ::testing::Values(ValCase{" 13", 13, 0}, ValCase{"+6", 6, 0}, ValCase{"$D", 13, 0},
                                           ValCase{"$d", 13, 0}, ValCase{"6", 6, 0}, ValCase{"-6", -6, 0},
                                           ValCase{"CX", 0, 1}, ValCase{"13 ", 0, 3}, ValCase{"", 0, 1},
                                           ValCase{"  ", 0, 3}, ValCase{"+", 0, 2}, ValCase{"$", 0, 2},
                                           ValCase{"X3", 0, 1}, ValCase{"0x3", 0, 2}, ValCase{"$G", 0, 2},
                                           ValCase{"\t6", 0, 1}));

}  // namespace
