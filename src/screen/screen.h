#pragma once
// The VGA 320x200 256-colour screen (mode 13h): the page table, the start-up palette and the
// wait for vertical retrace.
#include <array>
#include <cstdint>

namespace screen {

inline constexpr uint8_t MaxPages = 8;
inline constexpr uint32_t ScreenPageSize = 64000;
inline constexpr uint16_t ScreenWidth = 320;
inline constexpr uint16_t ScreenHeight = 200;

// Module initialisation: the module's state to its start values.
void InitScreenModule();

void InitScreenPages(uint8_t count);
void DoneScreenPages();
void CopyPage(uint8_t source, uint8_t destination);
void WaitRetrace();

// Inside the module, open for the tests: save the current mode and set 13h; load the DAC.
void SetMode13();
void LoadDefaultPalette();

// The module's state.
struct ScreenState {
  // The page the FLI decoders draw into: the display memory while an animation plays.
  uint8_t* DrawPage = nullptr;
  // Slots are numbered 1 to MaxPages, as everywhere in this module; entry 0 is never a page.
  std::array<uint8_t*, MaxPages + 1> ScreenPages{};
  uint16_t PageCount = 0;
  uint8_t SavedVideoMode = 0;
};
extern ScreenState Screen;

// The palette loaded with mode 13h: 256 entries of red, green, blue, 6 bits each.
extern const std::array<uint8_t, 768> DefaultPalette;

}  // namespace screen
