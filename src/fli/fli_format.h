#pragma once
// The FLI file as this player reads it: a 128-byte header, then frames back to back, each a
// 16-byte frame header and its data; a picture frame's data are chunks, each a 6-byte header
// and its packets. All numbers little-endian.
#include <bit>
#include <cstdint>

namespace fli {

// The records are read straight from the file, so their layout is the file's.
static_assert(std::endian::native == std::endian::little, "the FLI records are read as stored");

inline constexpr uint16_t FliMagic = 0xAF11;
inline constexpr uint16_t SoundFrameType = 0xFF03;
inline constexpr uint16_t PictureFrameType = 0xF1FA;  // what FLI writers store; never tested

inline constexpr uint16_t FliColor = 11;
inline constexpr uint16_t FliLc = 12;
inline constexpr uint16_t FliBlack = 13;
inline constexpr uint16_t FliBrun = 15;
inline constexpr uint16_t FliCopy = 16;

#pragma pack(push, 1)

struct FliHeader {
  uint32_t FileSize;
  uint16_t Magic;
  uint16_t FrameCount;  // N; the file holds N + 1 frames, the last one the ring frame
  uint16_t Width;
  uint16_t Height;
  uint16_t Depth;
  uint16_t Flags;
  uint16_t Speed;  // steps of about 1/70 s between frames
  uint8_t Reserved[110];
};

struct FliFrameHeader {
  uint32_t FrameSize;  // the whole frame, these 16 bytes included
  uint16_t FrameType;
  uint16_t ChunkCount;
  uint8_t Reserved[8];
};

struct FliChunkHeader {
  uint32_t ChunkSize;  // the whole chunk, these 6 bytes included
  uint16_t ChunkType;
};

#pragma pack(pop)

static_assert(sizeof(FliHeader) == 128);
static_assert(sizeof(FliFrameHeader) == 16);
static_assert(sizeof(FliChunkHeader) == 6);

}  // namespace fli
