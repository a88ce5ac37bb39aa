// The voice buffer: the block plan, loading from an open file and from a named file, every
// failure path, release and destruction, and the heap it uses.
#include <filesystem>
#include <limits>
#include <utility>

#include "voice_test_support.h"

namespace voice_test {
namespace {

using voice::VoiceBlockSize;
using voice::VoiceBuffer;

// Drives VoiceBuffer on the emulated machine, with sound files written to its root directory
// before the machine starts. A test typically notes MemAvail once the empty buffer exists, loads
// through LoadFrom or LoadFile, and then compares the buffer's fields, the file position, the
// pending I/O result and the free heap. Because that baseline already counts the buffer object, a
// return to it means every block went back. IoResult clears the result it reports, so a test reads
// it once for each expected error.
constexpr int32_t B = static_cast<int32_t>(VoiceBlockSize);

// Takes every byte the heap has left, in blocks it can give; gives them back when it goes.
struct HeapFiller {
  // Each length is kept beside its pointer because FreeMem has to be given the length that GetMem
  // was asked for.
  std::vector<std::pair<void*, uint32_t>> held;
  HeapFiller() {
    while (platform::MaxAvail() > 0) {
      // The heap may be in several pieces, so the largest is measured afresh on each pass and the
      // loop ends only when no piece is left.
      const auto size = std::min<uint32_t>(static_cast<uint32_t>(platform::MaxAvail()), VoiceBlockSize);
      void* block = platform::GetMem(size);
      // Without this exit, a refused request would leave MaxAvail above zero and the loop would
      // never end.
      if (block == nullptr) break;
      held.emplace_back(block, size);
    }
  }
  ~HeapFiller() {
    for (auto& [block, size] : held) platform::FreeMem(block, size);
  }
};

using VoiceBufferTest = VoiceTest;

// A failed load does not cost the caller the object: New still returns a buffer, and Loaded tells
// that it holds nothing.
TEST_F(VoiceBufferTest, NewWithoutNameGivesEmptyUnloadedBuffer) {
  StartVoiceMachine();
  OwnedBuffer buffer(VoiceBuffer::New(""));
  ASSERT_NE(buffer.get(), nullptr);
  ExpectEmpty(*buffer);
  EXPECT_FALSE(buffer->Loaded);
}

TEST_F(VoiceBufferTest, NewWithNameLoadsTheFile) {
  WriteSound("SOUND.VOC", 70000);
  StartVoiceMachine();
  OwnedBuffer buffer(VoiceBuffer::New("SOUND.VOC"));
  ASSERT_NE(buffer.get(), nullptr);
  EXPECT_TRUE(buffer->Loaded);
  ExpectHolds(*buffer, 70000, 2);
}

// Null from New means that the object itself got no memory. The filler is declared after the
// machine starts, since it takes its blocks from that machine's heap.
TEST_F(VoiceBufferTest, NewOnAFullHeapGivesNull) {
  StartVoiceMachine(64);
  HeapFiller filler;
  ASSERT_EQ(platform::MemAvail(), 0);
  EXPECT_EQ(VoiceBuffer::New(""), nullptr);
}

// The number of blocks is size / B + 1, so the last block is always shorter than B and may hold 0
// bytes. For example, 3 * B gives three full blocks and an empty fourth, while 4 * B would need
// five and is refused before any read.
TEST_F(VoiceBufferTest, LoadFromFollowsTheBlockPlan) {
  struct Case {
    const char* label;
    int32_t size;
    bool accepted;
    int blocks;
  };
  const Case cases[] = {
      {"nothing: one block of 0 bytes", 0, true, 1},
      {"a byte short of a block", B - 1, true, 1},
      {"one whole block and an empty one", B, true, 2},
      {"a block and one byte", B + 1, true, 2},
      {"three whole blocks and an empty one", 3 * B, true, 4},
      {"the largest size", 4 * B - 1, true, 4},
      {"four whole blocks would need a fifth", 4 * B, false, 0},
      {"negative", -1, false, 0},
      {"most negative", std::numeric_limits<int32_t>::min(), false, 0},
  };
  // The file is longer than every size in the table, so a refusal can only come from the size and
  // not from the file running out.
  WriteSound("SOUND.VOC", 4 * B + 10);
  StartVoiceMachine();
  OwnedBuffer buffer(VoiceBuffer::New(""));
  const int32_t free_when_empty = platform::MemAvail();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Opened anew for each case, so the position starts at 0 and afterwards equals the number of
    // bytes taken.
    platform::FileVar file = OpenBytes("SOUND.VOC");
    EXPECT_EQ(buffer->LoadFrom(file, c.size), c.accepted);
    EXPECT_EQ(buffer->Loaded, c.accepted);
    if (c.accepted) {
      ExpectHolds(*buffer, c.size, c.blocks);
      EXPECT_EQ(platform::FilePos(file), c.size);
    } else {
      ExpectEmpty(*buffer);
      EXPECT_EQ(platform::FilePos(file), 0) << "a refused size reads nothing";
    }
    EXPECT_EQ(platform::IoResult(), 0);
    buffer->Release();
    EXPECT_EQ(platform::MemAvail(), free_when_empty) << "every block freed with its own length";
    platform::Close(file);
  }
}

TEST_F(VoiceBufferTest, LoadFromReplacesThePreviousContents) {
  WriteSound("SOUND.VOC", 3 * B);
  StartVoiceMachine();
  OwnedBuffer buffer(VoiceBuffer::New(""));
  const int32_t free_when_empty = platform::MemAvail();
  platform::FileVar file = OpenBytes("SOUND.VOC");
  ASSERT_TRUE(buffer->LoadFrom(file, 2 * B + 5));
  // The first load left the position at 2 * B + 5; going back to 0 makes the second load take the
  // file's first 304 bytes.
  platform::Seek(file, 0);
  ASSERT_TRUE(buffer->LoadFrom(file, 304));
  ExpectHolds(*buffer, 304, 1);
  EXPECT_EQ(platform::MemAvail(), free_when_empty - 304) << "only the new block is held";
  platform::Close(file);
}

// A short read in any block undoes the whole load, including blocks already filled. With a file of
// exactly B bytes and B + 1 asked, the first block reads completely and the second, of one byte,
// gets nothing. The memory is returned but the file position is not put back, so a caller who
// wants to try again must seek.
TEST_F(VoiceBufferTest, FileEndingInsideABlockFailsAndLeavesTheFileAtItsEnd) {
  struct Case {
    const char* label;
    size_t file_size;
    int32_t asked;
  };
  const Case cases[] = {
      {"inside the first block", 1000, 2000},
      {"inside the second block", 70000, 100000},
      {"at the end of a whole block", size_t{VoiceBlockSize}, B + 1},
      {"an empty file", 0, 1},
  };
  for (const auto& c : cases) WriteSound(std::string("F") + std::to_string(c.file_size) + ".VOC", c.file_size);
  StartVoiceMachine();
  OwnedBuffer buffer(VoiceBuffer::New(""));
  const int32_t free_when_empty = platform::MemAvail();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    platform::FileVar file = OpenBytes(std::string("F") + std::to_string(c.file_size) + ".VOC");
    EXPECT_FALSE(buffer->LoadFrom(file, c.asked));
    EXPECT_FALSE(buffer->Loaded);
    ExpectEmpty(*buffer);
    EXPECT_EQ(platform::MemAvail(), free_when_empty);
    EXPECT_EQ(platform::FilePos(file), static_cast<int32_t>(c.file_size)) << "what was read stays consumed";
    platform::Close(file);
  }
}

