#pragma once
// Writes FLI files (magic 0xAF11, 320x200, 256 colours) with a ring frame, from a list of
// pictures and palettes, for the demo folder, the tests and the benchmarks. The encoder picks
// per frame what a good FLI writer would: FLI_COLOR with skip/count packets for the colours
// that changed, then FLI_BLACK for an all-zero picture, else the smallest of FLI_LC (changes
// against the previous picture), FLI_BRUN (whole picture from byte runs) and FLI_COPY (the
// raw 64000 bytes). Sound frames (type 0xFF03) and raw chunks can be put at any place, so
// tests can build odd and broken files.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace fli_writer {

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 200;
inline constexpr size_t kPictureSize = 64000;

inline constexpr uint16_t kColorChunk = 11;
inline constexpr uint16_t kLineDeltaChunk = 12;
inline constexpr uint16_t kBlackChunk = 13;
inline constexpr uint16_t kByteRunChunk = 15;
inline constexpr uint16_t kCopyChunk = 16;
inline constexpr uint16_t kPictureFrameType = 0xF1FA;
inline constexpr uint16_t kSoundFrameType = 0xFF03;

// 64000 palette indexes, rows of 320 from the top.
using Picture = std::vector<uint8_t>;
// 256 entries of red, green, blue, 6 bits each (0 to 63), as the DAC takes them.
using Palette = std::array<uint8_t, 768>;

struct Options {
  uint16_t speed = 5;  // header Speed: steps of about 1/70 s between frames
  // Encoder effort: fast codes deltas as plain literal stretches and tries no FLI_BRUN
  // against FLI_LC for them; the files stay valid, only larger.
  bool fast = false;
  bool ring_frame = true;
  // The header's FrameCount written in place of the true count (for files that lie).
  std::optional<uint16_t> frame_count;
};

// A chunk as it goes into the file; declared_size replaces the true ChunkSize in its header.
struct RawChunk {
  uint16_t type = 0;
  std::vector<uint8_t> data;
  std::optional<uint32_t> declared_size = std::nullopt;
};

// A sound frame put before the picture of the given index (the count of pictures: after the
// last one, before the ring frame).
struct SoundAt {
  size_t before_picture = 0;
  std::vector<uint8_t> payload;
};

// What the encoder chose for one frame, for tests and benchmarks.
struct FrameSummary {
  uint16_t frame_type = kPictureFrameType;
  std::vector<uint16_t> chunk_types;
  uint32_t frame_size = 0;
};

class FliWriter {
 public:
  explicit FliWriter(Options options = {});

  // A picture of the animation; the first one is drawn from scratch, the others as changes.
  void AddPicture(const Picture& pixels, const Palette& palette);
  // A sound frame: FrameSize - 16 bytes of payload, ChunkCount 0.
  void AddSound(std::span<const uint8_t> payload);
  // A frame of the given chunks as they are. chunk_count and frame_size, when set, replace the
  // true values in the frame header. The writer's idea of the picture does not change.
  void AddRawFrame(const std::vector<RawChunk>& chunks, uint16_t frame_type = kPictureFrameType,
                   std::optional<uint16_t> chunk_count = std::nullopt,
                   std::optional<uint32_t> frame_size = std::nullopt);
  // Bytes appended as they are, counted as one frame (a whole frame, header included).
  void AddRawBytes(std::span<const uint8_t> bytes);

  // The whole file: header, frames, and the ring frame back to the first picture. Call once.
  std::vector<uint8_t> Finish();

  const std::vector<FrameSummary>& Summaries() const { return summaries_; }

 private:
  void AddFrame(uint16_t frame_type, const std::vector<std::vector<uint8_t>>& chunks, FrameSummary summary);
  void AddChangeFrame(const Picture& pixels, const Palette& palette);

  Options options_;
  std::vector<uint8_t> frames_;
  uint32_t frame_count_ = 0;
  bool have_picture_ = false;
  Picture first_picture_, current_picture_;
  Palette first_palette_{}, current_palette_{};
  std::vector<FrameSummary> summaries_;
};

// One call: the pictures (each with its palette) and sound frames at their places.
struct PictureFrame {
  Picture pixels;
  Palette palette{};
};
std::vector<uint8_t> WriteFli(const std::vector<PictureFrame>& pictures, const Options& options = {},
                              const std::vector<SoundAt>& sounds = {});

// The encoders, each giving a chunk's data (no header).
// FLI_COLOR packets for every entry that differs from `from` (all 256 when from is null); empty
// when nothing differs.
std::vector<uint8_t> EncodeColor(const Palette* from, const Palette& to);
std::vector<uint8_t> EncodeByteRun(const Picture& picture);
// Empty when the pictures are the same.
std::vector<uint8_t> EncodeLineDelta(const Picture& from, const Picture& to, bool fast = false);
// A chunk: its 6-byte header, then the data.
std::vector<uint8_t> ChunkBytes(uint16_t type, std::span<const uint8_t> data,
                                std::optional<uint32_t> declared_size = std::nullopt);

// A VOC file image of 8-bit unsigned mono samples: the 26-byte header ("Creative Voice File",
// 1Ah, data offset, version 1.10 and its check word), one sound data block, the terminator.
std::vector<uint8_t> MakeVocImage(std::span<const uint8_t> samples, uint32_t rate_hz);

// Handy palettes and pictures.
Palette GreyPalette();
Picture BlankPicture(uint8_t value = 0);

void SaveFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace fli_writer
