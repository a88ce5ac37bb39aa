#include "viewer/viewer.h"

namespace viewer {

void Main() {}

}  // namespace viewer
