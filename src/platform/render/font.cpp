/*
 * Loads a PSF font and reorders its glyphs so that a text-mode character code indexes them
 * directly. LoadFontFile unpacks the file into memory and ParsePsfFont reads the header, checks
 * it, and only then copies glyphs, using the font's Unicode table when it has one. Parsing reports
 * trouble through a bool and an error string, which LoadFontFile turns into an exception.
 * SystemFont keeps the one loaded font for the rest of the process.
 */
#include "platform/render/font.h"

#include <zlib.h>

#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "platform/byte_reader.h"
#include "platform/render/cp437.h"

#ifndef RETROVIEW_FONT_PATH
// A build may define its own path; this one is used only when none is given.
#define RETROVIEW_FONT_PATH "/usr/share/consolefonts/default8x16.psf.gz"
#endif

namespace platform {

namespace {

constexpr uint32_t kGlyphHeight = 16;
constexpr uint32_t kPsf2Magic = 0x864AB572;
constexpr uint32_t kPsf2HasUnicodeTable = 1;
constexpr uint8_t kPsf1Has512 = 1;
// Either bit announces a Unicode table after the glyphs.
constexpr uint8_t kPsf1HasTable = 2 | 4;
// Far more than any console font; a guard against a damaged header.
constexpr uint32_t kMaxGlyphs = 65536;

struct PsfLayout {
  uint32_t glyph_count = 0;
  uint32_t bytes_per_glyph = 0;
  uint32_t height = 0;
  uint32_t width = 0;
  size_t glyphs_offset = 0;
  bool has_table = false;
  bool utf8_table = false;  // PSF2 tables are UTF-8; PSF1 tables are 16-bit words
};

bool ReadLayout(std::span<const uint8_t> bytes, PsfLayout& layout, std::string& error) {
  ByteReader r(bytes);
  if (bytes.size() >= 4 && bytes[0] == 0x36 && bytes[1] == 0x04) {
    r.Skip(2);
    const uint8_t mode = r.U8();
    const uint8_t charsize = r.U8();
    // PSF1 has a four-byte header and a fixed width of 8, so one byte is one row and charsize
    // serves as both glyph size and height.
    layout = {static_cast<uint32_t>((mode & kPsf1Has512) ? 512 : 256), charsize, charsize, 8, 4,
              (mode & kPsf1HasTable) != 0, false};
    return true;
  }
  const uint32_t magic = r.U32();
  if (magic != kPsf2Magic) {
    error = "not a PSF font";
    return false;
  }
  r.U32();  // version
  const uint32_t header_size = r.U32();
  const uint32_t flags = r.U32();
  layout.glyph_count = r.U32();
  layout.bytes_per_glyph = r.U32();
  layout.height = r.U32();
  layout.width = r.U32();
  layout.glyphs_offset = header_size;
  layout.has_table = (flags & kPsf2HasUnicodeTable) != 0;
  layout.utf8_table = true;
  // Checked once after the last field, before any value read above is used.
  if (r.Failed()) {
    error = "PSF2 header is cut short";
    return false;
  }
  return true;
}

bool CheckLayout(std::span<const uint8_t> bytes, const PsfLayout& layout, std::string& error) {
  // The exact size matters because ParsePsfFont finds rows by kGlyphHeight, not by the header's
  // own numbers.
  if (layout.width != 8 || layout.height != kGlyphHeight || layout.bytes_per_glyph != kGlyphHeight) {
    error = "font is not 8 x 16";
    return false;
  }
  // At least 256 glyphs are needed because a code without a table entry is used as the glyph
  // number itself.
  if (layout.glyph_count < 256 || layout.glyph_count > kMaxGlyphs) {
    error = "font does not hold 256 glyphs";
    return false;
  }
  const uint64_t glyph_bytes = uint64_t{layout.glyph_count} * layout.bytes_per_glyph;
  // The offset is compared first, since the subtraction would wrap round for an offset past the
  // end. With 256 glyphs, 4096 bytes must follow it.
  if (layout.glyphs_offset > bytes.size() || bytes.size() - layout.glyphs_offset < glyph_bytes) {
    error = "font glyphs are cut short";
    return false;
  }
  return true;
}

// Decodes one UTF-8 sequence; false at a malformed or cut sequence.
bool NextUtf8(ByteReader& r, char32_t& out) {
  const uint8_t lead = r.U8();
  int extra = 0;
  if (lead < 0x80) {
    out = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    out = lead & 0x1F;
    extra = 1;
  } else if ((lead & 0xF0) == 0xE0) {
    out = lead & 0x0F;
    extra = 2;
  } else if ((lead & 0xF8) == 0xF0) {
    out = lead & 0x07;
    extra = 3;
  } else {
    return false;
  }
  for (int i = 0; i < extra; ++i) {
    const uint8_t next = r.U8();
    if ((next & 0xC0) != 0x80) return false;
    // Each following byte adds six bits: E2h 94h 80h goes from 2 to 94h to 2500h.
    out = (out << 6) | (next & 0x3F);
  }
  return !r.Failed();
}

// Unicode code point -> glyph number, from the table after the glyphs. Sequences (after the
// FFFEh / FEh separator) describe composed characters and are skipped.
std::unordered_map<char32_t, uint32_t> ReadUnicodeTable(std::span<const uint8_t> table, const PsfLayout& layout) {
  std::unordered_map<char32_t, uint32_t> map;
  ByteReader r(table);
  // The bound keeps every stored glyph number below glyph_count, which the copy in ParsePsfFont
  // relies on.
  for (uint32_t glyph = 0; glyph < layout.glyph_count && !r.AtEnd(); ++glyph) {
    bool in_sequence = false;
    while (!r.AtEnd()) {
      if (layout.utf8_table) {
        // FFh and FEh never occur in UTF-8, so one byte is enough to tell a marker from a
        // character.
        const uint8_t peek = table[r.Tell()];
        if (peek == 0xFF) { r.Skip(1); break; }
        if (peek == 0xFE) { r.Skip(1); in_sequence = true; continue; }
        char32_t cp = 0;
        // A malformed entry ends the reading but keeps the mappings found so far; the remaining
        // codes fall back to their own number.
        if (!NextUtf8(r, cp)) return map;
        // emplace keeps the first glyph listed for a code point and ignores later ones.
        if (!in_sequence) map.emplace(cp, glyph);
      } else {
        const uint16_t word = r.U16();
        if (r.Failed()) return map;
        if (word == 0xFFFF) break;
        if (word == 0xFFFE) { in_sequence = true; continue; }
        if (!in_sequence) map.emplace(word, glyph);
      }
    }
  }
  return map;
}

// gzread passes a file that is not gzip through unchanged, so both kinds take this path. A file
// that cannot be opened and an empty one both give an empty vector, which LoadFontFile reports as
// unreadable.
std::vector<uint8_t> ReadMaybeGzip(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) return {};
  std::vector<uint8_t> out;
  uint8_t chunk[8192];
  // A console font is a few kilobytes; anything near this size is not one.
  constexpr size_t kMaxFontBytes = 4u << 20;
  for (;;) {
    const int n = gzread(file, chunk, sizeof chunk);
    if (n <= 0) break;
    out.insert(out.end(), chunk, chunk + n);
    if (out.size() > kMaxFontBytes) break;
  }
  gzclose(file);
  return out;
}

}  // namespace

