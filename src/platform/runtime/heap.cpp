/*
 * Keeps two records side by side: a map of free ranges over made-up offsets, which decides whether
 * a request fits, and a table of live host blocks keyed by the pointer the program holds. Allocate
 * cuts its range from the front of the lowest piece that is large enough; Release finds the range
 * again by pointer and lets GiveBack merge it. The offsets are never turned into pointers, they
 * only drive the free totals.
 */
#include "platform/runtime/heap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace platform {

Heap::Heap(uint64_t size_bytes) : size_(size_bytes / kGranularity * kGranularity) {
  if (size_ > 0) free_.emplace(0, size_);
}

Heap::~Heap() {
  // Whatever the program still holds goes with the machine.
  for (auto& [block, placement] : live_) std::free(block);
}

void* Heap::Allocate(uint32_t size) {
  if (size == 0) return nullptr;
  // Rounds up to whole steps of 8: a size of 13 gives (13 + 7) / 8 * 8 = 16. The sum is 64 bits
  // wide, so no 32-bit size can wrap it.
  const uint64_t length = (uint64_t{size} + kGranularity - 1) / kGranularity * kGranularity;
  const auto fit = std::find_if(free_.begin(), free_.end(), [length](const auto& piece) {
    return piece.second >= length;
  });
  if (fit == free_.end()) return nullptr;
  // The host block is taken before the free list changes, so a failure here leaves the heap as it
  // was.
  void* block = std::malloc(size);
  if (block == nullptr) return nullptr;
  // Both values are copied out first, because the erase invalidates fit.
  const uint64_t offset = fit->first;
  const uint64_t rest = fit->second - length;
  free_.erase(fit);
  if (rest > 0) free_.emplace(offset + length, rest);
  live_.emplace(block, Placement{offset, length, size, taken_++});
  return block;
}

bool Heap::Release(void* block) {
  const auto found = live_.find(block);
  if (found == live_.end()) return false;
  GiveBack(found->second.offset, found->second.length);
  std::free(block);
  live_.erase(found);
  return true;
}

void Heap::GiveBack(uint64_t offset, uint64_t length) {
  // With 0..16 and 32..48 free, giving back offset 16, length 16 first absorbs the piece at 32
  // (length 32), then extends the piece at 0 to length 48.
  auto next = free_.lower_bound(offset);
  if (next != free_.end() && next->first == offset + length) {
    length += next->second;
    next = free_.erase(next);
  }
  if (next != free_.begin()) {
    const auto previous = std::prev(next);
    if (previous->first + previous->second == offset) {
      previous->second += length;
      return;
    }
  }
  free_.emplace(offset, length);
}

bool Heap::BlockHolding(const void* address, BlockView& view) const {
  const auto at = reinterpret_cast<uintptr_t>(address);
  for (const auto& [block, placement] : live_) {
    const auto start = reinterpret_cast<uintptr_t>(block);
    // The first test keeps the unsigned subtraction from wrapping for addresses below the block.
    if (at >= start && at - start < placement.size) {
      view = {static_cast<const uint8_t*>(block), placement.size, placement.serial};
      return true;
    }
  }
  return false;
}

bool Heap::BlockTakenAfter(uint64_t serial, BlockView& view) const {
  for (const auto& [block, placement] : live_) {
    if (placement.serial == serial + 1) {
      view = {static_cast<const uint8_t*>(block), placement.size, placement.serial};
      return true;
    }
  }
  return false;
}

uint64_t Heap::FreeTotal() const {
  uint64_t total = 0;
  for (const auto& piece : free_) total += piece.second;
  return total;
}

uint64_t Heap::LargestFree() const {
  uint64_t largest = 0;
  for (const auto& piece : free_) largest = std::max(largest, piece.second);
  return largest;
}

}  // namespace platform
