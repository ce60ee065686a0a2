// Inside the configuration hooks: the one reader of a value text as a number, the thread
// starter the hooks share, and the seams the tests reach them through.
#ifndef VIDEO_CONFIG_INTERNAL_H
#define VIDEO_CONFIG_INTERNAL_H

#include <cstdint>
#include <string>

#include "vyra_video_config.h"

// A clean decimal number: not empty, wholly consumed, within 32 bits (a leading sign allowed,
// a negative number kept as its 32-bit pattern). False for anything else.
bool VideoCfgParseNumber(const char *text, uint32_t *out);
// The first value of a change, or null when the change carries none.
const VyraOmConfigCollectionVal *VideoCfgFirstValue(const VyraOmConfigItemCollection *collection);
// The instance index of a changed value.
uint32_t VideoCfgValueIndex(const VyraOmConfigCollectionVal &val);
// Starts fn(arg) on a detached thread; 0 when it runs.
int VideoCfgStartDetached(void *(*fn)(void *), void *arg);

// ---- Seams for the tests ---------------------------------------------------------------------
void VideoCfgSeamResetState();
// Every camera port's start-up thread has ended (the count of those still running is 0).
uint32_t VideoCamBootThreadsRunning();
void VideoCamSeamResetPorts();

#endif
