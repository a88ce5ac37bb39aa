#pragma once
// The PCX display: one picture shown full screen in the mode its header and name call for.
#include <cstdint>
#include <string_view>

namespace pcx {

// Shows the picture until a key (seconds 0) or for that many seconds; returns in text mode 3.
void ShowPcx(std::string_view name, uint16_t seconds);

}  // namespace pcx
