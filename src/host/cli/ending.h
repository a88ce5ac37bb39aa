#pragma once
// What the host says on its standard error when the program ended on an error it showed on a
// screen that is gone by then (the window closed, the terminal's own screen back).
#include <cstdint>
#include <string>

#include "platform/machine.h"
#include "viewer/viewer.h"

namespace host {

// One line, "retroview: the directory list failed: Error 8 (not enough memory for 5000
// entries; --heap-kb is 512)"; empty when the program ended in order. The directory that
// failed is counted through the drive as the program would see it.
std::string EndingLine(const viewer::EndingReport& ending, platform::Machine& machine, uint32_t heap_kb);

// What an Error N of the list means and what to do about it, without the counts.
std::string ListErrorMeaning(uint16_t code);

}  // namespace host
