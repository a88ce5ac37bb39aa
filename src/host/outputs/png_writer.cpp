#include "host/outputs/png_writer.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>

#include "platform/output_file.h"

namespace host {

namespace {

// Chosen by measurement over the 1,251 pictures of the behaviour check (every picture of the
// demo folder and the corpus on every display, and recordings of every animation), against the
// 8-bit RGB files zlib made at level 6 with adaptive filters before: libdeflate at level 6
// with no row filter writes 48% of their bytes, none larger; level 1 takes 55% of level 6's
// time for 52% of their bytes, but lets four nearly blank recorded pictures outgrow theirs by
// 50 bytes. So level 1, and a stream of 256 bytes to 1 KiB (a nearly blank picture, 491 of
// them) is compressed again at level 6: none larger (the largest at 98.5% of its old file, 74%
// among those kept at level 1 over 1 KiB and 38.5% under 256 bytes, where level 1 finds the few
// long runs as level 6 does, in as much time). Higher levels cost twice the time
// for 1% less. Row filters do not pay on palette indices: they predict colour values, not
// numbers standing for colours. RGB pictures (smoothed ones) stay at level 6.
constexpr int kPaletteLevel = 1;
constexpr size_t kNearlyBlankFrom = 256;
constexpr size_t kNearlyBlankTo = 1024;
constexpr int kThoroughLevel = 6;

constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kColourTypePalette = 3;
constexpr uint8_t kColourTypeRgb = 2;
constexpr uint8_t kFilterUp = 2;

struct CompressorFree {
  void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

// One of each a thread: recordings write pictures on worker threads.
libdeflate_compressor* Compressor(int level) {
  using Owned = std::unique_ptr<libdeflate_compressor, CompressorFree>;
  thread_local Owned fast(libdeflate_alloc_compressor(kPaletteLevel));
  thread_local Owned thorough(libdeflate_alloc_compressor(kThoroughLevel));
  return level == kPaletteLevel ? fast.get() : thorough.get();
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
  // Every index used stands for itself, as when the picture uses the first colours of its
  // palette, each once: its rows are then copied as they are.
  bool places_are_indices = true;
};

// A colour's place is looked up in a small open-addressed table keyed by its 24-bit value: a
// linear search of the places found so far costs up to 32,768 comparisons a picture.
class ColourPlaces {
 public:
  // The colour's place, or -1 with the slot kept for Put.
  int Find(platform::Rgb colour) {
    const uint32_t key = Key(colour);
    slot_ = (key * 2654435761u) >> (32 - kBits);
    while (places_[slot_] >= 0 && keys_[slot_] != key) slot_ = (slot_ + 1) & (kSlots - 1);
    return places_[slot_];
  }
  void Put(platform::Rgb colour, int place) {
    keys_[slot_] = Key(colour);
    places_[slot_] = static_cast<int16_t>(place);
  }

