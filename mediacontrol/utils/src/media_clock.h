// The wall clock the timing notes read (milliseconds), replaceable by tests.
#ifndef MEDIA_CLOCK_H
#define MEDIA_CLOCK_H

#include <cstdint>
#include <string>

uint64_t MediaClockNowMs();
typedef uint64_t (*MediaClockSeam)();
// Null restores the OS layer's clock.
void MediaClockSetForTest(MediaClockSeam clock);

// Note record state, for tests.
bool NoteRecordStartedForTest();
std::string NoteRecordTextForTest();

#endif
