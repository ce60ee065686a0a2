/* An AAC-LD codec library for the decoder manager's bound tests: it decodes every call into a
 * frame of samples but never reports the packet used up, as a faulty codec might. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "acm_codec_ops.h"

static int32_t GetDefaultParam(void *info)
{
    if (info == NULL) {
        return -1;
    }
    memset(info, 0, sizeof(AcmCodecInfo));
    ((AcmCodecInfo *)info)->usSamplingFreq = 48000;
    ((AcmCodecInfo *)info)->ulChannels = 1;
    ((AcmCodecInfo *)info)->ulDecFrameLen = 480;
    return 0;
}

static int32_t CreateDecEx(void *object, AcmCodecAllocFunc alloc, AcmCodecFreeFunc release)
{
    (void)alloc;
    (void)release;
    *(void **)object = malloc(16);
    return *(void **)object != NULL ? 0 : -1;
}

static int32_t DelDec(void *handle)
{
    free(handle);
    return 0;
}

static int32_t Ctrl(void *handle, uint32_t cmd, void *record)
{
    (void)handle;
    (void)cmd;
    (void)record;
    return 0;
}

static int32_t Decode(void *handle, void *record, uint32_t lost)
{
    (void)handle;
    (void)lost;
    AcmDecArgs *args = (AcmDecArgs *)record;
    uint32_t n = args->ulSamples != 0 ? args->ulSamples : 480;
    memset(args->psOut, 0x11, n * sizeof(int16_t));
    args->ulSamples = n;
    args->ulConsumed = 0;
    return 0;
}

static AcmCodecOps g_ops = {
    .pGetDefaultParam = GetDefaultParam,
    .pDelDec = DelDec,
    .pFuncDecCtrl = Ctrl,
    .pFucDecode = Decode,
    .pCreateDecEx = CreateDecEx,
};

__attribute__((visibility("default"))) int32_t JBX_AACLD_GetAddr(AcmCodecOps **ops)
{
    *ops = &g_ops;
    return 0;
}
