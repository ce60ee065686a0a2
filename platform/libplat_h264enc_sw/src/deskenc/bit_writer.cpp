#include "bit_writer.h"
