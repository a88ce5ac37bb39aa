/*
 * Builds small FLI files in memory, lets the reader play them one frame per call, and checks what
 * each call leaves behind. Tests of frames go through Open, which leaves file_ just past the
 * 128-byte header, and ReadFliFrame then moves the position on. Pictures are judged by single
 * pixels and sounds by the buffer in the global fli::Fli, with the file position, the I/O result
 * and the machine's clock as further witnesses. A one-pixel frame placed after the frame under
 * test shows that the reader found its way to the next one.
 */
#include "fli/fli_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fli_fixture.h"
#include "platform/runtime.h"

namespace {

using Bytes = std::vector<uint8_t>;
using fli_writer::RawChunk;

// A recording sound driver: the function numbers it was called with.
std::vector<uint16_t> g_driver_calls;
void RecordingDriver(uint16_t function, const uint8_t*) { g_driver_calls.push_back(function); }

class ReaderTest : public fli_test::FliTest {
 protected:
  void SetUp() override {
    FliTest::SetUp();
    g_driver_calls.clear();
  }
  // The voice buffer hangs on a global that outlives the test, so it is released and its pointer
  // cleared; otherwise the next test would start with this one's buffer. The pointer is still null
  // when no sound was read or there was no heap for it.
  void TearDown() override {
    if (file_.open) platform::Close(file_);
    if (fli::Fli.SoundFrameBuffer != nullptr) fli::Fli.SoundFrameBuffer->Done(true);
    fli::Fli.SoundFrameBuffer = nullptr;
    FliTest::TearDown();
  }
  // A failed ASSERT here returns from Open only, not from the test that called it.
  void Open(const Bytes& bytes) {
    ASSERT_TRUE(fli::OpenFli(Put("T.FLI", bytes), file_));
    ASSERT_EQ(platform::FilePos(file_), 128);
  }
  int32_t Pos() { return platform::FilePos(file_); }

  platform::FileVar file_;
};

// The magic is stored low byte first: 0xAF11 becomes 0x11 at offset 4 and 0xAF at offset 5.
Bytes Header(uint16_t magic = 0xAF11) {
  Bytes h(128, 0);
  h[4] = static_cast<uint8_t>(magic & 0xFF);
  h[5] = static_cast<uint8_t>(magic >> 8);
  return h;
}

// Takes heap blocks until no block of `size` bytes is left, and gives them back at the end.
class HeapHog {
 public:
  explicit HeapHog(uint32_t size) {
    for (uint32_t block : {65528u, 4096u, 64u, 8u}) {
      // Blocks smaller than the asked size are left for the code under test: with 30000 only the
      // 65528 step runs, with 8 all four do.
      if (block < size) break;
      while (void* p = platform::GetMem(block)) blocks_.emplace_back(p, block);
    }
    // With a size of 0 the loop below would never end, as MaxAvail() >= 0 holds even on a full
    // heap.
    if (size < 8) size = 8;
    while (platform::MaxAvail() >= static_cast<int32_t>(size)) {
      blocks_.emplace_back(platform::GetMem(size), size);
    }
  }
  ~HeapHog() {
    for (auto [p, size] : blocks_) platform::FreeMem(p, size);
  }

