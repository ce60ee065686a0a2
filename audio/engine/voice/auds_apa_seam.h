// The allocator the channel context takes its reference buffer from: the engine's monitored
// allocator, replaceable by tests (null restores it).
#ifndef AUDS_APA_SEAM_H
#define AUDS_APA_SEAM_H

#include <cstdint>

using AudApaAllocFunc = void *(*)(uint32_t size);
using AudApaFreeFunc = void (*)(void *block);
void AudApaSetAllocSeam(AudApaAllocFunc alloc, AudApaFreeFunc release);

// Called by the saver between writing the new file and renaming it over the old one (null: no
// call); a test ends the process there to stand for a crash.
using AudApaBeforeRenameFunc = void (*)(void);
void AudApaSetBeforeRenameSeam(AudApaBeforeRenameFunc fn);
// Called by the reader once the file's size has passed the check and before it opens it (null:
// no call); a test shortens the file there to stand for a file that changes under the reader.
using AudApaAfterSizeCheckFunc = void (*)(void);
void AudApaSetAfterSizeCheckSeam(AudApaAfterSizeCheckFunc fn);
// The save scheduling back to its start (last check at 0, no forced save).
void AudApaResetSaveSchedule(void);

#endif
