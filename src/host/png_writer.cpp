#include "host/png_writer.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <memory>
#include <span>

#include "platform/output_file.h"

namespace host {

namespace {

// Chosen by measurement over every picture of the demo folder and the corpus on every display
// (1,269 pictures): libdeflate at level 6 with no row filter writes them at 0.43 ms a picture,
// 48% of the bytes of the 8-bit RGB files zlib made at level 6 with adaptive filters (5 ms a
// picture), and none of them larger. Lower levels let a few nearly blank pictures outgrow
// those; higher ones cost twice the time for 1% less. Row filters do not pay on palette
// indices: they predict colour values, not numbers standing for colours.
constexpr int kCompressionLevel = 6;

constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kColourTypePalette = 3;
constexpr uint8_t kColourTypeRgb = 2;
constexpr uint8_t kFilterUp = 2;

struct CompressorFree {
  void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

// One a thread: recordings write pictures on worker threads.
libdeflate_compressor* Compressor() {
  thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
      libdeflate_alloc_compressor(kCompressionLevel));
  return compressor.get();
}

void PutBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char (&type)[5], std::span<const uint8_t> data) {
  PutBigEndian32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBigEndian32(out, libdeflate_crc32(0, out.data() + start, out.size() - start));
}

// The picture's colours, each once, in the order of the first index that shows it, and every
// index mapped to its colour's place there. Two indices of one colour become one, so that the
// file does not depend on how the palette happened to repeat a colour.
struct UsedColours {
  std::array<platform::Rgb, 256> palette{};
  std::array<uint8_t, 256> place{};
  int count = 0;
};

UsedColours FindUsedColours(const platform::IndexedImage& image) {
  std::array<bool, 256> used{};
  for (uint8_t index : image.index) used[index] = true;
  UsedColours colours;
  for (int index = 0; index < 256; ++index) {
    if (!used[index]) continue;
    const platform::Rgb colour = image.palette[index];
    const auto begin = colours.palette.begin();
    const auto found = std::find(begin, begin + colours.count, colour);
    if (found == begin + colours.count) colours.palette[colours.count++] = colour;
    colours.place[index] = static_cast<uint8_t>(found - begin);
  }
  return colours;
}

int BitsFor(int colours) {
  if (colours <= 2) return 1;
  if (colours <= 4) return 2;
  if (colours <= 16) return 4;
  return 8;
}

// The image data before compression: each row a filter byte (0, none) and its packed pixels.
std::vector<uint8_t> FilteredRows(const platform::IndexedImage& image, const UsedColours& colours, int bits) {
  const size_t width = static_cast<size_t>(image.width);
  const size_t row_bytes = (width * static_cast<size_t>(bits) + 7) / 8;
  std::vector<uint8_t> rows((row_bytes + 1) * static_cast<size_t>(image.height), 0);
  const int per_byte = 8 / bits;
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* source = image.index.data() + width * static_cast<size_t>(y);
    uint8_t* row = rows.data() + (row_bytes + 1) * static_cast<size_t>(y) + 1;
    if (bits == 8) {
      for (size_t x = 0; x < width; ++x) row[x] = colours.place[source[x]];
      continue;
    }
    for (size_t x = 0; x < width; ++x) {
      const int shift = 8 - bits * (static_cast<int>(x % per_byte) + 1);
      row[x / per_byte] |= static_cast<uint8_t>(colours.place[source[x]] << shift);
    }
  }
  return rows;
}

bool Compress(const std::vector<uint8_t>& rows, std::vector<uint8_t>& compressed, std::string* error) {
  libdeflate_compressor* compressor = Compressor();
  if (compressor == nullptr) {
    *error = "out of memory";
    return false;
  }
  compressed.resize(libdeflate_zlib_compress_bound(compressor, rows.size()));
  const size_t size = libdeflate_zlib_compress(compressor, rows.data(), rows.size(), compressed.data(), compressed.size());
  if (size == 0) {
    *error = "the picture could not be compressed";
    return false;
  }
  compressed.resize(size);
  return true;
}

}  // namespace

