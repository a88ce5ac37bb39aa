#include "platform/dos/drive.h"

namespace platform {

DosDrive::DosDrive(Machine& machine) : machine_(machine) { (void)machine_; }

}  // namespace platform