// The request of 3 * B - 100 is planned as B, B and B - 100 bytes. The position ending at 2 * B
// shows that each block is allocated and read before the next is requested, so a lack of memory
// can appear after part of the file has been consumed.
TEST_F(VoiceBufferTest, TooLittleMemoryForTheThirdBlockFreesTheFirstTwo) {
  WriteSound("SOUND.VOC", 3 * B);
  StartVoiceMachine(150);
  OwnedBuffer buffer(VoiceBuffer::New(""));
  const int32_t free_when_empty = platform::MemAvail();
  ASSERT_GE(free_when_empty, 2 * B);
  ASSERT_LT(free_when_empty - 2 * B, B - 100) << "the heap must hold two blocks, not three";

  platform::FileVar file = OpenBytes("SOUND.VOC");
  EXPECT_FALSE(buffer->LoadFrom(file, 3 * B - 100));
  ExpectEmpty(*buffer);
  EXPECT_FALSE(buffer->Loaded);
  EXPECT_EQ(platform::MemAvail(), free_when_empty);
  EXPECT_EQ(platform::FilePos(file), 2 * B);
  EXPECT_EQ(platform::IoResult(), 0) << "too little memory is no I/O error";
  platform::Close(file);
}

TEST_F(VoiceBufferTest, AllocationThatFailsDespiteEnoughFreeMemoryFailsTheLoad) {
  WriteSound("SOUND.VOC", B);
  StartVoiceMachine(160);
  OwnedBuffer buffer(VoiceBuffer::New(""));
  // Two free pieces of 60000 bytes between held ones: enough in total, too small for one block.
  void* first = platform::GetMem(60000);
  // These 8 bytes stay held between the two large pieces, so that freeing both cannot join them
  // into one piece big enough for the block.
  void* keep1 = platform::GetMem(8);
  void* second = platform::GetMem(60000);
  // Takes what remains after the three requests, leaving the two pieces freed below as the only
  // free memory.
  HeapFiller rest;
  platform::FreeMem(first, 60000);
  platform::FreeMem(second, 60000);
  ASSERT_GE(platform::MemAvail(), B);
  ASSERT_LT(platform::MaxAvail(), B);

  platform::FileVar file = OpenBytes("SOUND.VOC");
  EXPECT_FALSE(buffer->LoadFrom(file, B - 1));
  ExpectEmpty(*buffer);
  // Allocation comes before the read, so a block that cannot be had leaves the file untouched.
  EXPECT_EQ(platform::FilePos(file), 0);
  platform::Close(file);
  platform::FreeMem(keep1, 8);
}

