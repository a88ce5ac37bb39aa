#include "voice/voice_buffer.h"

#include <algorithm>
#include <new>

#include "voice/voice_driver.h"

namespace voice {

namespace {

// The data are read byte-wise: a file opened with larger records would have BlockRead fill
// a block with that many times its length.
constexpr uint16_t ByteRecords = 1;

uint16_t NextBlockLength(int32_t& remaining) {
  const auto length = static_cast<uint16_t>(std::min<int32_t>(remaining, VoiceBlockSize));
  remaining -= length;
  return length;
}

}  // namespace

VoiceBuffer* VoiceBuffer::New(std::string_view file_name) {
  void* memory = platform::GetMem(sizeof(VoiceBuffer));
  if (memory == nullptr) return nullptr;
  auto* buffer = new (memory) VoiceBuffer();
  buffer->Init(file_name);
  return buffer;
}

void VoiceBuffer::Init(std::string_view file_name) {
  std::fill(std::begin(Blocks), std::end(Blocks), nullptr);
  BlockCount = 0;
  Size = 0;
  // Through the table, so that a derived type's loader takes the name; an empty name leaves
  // an empty buffer, and what the load reports is of no interest here.
  (void)LoadFile(file_name);
}

bool VoiceBuffer::LoadFile(std::string_view file_name) {
  Loaded = false;
  // A missing file releases nothing: the old blocks stay until the next release, load or Done.
  if (!FileExists(file_name)) return false;
  Release();
  platform::FileVar file;
  platform::Assign(file, file_name);
  platform::Reset(file, ByteRecords);
  if (!file.open) return false;
  Size = platform::FileSize(file);
  // The whole size is measured against the total free heap, not the largest free piece: the
  // data go into separate blocks, and each block is tested again before it is taken.
  if (!SizeAccepted(Size) || platform::MemAvail() < Size) {
    Size = 0;
    platform::Close(file);
    return false;
  }
  PlanBlocks();
  const bool loaded = LoadBlocks(file);
  platform::Close(file);
  if (!loaded) return false;
  Loaded = true;
  return true;
}

bool VoiceBuffer::LoadFrom(platform::FileVar& file, int32_t size) {
  Loaded = false;
  Release();
  Size = size;
  if (!SizeAccepted(Size) || (file.open && file.record_size != ByteRecords)) {
    BlockCount = 0;
    Size = 0;
    return false;
  }
  PlanBlocks();
  if (!LoadBlocks(file)) return false;
  Loaded = true;
  return true;
}

void VoiceBuffer::Release() {
  StopOutputOfBlocks();
  FreeBlocks();
}

void VoiceBuffer::Play() {
  // A buffer of 1 to 26 bytes holds at most the VOC file header: the address 26 bytes into
  // block 0 would lie at or past the block's end, so such a buffer plays nothing, like an
  // empty one.
  if (!Voice.DriverPresent || !Loaded || Size <= VocHeaderSize) return;
  StopVoice();
  PlayVoiceData(Blocks[0]);
}

void VoiceBuffer::Done(bool free_self) {
  Release();
  if (!free_self) return;
  this->~VoiceBuffer();
  platform::FreeMem(this, sizeof(VoiceBuffer));
}

bool VoiceBuffer::FileExists(std::string_view name) {
  if (name.empty()) return false;
  // The answer comes from this open and close alone; a result left pending by an earlier
  // operation is put back for whoever reads it.
  const uint16_t earlier = platform::IoResult();
  platform::FileVar file;
  platform::Assign(file, name);
  // The default access mode asks for reading and writing, which the write-protected drive
  // grants to any file that may be read; one that may not be read counts as missing.
  platform::Reset(file, ByteRecords);
  if (file.open) platform::Close(file);
  const bool exists = platform::IoResult() == 0;
  if (earlier != 0) platform::SetIoResult(earlier);
  return exists;
}

bool VoiceBuffer::SizeAccepted(int32_t size) { return size >= 0 && size <= MaxVoiceSize; }

void VoiceBuffer::PlanBlocks() {
  // One block is added even when the division leaves no remainder: a whole multiple of the
  // block size ends in a block of 0 bytes.
  BlockCount = static_cast<uint8_t>(Size / int32_t{VoiceBlockSize} + 1);
}

bool VoiceBuffer::LoadBlocks(platform::FileVar& file) {
  int32_t remaining = Size;
  for (uint8_t i = 0; i < BlockCount; ++i) {
    if (!LoadBlock(file, i, NextBlockLength(remaining))) {
      // The blocks taken so far are a prefix of the plan and the rest are null, so freeing
      // along the plan gives each its own length. What was read stays consumed.
      FreeBlocks();
      return false;
    }
  }
  return true;
}

bool VoiceBuffer::LoadBlock(platform::FileVar& file, uint8_t index, uint16_t length) {
  if (platform::MemAvail() < length) return false;
  // A block of 0 bytes takes no memory and reads nothing: its entry stays null.
  if (length == 0) return true;
  auto* block = static_cast<uint8_t*>(platform::GetMem(length));
  if (block == nullptr) return false;
  Blocks[index] = block;
  uint16_t bytes_read = 0;
  // A read error counts as a short read; its code stays pending for the caller's next check.
  platform::BlockRead(file, block, length, bytes_read);
  return bytes_read == length;
}

void VoiceBuffer::FreeBlocks() {
  int32_t remaining = Size;
  for (uint8_t i = 0; i < BlockCount; ++i) {
    const uint16_t length = NextBlockLength(remaining);
    if (Blocks[i] != nullptr) platform::FreeMem(Blocks[i], length);
    Blocks[i] = nullptr;
  }
  BlockCount = 0;
  Size = 0;
}

void VoiceBuffer::StopOutputOfBlocks() {
  // A reload while this sound plays would free blocks under the driver before Play stops it:
  // output started from these blocks is stopped first, so the driver never reads a freed one.
  if (Voice.DriverPresent && BlockCount > 0 && Blocks[0] != nullptr && OutputBlock() == Blocks[0]) {
    StopVoice();
  }
}

}  // namespace voice
