// The voice-quality model: no trained model exists on this platform. Every call succeeds and no
// score is produced: MosGetScore leaves the caller's array as it was.
#include "aud_absent_algos.h"

extern "C" {

int32_t MosInit(void **, uint32_t, const char *const *, uint32_t)
{
    return 0;
}

int32_t MosStart(void **, uint32_t)
{
    return 0;
}

int32_t MosPushData(const float *, uint32_t, void **, uint32_t)
{
    return 0;
}

int32_t MosGetScore(void **, uint32_t, float *, uint32_t)
{
    return 0;
}

void MosRelease(void **, uint32_t) {}

} // extern "C"
