// The start-up steps of the service entry that only fail when the machine is out of resources
// (memory records, the bus's server, the server's thread); tests replace them to reach the
// entry's early failure paths.
#ifndef MEDIA_SERVER_PTHREAD_INTERNAL_H
#define MEDIA_SERVER_PTHREAD_INTERNAL_H

#include <cstdint>

struct MediaEntrySteps {
    int32_t (*memInit)();
    uint32_t (*msgInit)(const char *procName);
    int (*srvMsgInit)();
};

// Null restores the real steps.
void MediaEntrySetStepsForTest(const MediaEntrySteps *steps);

#endif
