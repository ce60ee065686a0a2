// The device-management callback of the system events, for tests that deliver events without
// the device-management service.
#ifndef MEDIA_SYSTEM_EVENT_INTERNAL_H
#define MEDIA_SYSTEM_EVENT_INTERNAL_H

#include <cstdint>

void MediaSystemEventCallbackForTest(uint32_t type, uint32_t value, uint32_t data, void *datum);
// Clears the set-up flag.
void MediaSystemEventResetForTest();

#endif
