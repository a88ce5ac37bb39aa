#pragma once
// The BIOS data area at segment 0040h, as bytes and little-endian words. Offsets past its 256
// bytes read 0 and are not written.
#include <cstdint>

#include "platform/machine.h"

namespace platform {

inline uint8_t BdaByte(const BiosDataArea& bda, uint16_t offset) { return offset < bda.size() ? bda[offset] : 0; }

inline uint16_t BdaWord(const BiosDataArea& bda, uint16_t offset) {
  return static_cast<uint16_t>(BdaByte(bda, offset) | (BdaByte(bda, static_cast<uint16_t>(offset + 1)) << 8));
}

inline void PutBdaByte(BiosDataArea& bda, uint16_t offset, uint8_t value) {
  if (offset < bda.size()) bda[offset] = value;
}

inline void PutBdaWord(BiosDataArea& bda, uint16_t offset, uint16_t value) {
  PutBdaByte(bda, offset, static_cast<uint8_t>(value & 0xFF));
  PutBdaByte(bda, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

// The video part of the data area.
inline constexpr uint16_t kBdaEquipment = 0x10;
inline constexpr uint16_t kBdaPageSize = 0x4C;
inline constexpr uint16_t kBdaPageStart = 0x4E;
inline constexpr uint16_t kBdaCursorShape = 0x60;
inline constexpr uint16_t kBdaActivePage = 0x62;
inline constexpr uint16_t kBdaCrtcPort = 0x63;
inline constexpr uint16_t kBdaCgaModeControl = 0x65;
inline constexpr uint16_t kBdaCgaColorSelect = 0x66;
inline constexpr uint16_t kBdaCharHeight = 0x85;
inline constexpr uint16_t kBdaVideoControl = 0x87;  // bit 7: the last mode set kept memory
inline constexpr uint16_t kBdaVideoSwitches = 0x88;
inline constexpr uint16_t kBdaVgaFlags = 0x89;      // bit 1 grey-scale summing, bit 3 no default palette

}  // namespace platform
