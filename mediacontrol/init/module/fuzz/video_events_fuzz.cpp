// The video notification handlers and the port number of a configuration key on whatever the
// video service or the configuration may hand over: the first byte picks the notification (one
// of the handled ones, an ignored one, or the key path), the rest is the data. The encoder,
// decoder and third-party-input media are present, so the handlers read the data through.
#include <cstdint>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "device_module_manager.h"
#include "media.h"
#include "media_absent_interfaces.h"
#include "media_init_module.h"
#include "media_parameters.h"
#include "media_video_server.h"
#include "video_codec_interface.h"

namespace {

volatile uint32_t g_sink = 0;

class CodecSink : public Media, public VideoCodecManagerInterface {
public:
    CodecSink(int type, const char *name) : Media(type, name) {}
    void *Interfaces() override { return static_cast<VideoCodecManagerInterface *>(this); }
    void RecvDecodeStatus(uint32_t id, const VideoDecodeStatus &s, uint32_t value) override
    {
        g_sink = id ^ s.width ^ s.height ^ value;
    }
    void RecvKeyFrameRequest(uint32_t id) override { g_sink = id; }
    void RecvDecoderRecreateReq(uint32_t id) override { g_sink = id; }
    int GetCapabilty(std::vector<VideoCodecCapability> &, uint32_t &) override { return 0; }
    void UpdateVideoCodecRealInfo(std::map<uint32_t, VideoCodecParameters *> &) override {}
    // The records of these two have the client's minimum: one word.
    void CodecResrcInsufficientNotify(const int32_t *data) override { g_sink = static_cast<uint32_t>(data[0]); }
    void RecvEncoderStatus(const int32_t *data) override { g_sink = static_cast<uint32_t>(data[0]); }
};

class ThirdInSink : public Media, public ThirdInInterface {
public:
    ThirdInSink() : Media(kDevice3rdIn, "third_in") {}
    void *Interfaces() override { return static_cast<ThirdInInterface *>(this); }
    ThirdInAppInfo GetAppInfo() override { return {}; }
    int GetChrStatistics(MediaChrCaptureStatistics &) override { return 0; }
    void RecvThirdInPixelInfo(uint32_t port) override { g_sink = port; }
    void RecvFrameRefreshRequest(uint32_t value) override { g_sink = value; }
    std::unique_ptr<Parameters> CreateDeviceParam() override { return nullptr; }
    int ApplyDeviceParam(Parameters &) override { return 0; }
};

void VideoExit()
{
    g_sink = 0;
}

const bool g_ready = [] {
    Media::RegisterMedia(*new CodecSink(0x2020000, "venc"), Parameters(""));
    Media::RegisterMedia(*new CodecSink(0x2030000, "vdec"), Parameters(""));
    Media::RegisterMedia(*new ThirdInSink(), Parameters(""));
    RegisterVideoExitCallback(VideoExit);
    std::atexit([] {
        for (int type : {0x2020000, 0x2030000, static_cast<int>(kDevice3rdIn)}) {
            Media::ForceRelease(type);
        }
    });
    return true;
}();

const uint32_t kIds[] = {1, 2, 3, 4, 5, 104, 206, 0, 7, 16, 207, 999, 107, 109};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    (void)g_ready;
    if (size < 1u) {
        return 0;
    }
    const uint8_t pick = data[0];
    const size_t length = size - 1u;
    if (pick == 0xFFu) {
        (void)DeviceModuleManager::ExtractPortId(std::string(reinterpret_cast<const char *>(data + 1), length));
        return 0;
    }
    // The video client hands over at least the two header words behind a notification's address.
    std::vector<uint8_t> copy(length < 8u ? 8u : length, 0u);
    if (length != 0u) {
        std::memcpy(copy.data(), data + 1, length);
    }
    const uint32_t id = kIds[pick % (sizeof(kIds) / sizeof(kIds[0]))];
    OnVideoCallBack(id, (pick & 0x80u) != 0u ? nullptr : copy.data(), static_cast<uint32_t>(length));
    return 0;
}
