#pragma once
// Display memory as the program sees it: segment A000h (planar modes through the sequencer map
// mask and write mode 0; mode 13h as one linear page) and segment B800h (CGA and text).
#include <cstdint>

namespace platform {

inline constexpr uint16_t kSegmentA000 = 0xA000;
inline constexpr uint16_t kSegmentB800 = 0xB800;

// The linear 64 KiB view of A000h that mode 13h shows (the first 64000 bytes are the screen).
// The program may write through this pointer directly.
uint8_t* DisplayMemoryA000();
// The 32 KiB at B800h: the text screen (character, attribute pairs) and the CGA banks.
uint8_t* DisplayMemoryB800();

// Block copy and fill into display memory at segment:offset, as REP MOVSB / REP STOSB would do
// them. At A000h in a planar mode each byte goes to every plane enabled in the map mask; in
// mode 13h to the linear page. Bytes that would pass the end of the 64 KiB segment are dropped.
void MoveToVideo(uint16_t segment, uint16_t offset, const uint8_t* source, uint32_t count);
void FillVideo(uint16_t segment, uint16_t offset, uint8_t value, uint32_t count);

}  // namespace platform
