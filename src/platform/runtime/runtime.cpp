/*
 * Binds a Runtime to its machine, which must outlive it.
 */
#include "platform/runtime/runtime.h"

namespace platform {

Runtime::Runtime(Machine& machine) : machine_(machine) { (void)machine_; }

}  // namespace platform
