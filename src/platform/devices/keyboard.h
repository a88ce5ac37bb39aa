#pragma once
// The BIOS keyboard buffer: a ring of 16 words at 0040h:001Eh with its head (0040h:001Ah, next
// key to read) and tail (0040h:001Ch, next free slot) pointers, kept in the BIOS data area as
// the BIOS keeps it, so a program that empties the buffer by setting head = tail works too. It
// holds at most 15 keys (scan code in the high byte, ASCII code in the low byte); a key that
// does not fit is lost.
#include <cstddef>
#include <cstdint>

namespace platform {

class Machine;

class Keyboard {
 public:
  // The BIOS start sets up the buffer in the data area.
  explicit Keyboard(Machine& machine);

  bool Push(uint16_t key);  // false when the buffer is full and the key is lost
  bool Empty() const { return Count() == 0; }
  size_t Count() const;
  uint16_t Peek() const;  // 0 when empty
  uint16_t Pop();         // 0 when empty
  void Clear();

  // The machine's poll count right after the last key test that found the buffer empty; the
  // key service uses it to tell a key-wait loop from a single test between other work.
  uint64_t LastEmptyTestPoll() const { return last_empty_test_poll_; }
  void SetLastEmptyTestPoll(uint64_t poll) { last_empty_test_poll_ = poll; }

 private:
  uint16_t Pointer(uint16_t offset) const;
  void SetPointer(uint16_t offset, uint16_t value);
  uint16_t Head() const;
  uint16_t Tail() const;

  Machine& machine_;
  uint64_t last_empty_test_poll_ = ~uint64_t{0};
};

}  // namespace platform