 private:
  static constexpr int kBits = 9;
  static constexpr uint32_t kSlots = 1u << kBits;  // twice the colours there can be
  static uint32_t Key(platform::Rgb colour) { return (uint32_t{colour.r} << 16) | (uint32_t{colour.g} << 8) | colour.b; }
  std::array<uint32_t, kSlots> keys_{};
  std::array<int16_t, kSlots> places_ = [] {
    std::array<int16_t, kSlots> empty;
    empty.fill(-1);
    return empty;
  }();
  uint32_t slot_ = 0;
};

// A row the same as the one above it adds no colour, and most of a screen around a small
// picture is such rows; within a row, eight dots the same as the eight before add none either.
void MarkUsed(const platform::IndexedImage& image, std::array<bool, 256>& used) {
  const size_t width = static_cast<size_t>(image.width);
  const uint8_t* previous = nullptr;
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* row = image.index.data() + width * static_cast<size_t>(y);
    if (previous != nullptr && std::memcmp(row, previous, width) == 0) continue;
    previous = row;
    size_t x = 0;
    uint64_t last = 0;
    for (; x + 8 <= width; x += 8) {
      uint64_t word;
      std::memcpy(&word, row + x, sizeof word);
      if (x > 0 && word == last) continue;
      last = word;
      for (int k = 0; k < 8; ++k) used[(word >> (8 * k)) & 0xFF] = true;
    }
    for (; x < width; ++x) used[row[x]] = true;
  }
}

UsedColours FindUsedColours(const platform::IndexedImage& image) {
  std::array<bool, 256> used{};
  MarkUsed(image, used);
  UsedColours colours;
  ColourPlaces places;
  for (int index = 0; index < 256; ++index) {
    if (!used[index]) continue;
    const platform::Rgb colour = image.palette[index];
    int place = places.Find(colour);
    if (place < 0) {
      place = colours.count++;
      colours.palette[place] = colour;
      places.Put(colour, place);
    }
    colours.place[index] = static_cast<uint8_t>(place);
    colours.places_are_indices = colours.places_are_indices && place == index;
  }
  return colours;
}

int BitsFor(int colours) {
  if (colours <= 2) return 1;
  if (colours <= 4) return 2;
  if (colours <= 16) return 4;
  return 8;
}

// Working buffers kept from picture to picture: a buffer that only grows is neither allocated
// nor cleared again for the next picture of the same size. One set a thread, like the compressor.
struct Scratch {
  std::vector<uint8_t> rows;
  std::vector<uint8_t> compressed;
};

Scratch& ThreadScratch() {
  thread_local Scratch scratch;
  return scratch;
}

// Sized without clearing what it held: every byte is written before it is read.
void SizeFor(std::vector<uint8_t>& buffer, size_t size) {
  if (buffer.size() < size) buffer.resize(size);
}

// Pixels packed bits at a time, the first in the high bits; a row's last byte padded with 0.
// The pixels a byte holds are a constant here, so that the inner loop unrolls.
template <int kBits>
void PackRow(const uint8_t* source, size_t width, const UsedColours& colours, uint8_t* row) {
  constexpr size_t kPerByte = 8 / kBits;
  const size_t whole = width / kPerByte;
  for (size_t i = 0; i < whole; ++i, source += kPerByte) {
    unsigned packed = 0;
#pragma GCC unroll 8
    for (size_t j = 0; j < kPerByte; ++j) packed = (packed << kBits) | colours.place[source[j]];
    row[i] = static_cast<uint8_t>(packed);
  }
  const size_t rest = width % kPerByte;
  if (rest == 0) return;
  unsigned packed = 0;
  for (size_t j = 0; j < kPerByte; ++j) packed = (packed << kBits) | (j < rest ? colours.place[source[j]] : 0u);
  row[whole] = static_cast<uint8_t>(packed);
}

// The image data before compression: each row a filter byte (0, none) and its packed pixels,
// in rows (which may be longer than the size returned).
size_t FilteredRows(const platform::IndexedImage& image, const UsedColours& colours, int bits,
                    std::vector<uint8_t>& rows) {
  const size_t width = static_cast<size_t>(image.width);
  const size_t row_bytes = (width * static_cast<size_t>(bits) + 7) / 8;
  const size_t size = (row_bytes + 1) * static_cast<size_t>(image.height);
  SizeFor(rows, size);
  const bool copy = bits == 8 && colours.places_are_indices;
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* source = image.index.data() + width * static_cast<size_t>(y);
    uint8_t* row = rows.data() + (row_bytes + 1) * static_cast<size_t>(y);
    *row++ = 0;
    // A row the same as the one above it packs the same.
    if (y > 0 && std::memcmp(source, source - width, width) == 0) {
      std::memcpy(row, row - (row_bytes + 1), row_bytes);
    } else if (copy) {
      std::copy(source, source + width, row);
    } else if (bits == 8) {
      for (size_t x = 0; x < width; ++x) row[x] = colours.place[source[x]];
    } else if (bits == 4) {
      PackRow<4>(source, width, colours, row);
    } else if (bits == 2) {
      PackRow<2>(source, width, colours, row);
    } else {
      PackRow<1>(source, width, colours, row);
    }
  }
  return size;
}

bool Compress(const std::vector<uint8_t>& rows, std::vector<uint8_t>& compressed, std::string* error) {
  libdeflate_compressor* compressor = Compressor(kThoroughLevel);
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
  Scratch& scratch = ThreadScratch();
  const size_t rows_size = FilteredRows(image, colours, bits, scratch.rows);
  size_t compressed_size = 0;
  for (const int level : {kPaletteLevel, kThoroughLevel}) {
    libdeflate_compressor* compressor = Compressor(level);
    if (compressor == nullptr) {
      *error = "out of memory";
      return false;
    }
    const size_t bound = libdeflate_zlib_compress_bound(compressor, rows_size);
    SizeFor(scratch.compressed, bound);
    compressed_size = libdeflate_zlib_compress(compressor, scratch.rows.data(), rows_size, scratch.compressed.data(), bound);
    if (compressed_size < kNearlyBlankFrom || compressed_size >= kNearlyBlankTo) break;
  }
  if (compressed_size == 0) {
    *error = "the picture could not be compressed";
    return false;
  }
  const std::span<const uint8_t> compressed(scratch.compressed.data(), compressed_size);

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

bool WriteNewPngIn(int dir_fd, const std::string& name, const platform::IndexedImage& image, std::string* error) {
  std::vector<uint8_t> png;
  if (!EncodePng(image, &png, error)) return false;
  platform::OutputFile file;
  if (!file.OpenIn(dir_fd, name, platform::OutputName::New, error)) return false;
  file.Write(png);
  return file.Close(error);
}

}  // namespace host
