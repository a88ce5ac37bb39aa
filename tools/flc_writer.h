#pragma once
// Writes FLC files (magic 0xAF12, any size, 256 colours) from a list of pictures and palettes,
// for the demo folder, the tests, the benchmarks and the fuzz seeds. The first picture is a
// COLOR_256 chunk and a BYTE_RUN chunk; each later one the colours that changed and a
// DELTA_FLC (SS2) chunk with every opcode where the change calls for it: line skips for
// unchanged lines, the last-byte opcode for the last dot of a line (of an odd-width line, or of
// an even one where only that dot of its word changed), word literals and word runs. A ring frame leads back to the first picture. Options add a prefix chunk and
// a postage stamp, leave the frame offsets 0 or wrong, and raw frames build odd and broken files.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace flc_writer {

inline constexpr uint16_t kColor256Chunk = 4;
inline constexpr uint16_t kDeltaFlcChunk = 7;
inline constexpr uint16_t kColorChunk = 11;
inline constexpr uint16_t kLineDeltaChunk = 12;
inline constexpr uint16_t kBlackChunk = 13;
inline constexpr uint16_t kByteRunChunk = 15;
inline constexpr uint16_t kCopyChunk = 16;
inline constexpr uint16_t kStampChunk = 18;
inline constexpr uint16_t kFrameType = 0xF1FA;
inline constexpr uint16_t kPrefixType = 0xF100;

// Width x height palette indexes, rows from the top.
using Picture = std::vector<uint8_t>;
// 256 entries of red, green, blue, 8 bits each, as COLOR_256 carries them.
using Palette = std::array<uint8_t, 768>;

enum class FrameOffsets : uint8_t { Right, Zero, Wrong };

struct Options {
  uint16_t width = 320;
  uint16_t height = 200;
  uint32_t speed_ms = 70;
  uint16_t depth = 8;
  uint16_t magic = 0xAF12;
  bool ring_frame = true;
  bool prefix_chunk = false;
  bool stamp_chunk = false;  // a PSTAMP chunk in the first frame, before its pixels
  FrameOffsets offsets = FrameOffsets::Right;
  std::optional<uint16_t> frame_count;  // written in place of the true count
};

struct RawChunk {
  uint16_t type = 0;
  std::vector<uint8_t> data;
  std::optional<uint32_t> declared_size = std::nullopt;
};

class FlcWriter {
 public:
  explicit FlcWriter(Options options = {});

  void AddPicture(const Picture& pixels, const Palette& palette);
  // A frame of the given chunks as they are; the writer's idea of the picture does not change.
  void AddRawFrame(const std::vector<RawChunk>& chunks, uint16_t frame_type = kFrameType,
                   std::optional<uint16_t> chunk_count = std::nullopt,
                   std::optional<uint32_t> frame_size = std::nullopt);
  // The whole file. Call once.
  std::vector<uint8_t> Finish();

 private:
  void AddFrame(const std::vector<std::vector<uint8_t>>& chunks);

  Options options_;
  std::vector<uint8_t> frames_;
  std::vector<size_t> frame_starts_;  // offsets within frames_
  bool have_picture_ = false;
  Picture first_picture_, current_picture_;
  Palette first_palette_{}, current_palette_{};
};

struct PictureFrame {
  Picture pixels;
  Palette palette{};
};
std::vector<uint8_t> WriteFlc(const std::vector<PictureFrame>& pictures, const Options& options = {});

// The encoders, each giving a chunk's data (no header). Empty when nothing differs (colours,
// delta).
std::vector<uint8_t> EncodeColor256(const Palette* from, const Palette& to);
std::vector<uint8_t> EncodeByteRun(const Picture& picture, int width, int height);
std::vector<uint8_t> EncodeDeltaFlc(const Picture& from, const Picture& to, int width, int height);
std::vector<uint8_t> ChunkBytes(uint16_t type, std::span<const uint8_t> data,
                                std::optional<uint32_t> declared_size = std::nullopt);

// A palette of 256 greys and a few colours, 8-bit components; a picture of one value.
Palette RampPalette();
Picture BlankPicture(int width, int height, uint8_t value = 0);

}  // namespace flc_writer
