/*
 * Checks the program's heap through GetMem and FreeMem, with MemAvail as the sum of free bytes and
 * MaxAvail as the largest single free piece, and then the Heap class directly. The second argument
 * of StartMachine is the heap size in KiB, kept small where a test has to fill it. Free space is
 * compared exactly, so the expected figures depend on rounding to eight bytes, first fit and the
 * joining of free neighbours.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/runtime.h"
#include "platform/runtime/heap.h"
#include "support/machine_fixture.h"

namespace {

using namespace platform;

class RuntimeHeapTest : public testing_support::MachineTest {};

TEST_F(RuntimeHeapTest, RequestsOutsideOneSegmentOrOfNothingGiveNull) {
  StartMachine(DisplayClass::Vga, 512);
  EXPECT_EQ(MemAvail(), 512 * 1024);
  EXPECT_EQ(MaxAvail(), 512 * 1024);
  EXPECT_EQ(GetMem(0), nullptr);
  EXPECT_EQ(GetMem(kMaxHeapBlock + 1), nullptr);
  EXPECT_EQ(MemAvail(), 512 * 1024);
  void* largest = GetMem(kMaxHeapBlock);
  ASSERT_NE(largest, nullptr);
  // Writing every byte shows that the whole block is usable, not just counted.
  std::memset(largest, 0xAB, kMaxHeapBlock);
  EXPECT_EQ(MemAvail(), 512 * 1024 - static_cast<int32_t>(kMaxHeapBlock));
  FreeMem(largest, kMaxHeapBlock);
  FreeMem(nullptr, 0);  // what GetMem gives for nothing may be given back
  EXPECT_EQ(MemAvail(), 512 * 1024);
}

TEST_F(RuntimeHeapTest, BlocksTakeWholeStepsOfEightBytes) {
  StartMachine(DisplayClass::Vga, 1);
  // Sizes on both sides of a step: 1, 7 and 8 take 8 bytes; 9, 15 and 16 take 16. Each block is
  // freed before the next round, so the count starts from 1024 again.
  for (const uint32_t size : {1u, 7u, 8u, 9u, 15u, 16u}) {
    SCOPED_TRACE(size);
    void* block = GetMem(size);
    ASSERT_NE(block, nullptr);
    const auto step = static_cast<int32_t>((size + 7) / 8 * 8);
    EXPECT_EQ(MemAvail(), 1024 - step);
    FreeMem(block, size);
  }
}

TEST_F(RuntimeHeapTest, ExhaustionGivesNullAndFreeingMakesRoomAgain) {
  StartMachine(DisplayClass::Vga, 64);
  std::vector<void*> blocks;
  while (void* block = GetMem(10000)) blocks.push_back(block);
  EXPECT_EQ(blocks.size(), 6u);  // 6 x 10000 of 65536
  EXPECT_EQ(MemAvail(), 65536 - 60000);
  // 5536 bytes are left, which is 692 steps of 8. One byte more rounds up to 5544 and does not
  // fit.
  EXPECT_EQ(GetMem(5537), nullptr);
  EXPECT_NE(GetMem(5536), nullptr);
  EXPECT_EQ(MemAvail(), 0);
  FreeMem(blocks.back(), 10000);
  EXPECT_EQ(MaxAvail(), 10000);
  EXPECT_NE(GetMem(10000), nullptr);
  // The blocks still held are given back when the machine goes, without leak reports.
}

TEST_F(RuntimeHeapTest, MaxAvailTellsTheTruthUnderFragmentation) {
  StartMachine(DisplayClass::Vga, 64);
  std::vector<void*> blocks;
  // Eight blocks of 8192 fill the 65536 bytes with no remainder.
  for (int i = 0; i < 8; ++i) blocks.push_back(GetMem(8192));
  ASSERT_EQ(MemAvail(), 0);
  // The held odd blocks keep the four freed ones apart: 32768 bytes are free, but no piece is over
  // 8192.
  for (int i = 0; i < 8; i += 2) FreeMem(blocks[i], 8192);
  EXPECT_EQ(MemAvail(), 32768);
  EXPECT_EQ(MaxAvail(), 8192);
  EXPECT_EQ(GetMem(8193), nullptr);

  // Freeing block 1 joins it with the free blocks 0 and 2 on either side.
  FreeMem(blocks[1], 8192);
  EXPECT_EQ(MaxAvail(), 3 * 8192);
  // First fit: the request is cut from the lowest free piece that holds it.
  void* low = GetMem(8192);
  ASSERT_NE(low, nullptr);
  // Taking 8192 from the joined 24576 leaves 16384, still the largest piece.
  EXPECT_EQ(MaxAvail(), 2 * 8192);
  FreeMem(low, 8192);
  for (int i = 3; i < 8; i += 2) FreeMem(blocks[i], 8192);
  EXPECT_EQ(MaxAvail(), 65536);
}

TEST(Heap, ReleaseRefusesPointersItNeverGaveOrGaveBackAlready) {
  Heap heap(4096);
  void* block = heap.Allocate(100);
  ASSERT_NE(block, nullptr);
  int elsewhere = 0;
  EXPECT_FALSE(heap.Release(&elsewhere));
  EXPECT_TRUE(heap.Release(block));
  EXPECT_FALSE(heap.Release(block));
  // The two refused releases changed nothing: the full 4096 bytes are free once.
  EXPECT_EQ(heap.FreeTotal(), 4096u);
}

}  // namespace
