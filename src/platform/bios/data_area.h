#pragma once
// The BIOS data area at segment 0040h: every offset the machine or the program uses, named once,
// and its bytes, little-endian words and double words. Offsets past its 256 bytes read 0 and are
// not written.
#include <array>
#include <cstdint>

namespace platform {

using BiosDataArea = std::array<uint8_t, 256>;

// Equipment and keyboard.
inline constexpr uint16_t kBdaEquipment = 0x10;       // bits 4-5: the initial video mode
inline constexpr uint16_t kBdaKeyboardHead = 0x1A;    // the next key to read in the buffer
inline constexpr uint16_t kBdaKeyboardTail = 0x1C;    // the next free slot; equal to the head when empty
inline constexpr uint16_t kBdaKeyBuffer = 0x1E;       // the ring of 16 words ...
inline constexpr uint16_t kBdaKeyBufferEnd = 0x3E;    // ... and one past its last word
// Video.
inline constexpr uint16_t kBdaVideoMode = 0x49;
inline constexpr uint16_t kBdaColumns = 0x4A;
inline constexpr uint16_t kBdaPageSize = 0x4C;
inline constexpr uint16_t kBdaPageStart = 0x4E;
inline constexpr uint16_t kBdaCursorPos = 0x50;  // 8 pages of (column, row)
inline constexpr uint16_t kBdaCursorShape = 0x60;
inline constexpr uint16_t kBdaActivePage = 0x62;
inline constexpr uint16_t kBdaCrtcPort = 0x63;
inline constexpr uint16_t kBdaCgaModeControl = 0x65;
inline constexpr uint16_t kBdaCgaColorSelect = 0x66;
// Timer.
inline constexpr uint16_t kBdaTickCount = 0x6C;     // double word: ticks since midnight
inline constexpr uint16_t kBdaMidnightFlag = 0x70;  // set when the tick count passes midnight
// Keyboard buffer bounds as offsets in segment 0040h.
inline constexpr uint16_t kBdaKeyRingStart = 0x80;
inline constexpr uint16_t kBdaKeyRingEnd = 0x82;
// EGA and VGA extensions.
inline constexpr uint16_t kBdaRowsMinus1 = 0x84;
inline constexpr uint16_t kBdaCharHeight = 0x85;
inline constexpr uint16_t kBdaVideoControl = 0x87;  // bit 7: the last mode set kept memory
inline constexpr uint16_t kBdaVideoSwitches = 0x88;
inline constexpr uint16_t kBdaVgaFlags = 0x89;      // bit 1 grey-scale summing, bit 3 no default palette

inline uint8_t BdaByte(const BiosDataArea& bda, uint16_t offset) { return offset < bda.size() ? bda[offset] : 0; }

inline uint16_t BdaWord(const BiosDataArea& bda, uint16_t offset) {
  return static_cast<uint16_t>(BdaByte(bda, offset) | (BdaByte(bda, static_cast<uint16_t>(offset + 1)) << 8));
}

inline uint32_t BdaDword(const BiosDataArea& bda, uint16_t offset) {
  return BdaWord(bda, offset) | uint32_t{BdaWord(bda, static_cast<uint16_t>(offset + 2))} << 16;
}

inline void PutBdaByte(BiosDataArea& bda, uint16_t offset, uint8_t value) {
  if (offset < bda.size()) bda[offset] = value;
}

inline void PutBdaWord(BiosDataArea& bda, uint16_t offset, uint16_t value) {
  PutBdaByte(bda, offset, static_cast<uint8_t>(value & 0xFF));
  PutBdaByte(bda, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

inline void PutBdaDword(BiosDataArea& bda, uint16_t offset, uint32_t value) {
  PutBdaWord(bda, offset, static_cast<uint16_t>(value & 0xFFFF));
  PutBdaWord(bda, static_cast<uint16_t>(offset + 2), static_cast<uint16_t>(value >> 16));
}

}  // namespace platform
