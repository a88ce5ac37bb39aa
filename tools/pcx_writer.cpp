#include "tools/pcx_writer.h"
