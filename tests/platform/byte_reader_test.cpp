/*
 * Checks that ByteReader takes little-endian values in order and that a read or sub-reader asking
 * for too much marks it as failed.
 */
#include "platform/byte_reader.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(ByteReader, ReadsLittleEndianAndFailsStickyAtTheEnd) {
  const std::array<uint8_t, 7> bytes{0x11, 0xAF, 0x78, 0x56, 0x34, 0x12, 0xFF};
  platform::ByteReader r(bytes);
  EXPECT_EQ(r.U16(), 0xAF11);
  EXPECT_EQ(r.U32(), 0x12345678u);
  EXPECT_EQ(r.Remaining(), 1u);
  EXPECT_FALSE(r.Failed());
  EXPECT_EQ(r.U16(), 0);  // one byte left: a word does not fit
  EXPECT_TRUE(r.Failed());
  // The failed word used up the last byte too: FFh is not returned, and the reader stands at its
  // end.
  EXPECT_EQ(r.U8(), 0);
  EXPECT_TRUE(r.AtEnd());
}

TEST(ByteReader, SubReaderIsCutToWhatRemains) {
  const std::array<uint8_t, 4> bytes{1, 2, 3, 4};
  platform::ByteReader r(bytes);
  r.Skip(1);
  platform::ByteReader sub = r.Sub(10);
  EXPECT_TRUE(r.Failed());
  EXPECT_EQ(sub.Size(), 3u);
  EXPECT_EQ(sub.U8(), 2);
  EXPECT_TRUE(sub.Bytes(5).empty());
  EXPECT_TRUE(sub.Failed());
}

}  // namespace
