#pragma once
// One piece of digitised sound in VOC form, held in at most four heap blocks of 65528 bytes.
#include <cstdint>
#include <string_view>

#include "platform/runtime.h"

namespace voice {

inline constexpr uint32_t VoiceBlockSize = 65528;
inline constexpr uint8_t MaxVoiceBlocks = 4;
// The largest size the block plan accepts: four blocks, the last one byte short of full,
// because the plan always adds one block beyond the whole ones.
inline constexpr int32_t MaxVoiceSize = MaxVoiceBlocks * int32_t{VoiceBlockSize} - 1;

class VoiceBuffer {
 public:
  // Allocates a buffer on the program's heap and runs Init; null when the heap cannot hold it.
  static VoiceBuffer* New(std::string_view file_name);

  uint8_t* Blocks[MaxVoiceBlocks] = {};
  int32_t Size = 0;
  uint8_t BlockCount = 0;
  bool Loaded = false;

  void Init(std::string_view file_name);

  // The table of virtual operations, in the order of its slots.
  virtual bool LoadFile(std::string_view file_name);
  virtual bool LoadFrom(platform::FileVar& file, int32_t size);
  virtual void Release();
  virtual void Play();
  // The destructor: releases the blocks, and frees the buffer itself when free_self is true.
  virtual void Done(bool free_self);

  static bool FileExists(std::string_view name);

 protected:
  VoiceBuffer() = default;
  // Run by Done(true) only, which also gives the object's memory back to the heap: a buffer that
  // Done(true) is called on must have come from New.
  virtual ~VoiceBuffer() = default;

 private:
  static bool SizeAccepted(int32_t size);
  void PlanBlocks();
  bool LoadBlocks(platform::FileVar& file);
  bool LoadBlock(platform::FileVar& file, uint8_t index, uint16_t length);
  void FreeBlocks();
  void StopOutputOfBlocks();
};

}  // namespace voice
