// The DSA beamformer: no array geometry or beam model exists on this platform, so every entry
// point fails and the capture path keeps the beamformer off.
#include "aud_absent_algos.h"

extern "C" {

int32_t DsaGetMemSize(uint32_t)
{
    return -1;
}

int32_t DsaCreate(void **, void *, uint32_t, uint32_t)
{
    return -1;
}

int16_t DsaInit(void *, uint32_t)
{
    return -1;
}

int16_t DsaCheckParam(const void *)
{
    return -1;
}

int16_t DsaSetParam(void *, const void *)
{
    return -1;
}

int16_t DsaSetEnable(void *, uint32_t)
{
    return -1;
}

// The caller's status record stays as the caller zeroed it.
int16_t DsaGetStatus(void *, void *)
{
    return -1;
}

int16_t DsaSetFenceSwitch(void *, uint32_t)
{
    return -1;
}

int16_t DsaSetRunParam(void *, uint32_t, uint32_t, float)
{
    return -1;
}

int16_t DsaProcess(void *, const int16_t *, const int16_t *, const int16_t *, int16_t *)
{
    return -1;
}

int16_t DsaDelete(void *)
{
    return -1;
}

} // extern "C"
