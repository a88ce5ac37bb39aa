#include "tools/fli_writer.h"
