// What the tests of the use watch reach beyond its interface.
#ifndef AUDIODEV_USE_INTERNAL_H
#define AUDIODEV_USE_INTERNAL_H

#include <cstdint>

#include "vyra_audiodev_use.h"

// Reads the server afresh, after whatever reading is under way, and waits for that reading's
// answer (bounded by the layer's wait for the server); the answer then. What the server held when
// this was called is in it.
int32_t AudioDevUseWatchReadNow(AudioDevUseWatch *watch);

#endif
