/*
 * Passes every call unchanged to the current machine's video adapter and keeps no state here, so
 * plane masking and the cut at the segment end are left to the adapter.
 */
#include "platform/video_memory.h"

#include "platform/devices/video_adapter.h"
#include "platform/machine.h"

namespace platform {

uint8_t* DisplayMemoryA000() { return TheMachine().video().LinearPage(); }

uint8_t* DisplayMemoryB800() { return TheMachine().video().CgaMemory(); }

void MoveToVideo(uint16_t segment, uint16_t offset, const uint8_t* source, uint32_t count) {
  TheMachine().video().Write(segment, offset, source, count);
}

void FillVideo(uint16_t segment, uint16_t offset, uint8_t value, uint32_t count) {
  TheMachine().video().Fill(segment, offset, value, count);
}

}  // namespace platform
