// The test-only media-control module of the projection library's tests, loaded by the real
// media-control server from a test's own library list (the product never lists it). It stands in
// for the screen-input device plug-in (the screen-input device lists the screens a test sets) and
// for the video encoder control's capability (the software encoder's largest picture and its
// macroblock rate); every request that reaches it is recorded for the test to read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "media.h"
#include "media_device.h"
#include "media_module.h"
#include "video_codec_interface.h"
#include "projtest_share_media.h"

namespace {

struct State {
    std::mutex lock;
    std::string screens = "{\"deviceNum\":0,\"deviceInfo\":[]}";
    std::vector<std::string> calls;
};

State &S()
{
    static State *state = new State;  // lives past every reload
    return *state;
}

void Note(const std::string &what)
{
    std::lock_guard<std::mutex> guard(S().lock);
    S().calls.push_back(what);
}

std::string Screens()
{
    std::lock_guard<std::mutex> guard(S().lock);
    return S().screens;
}

class ScreenInMedia : public Media, public IMediaDevice {
public:
    ScreenInMedia() : Media(static_cast<int>(DEVICE_SCREEN_IN), "projtest_screen_in") {}
    IMediaDevice *DeviceInterface() override { return this; }
    std::vector<PortInfo *> GetDevicePort() const override { return {}; }
    PortInfo *GetDevicePortById(unsigned) const override { return nullptr; }
    PortInfo *GetDevicePortByVideo(unsigned) const override { return nullptr; }
    void RefreshInfo() override {}
    void RecvPluginEvent(uintptr_t) override {}
    void RecvResolutionEvent(uintptr_t) override {}
    void OnRecvErrorEvent(unsigned, unsigned) override {}
    std::string SerializeInfo() override { return Screens(); }
    std::string SerializeInfo(unsigned deviceId) override
    {
        char id[16];
        std::snprintf(id, sizeof(id), "%#x", deviceId);
        Note(std::string("device info ") + id);
        return Screens();
    }
    std::string SerializePluginNotifyInfo(unsigned) override { return ""; }
    std::string SerializeResolutionNotifyInfo(unsigned) override { return ""; }
    void OnChipInitialized() override {}
    std::string PrintDeviceInfo() override { return "projtest screen input\r\n"; }
};

// The software H.264 encoder: 2560 x 1440 at 30 frames a second.
constexpr uint32_t kEncoderWidth = 2560u;
constexpr uint32_t kEncoderHeight = 1440u;
constexpr uint32_t kEncoderBlocksPs = kEncoderWidth * kEncoderHeight / 256u * 30u;
constexpr int32_t kSoftwareH264 = 0;

class VideoEncoderMedia : public Media, public VideoCodecManagerInterface {
public:
    VideoEncoderMedia() : Media(static_cast<int>(kMediaVideoEnc), "projtest_video_enc") {}
    void *Interfaces() override { return static_cast<VideoCodecManagerInterface *>(this); }
    void RecvDecodeStatus(uint32_t, const VideoDecodeStatus &, uint32_t) override {}
    void RecvKeyFrameRequest(uint32_t) override {}
    void RecvDecoderRecreateReq(uint32_t) override {}
    int GetCapabilty(std::vector<VideoCodecCapability> &out, uint32_t &maxChannel) override
    {
        Note("encoder capability");
        VideoCodecCapability software;
        software.videoCodecType = kSoftwareH264;
        software.resolution = {kEncoderWidth, kEncoderHeight};
        software.blocksPs = kEncoderBlocksPs;
        for (int bit : {VideoCodecCapability::kVideoCodecType, VideoCodecCapability::kResolution,
                        VideoCodecCapability::kBlocksPs}) {
            software.Set(bit);
        }
        out.push_back(software);
        maxChannel = 1u;
        return 0;
    }
    void UpdateVideoCodecRealInfo(std::map<uint32_t, VideoCodecParameters *> &) override {}
    void CodecResrcInsufficientNotify(const int32_t *) override {}
    void RecvEncoderStatus(const int32_t *) override {}
};

const uint32_t kTypes[] = {DEVICE_SCREEN_IN, kMediaVideoEnc};

}  // namespace

extern "C" __attribute__((visibility("default"))) void ProjtestShareMediaSetScreens(const char *list)
{
    std::lock_guard<std::mutex> guard(S().lock);
    S().screens = list != nullptr ? list : "";
}

extern "C" __attribute__((visibility("default"))) size_t ProjtestShareMediaTakeCalls(char *out, size_t size)
{
    std::lock_guard<std::mutex> guard(S().lock);
    std::string text;
    for (const std::string &c : S().calls) {
        text += c + "\n";
    }
    S().calls.clear();
    if (out != nullptr && size != 0u) {
        const size_t n = text.size() < size - 1u ? text.size() : size - 1u;
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    }
    return text.size();
}

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_query(const char *, std::vector<uint32_t> *types)
{
    for (uint32_t type : kTypes) {
        types->push_back(type);
    }
}

// A program started by a test lists one screen of the size the test names in
// PROJTEST_SHARE_MEDIA_SCREEN ("<width>x<height>", the X display's); none otherwise.
static void ScreenFromEnvironment()
{
    const char *size = std::getenv("PROJTEST_SHARE_MEDIA_SCREEN");
    unsigned w = 0;
    unsigned h = 0;
    if (size == nullptr || std::sscanf(size, "%ux%u", &w, &h) != 2 || w == 0u || h == 0u) {
        return;
    }
    char list[256];
    std::snprintf(list, sizeof(list),
                  "{\"deviceNum\":1,\"deviceInfo\":[{\"deviceId\":%u,\"linkState\":1,\"posX\":0,\"posY\":0,"
                  "\"resolution\":{\"width\":%u,\"height\":%u},\"fps\":60,\"screenId\":0}]}",
                  static_cast<unsigned>(DEVICE_SCREEN_IN) + 1u, w, h);
    std::lock_guard<std::mutex> guard(S().lock);
    S().screens = list;
}

MEDIA_MODULE_ENTRY int vyra_mediacontrol_module_load(LoadInfo *info)
{
    ScreenFromEnvironment();
    Parameters params(info->queueServerName);
    Media::RegisterMedia(*new ScreenInMedia(), params);
    Media::RegisterMedia(*new VideoEncoderMedia(), params);
    for (uint32_t type : kTypes) {
        info->registeredTypes.push_back(type);
    }
    return 0;
}

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_unload(uint32_t type)
{
    Media *media = Media::GetRegisterMedia(static_cast<int>(type));
    if (media != nullptr && media->Type() == static_cast<int>(type)) {
        media->Shutdown();
    }
}
