// What the smaller stream requests leave for the rest of the engine.
#ifndef STRM_REQUESTS_H
#define STRM_REQUESTS_H

#include <stdint.h>

#include "vyra_mediaprocess_protocol.h"

// The engine-wide adaptForTp switch of the user parameters.
uint8_t StrmAdaptForTp();
// The engine-wide auto-bandwidth switch of the user parameters.
uint8_t StrmAutoBandwidth();
// The statistics log thresholds of a line (0..5), or null.
const MediaProcessLogThreshold *StrmLogThreshold(uint32_t lineId);

#endif
