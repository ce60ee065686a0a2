// The engine's multi-channel resampler as the prompt tones use it: mono 16-bit blocks.
#ifndef AUDS_COMPOUND_SRC_H
#define AUDS_COMPOUND_SRC_H

#include "acm_resample.h"

#endif
