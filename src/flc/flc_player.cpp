#include "flc/flc_player.h"

namespace flc {

FlcState Flc;

void InitFlcModule() { Flc = {}; }

}  // namespace flc
