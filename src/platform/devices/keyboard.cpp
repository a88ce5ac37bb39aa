#include "platform/devices/keyboard.h"

#include "platform/machine.h"

namespace platform {

namespace {

constexpr uint16_t kBdaHead = 0x1A;
constexpr uint16_t kBdaTail = 0x1C;
constexpr uint16_t kBdaRingStart = 0x80;
constexpr uint16_t kBdaRingEnd = 0x82;
constexpr uint16_t kRingFirst = 0x1E;
constexpr uint16_t kRingEnd = 0x3E;  // one past the last word
constexpr size_t kRingWords = (kRingEnd - kRingFirst) / 2;

bool ValidPointer(uint16_t pointer) {
  return pointer >= kRingFirst && pointer < kRingEnd && (pointer - kRingFirst) % 2 == 0;
}

uint16_t Next(uint16_t pointer) {
  pointer = static_cast<uint16_t>(pointer + 2);
  return pointer >= kRingEnd ? kRingFirst : pointer;
}

}  // namespace

Keyboard::Keyboard(Machine& machine) : machine_(machine) {
  SetPointer(kBdaRingStart, kRingFirst);
  SetPointer(kBdaRingEnd, kRingEnd);
  Clear();
}

uint16_t Keyboard::Pointer(uint16_t offset) const {
  const BiosDataArea& bda = machine_.bda();
  return static_cast<uint16_t>(bda[offset] | bda[offset + 1] << 8);
}

void Keyboard::SetPointer(uint16_t offset, uint16_t value) {
  BiosDataArea& bda = machine_.bda();
  bda[offset] = static_cast<uint8_t>(value & 0xFF);
  bda[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// The pointers live in memory the program can write. One that points outside the ring counts
// as an empty buffer, so no access ever leaves the data area.
uint16_t Keyboard::Head() const {
  const uint16_t head = Pointer(kBdaHead);
  return ValidPointer(head) && ValidPointer(Pointer(kBdaTail)) ? head : kRingFirst;
}

uint16_t Keyboard::Tail() const {
  const uint16_t tail = Pointer(kBdaTail);
  return ValidPointer(tail) && ValidPointer(Pointer(kBdaHead)) ? tail : kRingFirst;
}

void Keyboard::Clear() {
  SetPointer(kBdaHead, kRingFirst);
  SetPointer(kBdaTail, kRingFirst);
}

size_t Keyboard::Count() const {
  const size_t head = (Head() - kRingFirst) / 2;
  const size_t tail = (Tail() - kRingFirst) / 2;
  return (tail + kRingWords - head) % kRingWords;
}

bool Keyboard::Push(uint16_t key) {
  if (!ValidPointer(Pointer(kBdaHead)) || !ValidPointer(Pointer(kBdaTail))) Clear();
  const uint16_t tail = Tail();
  const uint16_t next = Next(tail);
  if (next == Head()) return false;
  SetPointer(tail, key);
  SetPointer(kBdaTail, next);
  return true;
}

uint16_t Keyboard::Peek() const { return Empty() ? 0 : Pointer(Head()); }

uint16_t Keyboard::Pop() {
  if (Empty()) return 0;
  const uint16_t head = Head();
  const uint16_t key = Pointer(head);
  SetPointer(kBdaHead, Next(head));
  return key;
}

}  // namespace platform
