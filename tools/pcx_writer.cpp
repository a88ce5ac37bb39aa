/*
 * Turns a picture of palette indexes into the bytes of a PCX file and saves byte buffers to disk.
 * WritePcx builds the header, packs every row plane by plane into one uncoded buffer, run-length
 * codes that buffer and appends the optional palette. Header and packing must use the same bytes
 * per line, so both apply the same rule: the option if nonzero, else the default. Nothing is kept
 * between calls.
 */
#include "tools/pcx_writer.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace pcx_writer {

namespace {

// The top two bits mark a run byte, which leaves six bits for the count and so limits a run to 63.
constexpr uint8_t kRunFlag = 0xC0;

void PutHeaderWord(std::array<uint8_t, 128>& header, size_t offset, uint16_t value) {
  header[offset] = static_cast<uint8_t>(value & 0xFF);
  header[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// Needs a count from 1 to 63. Five bytes of 07h become C5h 07h; a lone C3h becomes C1h C3h, since
// by itself it would read as a run of three.
void AppendRun(std::vector<uint8_t>& out, uint8_t value, size_t count) {
  if (count == 1 && value < kRunFlag) {
    out.push_back(value);
    return;
  }
  out.push_back(static_cast<uint8_t>(kRunFlag | count));
  out.push_back(value);
}

}  // namespace

std::vector<uint8_t> PackPlaneRow(const Picture& picture, int y, int plane, uint16_t bytes_per_line) {
  std::vector<uint8_t> row(bytes_per_line, 0);
  const int bits = picture.bits_per_pixel;
  const int pixels_per_byte = 8 / bits;
  const int value_mask = (1 << bits) - 1;
  for (int x = 0; x < picture.width; ++x) {
    const size_t byte = static_cast<size_t>(x / pixels_per_byte);
    // A line length shorter than the row needs cuts off the rightmost pixels instead of writing
    // past the buffer.
    if (byte >= row.size()) break;
    int value = picture.At(x, y);
    // With several planes, each plane takes one bit of the index, plane 0 the lowest.
    if (picture.planes > 1) value = (value >> plane) & 1;
    // At 2 bits, x = 5 falls in byte 1 as its second pixel, so the shift is 8 - 2 * 2 = 4.
    const int shift = 8 - bits * (x % pixels_per_byte + 1);
    row[byte] = static_cast<uint8_t>(row[byte] | ((value & value_mask) << shift));
  }
  return row;
}

std::vector<uint8_t> PackLines(const Picture& picture, uint16_t bytes_per_line) {
  std::vector<uint8_t> data;
  data.reserve(static_cast<size_t>(picture.height) * picture.planes * bytes_per_line);
  for (int y = 0; y < picture.height; ++y) {
    for (int plane = 0; plane < picture.planes; ++plane) {
      const auto row = PackPlaneRow(picture, y, plane, bytes_per_line);
      data.insert(data.end(), row.begin(), row.end());
    }
  }
  return data;
}

std::vector<uint8_t> EncodeRuns(std::span<const uint8_t> bytes, uint8_t max_run) {
  // A count of 64 would spill into the flag bits and read as zero.
  const size_t longest = std::clamp<size_t>(max_run, 1, 63);
  std::vector<uint8_t> out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    size_t count = 1;
    while (i + count < bytes.size() && count < longest && bytes[i + count] == bytes[i]) ++count;
    AppendRun(out, bytes[i], count);
    i += count;
  }
  return out;
}

uint16_t DefaultBytesPerLine(const Picture& picture) {
  const int bits = std::max<int>(picture.bits_per_pixel, 1);
  const int needed = (picture.width * bits + 7) / 8;
  // Rounds up to even: 17 pixels at 1 bit need 3 bytes and get 4.
  return static_cast<uint16_t>((needed + 1) & ~1);
}

std::array<uint8_t, 128> ComposeHeader(const Picture& picture, const Options& options) {
  std::array<uint8_t, 128> header{};
  header[0] = 10;
  header[1] = options.version;
  header[2] = 1;
  header[3] = picture.bits_per_pixel;
  PutHeaderWord(header, 4, static_cast<uint16_t>(options.x_min));
  PutHeaderWord(header, 6, static_cast<uint16_t>(options.y_min));
  // The maximum is inclusive: a width of 320 from 0 stores 319.
  PutHeaderWord(header, 8, static_cast<uint16_t>(options.x_min + picture.width - 1));
  PutHeaderWord(header, 10, static_cast<uint16_t>(options.y_min + picture.height - 1));
  PutHeaderWord(header, 12, 72);
  PutHeaderWord(header, 14, 72);
  for (size_t i = 0; i < 16; ++i) {
    for (size_t c = 0; c < 3; ++c) header[16 + i * 3 + c] = options.palette16[i][c];
  }
  header[65] = picture.planes;
  PutHeaderWord(header, 66, options.bytes_per_line != 0 ? options.bytes_per_line : DefaultBytesPerLine(picture));
  PutHeaderWord(header, 68, 1);
  // Applied last so these bytes win over the composed fields; the picture data does not follow
  // them.
  for (const auto& [offset, value] : options.header_bytes) {
    if (offset < header.size()) header[offset] = value;
  }
  return header;
}

std::vector<uint8_t> WritePcx(const Picture& picture, const Options& options) {
  const uint16_t bytes_per_line = options.bytes_per_line != 0 ? options.bytes_per_line : DefaultBytesPerLine(picture);
  const auto header = ComposeHeader(picture, options);
  std::vector<uint8_t> file(header.begin(), header.end());
  const auto lines = PackLines(picture, bytes_per_line);
  if (options.runs_cross_lines) {
    const auto coded = EncodeRuns(lines, options.max_run);
    file.insert(file.end(), coded.begin(), coded.end());
  } else {
    const size_t line_length = size_t{picture.planes} * bytes_per_line;
    // The buffer holds whole lines, so each slice stays in bounds. Starting afresh per line ends
    // every run there.
    for (size_t start = 0; start < lines.size() && line_length > 0; start += line_length) {
      const auto coded = EncodeRuns(std::span(lines).subspan(start, line_length), options.max_run);
      file.insert(file.end(), coded.begin(), coded.end());
    }
  }
  if (options.palette256) {
    file.push_back(0x0C);
    for (const auto& entry : *options.palette256) file.insert(file.end(), entry.begin(), entry.end());
  }
  return file;
}

void PutWord(std::vector<uint8_t>& file, size_t offset, uint16_t value) {
  // Both bytes must fit, otherwise the file is left unchanged.
  if (offset + 1 >= file.size()) return;
  file[offset] = static_cast<uint8_t>(value & 0xFF);
  file[offset + 1] = static_cast<uint8_t>(value >> 8);
}

std::array<Rgb, 16> StandardPalette16() {
  return {{{0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
           {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
           {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
           {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}}};
}

void SaveFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in a failed state, so this one test covers opening and
  // writing.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace pcx_writer
