#include "platform/devices/keyboard.h"

#include "platform/bios/data_area.h"
#include "platform/machine.h"

namespace platform {

namespace {

constexpr size_t kRingWords = (kBdaKeyBufferEnd - kBdaKeyBuffer) / 2;

bool ValidPointer(uint16_t pointer) {
  return pointer >= kBdaKeyBuffer && pointer < kBdaKeyBufferEnd && (pointer - kBdaKeyBuffer) % 2 == 0;
}

uint16_t Next(uint16_t pointer) {
  pointer = static_cast<uint16_t>(pointer + 2);
  return pointer >= kBdaKeyBufferEnd ? kBdaKeyBuffer : pointer;
}

}  // namespace

Keyboard::Keyboard(Machine& machine) : machine_(machine) {}

uint16_t Keyboard::Pointer(uint16_t offset) const { return BdaWord(machine_.bda(), offset); }

// Every change of the buffer goes through here; a host that waits for the buffer to empty is
// told.
void Keyboard::SetPointer(uint16_t offset, uint16_t value) {
  PutBdaWord(machine_.bda(), offset, value);
  machine_.WakeHost();
}

// The pointers live in memory the program can write. One that points outside the ring counts
// as an empty buffer, so no access ever leaves the data area.
uint16_t Keyboard::Head() const {
  const uint16_t head = Pointer(kBdaKeyboardHead);
  return ValidPointer(head) && ValidPointer(Pointer(kBdaKeyboardTail)) ? head : kBdaKeyBuffer;
}

uint16_t Keyboard::Tail() const {
  const uint16_t tail = Pointer(kBdaKeyboardTail);
  return ValidPointer(tail) && ValidPointer(Pointer(kBdaKeyboardHead)) ? tail : kBdaKeyBuffer;
}

void Keyboard::Clear() {
  SetPointer(kBdaKeyboardHead, kBdaKeyBuffer);
  SetPointer(kBdaKeyboardTail, kBdaKeyBuffer);
}

size_t Keyboard::Count() const {
  const size_t head = (Head() - kBdaKeyBuffer) / 2;
  const size_t tail = (Tail() - kBdaKeyBuffer) / 2;
  return (tail + kRingWords - head) % kRingWords;
}

bool Keyboard::Push(uint16_t key) {
  if (!ValidPointer(Pointer(kBdaKeyboardHead)) || !ValidPointer(Pointer(kBdaKeyboardTail))) Clear();
  const uint16_t tail = Tail();
  const uint16_t next = Next(tail);
  if (next == Head()) return false;
  SetPointer(tail, key);
  SetPointer(kBdaKeyboardTail, next);
  return true;
}

uint16_t Keyboard::Peek() const { return Empty() ? 0 : Pointer(Head()); }

uint16_t Keyboard::Pop() {
  if (Empty()) return 0;
  const uint16_t head = Head();
  const uint16_t key = Pointer(head);
  SetPointer(kBdaKeyboardHead, Next(head));
  return key;
}

}  // namespace platform
