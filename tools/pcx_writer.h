#pragma once
// Writes PCX files in every layout the viewer shows (one plane of 1, 2 or 8 bits; four planes
// of 1 bit), for the demo folder, the tests and the benchmarks. Options reach the corners the
// viewer must cope with: runs that cross line ends, odd widths, window offsets, and raw header
// bytes for files that must be refused.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace pcx_writer {

using Rgb = std::array<uint8_t, 3>;

// A picture as pixel values (palette indexes), row by row from the top.
struct Picture {
  int width = 0;
  int height = 0;
  uint8_t planes = 1;          // 1, or 4 for the 16-colour planar layout
  uint8_t bits_per_pixel = 8;  // 1, 2 or 8 with one plane; 1 with four
  std::vector<uint8_t> pixels;

  Picture() = default;
  Picture(int w, int h, uint8_t planes_count, uint8_t bits)
      : width(w), height(h), planes(planes_count), bits_per_pixel(bits),
        pixels(static_cast<size_t>(w > 0 ? w : 0) * static_cast<size_t>(h > 0 ? h : 0), 0) {}
  uint8_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
  uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

struct Options {
  uint8_t version = 5;
  int16_t x_min = 0;  // the window's origin; XMax and YMax follow from the size
  int16_t y_min = 0;
  uint16_t bytes_per_line = 0;  // 0: what one plane of a row needs, rounded up to even
  std::array<Rgb, 16> palette16{};
  // The 256-colour trailer (marker 0Ch and 768 bytes), written when set.
  std::optional<std::array<Rgb, 256>> palette256;
  uint8_t max_run = 63;            // 1 to 63
  bool runs_cross_lines = false;   // code all lines as one stream, so runs reach into the next
  // Raw header bytes written over the composed header, for files that must be refused.
  std::vector<std::pair<size_t, uint8_t>> header_bytes;
};

// One plane row as stored: pixels packed most significant bit first, padded with zeros.
std::vector<uint8_t> PackPlaneRow(const Picture& picture, int y, int plane, uint16_t bytes_per_line);
// The uncoded data of every line: the planes of a line one after another.
std::vector<uint8_t> PackLines(const Picture& picture, uint16_t bytes_per_line);
// PCX run-length coding: runs of up to max_run equal bytes as C0h + count and the byte; a
// single byte below C0h as itself, and one of C0h or above as a run of 1.
std::vector<uint8_t> EncodeRuns(std::span<const uint8_t> bytes, uint8_t max_run = 63);

uint16_t DefaultBytesPerLine(const Picture& picture);
std::array<uint8_t, 128> ComposeHeader(const Picture& picture, const Options& options);
std::vector<uint8_t> WritePcx(const Picture& picture, const Options& options = {});

// Header field helpers for tests that build bad files.
void PutWord(std::vector<uint8_t>& file, size_t offset, uint16_t value);

// The 16 colours of a standard EGA/VGA text screen, a handy header palette.
std::array<Rgb, 16> StandardPalette16();

void SaveFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace pcx_writer
