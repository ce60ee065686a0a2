// The smaller stream requests: RTCP feedback a client asks for (flow indication and request,
// PLI, FIR unless the receive buffer already holds an I-frame), the application-control queue
// of a stream, the user parameters and the statistics log thresholds.
#include <atomic>
#include <cstring>

#include "strm_model.h"
#include "strm_requests.h"

#include "strm_bwadapt.h"
#include "strm_bwdetect.h"
#include "strm_trace.h"
#include "strm_video.h"
#include "vyra_mediaprocess_protocol.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_rtcp.h"
#include "vyra_rtp.h"

namespace {

constexpr uint32_t kLogLines = 6;
// The skips logged are the 1st, 11th, 21st and so on, as the count is tested for a remainder of 1
// after it has been raised.
constexpr uint32_t kFirSkipLogEvery = 10;

// Counts the skipped FIR requests of all streams together, so the number in the log line isn't
// that of the stream named beside it.
std::atomic<uint32_t> g_firSkipped{0};
std::atomic<uint8_t> g_adaptForTp{0};
std::atomic<uint8_t> g_autoBandwidth{0};
// Written under the stream lock. The entries start zeroed, so until a line is set its loss limit
// is 0 and a loss above zero already exceeds it in the loss summary.
MediaProcessLogThreshold g_thresholds[kLogLines];

// Runs send on the stream's RTCP channel and RTP instance; 1 for an unknown or free channel or
// one without them.
template <typename Send>
uint32_t WithRtcp(uint32_t strmNo, Send send)
{
    return StrmWithChannel(strmNo, 1u, [&send](StrmChannel *channel) {
        if (channel->rtcpChannel == 0 || channel->rtpInstance == 0) {
            return 1u;
        }
        // The sender's own result code is dropped here: whatever non-zero value it returns becomes
        // 1, so the requests below can't tell a failed send from a missing channel.
        return send(channel->rtcpChannel, channel->rtpInstance) != 0 ? 1u : 0u;
    });
}

} // namespace

uint8_t StrmAdaptForTp()
{
    return g_adaptForTp.load();
}

uint8_t StrmAutoBandwidth()
{
    return g_autoBandwidth.load();
}

const MediaProcessLogThreshold *StrmLogThreshold(uint32_t lineId)
{
    // The pointer leads into the live table, not to a copy. A later set changes what it shows, so
    // read the fields under the stream lock to get values that belong together.
    return lineId < kLogLines ? &g_thresholds[lineId] : nullptr;
}