// The file holds 39 whole records, more than the 30 asked for, so the refusal comes from the
// record size and not from a short file. Read as records, those 30 would put 3840 bytes into a
// 30-byte block.
TEST_F(VoiceBufferTest, LoadFromFileWithLargerRecordsIsRefusedWithoutReading) {
  // Records of 128 bytes would make a block's read fill 128 times its length.
  WriteSound("SOUND.VOC", 5000);
  StartVoiceMachine();
  OwnedBuffer buffer(VoiceBuffer::New(""));
  platform::FileVar file;
  platform::Assign(file, "SOUND.VOC");
  platform::Reset(file, 128);
  ASSERT_EQ(platform::IoResult(), 0);
  EXPECT_FALSE(buffer->LoadFrom(file, 30));
  ExpectEmpty(*buffer);
  EXPECT_EQ(platform::FilePos(file), 0);
  platform::Close(file);
}

TEST_F(VoiceBufferTest, ReadErrorFailsTheLoadAndStaysPending) {
  StartVoiceMachine();
  OwnedBuffer buffer(VoiceBuffer::New(""));
  platform::FileVar never_opened;
  // Assign only gives the variable a name; with no Reset the file is not open and the first read
  // fails.
  platform::Assign(never_opened, "SOUND.VOC");
  EXPECT_FALSE(buffer->LoadFrom(never_opened, 100));
  ExpectEmpty(*buffer);
  EXPECT_EQ(platform::IoResult(), 103) << "the read's error is left for the caller";
}

// LoadFile follows the same block plan with the file's own size, so an empty file counts as
// loaded, with one block of 0 bytes. Nothing is released between rounds: each load has to replace
// the one before.
TEST_F(VoiceBufferTest, LoadFileReadsTheWholeFile) {
  struct Case {
    const char* label;
    size_t size;
    int blocks;
  };
  const Case cases[] = {
      {"empty file", 0, 1},
      {"small file", 1000, 1},
      {"a block and a bit", size_t{VoiceBlockSize} + 7, 2},
      {"the largest file", 4 * size_t{VoiceBlockSize} - 1, 4},
  };
  for (const auto& c : cases) WriteSound(std::string("S") + std::to_string(c.size) + ".VOC", c.size);
  StartVoiceMachine();
  OwnedBuffer buffer(VoiceBuffer::New(""));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_TRUE(buffer->LoadFile(std::string("S") + std::to_string(c.size) + ".VOC"));
    EXPECT_TRUE(buffer->Loaded);
    ExpectHolds(*buffer, static_cast<int32_t>(c.size), c.blocks);
  }
}

