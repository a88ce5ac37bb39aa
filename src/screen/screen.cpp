#include "screen/screen.h"

// Placeholder until the screen module is written.
namespace screen {

uint8_t* DrawPage = nullptr;
void InitScreenModule() {}
void InitScreenPages(uint8_t) {}
void DoneScreenPages() {}
void CopyPage(uint8_t, uint8_t) {}
void WaitRetrace() {}

}  // namespace screen
