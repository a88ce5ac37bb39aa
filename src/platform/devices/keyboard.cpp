#include "platform/devices/keyboard.h"

namespace platform {

Keyboard::Keyboard(Machine& machine) : machine_(machine) { (void)machine_; }

bool Keyboard::Push(uint16_t key) {
  const size_t next = (tail_ + 1) % ring_.size();
  if (next == head_) return false;
  ring_[tail_] = key;
  tail_ = next;
  return true;
}

size_t Keyboard::Count() const { return (tail_ + ring_.size() - head_) % ring_.size(); }

uint16_t Keyboard::Peek() const { return Empty() ? 0 : ring_[head_]; }

uint16_t Keyboard::Pop() {
  if (Empty()) return 0;
  const uint16_t key = ring_[head_];
  head_ = (head_ + 1) % ring_.size();
  return key;
}

}  // namespace platform