extern "C" {

uint32_t MediaProcessSendFlowIndication(uint32_t strmNo, uint32_t rate)
{
    MediaProStreamLog(MEDIAPRO_LOG_INFO, "MP", __FILE__, __LINE__, "Send flow indication, stream:%#x, rate:%u", strmNo,
                      rate);
    // The indication travels as TMMBN, the notification of RFC 5104, and the flow request below as
    // its counterpart TMMBR. The rate is handed on unchanged in both.
    return WithRtcp(strmNo, [rate](uint32_t rtcp, uint32_t rtp) {
        return RtcpSendRtpFB(rtcp, rtp, RTCP_RTPFB_TMMBN, rate);
    });
}

uint32_t MediaProcessSendFlowRequest(uint32_t strmNo, uint32_t rate)
{
    MediaProStreamLog(MEDIAPRO_LOG_INFO, "MP", __FILE__, __LINE__, "Send flow request, stream:%#x, rate:%u", strmNo,
                      rate);
    return WithRtcp(strmNo, [rate](uint32_t rtcp, uint32_t rtp) {
        return RtcpSendRtpFB(rtcp, rtp, RTCP_RTPFB_TMMBR, rate);
    });
}

uint32_t MediaProcessPliFeedBack(uint32_t strmNo)
{
    MediaProStreamLog(MEDIAPRO_LOG_INFO, "MP", __FILE__, __LINE__, "PliFeedBack, stream:%#x", strmNo);
    // Unlike the FIR request, a PLI isn't held back by an I-frame in the receive buffer.
    return WithRtcp(strmNo, [](uint32_t rtcp, uint32_t rtp) { return RtcpSendPSFB(rtcp, rtp, RTCP_PSFB_PLI); });
}

uint32_t MediaProcessFirRequest(uint32_t strmNo)
{
    // A skipped request returns 0, the same as a sent one, so the caller doesn't take it for a
    // failure. The test comes before the channel lookup, and the skip path never reaches RTCP.
    if (StrmRecvBufferHasIFrame(strmNo)) {
        const uint32_t skipped = g_firSkipped.fetch_add(1) + 1;
        if (skipped % kFirSkipLogEvery == 1) {
            STRM_INFO("FirRequest skipped, JB has I-frame, strmNo:%#x skipCnt:%u", strmNo, skipped);
        }
        return 0;
    }
    StrmTrace(STRM_TRACE_INFO, "Fir request, stream:%#x", strmNo);
    const uint32_t ret =
        WithRtcp(strmNo, [](uint32_t rtcp, uint32_t rtp) { return RtcpSendPSFB(rtcp, rtp, RTCP_PSFB_FIR); });
    if (ret != 0) {
        STRM_ERR("FirRequest fail, strmNo:%#x ret:%d", strmNo, static_cast<int>(ret));
    }
    return ret;
}

uint32_t MediaProcessSendAppCtrlData(uint32_t strmNo, uint32_t queueId)
{
    const int32_t userId = StrmGetUserIdOfStream(strmNo);
    StrmLock guard;
    // The id is signed and only positive values name a user. Testing it before the cast keeps a
    // negative result from turning into a huge user id.
    StrmUser *user = userId > 0 ? StrmGetUser(static_cast<uint32_t>(userId)) : nullptr;
    if (user == nullptr) {
        STRM_ERR("Not found user %u! streamNo %#x", static_cast<uint32_t>(userId), strmNo);
        return 1;
    }
    const uint32_t dir = MediaProcessStrmDirection(strmNo);
    // The direction less one picks the table below, so a stream that is neither sending nor
    // receiving must leave before that index is formed.
    if (dir != MEDIAPROCESS_DIR_SEND && dir != MEDIAPROCESS_DIR_RECV) {
        STRM_INFO("Attach AppCtrl queue:%#x, streamNo:%#x, emtIndex:%u", queueId, strmNo, 0u);
        return 0;
    }
    StrmAppCtrlQueue *table = user->appCtrlQueues[dir - 1];
    uint32_t freeIndex = 0;
    for (uint32_t i = 0; i < STRM_QUEUE_TABLE_SIZE; ++i) {
        // A stream that already has a queue gets its id replaced in place, so attaching again
        // doesn't take a second slot. The scan can't stop at the first free slot, because the
        // stream's entry may lie behind it.
        if (table[i].strmNo == strmNo && table[i].queueId != 0) {
            table[i].queueId = queueId;
            STRM_INFO("Attach AppCtrl queue:%#x, streamNo:%#x", queueId, strmNo);
            return 0;
        }
        // A slot is free only with both words zero. Later free slots overwrite earlier finds, so
        // with slot 0 taken and the others empty the new entry lands in the last slot.
        if (table[i].queueId == 0 && table[i].strmNo == 0) {
            freeIndex = i;
        }
    }
    table[freeIndex].strmNo = strmNo;
    table[freeIndex].queueId = queueId;
    STRM_INFO("Attach AppCtrl queue:%#x, streamNo:%#x, emtIndex:%u", queueId, strmNo, freeIndex);
    return 0;
}

uint32_t MediaProcessConfigUserParam(uint32_t userId, const MediaProcessUserParam *param)
{
    if (param == nullptr) {
        return 1;
    }
    // This switch belongs to the engine and not to the user, so it is stored before the lookup and
    // stays set even when the call then returns 1 for an unknown user.
    if (param->kind == 0) {
        g_adaptForTp.store(param->adaptForTp);
        STRM_INFO("StreamSetUserParam adaptForTp[%u]", param->adaptForTp);
    }
    StrmLock guard;
    StrmUser *user = StrmGetUser(userId);
    if (user == nullptr) {
        STRM_ERR("user param, user:%u not found!", userId);
        return 1;
    }
    // Users of these three application types get 0 back, but neither their detection setting nor
    // the engine-wide auto-bandwidth switch changes.
    if (user->appId == STRM_APP_WIREDLESS || user->appId == STRM_APP_BYOM || user->appId == STRM_APP_SCREEN) {
        STRM_INFO("not support user %s to detect network", StrmAppName(user->appId));
        return 0;
    }
    user->bandwidthDetect = param->bwDetect;
    // Logged before the store so that the line can still show the old value. The switch is shared
    // by all users, and the latest call decides it.
    STRM_INFO("Config Autobandwidth=%d old=%d", param->Autobandwidth, g_autoBandwidth.load());
    g_autoBandwidth.store(param->Autobandwidth);
    StrmBdDetectSwitch(user, param->bwDetect != 0);
    return 0;
}

uint32_t MediaProcessSetLogPrintThreshold(uint32_t lineId, const MediaProcessLogThreshold *threshold)
{
    // The index is checked before the table is touched. The line id is the application type for
    // the loss summary, which looks its limit up by the user's appId.
    if (threshold == nullptr || lineId >= kLogLines) {
        STRM_ERR("set user %u log print threshold err", lineId);
        return 1;
    }
    StrmLock guard;
    // The whole struct is copied, so the caller's may go away after the call. The lock keeps the
    // summary timer from reading a half-written entry.
    g_thresholds[lineId] = *threshold;
    STRM_INFO("set user %u log th loss %u%% jitter %ums delay %ums", lineId, threshold->lossPercent,
              threshold->jitterMs, threshold->delayMs);
    return 0;
}

} // extern "C"