bool ParsePsfFont(std::span<const uint8_t> bytes, Font& out, std::string& error) {
  PsfLayout layout;
  // Both checks come before out is touched, so a refused font leaves the caller's glyphs as they
  // were.
  if (!ReadLayout(bytes, layout, error) || !CheckLayout(bytes, layout, error)) return false;
  const auto glyphs = bytes.subspan(layout.glyphs_offset, size_t{layout.glyph_count} * kGlyphHeight);
  std::unordered_map<char32_t, uint32_t> by_unicode;
  if (layout.has_table) by_unicode = ReadUnicodeTable(bytes.subspan(layout.glyphs_offset + glyphs.size()), layout);
  for (uint32_t code = 0; code < 256; ++code) {
    uint32_t glyph = code;
    // Code 00h maps to a space in the Unicode mapping but has a glyph of its own.
    if (code != 0) {
      // The table is searched by character: code C4h is U+2500, and whichever glyph lists that
      // becomes glyph C4h.
      auto it = by_unicode.find(Cp437ToUnicode(static_cast<uint8_t>(code)));
      if (it != by_unicode.end()) glyph = it->second;
    }
    for (uint32_t row = 0; row < kGlyphHeight; ++row) out.glyphs[code][row] = glyphs[glyph * kGlyphHeight + row];
  }
  return true;
}

Font LoadFontFile(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadMaybeGzip(path);
  if (bytes.empty()) {
    throw std::runtime_error("cannot read the text-mode font " + path +
                             " (Debian package console-data; install it or configure RETROVIEW_FONT_PATH)");
  }
  Font font;
  std::string error;
  if (!ParsePsfFont(bytes, font, error)) throw std::runtime_error("bad text-mode font " + path + ": " + error);
  return font;
}

const Font& SystemFont() {
  // Read once per process. A failure is not kept: the next render tries again and throws again.
  static std::unique_ptr<const Font> font;
  // The pointer is set only after loading succeeds, so an exception leaves it null for the next
  // call.
  if (!font) font = std::make_unique<const Font>(LoadFontFile(RETROVIEW_FONT_PATH));
  return *font;
}

}  // namespace platform
