// The fence's neural model hooks: no zone model exists on this platform, so the model never
// loads and the fence never becomes ready.
#include "aud_absent_algos.h"

extern "C" {

int32_t FenceModelSetPath(void)
{
    return -1;
}

int32_t FenceModelInit(void)
{
    return -1;
}

int32_t FenceModelProcess(void)
{
    return -1;
}

void FenceModelUpdate(void) {}

// Neither output block is written.
void FenceModelPostProc(const float *, float *, float *, uint32_t) {}

} // extern "C"
