/*
 * The statistics documents the media-control service returns for a stream, read strictly
 * through the one reader of outside JSON, and the limiter of the device's I-frame requests.
 */
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "corvalink_device_json.h"
#include "projection_client_capture.h"
#include "projection_client_capture_stream.h"
#include "projection_client_internal.h"
#include "projection_client_transportadapt.h"
#include "share_media_seams.h"
#include "vyra_mediacontrol_client.h"

namespace {

/* The statistics document of a channel fits this buffer. */
constexpr uint32_t kStatisticsLen = 2048u;

// Selects the JSON reader for a member. A signed value is cast into the unsigned result, so -1
// would reach the caller as 4294967295.
enum class StatKind { kInt32, kUInt32 };

/* Reads root[object][member] (or root[member] without an object) into *out. */
uint32_t ReadStat(const char *text, size_t len, const char *object, const char *member, StatKind kind,
                  const char *nullTextLine, bool logInvalid, uint32_t *out)
{
    if (text == nullptr || out == nullptr) {
        PC_LOGE("%s", nullTextLine);
        return 1u;
    }
    Json::Value root;
    if (corvalink::DeviceJsonParseObject(text, len, &root) != corvalink::DeviceJsonStatus::kOk) {
        PC_LOGE("json Parse failed!");
        return 1u;
    }
    const Json::Value *holder = &root;
    if (object != nullptr) {
        // A missing object gives no holder and ends in the same failure as a missing member, so
        // the caller gets 1 in both cases.
        holder = corvalink::DeviceJsonMember(root, object);
    }
    bool read = false;
    if (holder != nullptr && holder->isObject()) {
        if (kind == StatKind::kInt32) {
            int32_t v = 0;
            read = corvalink::DeviceJsonGetInt32(*holder, member, &v);
            if (read) {
                *out = static_cast<uint32_t>(v);
            }
        } else {
            read = corvalink::DeviceJsonGetUInt32(*holder, member, out);
        }
    }
    if (!read) {
        if (logInvalid) {
            /* The text is the service's statistics, logged cut to a line. */
            PC_LOGE("invalid json %s", std::string(text, strnlen(text, len)).substr(0, 256).c_str());
        }
        return 1u;
    }
    return 0u;
}

}  // namespace

// The value read is netLostPer, not a frame rate; the frame rate is read by
// ParseStreamFrameRateJson.
uint32_t ParseFramerateJson(const char *text, size_t len, uint32_t *out)
{
    return ReadStat(text, len, "realTimeStatis", "netLostPer", StatKind::kInt32,
                    "ParseFramerateJson: invalid input param!", true, out);
}

uint32_t ParseTotalPacketsJson(const char *text, size_t len, uint32_t *out)
{
    return ReadStat(text, len, "realTimeStatis", "totalPackets", StatKind::kUInt32,
                    "ParseTotalPacketsJson: invalid input param!", true, out);
}

uint32_t ParseTotalControlRecvPacketsJson(const char *text, size_t len, uint32_t *out)
{
    return ReadStat(text, len, "realTimeStatis", "totalControlRecvPackets", StatKind::kUInt32,
                    "ParseFramerateJson: invalid input param!", true, out);
}

// Gives 0 when there is no video stream, when the buffer or the service call fails and when the
// document cannot be read, so a 0 does not prove that no packets arrived.
uint32_t ProjectionClientShareRtcpPackets(void)
{
    const uint32_t video = ProjectionClientGetStreamId(WIRELESS_VIDEO);
    if (video == MEDIA_ID_NONE) {
        return 0u;
    }
    // The buffer starts zeroed and its length is measured with strnlen, so the parser is never
    // given more than kStatisticsLen bytes, even if the text has no terminator.
    std::unique_ptr<char[]> text(new (std::nothrow) char[kStatisticsLen]());
    if (text == nullptr || VyraMediaStreamGetParam(video, MEDIA_PARAM_RTP_CHANNEL, text.get(), kStatisticsLen) != 0) {
        return 0u;
    }
    uint32_t packets = 0u;
    (void)ParseTotalControlRecvPacketsJson(text.get(), strnlen(text.get(), kStatisticsLen), &packets);
    return packets;
}

// Here frameRate is a member of the document's root, not of realTimeStatis. A missing value
// returns 1 without the invalid-document log line.
uint32_t ParseStreamFrameRateJson(const char *text, size_t len, uint32_t *out)
{
    return ReadStat(text, len, nullptr, "frameRate", StatKind::kUInt32, "ParseFramerateJson: invalid input param!",
                    false, out);
}

bool IFrameLimiter::Allow(uint64_t nowMs)
{
    // A refused request leaves lastMs_ alone, so frequent requests cannot push the next permitted
    // one further away. After a request let through at time t, one at t + kIntervalMs - 1 is
    // refused and one at t + kIntervalMs passes. The forwarded_ flag lets the first request pass
    // whatever the clock reads.
    if (forwarded_ && nowMs - lastMs_ < kIntervalMs) {
        return false;
    }
    forwarded_ = true;
    lastMs_ = nowMs;
    return true;
}
