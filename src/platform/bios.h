#pragma once
// BIOS services: INT 10h video, INT 16h keyboard, INT 1Ah time of day, and the data area; and
// the mouse driver's INT 33h.
#include <cstdint>

#include "platform/bios/data_area.h"

namespace platform {

struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, di = 0;
  // The far pointer of calls that take a buffer (ES:DX for INT 10h 1002h and 1012h).
  const void* es = nullptr;
  // The far pointer ES:DI of calls that fill a buffer of the caller's (VBE 4F00h and 4F01h).
  void* buffer = nullptr;
  bool zero_flag = false;

  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t al() const { return static_cast<uint8_t>(ax & 0xFF); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx & 0xFF); }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
};

// INT 10h: 00h set mode, 01h cursor shape, 02h set cursor, 03h read cursor, 0Bh palette and
// background, 0Fh current mode, 1002h all palette registers, 1012h DAC block, 1A00h display
// combination, 12h BL=10h EGA information. On the VGA class the VESA BIOS extension (VBE 1.2):
// AX=4F00h controller information, 4F01h mode information, 4F02h set mode, 4F03h current
// mode, 4F05h window control; each answers AL=4Fh, and AH=00h for success, 01h for failure.
// Unknown functions leave the registers alone.
void Int10(Registers& regs);
// INT 16h: 00h read a key (waits), 01h test for a key (ZF set when none; the key stays).
void Int16(Registers& regs);
// INT 1Ah: 00h tick count since midnight in CX:DX, midnight flag in AL (then cleared).
void Int1A(Registers& regs);
// INT 33h, the mouse driver: 0000h reset and status, 0003h position and buttons (and the
// wheel in BH after 0011h), 0005h press data of a button, 000Bh motion counters, 0011h wheel
// check. Positions are on the mode's virtual screen (640 dots across; 8 x 8 dots a cell of an
// 80-column text mode). Unknown functions leave the registers alone.
void Int33(Registers& regs);

// The running machine's BIOS data area, segment 0040h (offsets in bios/data_area.h).
uint8_t BiosDataByte(uint16_t offset);
uint16_t BiosDataWord(uint16_t offset);

}  // namespace platform
