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

  // A live block as the machine's memory sees it: where it lies, how long it is, and its place
  // in the order in which the program took blocks.
  struct BlockView {
    const uint8_t* start = nullptr;
    uint32_t size = 0;
    uint64_t serial = 0;
  };
  // The live block that address lies in; false when it lies in none.
  bool BlockHolding(const void* address, BlockView& view) const;
  // The live block taken right after the one with this serial; false when that one has been
  // given back (or none was taken since).
  bool BlockTakenAfter(uint64_t serial, BlockView& view) const;

 private:
  struct Placement {
    uint64_t offset;
    uint64_t length;  // rounded up to the granularity
    uint32_t size;    // as asked
    uint64_t serial;  // the count of blocks taken before it
  };

  void GiveBack(uint64_t offset, uint64_t length);

  uint64_t size_;
  std::map<uint64_t, uint64_t> free_;  // offset -> length, in address order, neighbours merged
  std::unordered_map<void*, Placement> live_;
  uint64_t taken_ = 0;
};

}  // namespace platform
