/*
 * Checks the key buffer as a ring in the BIOS data area, shared by the Keyboard object and by
 * programs that touch its bytes directly. Head and tail, at 1Ah and 1Ch, hold offsets of two-byte
 * slots from 1Eh up to but not including 3Eh. The tests mix Push and Pop with direct access to
 * those words, so both views must agree.
 */
#include "platform/devices/keyboard.h"

#include <gtest/gtest.h>

#include "support/machine_fixture.h"

namespace {

class KeyboardTest : public testing_support::MachineTest {
 protected:
  void SetUp() override { StartMachine(); }
  platform::Keyboard& keyboard() { return machine().keyboard(); }
  uint16_t BdaWord(uint16_t offset) { return machine().bda()[offset] | machine().bda()[offset + 1] << 8; }
  void SetBdaWord(uint16_t offset, uint16_t value) {
    machine().bda()[offset] = static_cast<uint8_t>(value);
    machine().bda()[offset + 1] = static_cast<uint8_t>(value >> 8);
  }
};

// The ring has 16 slots, but a full one would have head equal to tail, which means empty, so one
// slot stays free.
TEST_F(KeyboardTest, HoldsFifteenKeysAndLosesTheSixteenth) {
  for (uint16_t k = 1; k <= 15; ++k) EXPECT_TRUE(keyboard().Push(k)) << k;
  EXPECT_FALSE(keyboard().Push(16));
  EXPECT_EQ(keyboard().Count(), 15u);
  for (uint16_t k = 1; k <= 15; ++k) EXPECT_EQ(keyboard().Pop(), k);
  EXPECT_TRUE(keyboard().Empty());
  EXPECT_EQ(keyboard().Pop(), 0);
}

TEST_F(KeyboardTest, RingWrapsInsideTheDataArea) {
  for (uint16_t k = 1; k <= 100; ++k) {
    ASSERT_TRUE(keyboard().Push(k));
    ASSERT_TRUE(keyboard().Push(k + 1000));
    EXPECT_EQ(keyboard().Pop(), k);
    EXPECT_EQ(keyboard().Pop(), k + 1000);
    const uint16_t head = BdaWord(0x1A);
    EXPECT_GE(head, 0x1E);
    EXPECT_LT(head, 0x3E);
  }
  EXPECT_EQ(BdaWord(0x80), 0x1E);
  EXPECT_EQ(BdaWord(0x82), 0x3E);
}

TEST_F(KeyboardTest, LivesInTheDataAreaWhereProgramsFindIt) {
  keyboard().Push(0x1C0D);
  keyboard().Push(0x011B);
  EXPECT_EQ(BdaWord(BdaWord(0x1A)), 0x1C0D);
  // Emptying the buffer the way some programs do: head = tail.
  SetBdaWord(0x1A, BdaWord(0x1C));
  EXPECT_TRUE(keyboard().Empty());
}

TEST_F(KeyboardTest, PointersOutsideTheRingCountAsEmptyAndAreRepaired) {
  // In turn: below the ring, inside it but between two slots, just past its end, and far outside.
  for (uint16_t bad : {uint16_t{0x0000}, uint16_t{0x1F}, uint16_t{0x3E}, uint16_t{0xFFFE}}) {
    SetBdaWord(0x1C, bad);
    EXPECT_TRUE(keyboard().Empty()) << bad;
    EXPECT_EQ(keyboard().Peek(), 0);
    EXPECT_TRUE(keyboard().Push(0x3920));
    EXPECT_EQ(keyboard().Pop(), 0x3920);
  }
}

}  // namespace
