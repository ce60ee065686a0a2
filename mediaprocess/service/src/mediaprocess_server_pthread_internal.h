// The start-up steps of the service entry that only fail when the machine is out of resources
// (memory records, the timer manager, the two task threads); tests replace them to reach the
// entry's failure paths.
#ifndef MEDIAPROCESS_SERVER_PTHREAD_INTERNAL_H
#define MEDIAPROCESS_SERVER_PTHREAD_INTERNAL_H

#include <cstdint>

struct MediaProcessEntrySteps {
    int32_t (*memInit)();
    uint32_t (*timerInit)();
    // Starts a detached thread running entry; 0, or the failure code.
    uint32_t (*startThread)(void *(*entry)(void *));
};

// Null restores the real steps.
void MediaProcessEntrySetStepsForTest(const MediaProcessEntrySteps *steps);

#endif