extern "C" {

uint32_t MediaProcessConfigExternalJitterParam(uint32_t strmNo, const MediaProcessExternalJitter *jitter)
{
    if (jitter == nullptr) {
        // A null parameter gives 0xFFFFFFFF here, not the 1 of the other requests.
        return static_cast<uint32_t>(-1);
    }
    // Words 0 to 3 (and the extra word) to the user's delay and jitter recorder.
    (void)StrmStrgyExternalDelayAndJitter(strmNo, static_cast<int32_t>(jitter->AudTotalDelay),
                                          static_cast<int32_t>(jitter->vidDelay), static_cast<int32_t>(jitter->vidJitter),
                                          static_cast<int32_t>(jitter->AudCurJitter), jitter->vidJitter2);
    const int32_t userId = StrmGetUserIdOfStream(strmNo);
    StrmLock guard;
    StrmUser *user = userId > 0 ? StrmGetUser(static_cast<uint32_t>(userId)) : nullptr;
    // With no user there are no channels to pass the jitter to, and the call still counts as done.
    if (user == nullptr) {
        return 0;
    }
    // The video jitter and its clock go to the user's video receive channels of this stream.
    for (StrmChannel &channel : user->sessions[MEDIAPROCESS_MEDIA_VIDEO].channels) {
        // The session second calls the same setter on receiving video channels with its own
        // estimate, so a change to either caller has to take the other into account.
        if (channel.session != nullptr && channel.strmNo == strmNo && channel.rtpInstance != 0 &&
            MediaProcessStrmDirection(strmNo) == MEDIAPROCESS_DIR_RECV) {
            (void)RtpSetExternalJitter(channel.rtpInstance, jitter->vidJitter, jitter->vidJitter2);
        }
    }
    return 0;
}

} // extern "C"
