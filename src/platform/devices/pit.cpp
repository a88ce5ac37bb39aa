#include "platform/devices/pit.h"

namespace platform {

Pit::Pit(Machine& machine) : machine_(machine) {}

}  // namespace platform
