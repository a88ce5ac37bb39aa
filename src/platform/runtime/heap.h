#pragma once
// The program's heap: a first-fit free list over a range of heap addresses in steps of 8
// bytes, as the DOS run time keeps it, so that MemAvail and MaxAvail tell the truth under
// fragmentation. Each block is backed by its own host allocation of exactly the size asked,
// so that AddressSanitizer sees an overrun the moment a block is overstepped.
#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_map>

namespace platform {

class Heap {
 public:
  static constexpr uint64_t kGranularity = 8;

  explicit Heap(uint64_t size_bytes);
  ~Heap();
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  // A block of size bytes, or null when no free piece is large enough (or the host has no
  // memory left).
  void* Allocate(uint32_t size);
  // Gives a block back; false when block is not a live block of this heap.
  bool Release(void* block);

  uint64_t Size() const { return size_; }
  uint64_t FreeTotal() const;
  uint64_t LargestFree() const;
  size_t LiveBlocks() const { return live_.size(); }

 private:
  struct Placement {
    uint64_t offset;
    uint64_t length;  // rounded up to the granularity
  };

  void GiveBack(uint64_t offset, uint64_t length);

  uint64_t size_;
  std::map<uint64_t, uint64_t> free_;  // offset -> length, in address order, neighbours merged
  std::unordered_map<void*, Placement> live_;
};

}  // namespace platform
