// The PSF font reader: both header kinds, the Unicode table, and fonts it must refuse.
#include <gtest/gtest.h>

#include <zlib.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/render/font.h"
#include "support/machine_fixture.h"

namespace {

using platform::Font;
using platform::ParsePsfFont;

// Glyph n of a made-up font: every row holds n, so a glyph is recognisable by its rows.
void AppendGlyphs(std::vector<uint8_t>& out, int count) {
  // The cast keeps the low byte, so in a 512-glyph font glyph 256 holds rows of 0 again, like
  // glyph 0.
  for (int g = 0; g < count; ++g) out.insert(out.end(), 16, static_cast<uint8_t>(g));
}

// Lays out the four header bytes (two magic bytes, the mode, 16 bytes per glyph), then the glyphs,
// then the table. The glyph count is not stored as a number: bit 0 of the mode means 512 glyphs
// and bit 1 a Unicode table, so callers must pass a mode that agrees with count and table.
std::vector<uint8_t> Psf1(int count, uint8_t mode, const std::vector<uint16_t>& table = {}) {
  std::vector<uint8_t> out = {0x36, 0x04, mode, 16};
  AppendGlyphs(out, count);
  for (uint16_t w : table) {
    // Low byte first: 2591h goes out as 91h, 25h.
    out.push_back(static_cast<uint8_t>(w & 0xFF));
    out.push_back(static_cast<uint8_t>(w >> 8));
  }
  return out;
}

// Little-endian, as the PSF2 header fields are: 32 becomes 20h 00h 00h 00h.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The magic and seven 32-bit fields make up the 32 header bytes. The arguments are written
// unchecked, so the refusal cases can ask for headers that contradict the glyph data.
std::vector<uint8_t> Psf2(uint32_t count, uint32_t height, uint32_t width, uint32_t flags,
                          const std::vector<uint8_t>& table = {}) {
  std::vector<uint8_t> out = {0x72, 0xB5, 0x4A, 0x86};
  Put32(out, 0);       // version
  Put32(out, 32);      // header size
  Put32(out, flags);   // 1: Unicode table
  Put32(out, count);
  Put32(out, height);  // bytes per glyph = height for 8 dots a row
  Put32(out, height);
  Put32(out, width);
  AppendGlyphs(out, static_cast<int>(count));
  out.insert(out.end(), table.begin(), table.end());
  return out;
}

TEST(PsfFont, ReadsBothHeaderKindsInGlyphOrder) {
  for (const auto& bytes : {Psf1(256, 0), Psf1(512, 1), Psf2(256, 16, 8, 0)}) {
    Font font;
    std::string error;
    ASSERT_TRUE(ParsePsfFont(bytes, font, error)) << error;
    EXPECT_EQ(font.glyphs[0x41][0], 0x41);
    // Last row of the last code: a reader that starts at the wrong offset or uses a wrong glyph
    // size shows up here.
    EXPECT_EQ(font.glyphs[0xFF][15], 0xFF);
  }
}

TEST(PsfFont, UnicodeTablePutsGlyphsInCodePage437Order) {
  // PSF1 table: glyph 0 is U+2591 (code B0h), glyph 1 is 'A' and also a sequence, the rest none.
  std::vector<uint16_t> table = {0x2591, 0xFFFF, 0x0041, 0xFFFE, 0x0042, 0x0301, 0xFFFF};
  // Each glyph has its own list, ended by FFFFh even when empty. Glyphs 0 and 1 are ended above,
  // so 254 terminators follow.
  for (int g = 2; g < 256; ++g) table.push_back(0xFFFF);
  Font font;
  std::string error;
  ASSERT_TRUE(ParsePsfFont(Psf1(256, 2, table), font, error)) << error;
  EXPECT_EQ(font.glyphs[0xB0][0], 0) << "B0h is U+2591, glyph 0";
  EXPECT_EQ(font.glyphs['A'][0], 1);
  // 42h stands after the FFFEh that opens a sequence, so it does not move glyph 1 to 'B'; that
  // code keeps the glyph of its own number.
  EXPECT_EQ(font.glyphs['B'][0], 'B') << "a code in a sequence only is not mapped";
  EXPECT_EQ(font.glyphs[0x00][0], 0) << "code 00h keeps its own glyph";

  // PSF2 table in UTF-8: glyph 0 is U+2588 (code DBh), glyph 1 'Z'.
  const std::vector<uint8_t> utf8 = {0xE2, 0x96, 0x88, 0xFF, 'Z', 0xFF};
  // The font still holds the PSF1 result, which this parse must replace. The table ends after two
  // of the 256 glyphs and is accepted all the same; codes it does not name, such as 'Y', keep
  // their own glyph.
  ASSERT_TRUE(ParsePsfFont(Psf2(256, 16, 8, 1, utf8), font, error)) << error;
  EXPECT_EQ(font.glyphs[0xDB][3], 0);
  EXPECT_EQ(font.glyphs['Z'][3], 1);
  EXPECT_EQ(font.glyphs['Y'][3], 'Y');
}

TEST(PsfFont, RefusesWhatIsNotAnEightBySixteenFont) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> cut = Psf1(256, 0);
  cut.resize(cut.size() - 1);
  std::vector<uint8_t> psf2_cut_header = Psf2(256, 16, 8, 0);
  // Twenty bytes keep the fields up to the glyph count and lose the glyph size, height and width.
  psf2_cut_header.resize(20);
  std::vector<uint8_t> huge_offset = Psf2(256, 16, 8, 0);
  // Bytes 8-11 are the header size, which becomes 7FFFFFFFh, far beyond the data.
  huge_offset[8] = 0xFF, huge_offset[9] = 0xFF, huge_offset[10] = 0xFF, huge_offset[11] = 0x7F;
  std::vector<uint8_t> huge_count = Psf2(256, 16, 8, 0);
  // Bytes 16-19 are the glyph count. At 16 bytes each, FFFFFFFFh glyphs do not fit a 32-bit size:
  // the product would wrap to FFFFFFF0h.
  huge_count[16] = 0xFF, huge_count[17] = 0xFF, huge_count[18] = 0xFF, huge_count[19] = 0xFF;
  const Case cases[] = {
      {"empty", {}},
      {"not a font", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
      {"glyphs cut short", cut},
      {"8 x 14", [] { std::vector<uint8_t> v = {0x36, 0x04, 0, 14}; v.resize(4 + 256 * 14); return v; }()},
      {"PSF2 header cut", psf2_cut_header},
      {"PSF2 9 dots wide", Psf2(256, 16, 9, 0)},
      {"PSF2 128 glyphs", Psf2(128, 16, 8, 0)},
      {"PSF2 header size past the end", huge_offset},
      {"PSF2 no glyphs", Psf2(0, 16, 8, 0)},
      {"PSF2 glyph count past any font", huge_count},
  };
  // Font and message are fresh for each case, so a message left by an earlier case cannot satisfy
  // the check.
  for (const Case& c : cases) {
    Font font;
    std::string error;
    EXPECT_FALSE(ParsePsfFont(c.bytes, font, error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

TEST(PsfFont, ReadsAGzipFileAndNamesAMissingOne) {
  testing_support::TempDir dir;
  const std::string path = (dir.path() / "font.psf.gz").string();
  const std::vector<uint8_t> bytes = Psf1(256, 0);
  gzFile out = gzopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size()));
  gzclose(out);
  EXPECT_EQ(platform::LoadFontFile(path).glyphs[0x7A][0], 0x7A);

  const std::string missing = (dir.path() / "none.psf.gz").string();
  // Caught by hand because the text matters too: it must name the path and mention console-data.
  try {
    platform::LoadFontFile(missing);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(missing), std::string::npos) << what;
    EXPECT_NE(what.find("console-data"), std::string::npos) << what;
  }
}

}  // namespace