 private:
  std::vector<std::pair<void*, uint32_t>> blocks_;
};

// One line-0 pixel at column x, as an FLI_LC chunk.
RawChunk PixelChunk(uint8_t x, uint8_t value) { return {fli::FliLc, {0, 0, 1, 0, 1, x, 1, value}}; }

TEST_F(ReaderTest, FilesThatAreNotFliAreRefusedAndClosed) {
  const Bytes header = Header();
  Bytes flc = Header(0xAF12);
  Bytes swapped = Header(0x11AF);
  struct Case {
    std::string name;
    Bytes bytes;
  };
  // 127 bytes is one short of a whole header, although the magic in it is right.
  const std::vector<Case> cases = {
      {"empty", {}}, {"short header", Bytes(header.begin(), header.begin() + 127)},
      {"FLC magic", flc}, {"magic bytes swapped", swapped}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int closes = CountEvents("close");
    platform::FileVar f;
    EXPECT_FALSE(fli::OpenFli(Put("BAD.FLI", c.bytes), f));
    EXPECT_FALSE(f.open);
    EXPECT_EQ(CountEvents("close"), closes + 1);
    EXPECT_EQ(platform::IoResult(), 0);  // refused quietly, nothing left pending
  }
}

// The drive is write-protected as a whole: read and write access opens a read-only file.
TEST_F(ReaderTest, AMissingFileIsRefusedAndAReadOnlyOneOpens) {
  platform::FileVar f;
  EXPECT_FALSE(fli::OpenFli("NONE.FLI", f));
  const auto path = root().Write("RO.FLI", fli_test::CountingFli(2));
  std::filesystem::permissions(path, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                         std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  ASSERT_TRUE(fli::OpenFli("RO.FLI", f));
  EXPECT_EQ(fli::Fli.Header.FrameCount, 2);
  // TearDown closes only file_, so this local file is closed by hand.
  platform::Close(f);
  EXPECT_EQ(platform::IoResult(), 0);
}

TEST_F(ReaderTest, AnyFrameTypeButSoundIsAPicture) {
  fli_writer::FliWriter w;
  w.AddRawFrame({PixelChunk(0, 5)}, 0xF1FA);
  w.AddRawFrame({PixelChunk(1, 6)}, 0x1234);
  w.AddRawFrame({PixelChunk(2, 7)}, 0x0000);
  Open(w.Finish());
  // Each chunk changes one pixel in a column of its own, so all three can be checked after the
  // last frame.
  for (int i = 0; i < 3; ++i) fli::ReadFliFrame(file_);
  EXPECT_EQ(Pixel(0), 5);
  EXPECT_EQ(Pixel(1), 6);
  EXPECT_EQ(Pixel(2), 7);
}

TEST_F(ReaderTest, FrameSizesBelowAndAtTheHeaderSizeHaveNoData) {
  for (uint32_t frame_size : {16u, 8u, 0u}) {
    SCOPED_TRACE(frame_size);
    // The pass before left 9 at column 4, which would spoil the check that the empty frame draws
    // nothing.
    std::fill_n(screen::Screen.DrawPage, screen::ScreenPageSize, 0);
    fli_writer::FliWriter w;
    // ChunkCount 1 on a frame without data: there is no chunk to find.
    w.AddRawFrame({}, 0xF1FA, uint16_t{1}, frame_size);
    w.AddRawFrame({PixelChunk(4, 9)});
    Open(w.Finish());
    const int64_t before = machine().NowNs();
    fli::ReadFliFrame(file_);
    // The 16-byte frame header is passed even when the frame claims 8 or 0 bytes, so a bad size
    // cannot hold the reader in place.
    EXPECT_EQ(Pos(), 128 + 16);
    EXPECT_EQ(Pixel(4), 0);
    EXPECT_GT(machine().NowNs(), before);
    EXPECT_TRUE(JustAfterARetrace());  // still waited for the retrace
    fli::ReadFliFrame(file_);
    EXPECT_EQ(Pixel(4), 9);
    platform::Close(file_);
  }
}

TEST_F(ReaderTest, AFrameLargerThanAHeapBlockDecodesWhatFitsAndGoesOnAfterIt) {
  fli_writer::FliWriter w;
  // The second chunk lies beyond the first 65528 bytes of data and is not drawn.
  w.AddRawFrame({PixelChunk(0, 1), {99, Bytes(70000, 0)}, PixelChunk(1, 2)});
  w.AddRawFrame({PixelChunk(2, 3)});
  const Bytes file = w.Finish();
  Open(file);
  fli::ReadFliFrame(file_);
  EXPECT_EQ(Pixel(0), 1);
  EXPECT_EQ(Pixel(1), 0);
  // The next frame is found from the frame's stated size, not from how much was read. A chunk is 6
  // bytes of header plus its data: 14, 70006 and 14, which with both headers puts the position at
  // 70178.
  EXPECT_EQ(Pos(), 128 + 16 + 14 + 70006 + 14);
  fli::ReadFliFrame(file_);
  EXPECT_EQ(Pixel(2), 3);
}

TEST_F(ReaderTest, WithoutHeapRoomForItsDataAFrameIsPassedOver) {
  fli_writer::FliWriter w;
  w.AddRawFrame({PixelChunk(0, 1), {99, Bytes(30000, 0)}});
  w.AddRawFrame({PixelChunk(1, 2)});
  Open(w.Finish());
  // The frame has 14 + 30006 = 30020 bytes of data, and the hog leaves no free block of even
  // 30000. It is made after Open so that only the reading runs short.
  HeapHog hog(30000);
  fli::ReadFliFrame(file_);
  EXPECT_EQ(Pixel(0), 0);
  fli::ReadFliFrame(file_);  // small enough to fit what is left
  EXPECT_EQ(Pixel(1), 2);
}

class SoundFrameTest : public ReaderTest {
 protected:
  // The sound comes first, at offset 128, so seeking there plays it again.
  Bytes WithSound(const Bytes& payload) {
    fli_writer::FliWriter w;
    w.AddSound(payload);
    w.AddRawFrame({PixelChunk(3, 4)});
    return w.Finish();
  }
  void ExpectNextFrameIsThePicture() {
    fli::ReadFliFrame(file_);
    EXPECT_EQ(Pixel(3), 4);
  }
};

TEST_F(SoundFrameTest, TheSoundGoesIntoTheOneVoiceBufferAndNothingIsDrawn) {
  const Bytes voc = fli_writer::MakeVocImage(Bytes(1000, 0x80), 8000);
  Open(WithSound(voc));
  const int64_t before = machine().NowNs();
  fli::ReadFliFrame(file_);
  ASSERT_NE(fli::Fli.SoundFrameBuffer, nullptr);
  EXPECT_TRUE(fli::Fli.SoundFrameBuffer->Loaded);
  EXPECT_EQ(fli::Fli.SoundFrameBuffer->Size, static_cast<int32_t>(voc.size()));
  // The buffer holds the whole VOC image, header included; it is short enough to lie in the first
  // block alone.
  EXPECT_EQ(Bytes(fli::Fli.SoundFrameBuffer->Blocks[0], fli::Fli.SoundFrameBuffer->Blocks[0] + voc.size()), voc);
  EXPECT_EQ(Pos(), 128 + 16 + static_cast<int32_t>(voc.size()));
  // One millisecond, far less than the roughly 14 ms between two retraces in a 70 Hz mode.
  EXPECT_LT(machine().NowNs() - before, 1'000'000);  // no retrace wait for a sound
  ExpectNextFrameIsThePicture();

  // A second sound frame reloads the same buffer.
  voice::VoiceBuffer* first = fli::Fli.SoundFrameBuffer;
  platform::Seek(file_, 128);
  fli::ReadFliFrame(file_);
  EXPECT_EQ(fli::Fli.SoundFrameBuffer, first);
}

TEST_F(SoundFrameTest, AnEmptySoundLeavesThePositionWhereItWas) {
  Open(WithSound({}));
  fli::ReadFliFrame(file_);
  ASSERT_NE(fli::Fli.SoundFrameBuffer, nullptr);
  EXPECT_EQ(fli::Fli.SoundFrameBuffer->Size, 0);
  EXPECT_EQ(Pos(), 128 + 16);
  ExpectNextFrameIsThePicture();
}

TEST_F(SoundFrameTest, ASoundTooBigForTheBufferIsPassedOverToTheNextFrame) {
  // 262122 bytes, ten more than four blocks of 65528.
  Open(WithSound(Bytes(4 * 65528 + 10, 0x80)));
  fli::ReadFliFrame(file_);
  ASSERT_NE(fli::Fli.SoundFrameBuffer, nullptr);
  EXPECT_FALSE(fli::Fli.SoundFrameBuffer->Loaded);
  EXPECT_EQ(platform::IoResult(), 0);
  ExpectNextFrameIsThePicture();
}

TEST_F(SoundFrameTest, WithoutHeapRoomForTheBufferTheSoundIsPassedOver) {
  Open(WithSound(fli_writer::MakeVocImage(Bytes(100, 0x80), 8000)));
  {
    // The inner scope gives the heap back before the picture is read, since a picture frame needs
    // a block for its data too.
    HeapHog hog(8);
    fli::ReadFliFrame(file_);
    EXPECT_EQ(fli::Fli.SoundFrameBuffer, nullptr);
  }
  ExpectNextFrameIsThePicture();
}

TEST_F(SoundFrameTest, ASoundIsPlayedOnlyWhenSoundIsEnabled) {
  voice::InstallDriverForTesting(RecordingDriver);
  const Bytes file = WithSound(fli_writer::MakeVocImage(Bytes(100, 0x80), 8000));
  Open(file);
  fli::Fli.SoundEnabled = false;
  fli::ReadFliFrame(file_);
  ASSERT_NE(fli::Fli.SoundFrameBuffer, nullptr);
  EXPECT_TRUE(fli::Fli.SoundFrameBuffer->Loaded);
  // Only the start of output is counted, so other calls to the driver do not matter.
  EXPECT_EQ(std::count(g_driver_calls.begin(), g_driver_calls.end(), voice::DriverStartOutput), 0);

  fli::Fli.SoundEnabled = true;
  platform::Seek(file_, 128);
  fli::ReadFliFrame(file_);
  // The list was not cleared in between: the 1 is the enabled pass alone, as the disabled one
  // added nothing.
  EXPECT_EQ(std::count(g_driver_calls.begin(), g_driver_calls.end(), voice::DriverStartOutput), 1);
}

}  // namespace