// When the name cannot be opened, only Loaded changes; Blocks, BlockCount and Size still describe
// the previous sound. Code that uses the buffer must therefore look at Loaded, and the old memory
// stays held until the next release.
TEST_F(VoiceBufferTest, LoadFileOfAMissingFileKeepsTheOldBlocksUnloaded) {
  WriteSound("OLD.VOC", 100);
  const auto read_only = root().Write("RDONLY.VOC", PatternBytes(50));
  std::filesystem::permissions(read_only, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                              std::filesystem::perms::others_read);
  root().MakeDir("SUBDIR");
  StartVoiceMachine();
  OwnedBuffer buffer(VoiceBuffer::New(""));
  const int32_t free_when_empty = platform::MemAvail();
  for (const char* name : {"", "NOSUCH.VOC", "SUBDIR", "NODIR\\X.VOC"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(buffer->LoadFile("OLD.VOC"));
    // Remembered to show that the kept block is the very one loaded before, not merely one of
    // equal size.
    uint8_t* const old_block = buffer->Blocks[0];
    EXPECT_FALSE(buffer->LoadFile(name));
    EXPECT_FALSE(buffer->Loaded);
    EXPECT_EQ(buffer->BlockCount, 1);
    EXPECT_EQ(buffer->Size, 100);
    EXPECT_EQ(buffer->Blocks[0], old_block);
    EXPECT_EQ(platform::IoResult(), 0) << "the existence test reads its own result";
    buffer->Release();
    EXPECT_EQ(platform::MemAvail(), free_when_empty) << "the next release frees the kept blocks";
  }
  // The drive is write-protected as a whole: a file nobody may write loads as any other.
  EXPECT_TRUE(buffer->LoadFile("RDONLY.VOC"));
  EXPECT_EQ(buffer->Size, 50);
  EXPECT_EQ(platform::IoResult(), 0);
  EXPECT_EQ(std::filesystem::file_size(read_only), 50u);
}

// Once the file has been found, a refusal empties the buffer, unlike a missing file, which keeps
// the old blocks. HUGE.VOC would fit the plan with three blocks, so it is the heap that refuses
// it.
TEST_F(VoiceBufferTest, LoadFileRefusalsEmptyTheBufferAndCloseTheFile) {
  WriteSound("OLD.VOC", 100);
  WriteSound("BIG.VOC", 4 * size_t{VoiceBlockSize});
  WriteSound("HUGE.VOC", 150000);
  StartVoiceMachine(128);
  OwnedBuffer buffer(VoiceBuffer::New(""));
  const int32_t free_when_empty = platform::MemAvail();
  ASSERT_LT(free_when_empty, 150000);
  // More rounds than DOS has handles: a file left open on any path would make a later open fail.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(buffer->LoadFile("OLD.VOC"));
    EXPECT_FALSE(buffer->LoadFile("BIG.VOC")) << "too large for four blocks";
    ExpectEmpty(*buffer);
    // Loaded again so that the second refusal also starts from a full buffer; otherwise finding it
    // empty would prove nothing.
    ASSERT_TRUE(buffer->LoadFile("OLD.VOC"));
    EXPECT_FALSE(buffer->LoadFile("HUGE.VOC")) << "more than the free heap";
    ExpectEmpty(*buffer);
    EXPECT_FALSE(buffer->Loaded);
    EXPECT_EQ(platform::MemAvail(), free_when_empty);
  }
}

