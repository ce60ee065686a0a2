// The seams the server's tests and fuzz targets reach through the objects: the clock and
// the processor-link status the server waits on, the event history and catalogue, and the
// start state of the server task. Only the sources that define them, the tests and the fuzz
// targets include it.
#ifndef MEDIA_SERVER_TEST_HOOKS_H
#define MEDIA_SERVER_TEST_HOOKS_H

#include <cstddef>
#include <cstdint>

#include "media_server_internal.h"

// Replaces the status of the link to the other processor (null: the bus's own).
void MediaSrvSetMscStatusSeamForTest(MediaSrvMscStatusFn fn);
// Replaces the sleep of every long wait of the server (null: the real sleep).
void MediaSrvSetSleepSeamForTest(MediaSrvSleepFn fn);
// Enters an event into the history as a publication that went out would.
void MediaSrvRecordEventForTest(VyraMediaEvent event, const void *data, uint32_t length);
// The number of rows of the event catalogue.
size_t MediaSrvEventCatalogueSizeForTest();
// Sets the server task's start state back to "not started".
void MediaSrvResetTaskStateForTest();

#endif
