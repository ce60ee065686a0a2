// A library carrying its own copy of the device layer, as each HAL library does, for the test
// that unloads it while its device threads run.
#include <cstdio>

#include "aud_pcm_dev.h"
#include "ivoxel.h"

namespace {

constexpr uint32_t kDevices = 3;
AudPcmDevInfo g_devices[kDevices];
void (*g_onProc)(int) = nullptr;

void ProbeProc(uint32_t id)
{
    g_onProc(1);
    uint8_t block[1920] = {};
    while (AudCheckPcmDevStatus(&g_devices[id]) == 0) {
        (void)AudioWrite(g_devices[id].handle, block, sizeof(block));  // one 10 ms period
    }
    g_onProc(-1);
}

}  // namespace

// Starts the devices; onProc(+1) and onProc(-1) mark each processing routine's start and end.
extern "C" __attribute__((visibility("default"))) int AudHalProbeStart(void (*onProc)(int))
{
    g_onProc = onProc;
    for (uint32_t i = 0; i < kDevices; ++i) {
        AudPcmDevCapability cap{};
        cap.pcmDevID = i;
        cap.audioType = AUD_BACKEND_VIRTUALDEV;
        cap.taskAffinity = AUD_PCM_NO_AFFINITY;
        cap.pcmCfg.channels = 2;
        cap.pcmCfg.rate = 48000;
        cap.pcmCfg.period_size = 480;
        cap.pcmCfg.period_count = 4;
        AudInitPcmDevCfg(&g_devices[i], &cap, ProbeProc, AUD_PCM_DIRECT_OUT);
        snprintf(g_devices[i].pcmName, sizeof(g_devices[i].pcmName), "PROBE%u", i);
        if (AudHalOpenPcmDev(&g_devices[i]) != 0) {
            return -1;
        }
    }
    return 0;
}
