// The board-support, USB and UAC parts: this platform has none of that hardware.
#include "devmon_internal.h"

#include <mutex>
#include <vector>

namespace devmon {

namespace {

std::mutex g_bspMu;
std::vector<uint32_t> g_bspPorts;

}  // namespace

std::vector<uint32_t> BspPortsForTest()
{
    std::lock_guard<std::mutex> lock(g_bspMu);
    return g_bspPorts;
}

}  // namespace devmon

extern "C" {

// Nothing to start; what it was handed is kept for the tests.
int32_t AudioBspClientInit(const uint32_t *portList, uint32_t count)
{
    std::lock_guard<std::mutex> lock(devmon::g_bspMu);
    devmon::g_bspPorts.assign(portList, portList + (portList != nullptr ? count : 0));
    return 0;
}
int32_t AudioBspClientDeInit(void) { return 0; }
int32_t BspCamInit(void) { return 0; }
int32_t BspCamSetCallback(void *) { return 0; }
int32_t AudioSetCanonPower(uint32_t) { return 0; }
int32_t AudioBspResetChipCpld(void) { return 0; }
int32_t AudioBspResetChipBrisa(void) { return 0; }
float AudioGetChipTemp(void) { return -1.0f; }  // the engine reports no temperature for -1
int32_t AudioBspSetHdmiForceOutput(uint32_t) { return 0; }
int32_t AudioBspSetScoSample(uint32_t) { return 0; }
int32_t AudioBspCheckBassSupport(void) { return 0; }
int32_t AudioBspCheckSideTypecSupport(void) { return 0; }

int32_t AudioBspNeedMicGain(uint8_t *out)
{
    if (out != nullptr) {
        *out = 0;
    }
    return 0;
}

int32_t AudioUacManagerInit(void) { return 0; }
int32_t AudioUacManagerDeInit(void) { return 0; }
int32_t AudioUacMixerRun(void) { return 0; }
int32_t AudioUacMixerStop(void) { return 0; }
int32_t AudioUsbManagerInit(void) { return 0; }
int32_t AudioUsbManagerDeInit(void) { return 0; }

}  // extern "C"
