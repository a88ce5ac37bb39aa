// INT 10h AH=01h (cursor shape), 02h (set cursor position), 03h (read cursor position and
// shape). The data area holds the truth; the CRTC gets the values for the active page.
#include "platform/bios/data_area.h"
#include "platform/bios/int10_internal.h"
#include "platform/devices/video_adapter.h"

namespace platform {

namespace {

uint16_t CursorSlot(uint8_t page) { return static_cast<uint16_t>(kBdaCursorPos + 2 * (page & 7)); }

}  // namespace

void Int10CursorShape(Machine& machine, Registers& regs) {
  PutBdaWord(machine.bda(), kBdaCursorShape, regs.cx);
  auto& crtc = machine.video().State().crtc;
  crtc.regs[0x0A] = static_cast<uint8_t>(regs.cx >> 8);
  crtc.regs[0x0B] = static_cast<uint8_t>(regs.cx & 0xFF);
}

void Int10SetCursor(Machine& machine, Registers& regs) {
  BiosDataArea& bda = machine.bda();
  const uint8_t page = regs.bh() & 7;
  const uint8_t row = static_cast<uint8_t>(regs.dx >> 8);
  const uint8_t column = static_cast<uint8_t>(regs.dx & 0xFF);
  PutBdaByte(bda, CursorSlot(page), column);
  PutBdaByte(bda, static_cast<uint16_t>(CursorSlot(page) + 1), row);
  if (page != BdaByte(bda, kBdaActivePage)) return;
  const uint16_t cell = static_cast<uint16_t>(BdaWord(bda, kBdaPageStart) / 2 + row * BdaWord(bda, kBdaColumns) + column);
  auto& crtc = machine.video().State().crtc;
  crtc.regs[0x0E] = static_cast<uint8_t>(cell >> 8);
  crtc.regs[0x0F] = static_cast<uint8_t>(cell & 0xFF);
}

void Int10GetCursor(Machine& machine, Registers& regs) {
  const BiosDataArea& bda = machine.bda();
  const uint8_t page = regs.bh() & 7;
  regs.dx = static_cast<uint16_t>(BdaByte(bda, CursorSlot(page)) |
                                  (BdaByte(bda, static_cast<uint16_t>(CursorSlot(page) + 1)) << 8));
  regs.cx = BdaWord(bda, kBdaCursorShape);
}

}  // namespace platform
