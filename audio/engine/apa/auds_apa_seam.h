// The allocator the channel context takes its reference buffer from: the engine's monitored
// allocator, replaceable by tests (null restores it).
#ifndef AUDS_APA_SEAM_H
#define AUDS_APA_SEAM_H

#include <cstdint>

using AudApaAllocFunc = void *(*)(uint32_t size);
using AudApaFreeFunc = void (*)(void *block);
void AudApaSetAllocSeam(AudApaAllocFunc alloc, AudApaFreeFunc release);

#endif
