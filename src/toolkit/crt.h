#pragma once
// The text-window toolkit's screen and keyboard module: text mode, direct screen writes, the
// display type found at start-up, standard output on the text screen, keys, tones and delays.
#include <cstdint>
#include <string_view>

namespace toolkit {

// DisplayType values.
enum DisplayTypeCode : uint8_t {
  DisplayMono = 0,
  DisplayCga = 1,
  DisplayMcga = 2,
  DisplayEga = 3,
  DisplayVga = 4,
  DisplayPga = 5,
};

// Module initialisation: finds DisplayType from the BIOS answers, takes the text attribute
// from the screen under the cursor (blink bit cleared), routes standard output to the text
// screen and installs the module's exit procedure.
void InitCrtModule();

uint8_t DisplayType();
void TextMode(uint8_t mode);  // BIOS set mode, which clears the screen
void ClrScr();
// Writes text at row, column (from 1) in attr, clipped at the screen's edge; the cursor stays.
void FastWrite(std::string_view text, uint8_t row, uint8_t column, uint8_t attr);
uint8_t TextAttr();
void SetTextAttr(uint8_t attr);
uint8_t ScreenColumns();
uint8_t ScreenRows();

bool KeyPressed();
// One code per read: an extended key gives 0, then its scan code on the next read.
uint8_t ReadKey();

void Sound(uint16_t hz);
void NoSound();
void Delay(uint16_t ms);

}  // namespace toolkit
