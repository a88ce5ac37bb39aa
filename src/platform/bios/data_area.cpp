/*
 * Lets callers read BIOS data without holding a Machine.
 */
#include "platform/bios/data_area.h"

#include "platform/bios.h"
#include "platform/machine.h"

namespace platform {

uint8_t BiosDataByte(uint16_t offset) { return BdaByte(TheMachine().bda(), offset); }

// At offset 255 the high byte reads 0.
uint16_t BiosDataWord(uint16_t offset) { return BdaWord(TheMachine().bda(), offset); }

}  // namespace platform
