#pragma once
// The VGA 320x200 256-colour screen (mode 13h): the page table, the start-up palette and the
// wait for vertical retrace.
#include <cstdint>

namespace screen {

inline constexpr uint8_t MaxPages = 8;
inline constexpr uint32_t ScreenPageSize = 64000;

// Module initialisation: the start values of the page table.
void InitScreenModule();

void InitScreenPages(uint8_t count);
void DoneScreenPages();
void CopyPage(uint8_t source, uint8_t destination);
void WaitRetrace();

// The page the FLI decoders draw into: the display memory while an animation plays.
extern uint8_t* DrawPage;

}  // namespace screen