// Names match without regard to case, and a directory or an empty name does not count as a file.
// The test leaves no I/O result behind in either outcome.
TEST_F(VoiceBufferTest, FileExistsOpensWithReadAndWriteAccess) {
  WriteSound("THERE.VOC", 10);
  const auto read_only = root().Write("RDONLY.VOC", PatternBytes(10));
  std::filesystem::permissions(read_only, std::filesystem::perms::owner_read);
  root().MakeDir("SUBDIR");
  StartVoiceMachine();
  struct Case {
    const char* name;
    bool exists;
  };
  for (const Case& c : {Case{"THERE.VOC", true}, Case{"there.voc", true}, Case{"", false},
                        Case{"NOSUCH.VOC", false}, Case{"RDONLY.VOC", true}, Case{"SUBDIR", false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VoiceBuffer::FileExists(c.name), c.exists);
    EXPECT_EQ(platform::IoResult(), 0);
  }
}

TEST_F(VoiceBufferTest, FileExistsLeavesAnEarlierPendingResult) {
  WriteSound("THERE.VOC", 10);
  StartVoiceMachine();
  for (const char* name : {"THERE.VOC", "NOSUCH.VOC"}) {
    SCOPED_TRACE(name);
    // Set in each round, because reading the result at the end of the round clears it.
    platform::SetIoResult(100);
    // Wrapped in string_view to compare the characters; two plain pointers would compare
    // addresses.
    EXPECT_EQ(VoiceBuffer::FileExists(name), std::string_view(name) == "THERE.VOC");
    EXPECT_EQ(platform::IoResult(), 100);
  }
}

TEST_F(VoiceBufferTest, ReleaseTwiceFreesOnce) {
  WriteSound("SOUND.VOC", 2 * B);
  StartVoiceMachine();
  OwnedBuffer buffer(VoiceBuffer::New("SOUND.VOC"));
  const int32_t free_when_loaded = platform::MemAvail();
  buffer->Release();
  const int32_t free_after_release = platform::MemAvail();
  // The file of 2 * B bytes is held as three blocks, the last of 0 bytes, so exactly 2 * B comes
  // back.
  EXPECT_EQ(free_after_release, free_when_loaded + 2 * B);
  ExpectEmpty(*buffer);
  // Loaded reports how the last load went, not whether blocks are held now, so after a release it
  // cannot be used to decide that Blocks may be read.
  EXPECT_TRUE(buffer->Loaded) << "release leaves the load's flag";
  buffer->Release();
  EXPECT_EQ(platform::MemAvail(), free_after_release);
  ExpectEmpty(*buffer);
}

TEST_F(VoiceBufferTest, DoneReleasesAndFreesTheObjectOnlyWhenAsked) {
  WriteSound("SOUND.VOC", 5000);
  StartVoiceMachine();
  const int32_t free_at_start = platform::MemAvail();
  VoiceBuffer* buffer = VoiceBuffer::New("SOUND.VOC");
  ASSERT_NE(buffer, nullptr);
  // The heap fell by the object plus its single 5000-byte block; taking off the 5000 leaves the
  // object's own size.
  const int32_t object_size = free_at_start - platform::MemAvail() - 5000;
  ASSERT_GT(object_size, 0);

  buffer->Done(false);
  ExpectEmpty(*buffer);
  EXPECT_EQ(platform::MemAvail(), free_at_start - object_size) << "the object stays";
  // Done may follow an earlier Done(false): the blocks are already gone, so this call gives back
  // only the object.
  buffer->Done(true);
  EXPECT_EQ(platform::MemAvail(), free_at_start);
}

// A derived type whose loader and release count their calls: the buffer's own operations must
// reach them through the table.
class CountingBuffer : public VoiceBuffer {
 public:
  int load_file_calls = 0;
  int release_calls = 0;
  bool LoadFile(std::string_view name) override {
    ++load_file_calls;
    // Both overrides pass the call on to the base, so counting leaves the behaviour unchanged.
    return VoiceBuffer::LoadFile(name);
  }
  void Release() override {
    ++release_calls;
    VoiceBuffer::Release();
  }
};

TEST_F(VoiceBufferTest, OwnOperationsCallLoadFileAndReleaseThroughTheTable) {
  WriteSound("SOUND.VOC", 100);
  StartVoiceMachine();
  // A local object, not one from the machine's heap, so it must end with Done(false); Done(true)
  // would return memory that heap never gave out.
  CountingBuffer buffer;
  buffer.Init("");
  // Init calls LoadFile even for an empty name. That load finds no file, which is why no release
  // is counted.
  EXPECT_EQ(buffer.load_file_calls, 1);
  EXPECT_EQ(buffer.release_calls, 0);

  platform::FileVar file = OpenBytes("SOUND.VOC");
  EXPECT_TRUE(buffer.LoadFrom(file, 100));
  platform::Close(file);
  // A successful LoadFrom releases once, to clear the old contents before the new blocks are
  // taken.
  EXPECT_EQ(buffer.release_calls, 1);
  EXPECT_TRUE(buffer.LoadFile("SOUND.VOC"));
  // Still a single release for the whole LoadFile call, however the work is divided between the
  // two loaders.
  EXPECT_EQ(buffer.release_calls, 2);
  EXPECT_FALSE(buffer.LoadFile("NOSUCH.VOC"));
  EXPECT_EQ(buffer.release_calls, 2) << "a missing file releases nothing";
  buffer.Done(false);
  EXPECT_EQ(buffer.release_calls, 3);
}

}  // namespace
}  // namespace voice_test
