#include "pcx/pcx_display.h"

// Placeholder until the PCX display is written.
namespace pcx {

void ShowPcx(std::string_view, uint16_t) {}

}  // namespace pcx
