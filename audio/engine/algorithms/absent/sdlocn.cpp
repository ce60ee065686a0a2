// The sound-source localisation library: no microphone array or localisation model exists on
// this platform, so initialisation fails and localisation stays off.
#include "aud_absent_algos.h"

extern "C" {

uint32_t SdLocnGetMemSize(void)
{
    return 0;
}

int32_t SdLocnGetVersion(const char **version)
{
    if (version != nullptr) {
        *version = "NULL";
    }
    return 0;
}

int32_t SdLocnRegisterLog(SdLocnLogFunc)
{
    return 0;
}

// The signal-processor hook is accepted and never called.
int32_t SdLocnRegisterDspProc(SdLocnDspProc)
{
    return 0;
}

int16_t SdLocnInit(void *)
{
    return -1;
}

uint32_t SdLocnControl(void *, uint32_t, void *)
{
    return SDLOCN_ERR_ABSENT;
}

int16_t SdLocnCheck(const void *)
{
    return -1;
}

int16_t SdLocnSetParams(void *, const void *)
{
    return -1;
}

int16_t SdLocnSetDelayTable(void *)
{
    return -1;
}

uint32_t SdLocnSetDspSupport(void)
{
    return SDLOCN_ERR_ABSENT;
}

// Nothing is written to the result.
int32_t SdLocnProcess(void *, const void *, const void *, void *)
{
    return 0;
}

int32_t SdLocnUpdateSoundSpeed(void)
{
    return 0;
}

} // extern "C"
