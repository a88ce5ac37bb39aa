#pragma once
// The BIOS keyboard buffer: a ring of 16 words that holds at most 15 keys (scan code in the
// high byte, ASCII code in the low byte). A key that does not fit is lost.
#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

class Machine;

class Keyboard {
 public:
  explicit Keyboard(Machine& machine);

  bool Push(uint16_t key);  // false when the buffer is full and the key is lost
  bool Empty() const { return head_ == tail_; }
  size_t Count() const;
  uint16_t Peek() const;
  uint16_t Pop();
  void Clear() { head_ = tail_ = 0; }

 private:
  Machine& machine_;
  std::array<uint16_t, 16> ring_{};
  size_t head_ = 0;
  size_t tail_ = 0;
};

}  // namespace platform
