/*
 * Inside the share streams: what the stream steps, the share channel, the addresses, the device
 * look-ups and the device's requests share: the share's stream state under its media lock, the
 * share clock, and the encoder and parameter helpers of more than one step.
 */
#ifndef PROJECTION_CLIENT_CAPTURE_STREAM_INTERNAL_H
#define PROJECTION_CLIENT_CAPTURE_STREAM_INTERNAL_H

#include "projection_client_capture_stream.h"
#include "projection_client_desktop_adapter.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include "byom_streams.h"
#include "corvalink_device_json.h"
#include "mirror_cast.h"
#include "mirror_session.h"
#include "projection_client_capture.h"
#include "projection_client_internal.h"
#include "projection_client_monitor.h"
#include "session_links.h"
#include "share_internal.h"
#include "share_media_seams.h"
#include "vyra_mediacontrol_client.h"

namespace capture_stream {

constexpr uint32_t kProtocolClassShare = 2u;
constexpr uint32_t kPlatformVariant = CFG_PLATFORM_VARIANT;
constexpr const char *kKeyMicrophone = "CorvalinkKey";
constexpr const char *kByomMicrophone = PROJECTION_BYOM_DEVICE_NAME;
constexpr const char *kShareMicrophone = PROJECTION_SHARE_AUDIO_DEVICE_NAME;
constexpr uint32_t kCodecDeviceHardware = 1u;
constexpr uint32_t kCodecDeviceSoftware = 2u;

struct ShareStreams {
    std::recursive_mutex lock; /* the media lock of open, update, close and the audio share */
    ShareStreamState state{};
    IFrameLimiter limiter;
};

ShareStreams &Streams();

inline uint64_t SteadyNowMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

inline std::atomic<ProjectionShareClock> g_clock{SteadyNowMs};

inline void ClearIds(ChannelParams &c)
{
    c.streamId = MEDIA_ID_NONE;
    c.deviceId = MEDIA_ID_NONE;
}

inline bool AirBasicPresent(const char *text = "pstAirBasic null")
{
    if (ProjectionClientGetAirBasicBlock() == nullptr) {
        PC_LOGE("%s", text);
        return false;
    }
    return true;
}

/* The device address and the local address of the HTTPS session. */
struct Addresses {
    std::string local;
    std::string remote;
    uint32_t localPort = 0;
    uint32_t remotePort = 0;
};

bool GetAddresses(Addresses *out);

inline uint32_t SetParam(uint32_t streamId, uint32_t type, const Json::Value &doc)
{
    const std::string text = doc.isNull() ? std::string() : ProjectionClientDocText(doc);
    const int ret = VyraMediaStreamSetParam(streamId, type, text.c_str());
    PC_LOGI("VyraMediaStreamSetParam paramString: %s, ret %d, streamId %#x", text.c_str(), ret, streamId);
    return ret == 0 ? 0u : 1u;
}

/* The audio share device on (activate, then mute on) or off (mute off, then deactivate). */
void AudioShareDevice(uint32_t deviceId, bool on);

void DecideEncode(ChannelParams &c, const ShareEncoderInfo &info, ShareDataSize *dataSize);

uint32_t SetVideoEncoder(ChannelParams *c);

uint32_t SetMouseEncoder(const ChannelParams *c);

inline FrameAdjustChannel AdjustView(const ChannelParams &c)
{
    return FrameAdjustChannel{c.protocolCode, c.width, c.height, c.avgRate, c.frameRate};
}

inline void ApplyFrameRateTable(ChannelParams &c, uint32_t base)
{
    FrameAdjustChannel view = AdjustView(c);
    if (ProjectionClientApplyFrameAdjust(base, &view)) {
        c.frameRate = view.frameRate;
    }
}

}  // namespace capture_stream

#endif  // PROJECTION_CLIENT_CAPTURE_STREAM_INTERNAL_H
