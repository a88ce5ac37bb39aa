#pragma once
// The FLC player: frame 1, then timed passes from frame 2 through the ring frame (from frame 1
// again in a file without one), on the screen mode that holds the picture.
#include <cstdint>
#include <string_view>

#include "flc/flc_state.h"

namespace flc {

// Module initialisation: the module's state (flc_state.h) to its start values.
void InitFlcModule();

}  // namespace flc
