// The video port notifications on whatever records the video service may hand over: the first
// byte picks the notification, the rest is the record. Input, output, mutex-group and screen
// input devices are present, so whole records are read through to them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "media_absent_interfaces.h"
#include "media_device.h"
#include "media_logger.h"
#include "media_video_port.h"
#include "media_video_server.h"
#include "screen_in_interface.h"

namespace {

volatile uintptr_t g_sink = 0;

class SinkDevice : public MediaDevice {
public:
    explicit SinkDevice(uint32_t type) : MediaDevice(static_cast<int>(type), "sink") {}
    void RecvPluginEvent(uintptr_t value) override { g_sink = value; }
    void RecvResolutionEvent(uintptr_t value) override { g_sink = value; }
    void OnRecvErrorEvent(unsigned deviceId, unsigned code) override { g_sink = deviceId ^ code; }
};

class MutexSink : public SinkDevice, public MutexGroupInterface {
public:
    MutexSink() : SinkDevice(kDeviceMutexGroup) {}
    void *Interfaces() override { return static_cast<MutexGroupInterface *>(this); }
    void RecvThirdPartyUsage(uint32_t port, bool inUse) override { g_sink = port + inUse; }
    std::vector<PortInfo *> GetMutexPortList(uint32_t) override { return {}; }
};

class ScreenInSink : public Media, public IScreenInManager {
public:
    ScreenInSink() : Media(static_cast<int>(kDeviceScreenIn), "screen_in") {}
    void *Interfaces() override { return static_cast<IScreenInManager *>(this); }
    int UpdateSource(uint32_t) override { return 0; }
    uint32_t GetScreenInDeviceId(uint32_t) override { return 0; }
    int SetFilterWindow(uint32_t, uintptr_t, bool) override { return 0; }
    void NotifyPortEvent(int32_t event, int32_t data, int32_t index) override { g_sink = event ^ data ^ index; }
    int32_t GetFirstVideoPort() override { return 4; }
};

const bool g_ready = [] {
    MediaLogger::LogInit([](MediaLogger::Level, const char *, const char *, int, const char *) {});
    auto *camera = new SinkDevice(DEVICE_CAMERA);
    camera->AddDevicePort(0x1010001)->UpdateDeviceInfo("{\"videoPort\":1}");
    auto *hdmi = new SinkDevice(DEVICE_HDMI_IN);
    hdmi->AddDevicePort(0x1030001)->UpdateDeviceInfo("{\"videoPort\":2}");
    for (Media *media : std::vector<Media *>{camera, hdmi, new SinkDevice(DEVICE_WIRLESS_IN),
                                             new SinkDevice(DEVICE_HDMI_OUT), new MutexSink(), new ScreenInSink()}) {
        Media::RegisterMedia(*media, Parameters(""));
    }
    std::atexit([] {
        for (int type : {0x1010000, 0x1030000, 0x1120000, 0x1040000, static_cast<int>(kDeviceMutexGroup),
                         static_cast<int>(kDeviceScreenIn)}) {
            Media::ForceRelease(type);
        }
    });
    return true;
}();

const uint32_t kIds[] = {100, 101, 102, 103, 105, 108};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    (void)g_ready;
    if (size < 1u) {
        return 0;
    }
    // The record in a buffer of exactly its own size.
    std::vector<uint8_t> record(data + 1, data + size);
    const uint32_t id = kIds[data[0] % (sizeof(kIds) / sizeof(kIds[0]))];
    OnVideoCallBack(id, record.empty() ? nullptr : record.data(), static_cast<uint32_t>(record.size()));
    return 0;
}
