// A user's bandwidth detection on the stream model.
#include "strm_bwdetect.h"

#include <cstdint>
#include <new>

#include "rtp_util.h"
#include "strm_requests.h"
#include "strm_stats.h"
#include "strm_task.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_rtcp.h"
#include "vyra_rtp.h"

namespace {

constexpr uint32_t kDefaultRtt = 60;
constexpr uint32_t kStgMode = 2;

// The first receiving stream of the session with an instance (for aux, also enabled).
const StrmChannel *FirstReceiver(const StrmSession &session, bool enabledOnly)
{
    for (const StrmChannel &channel : session.channels) {
        if (channel.session == &session && channel.rtpInstance != 0 &&
            MediaProcessStrmDirection(channel.strmNo) == MEDIAPROCESS_DIR_RECV &&
            (!enabledOnly || channel.enabled != 0)) {
            return &channel;
        }
    }
    return nullptr;
}

void SumReceived(const StrmSession &session, uint32_t *packets, uint32_t *bytes, uint32_t *lost)
{
    for (const StrmChannel &channel : session.channels) {
        StrmSecondFigures f{};
        if (channel.session != &session || channel.rtpInstance == 0 ||
            MediaProcessStrmDirection(channel.strmNo) != MEDIAPROCESS_DIR_RECV ||
            !StrmInstanceLastSecond(channel.rtpInstance, &f)) {
            continue;
        }
        *packets += f.packets;
        *bytes += f.bytes;
        *lost += f.lost;
    }
}

// Event 3 to the session of the medium, for its first receiving stream.
void Request(void *context, uint32_t media, uint32_t kbps)
{
    auto *user = static_cast<StrmUser *>(context);
    const StrmSession &session = user->sessions[media == 1 ? MEDIAPROCESS_MEDIA_VIDEO : MEDIAPROCESS_MEDIA_AUX];
    const StrmChannel *first = FirstReceiver(session, media != 1);
    if (first == nullptr || session.callback == nullptr) {
        STRM_ERR("JBX_V_MSG_FLOWCTRL_REQ_SEND pfnxCallback is null!");
        return;
    }
    // The rate travels in the data word itself, as the event's receiver reads it.
    session.callback(STRM_EVENT_FLOW_CTRL, first->strmNo, reinterpret_cast<void *>(static_cast<uintptr_t>(kbps)));
}

void Tick(uint32_t userId, void *, uint32_t)
{
    StrmLock guard;
    StrmUser *user = StrmGetUser(userId);
    if (user != nullptr && user->inUse != 0) {
        StrmBdDetectTick(user);
    }
}

} // namespace

void StrmBdDetectSwitch(StrmUser *user, bool on)
{
    if (user == nullptr) {
        return;
    }
    if (!on) {
        StrmDeleteTimer(&user->userParamTimer);
        delete user->bdDetect;
        user->bdDetect = nullptr;
        return;
    }
    if (user->bdDetect == nullptr) {
        user->bdDetect = new (std::nothrow) StrgyBdDetect;
        if (user->bdDetect == nullptr) {
            STRM_ERR("[%-5d][%s]malloc\r\n", __LINE__, "StrmStrgyAllocBdDetect");
            return;
        }
        StrgyBdDetectInit(user->bdDetect, user->userId, Request, user);
    }
    if (user->userParamTimer == 0) {
        user->userParamTimer = StrmCreateTimer(Tick, STRM_BD_PERIOD_MS, user->userId, nullptr, 0);
    }
}

StrgyPeriodInput StrmBdDetectSnapshot(const StrmUser *user)
{
    StrgyPeriodInput in{};
    const StrmSession &audio = user->sessions[MEDIAPROCESS_MEDIA_AUDIO];
    const StrmSession &video = user->sessions[MEDIAPROCESS_MEDIA_VIDEO];
    const StrmSession &aux = user->sessions[MEDIAPROCESS_MEDIA_AUX];
    in.callKbps = user->maxBandwidth;
    in.audioKbps = audio.sessionRate;
    in.mainKbps = video.sessionRate;
    in.auxKbps = aux.sessionRate;
    SumReceived(video, &in.mainPackets, &in.mainBytes, &in.mainLost);
    SumReceived(aux, &in.auxPackets, &in.auxBytes, &in.auxLost);
    uint32_t rttSum = 0;
    uint32_t rtts = 0;
    for (const StrmRtcpItem &item : video.rtcpItems) {
        const uint32_t rtt = item.refCount != 0 && item.rtcpChannel != 0 ? RtcpGetRtt(item.rtcpChannel) : 0u;
        if (rtt != 0) {
            rttSum += rtt;
            rtts += 1;
        }
    }
    in.rttMs = rtts != 0 ? rttSum / rtts : kDefaultRtt;
    in.extDelay = video.ext[MEDIAPROCESS_DIR_RECV] != 0 ? 1 : 0;
    in.mainPresent = FirstReceiver(video, false) != nullptr ? 1 : 0;
    in.auxPresent = FirstReceiver(aux, true) != nullptr ? 1 : 0;
    for (const StrmChannel &channel : aux.channels) {
        in.auxInUse = in.auxInUse != 0 || channel.session == &aux ? 1 : 0;
    }
    for (const StrmChannel &channel : audio.channels) {
        in.audioPresent = in.audioPresent != 0 || channel.session == &audio ? 1 : 0;
    }
    in.stg = video.localSockMode == kStgMode || video.rmtSockMode == kStgMode ? 1 : 0;
    in.product = MediaProcessGetProduct();
    return in;
}

void StrmBdDetectTick(StrmUser *user)
{
    if (user == nullptr || user->bdDetect == nullptr) {
        return;
    }
    // Requests go out only while auto bandwidth is on; the analysis runs regardless.
    user->bdDetect->request = StrmAutoBandwidth() != 0 ? Request : nullptr;
    user->bdDetect->context = user;
    RTP_AdjustBandWidthDueToLostAndDelay(user->bdDetect, StrmBdDetectSnapshot(user));
}
