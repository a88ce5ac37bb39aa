#pragma once
// The FLC file as this player reads it: a 128-byte header, an optional prefix chunk, then frames
// back to back, each a 16-byte frame header and its chunks, each chunk a 6-byte header and its
// packets. All numbers little-endian. The layout of the header and the frame follows the
// format's public description (Autodesk Animator Pro).
#include <bit>
#include <cstdint>

namespace flc {

static_assert(std::endian::native == std::endian::little, "the FLC records are read as stored");

inline constexpr uint16_t FliMagic = 0xAF11;
inline constexpr uint16_t FlcMagic = 0xAF12;
inline constexpr uint16_t PrefixType = 0xF100;
inline constexpr uint16_t FrameType = 0xF1FA;

inline constexpr uint16_t FlcColor256 = 4;   // 8-bit components
inline constexpr uint16_t FlcDeltaFlc = 7;   // SS2: word-oriented line packets
inline constexpr uint16_t FlcColor64 = 11;   // 6-bit components, as FLI's
inline constexpr uint16_t FlcLc = 12;
inline constexpr uint16_t FlcBlack = 13;
inline constexpr uint16_t FlcByteRun = 15;
inline constexpr uint16_t FlcCopy = 16;
inline constexpr uint16_t FlcPstamp = 18;    // a thumbnail for file pickers; never shown

#pragma pack(push, 1)

struct FlcHeader {
  uint32_t FileSize;
  uint16_t Magic;
  uint16_t FrameCount;  // frames of the animation, the ring frame not counted
  uint16_t Width;
  uint16_t Height;
  uint16_t Depth;       // 8; some writers leave it 0
  uint16_t Flags;
  uint32_t Speed;       // milliseconds between frames
  uint16_t Reserved1;
  uint32_t Created;
  uint32_t Creator;
  uint32_t Updated;
  uint32_t Updater;
  uint16_t AspectX;
  uint16_t AspectY;
  uint8_t Reserved2[38];
  uint32_t OFrame1;     // file offset of the first frame
  uint32_t OFrame2;     // file offset of the second frame
  uint8_t Reserved3[40];
};

struct FlcFrameHeader {
  uint32_t FrameSize;   // the whole frame, these 16 bytes included
  uint16_t FrameType;
  uint16_t ChunkCount;
  uint8_t Reserved[8];
};

#pragma pack(pop)

static_assert(sizeof(FlcHeader) == 128);
static_assert(sizeof(FlcFrameHeader) == 16);
inline constexpr uint32_t ChunkHeaderSize = 6;

}  // namespace flc
