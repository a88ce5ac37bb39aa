#pragma once
// A recording sound driver and sound files for the voice tests.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime.h"
#include "support/machine_fixture.h"
#include "voice/voice_buffer.h"
#include "voice/voice_driver.h"

namespace voice_test {

struct DriverCall {
  uint16_t function;
  const uint8_t* address;
  int32_t mem_avail;  // free heap at the moment of the call: shows what was still allocated
};

inline std::vector<DriverCall>& DriverCalls() {
  static std::vector<DriverCall> calls;
  return calls;
}

inline void RecordingDriver(uint16_t function, const uint8_t* address) {
  DriverCalls().push_back({function, address, platform::MemAvail()});
}

inline std::vector<uint16_t> CalledFunctions() {
  std::vector<uint16_t> functions;
  for (const auto& call : DriverCalls()) functions.push_back(call.function);
  return functions;
}

// Bytes that differ from one 64 KiB stretch to the next, so a block read at the wrong offset
// shows.
inline uint8_t PatternByte(size_t offset) {
  return static_cast<uint8_t>((offset * 13) ^ (offset >> 8) ^ (offset >> 16) * 101);
}

inline std::vector<uint8_t> PatternBytes(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = PatternByte(i);
  return bytes;
}

// A buffer on the program heap, destroyed with Done(true) when it goes out of scope.
class OwnedBuffer {
 public:
  explicit OwnedBuffer(voice::VoiceBuffer* buffer) : buffer_(buffer) {}
  OwnedBuffer(OwnedBuffer&& other) noexcept : buffer_(std::exchange(other.buffer_, nullptr)) {}
  OwnedBuffer(const OwnedBuffer&) = delete;
  OwnedBuffer& operator=(const OwnedBuffer&) = delete;
  ~OwnedBuffer() {
    if (buffer_ != nullptr) buffer_->Done(true);
  }
  voice::VoiceBuffer* get() const { return buffer_; }
  voice::VoiceBuffer* operator->() const { return buffer_; }
  voice::VoiceBuffer& operator*() const { return *buffer_; }
  voice::VoiceBuffer* Take() { return std::exchange(buffer_, nullptr); }

 private:
  voice::VoiceBuffer* buffer_;
};

// A machine with a drive, a voice module started afresh and no driver calls recorded.
class VoiceTest : public testing_support::MachineTest {
 protected:
  void StartVoiceMachine(uint32_t heap_kb = 512) {
    StartMachine(platform::DisplayClass::Vga, heap_kb);
    voice::InitVoiceModule();
    platform::ExitProc() = nullptr;
    DriverCalls().clear();
  }

  // Writes NAME into the drive with size pattern bytes.
  void WriteSound(const std::string& name, size_t size) { root().Write(name, PatternBytes(size)); }

  // Opens a file of the drive byte-wise, as the FLI reader does.
  platform::FileVar OpenBytes(const std::string& name) {
    platform::FileVar file;
    platform::Assign(file, name);
    platform::Reset(file, 1);
    EXPECT_EQ(platform::IoResult(), 0) << name;
    return file;
  }

  // The buffer holds the file's first size bytes in blocks blocks, each full but the last;
  // the unused entries and a last block of 0 bytes are null.
  static void ExpectHolds(const voice::VoiceBuffer& buffer, int32_t size, int blocks) {
    ASSERT_EQ(buffer.Size, size);
    ASSERT_EQ(buffer.BlockCount, blocks);
    size_t offset = 0;
    for (int i = 0; i < voice::MaxVoiceBlocks; ++i) {
      const size_t left = static_cast<size_t>(size) - offset;
      const size_t length = i < blocks ? std::min<size_t>(left, voice::VoiceBlockSize) : 0;
      if (length == 0) {
        EXPECT_EQ(buffer.Blocks[i], nullptr) << "block " << i;
        continue;
      }
      ASSERT_NE(buffer.Blocks[i], nullptr) << "block " << i;
      for (size_t k = 0; k < length; k += 997) {
        ASSERT_EQ(buffer.Blocks[i][k], PatternByte(offset + k)) << "block " << i << " byte " << k;
      }
      EXPECT_EQ(buffer.Blocks[i][length - 1], PatternByte(offset + length - 1)) << "block " << i;
      offset += length;
    }
  }

  static void ExpectEmpty(const voice::VoiceBuffer& buffer) {
    EXPECT_EQ(buffer.Size, 0);
    EXPECT_EQ(buffer.BlockCount, 0);
    for (auto* block : buffer.Blocks) EXPECT_EQ(block, nullptr);
  }
};

}  // namespace voice_test