// Colour values do predict one another: each row is stored as its difference from the row
// above, which smoothing leaves small.
bool EncodeRgbPng(const platform::RgbImage& image, std::vector<uint8_t>* png, std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  png->clear();
  const size_t row_bytes = static_cast<size_t>(std::max(image.width, 0)) * 3;
  if (row_bytes == 0 || image.height <= 0 || image.rgb.size() < row_bytes * static_cast<size_t>(image.height)) {
    *error = "the picture is empty";
    return false;
  }
  std::vector<uint8_t> rows((row_bytes + 1) * static_cast<size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* source = image.rgb.data() + row_bytes * static_cast<size_t>(y);
    uint8_t* row = rows.data() + (row_bytes + 1) * static_cast<size_t>(y);
    row[0] = kFilterUp;
    for (size_t i = 0; i < row_bytes; ++i) {
      row[i + 1] = static_cast<uint8_t>(source[i] - (y > 0 ? source[i - row_bytes] : 0));
    }
  }
  std::vector<uint8_t> compressed;
  if (!Compress(rows, compressed, error)) return false;
  std::vector<uint8_t> header;
  PutBigEndian32(header, static_cast<uint32_t>(image.width));
  PutBigEndian32(header, static_cast<uint32_t>(image.height));
  header.insert(header.end(), {8, kColourTypeRgb, 0, 0, 0});
  png->insert(png->end(), std::begin(kSignature), std::end(kSignature));
  PutChunk(*png, "IHDR", header);
  PutChunk(*png, "IDAT", compressed);
  PutChunk(*png, "IEND", {});
  return true;
}

bool EncodePng(const platform::IndexedImage& image, std::vector<uint8_t>* png, std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  png->clear();
  const size_t pixels = static_cast<size_t>(std::max(image.width, 0)) * static_cast<size_t>(std::max(image.height, 0));
  if (pixels == 0 || image.index.size() < pixels) {
    *error = "the picture is empty";
    return false;
  }
  const UsedColours colours = FindUsedColours(image);
  const int bits = BitsFor(colours.count);
  const std::vector<uint8_t> rows = FilteredRows(image, colours, bits);
  libdeflate_compressor* compressor = Compressor();
  if (compressor == nullptr) {
    *error = "out of memory";
    return false;
  }
  std::vector<uint8_t> compressed(libdeflate_zlib_compress_bound(compressor, rows.size()));
  const size_t compressed_size =
      libdeflate_zlib_compress(compressor, rows.data(), rows.size(), compressed.data(), compressed.size());
  if (compressed_size == 0) {
    *error = "the picture could not be compressed";
    return false;
  }
  compressed.resize(compressed_size);

  std::vector<uint8_t> header;
  PutBigEndian32(header, static_cast<uint32_t>(image.width));
  PutBigEndian32(header, static_cast<uint32_t>(image.height));
  header.insert(header.end(), {static_cast<uint8_t>(bits), kColourTypePalette, 0, 0, 0});
  std::vector<uint8_t> palette;
  for (int i = 0; i < colours.count; ++i) {
    palette.insert(palette.end(), {colours.palette[i].r, colours.palette[i].g, colours.palette[i].b});
  }
  png->reserve(sizeof kSignature + 3 * 12 + header.size() + palette.size() + compressed.size() + 12);
  png->insert(png->end(), std::begin(kSignature), std::end(kSignature));
  PutChunk(*png, "IHDR", header);
  PutChunk(*png, "PLTE", palette);
  PutChunk(*png, "IDAT", compressed);
  PutChunk(*png, "IEND", {});
  return true;
}

bool WritePng(const std::string& path, const platform::IndexedImage& image, std::string* error) {
  std::vector<uint8_t> png;
  if (!EncodePng(image, &png, error)) return false;
  platform::OutputFile file;
  if (!file.Open(path, platform::OutputName::Replace, error)) return false;
  file.Write(png);
  return file.Close(error);
}

}  // namespace host
