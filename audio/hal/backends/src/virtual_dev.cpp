// The virtual device of the meeting mode: moves no data, only makes the caller wait one period.
#include <sys/time.h>

#include <cstring>

#include "aud_backends.h"
#include "aud_hal_clock.h"
#include "ivoxel.h"
#include "vyra_audio_common.h"

namespace {

struct VirtualDevHandle {
    PcmBackendConfig config;
    int64_t openSec;
    int64_t openUsec;
    AudHalPace pace;
};

#define VDEV_LOG(level, ...) AudioModuleLog("audio_virtual_dev", (level), __LINE__, __VA_ARGS__)

int32_t Pace(void *handle, uint32_t bytes)
{
    auto *dev = static_cast<VirtualDevHandle *>(handle);
    if (dev == nullptr || bytes == 0) {
        return -1;
    }
    // A rate of 0 would divide by zero: such a device does not wait. The periods are kept on
    // deadlines: the engine this device drives takes one frame of every other input per period,
    // and a period lengthened by each wake-up's lateness would leave those inputs behind.
    if (dev->config.rate != 0) {
        AudHalPacePeriod(&dev->pace, static_cast<int64_t>(dev->config.periodSize) * 1000000000LL / dev->config.rate);
    }
    return static_cast<int32_t>(dev->config.channels * dev->config.periodSize);
}

}  // namespace

extern "C" void *VirtualDevOpen(const PcmBackendConfig *config)
{
    if (config == nullptr) {
        VDEV_LOG(3, "Virtual Dev open config is NULL.");
        return nullptr;
    }
    auto *dev = static_cast<VirtualDevHandle *>(AUDIO_MALLOC(sizeof(VirtualDevHandle)));
    if (dev == nullptr) {
        VDEV_LOG(3, "Virtual Dev open malloc failed.");
        return nullptr;
    }
    memcpy(&dev->config, config, sizeof(PcmBackendConfig));
    dev->pace = AudHalPace{0, 0};
    timeval tv{};
    gettimeofday(&tv, nullptr);
    dev->openSec = tv.tv_sec;
    dev->openUsec = tv.tv_usec;
    VDEV_LOG(1, "Virtual Dev openn success.");
    return dev;
}

extern "C" void VirtualDevClose(void *handle)
{
    AUDIO_FREE(handle);
}

extern "C" int32_t VirtualDevWrite(void *handle, const void *, uint32_t bytes)
{
    return Pace(handle, bytes);
}

extern "C" int32_t VirtualDevRead(void *handle, void *, uint32_t bytes)
{
    return Pace(handle, bytes);
}
