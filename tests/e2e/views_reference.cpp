/*
 * Works out, independently of the viewer, the pictures a screen should show for FLI animations and
 * PCX files. For FLI, frames are applied in file order to one running screen, because a delta
 * changes just part of the previous picture; copies of that screen are the expected pictures. For
 * PCX the work goes in three steps: the file is unpacked to pixel values, those are placed on the
 * grid of a video mode, and a colour table turns them into RGB. Keeping values apart from colours
 * lets one placement serve displays that colour it differently.
 */
#include "e2e/views_reference.h"

#include <algorithm>

namespace views {

namespace {

// Reads little-endian numbers at any offset; bytes past the end read as 0, so a broken file
// gives a wrong picture here rather than a crash of the test.
struct Bytes {
  std::span<const uint8_t> data;
  uint8_t U8(size_t at) const { return at < data.size() ? data[at] : 0; }
  uint16_t U16(size_t at) const { return static_cast<uint16_t>(U8(at) | U8(at + 1) << 8); }
  uint32_t U32(size_t at) const { return U16(at) | uint32_t{U16(at + 2)} << 16; }
};

// Drops writes past the last pixel. A run that overshoots its row is not cut, so it goes on into
// the next row.
void Put(std::vector<uint8_t>& pixels, size_t at, uint8_t value) {
  if (at < pixels.size()) pixels[at] = value;
}

// Each packet skips some entries and then sets a run; the index carries over, so a skip counts
// from the end of the previous run.
void ColourChunk(const Bytes& c, Palette6& palette) {
  size_t at = 0;
  const uint16_t packets = c.U16(at);
  at += 2;
  unsigned index = 0;
  for (unsigned p = 0; p < packets; ++p) {
    index += c.U8(at++);
    unsigned count = c.U8(at++);
    // The count is one byte, so 0 stands for a full palette of 256 entries.
    if (count == 0) count = 256;
    for (unsigned k = 0; k < count; ++k, ++index) {
      // The mask wraps the index at 256, which keeps the write inside the 768 bytes of the
      // palette.
      for (unsigned rgb = 0; rgb < 3; ++rgb) palette[(index & 0xFF) * 3 + rgb] = c.U8(at++);
    }
  }
}

// Changes just the listed lines and leaves other pixels as the previous frame had them. A size of
// 3 copies three bytes; FDh, which is -3, repeats the next byte three times.
void LineDeltaChunk(const Bytes& c, std::vector<uint8_t>& pixels) {
  const unsigned first = c.U16(0);
  const unsigned lines = c.U16(2);
  size_t at = 4;
  for (unsigned y = first; y < first + lines && y < 200; ++y) {
    size_t x = y * 320u;
    const unsigned packets = c.U8(at++);
    for (unsigned p = 0; p < packets; ++p) {
      x += c.U8(at++);
      const auto size = static_cast<int8_t>(c.U8(at++));
      if (size >= 0) {
        for (int i = 0; i < size; ++i) Put(pixels, x++, c.U8(at++));
      } else {
        const uint8_t value = c.U8(at++);
        for (int i = 0; i < -size; ++i) Put(pixels, x++, value);
      }
    }
  }
}

// Fills all 200 rows. The sign means the opposite of the line delta: here 3 repeats one byte three
// times and FDh copies three bytes.
void ByteRunChunk(const Bytes& c, std::vector<uint8_t>& pixels) {
  size_t at = 0;
  for (unsigned y = 0; y < 200; ++y) {
    size_t x = y * 320u;
    const unsigned packets = c.U8(at++);
    for (unsigned p = 0; p < packets; ++p) {
      const auto size = static_cast<int8_t>(c.U8(at++));
      if (size >= 0) {
        const uint8_t value = c.U8(at++);
        for (int i = 0; i < size; ++i) Put(pixels, x++, value);
      } else {
        for (int i = 0; i < -size; ++i) Put(pixels, x++, c.U8(at++));
      }
    }
  }
}

}  // namespace

FliReference::FliReference(std::vector<uint8_t> file) : file_(std::move(file)) {
  // Views the member, since the parameter has already been moved from.
  const Bytes b{file_};
  frame_count_ = b.U16(6);
  speed_ = b.U16(16);
}

void FliReference::Frame(size_t& pos, FliScreen& screen, bool& picture) const {
  const Bytes b{file_};
  const uint32_t size = b.U32(pos);
  const uint16_t type = b.U16(pos + 4);
  const uint16_t chunks = b.U16(pos + 6);
  picture = type != 0xFF03;
  const size_t data = pos + 16;
  // Moves on before the chunks are read, so that pos also serves as this frame's end below. The
  // minimum of 16, the frame header's length, keeps a size of 0 from reading the same frame again.
  pos += std::max<uint32_t>(size, 16);
  if (!picture) return;
  size_t chunk = data;
  for (unsigned i = 0; i < chunks && chunk + 6 <= pos; ++i) {
    const uint32_t chunk_size = b.U32(chunk);
    const uint16_t chunk_type = b.U16(chunk + 4);
    const size_t end = std::min<size_t>(chunk + chunk_size, pos);
    const Bytes body{std::span<const uint8_t>(file_).subspan(chunk + 6, end > chunk + 6 ? end - chunk - 6 : 0)};
    switch (chunk_type) {
      case 11: ColourChunk(body, screen.palette); break;
      case 12: LineDeltaChunk(body, screen.pixels); break;
      case 13: std::fill(screen.pixels.begin(), screen.pixels.end(), 0); break;
      case 15: ByteRunChunk(body, screen.pixels); break;
      case 16:
        for (size_t k = 0; k < 64000; ++k) screen.pixels[k] = body.U8(k);
        break;
      default: break;
    }
    // A size below the 6-byte chunk header cannot lead to a next chunk; 0 would apply this one
    // again.
    if (chunk_size < 6) break;
    chunk += chunk_size;
  }
}

std::vector<FliScreen> FliReference::PlayOrder(int passes, const Palette6& start_palette) const {
  std::vector<FliScreen> shown;
  FliScreen screen;
  screen.palette = start_palette;
  size_t pos = 128;
  bool picture = false;
  Frame(pos, screen, picture);
  shown.push_back(screen);
  // Passes start at the second frame and read as many frames as the header counts, which takes in
  // the ring frame. With 3 frames and 2 passes that is 1 + 2 x 3 = 7 screens; a sound frame uses
  // up a count but adds none. The screen is not reset between passes.
  const size_t loop_start = pos;
  for (int pass = 0; pass < passes; ++pass) {
    pos = loop_start;
    for (unsigned j = 0; j < frame_count_; ++j) {
      Frame(pos, screen, picture);
      if (picture) shown.push_back(screen);
    }
  }
  return shown;
}

Image FliScreenImage(const FliScreen& screen) {
  Image image;
  image.width = 320;
  image.height = 200;
  image.rgb.resize(64000 * 3);
  for (size_t i = 0; i < 64000; ++i) {
    for (size_t c = 0; c < 3; ++c) image.rgb[i * 3 + c] = Widen6(screen.palette[screen.pixels[i] * 3u + c] & 0x3F);
  }
  return image;
}

// ---- PCX ----

bool DecodePcxReference(std::span<const uint8_t> file, PcxPicture& out) {
  const Bytes b{file};
  if (file.size() < 128 || b.U8(0) != 10 || b.U8(2) != 1) return false;
  out = PcxPicture{};
  out.version = b.U8(1);
  out.bits = b.U8(3);
  out.planes = b.U8(65);
  out.bytes_per_line = b.U16(66);
  // Both window edges are inclusive: 7 to 106 is 100 pixels.
  out.width = static_cast<int16_t>(b.U16(8)) - static_cast<int16_t>(b.U16(4)) + 1;
  out.height = static_cast<int16_t>(b.U16(10)) - static_cast<int16_t>(b.U16(6)) + 1;
  out.y_min = static_cast<int16_t>(b.U16(6));
  for (size_t i = 0; i < 48; ++i) out.palette16[i / 3][i % 3] = b.U8(16 + i);
  if (out.width <= 0 || out.height <= 0 || out.bits == 0 || out.planes == 0) return false;
  // The trailer is a 0Ch marker and 768 palette bytes at the very end of the file, hence the 769.
  if (file.size() >= 128 + 769 && b.U8(file.size() - 769) == 0x0C) {
    out.has_trailer = true;
    for (size_t i = 0; i < 768; ++i) out.trailer[i / 3][i % 3] = b.U8(file.size() - 768 + i);
  }
  // The coded data are one stream of lines, each its planes one after another; a run may go
  // on into the next line. Bytes past the end of the file count as 0.
  const size_t line_bytes = static_cast<size_t>(out.planes) * out.bytes_per_line;
  std::vector<uint8_t> stream(line_bytes * static_cast<size_t>(out.height));
  size_t at = 128;
  for (size_t filled = 0; filled < stream.size();) {
    const uint8_t byte = b.U8(at++);
    // Two set top bits mark a run with its length in the low six: C5h 07h gives five 7s. Past the
    // end of the file the 0 read counts as a plain byte, so the loop still finishes.
    if ((byte & 0xC0) == 0xC0) {
      const uint8_t value = b.U8(at++);
      for (int i = 0; i < (byte & 0x3F) && filled < stream.size(); ++i) stream[filled++] = value;
    } else {
      stream[filled++] = byte;
    }
  }
  // Every pixel a line stores, also those in its padding past the window's width.
  const int stored = out.bytes_per_line * 8 / out.bits;
  out.values.assign(static_cast<size_t>(stored) * static_cast<size_t>(out.height), 0);
  for (int y = 0; y < out.height; ++y) {
    const uint8_t* line = stream.data() + line_bytes * static_cast<size_t>(y);
    for (int x = 0; x < stored; ++x) {
      uint8_t value = 0;
      for (int p = 0; p < out.planes; ++p) {
        const int bit = x * out.bits;
        const uint8_t byte = line[static_cast<size_t>(p) * out.bytes_per_line + static_cast<size_t>(bit / 8)];
        // The leftmost pixel sits in the highest bits: at 2 bits, pixel 1 starts at bit 2 and is
        // shifted right by 4.
        const int shift = 8 - out.bits - bit % 8;
        const uint8_t part = static_cast<uint8_t>((byte >> shift) & ((1 << out.bits) - 1));
        value = static_cast<uint8_t>(value | part << p);
      }
      out.values[static_cast<size_t>(y) * static_cast<size_t>(stored) + static_cast<size_t>(x)] = value;
    }
  }
  out.stored = stored;
  return true;
}

namespace {

struct ModeGrid {
  int width, height;
  int pixels_per_byte;  // of one display byte
  int row_bytes;        // display bytes of one row (per plane)
  bool linear;          // mode 13h: one byte a pixel, no masking
};

// In each mode the width equals pixels_per_byte times row_bytes, which the centring relies on. Any
// mode not listed gets the grid of 13h.
ModeGrid GridOf(uint8_t mode) {
  switch (mode) {
    case 0x04: return {320, 200, 4, 80, false};
    case 0x06: return {640, 200, 8, 80, false};
    case 0x0D: return {320, 200, 8, 40, false};
    case 0x0E: return {640, 200, 8, 80, false};
    case 0x10: return {640, 350, 8, 80, false};
    case 0x12: return {640, 480, 8, 80, false};
    default: return {320, 200, 1, 320, true};
  }
}

}  // namespace

ScreenValues PlacePcx(const PcxPicture& picture, uint8_t mode) {
  const ModeGrid grid = GridOf(mode);
  ScreenValues screen{grid.width, grid.height, std::vector<uint8_t>(static_cast<size_t>(grid.width) * grid.height, 0)};
  // Horizontally the picture is centred by whole display bytes and cut at the right edge; in
  // its last byte the pixels past its width are cleared, except where a 16-colour line reaches
  // the row's last byte, which keeps them as stored.
  int shown = 0;
  int first_x = 0;
  bool clear_past_width = false;
  if (grid.linear) {
    shown = std::min(picture.width, grid.width);
    first_x = (grid.width - shown) / 2;
  } else {
    int bytes = (picture.width + grid.pixels_per_byte - 1) / grid.pixels_per_byte;
    int rem = picture.width % grid.pixels_per_byte;
    const bool planar = mode >= 0x0D;
    // At 636 wide a planar line needs 80 bytes and fills the row, so pixels 636 to 639 stay; at
    // 629 it needs 79, and 629 to 631 are cleared. In mode 04h a 317-wide line also needs 80 bytes
    // but still has its last three pixels cleared.
    if (planar ? bytes >= grid.row_bytes : bytes > grid.row_bytes) {
      bytes = grid.row_bytes;
      rem = 0;
    }
    shown = bytes * grid.pixels_per_byte;
    // The halving is done in bytes, before the multiplication: 203 pixels in mode 0Eh take 26
    // bytes, so the picture starts at 27 x 8 = 216. An odd spare byte falls on the right.
    first_x = (grid.row_bytes - bytes) / 2 * grid.pixels_per_byte;
    clear_past_width = rem != 0;
  }
  // Vertically a shorter picture is centred; its window's top moves it down, and at most a
  // screen of lines is drawn.
  const int offset = picture.height < grid.height ? (grid.height - picture.height) / 2 : 0;
  const int lines = std::min(picture.height, grid.height);
  for (int i = 0; i < lines; ++i) {
    // The window's top is added to the centring, not used instead of it: 80 lines with the top at
    // 100 start at row 160 of 200, and the last 40 are skipped. The window's left edge has no part
    // in the placement.
    const int row = picture.y_min + offset + i;
    if (row < 0 || row >= grid.height) continue;
    for (int j = 0; j < shown; ++j) {
      // The check against stored keeps a short line from picking up values of the line below.
      const uint8_t value = (clear_past_width && j >= picture.width) || j >= picture.stored ? 0 : picture.At(j, i);
      screen.values[static_cast<size_t>(row) * grid.width + static_cast<size_t>(first_x + j)] = value;
    }
  }
  return screen;
}

Image Colour(const ScreenValues& screen, const ColourTable& colours) {
  Image image;
  image.width = screen.width;
  image.height = screen.height;
  image.rgb.reserve(screen.values.size() * 3);
  for (const uint8_t value : screen.values) {
    // A value outside the table comes out magenta instead of being read past its end.
    const uint32_t rgb = value < colours.size() ? colours[value] : 0xFF00FF;
    image.rgb.push_back(static_cast<uint8_t>(rgb >> 16));
    image.rgb.push_back(static_cast<uint8_t>(rgb >> 8));
    image.rgb.push_back(static_cast<uint8_t>(rgb));
  }
  return image;
}

uint32_t CgaColour(int irgb) {
  static constexpr uint32_t kColours[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                            0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                            0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  return kColours[irgb & 15];
}

// Each colour has a strong bit worth AAh and a weak one worth 55h. For 14h, bit 2 gives red AAh
// and bit 4 gives green 55h: AA5500h, brown.
uint32_t Ega64Colour(uint8_t v) {
  auto level = [v](int high_bit, int low_bit) { return uint32_t{0xAAu * ((v >> high_bit) & 1) + 0x55u * ((v >> low_bit) & 1)}; };
  return level(2, 5) << 16 | level(1, 4) << 8 | level(0, 3);
}

// Bit 4 becomes the intensity, and bits 3 and 5 are ignored. The same 14h gives 12 here, light
// red, where the 64-colour reading gives brown.
uint32_t Ega200Colour(uint8_t v) {
  const int irgb = (v & 7) | ((v >> 4) & 1) << 3;
  return CgaColour(irgb);
}

}  // namespace views
