#include "cavlc_writer.h"
