// A user's bandwidth detection on the stream model.
#include "strm_bwdetect.h"

#include <cstdint>
#include <new>

#include "rtp_util.h"
#include "strm_requests.h"
#include "strm_stats.h"
#include "strm_strategy.h"
#include "strm_task.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_rtcp.h"
#include "vyra_rtp.h"

namespace {

// Also used when streams exist but report a round trip of 0, which the snapshot treats as no
// measurement.
constexpr uint32_t kDefaultRtt = 60;

// One lock per user slot, guarding the user's bdDetect pointer and the record behind it. It lives
// outside the record so that it survives the record's deletion. Where StrmLock is needed too,
// StrmLock is taken first; the reverse order could deadlock against the tick.
std::mutex g_bdLeaf[STRM_USER_NUM];
constexpr uint32_t kStgMode = 2;

// The first receiving stream of the session with an instance (for aux, also enabled).
const StrmChannel *FirstReceiver(const StrmSession &session, bool enabledOnly)
{
    // A channel slot belongs to the session only while its session pointer equals this object's
    // address, so callers must pass the session inside the user, never a copy. Channel order
    // decides which stream is first.
    for (const StrmChannel &channel : session.channels) {
        if (channel.session == &session && channel.rtpInstance != 0 &&
            MediaProcessStrmDirection(channel.strmNo) == MEDIAPROCESS_DIR_RECV &&
            (!enabledOnly || channel.enabled != 0)) {
            return &channel;
        }
    }
    return nullptr;
}

// Adds to the three totals without clearing them, so the caller must start them at zero. Streams
// without figures for the last second are skipped: two streams with 100 and 50 packets and a third
// without figures give 150.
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
    // The context is the StrmUser that the switch and the tick store in the record. During a tick
    // the user's leaf lock is held, and it is not recursive, so the session callback must not come
    // back to code that takes it on the same thread.
    auto *user = static_cast<StrmUser *>(context);
    const StrmSession &session = user->sessions[media == 1 ? MEDIAPROCESS_MEDIA_VIDEO : MEDIAPROCESS_MEDIA_AUX];
    // Main video accepts a receiver that is not enabled; aux requires an enabled one, the same
    // tests that set mainPresent and auxPresent in the snapshot.
    const StrmChannel *first = FirstReceiver(session, media != 1);
    // A missing receiver and a missing callback end in the same log text. The request is dropped
    // here, not queued.
    if (first == nullptr || session.callback == nullptr) {
        STRM_ERR("JBX_V_MSG_FLOWCTRL_REQ_SEND pfnxCallback is null!");
        return;
    }
    // The rate travels in the data word itself, as the event's receiver reads it.
    session.callback(STRM_EVENT_FLOW_CTRL, first->strmNo, reinterpret_cast<void *>(static_cast<uintptr_t>(kbps)));
}

// The timer carries the user id rather than a pointer, so the user is looked up again under
// StrmLock, and a timer that fires after the user has gone does nothing.
void Tick(uint32_t userId, void *, uint32_t)
{
    StrmLock guard;
    StrmUser *user = StrmGetUser(userId);
    if (user != nullptr && user->inUse != 0) {
        StrmBdDetectTick(user);
    }
}

} // namespace

// User ids count from 1, so user 1 gets slot 0 and user STRM_USER_NUM the last slot. A null user
// or an id of 0 falls back to slot 0, and the modulo keeps any other id inside the array.
std::mutex &StrmBdLeafLock(const StrmUser *user)
{
    const uint32_t slot = user != nullptr && user->userId != 0 ? user->userId - 1u : 0u;
    return g_bdLeaf[slot % STRM_USER_NUM];
}

// Switching on twice keeps the existing record and timer, so the history is not lost. If the
// allocation fails no timer is started, and a later call with on set tries both again.
void StrmBdDetectSwitch(StrmUser *user, bool on)
{
    if (user == nullptr) {
        return;
    }
    if (!on) {
        StrmDeleteTimer(&user->userParamTimer);
        StrgyBdDetect *gone = nullptr;
        {
            // The pointer is detached under the leaf lock, so a thread holding only that lock
            // either finishes with the record first or finds null. The deletion can then run after
            // the lock is released.
            std::lock_guard<std::mutex> leaf(StrmBdLeafLock(user));
            gone = user->bdDetect;
            user->bdDetect = nullptr;
        }
        delete gone;
        return;
    }
    if (user->bdDetect == nullptr) {
        auto *made = new (std::nothrow) StrgyBdDetect;
        if (made == nullptr) {
            STRM_ERR("[%-5d][%s]malloc\r\n", __LINE__, "StrmStrgyAllocBdDetect");
            return;
        }
        // The record is fully initialised before it is published, so the leaf lock need cover only
        // the pointer store.
        StrgyBdDetectInit(made, user->userId, Request, user);
        std::lock_guard<std::mutex> leaf(StrmBdLeafLock(user));
        user->bdDetect = made;
    }
    if (user->userParamTimer == 0) {
        user->userParamTimer = StrmCreateTimer(Tick, STRM_BD_PERIOD_MS, user->userId, nullptr, 0);
    }
}

// Takes no lock itself: the caller keeps the user and its sessions stable, as Tick does with
// StrmLock.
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
    // Mean of the non-zero round trips, rounded down. Items reporting 0 are left out of the
    // divisor too: 40, 0 and 65 give 105 / 2 = 52, not 35.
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
    // The flag stays at 1 once a channel matches. Unlike auxPresent, it also counts channels that
    // send, are not enabled or have no instance yet.
    for (const StrmChannel &channel : aux.channels) {
        in.auxInUse = in.auxInUse != 0 || channel.session == &aux ? 1 : 0;
    }
    for (const StrmChannel &channel : audio.channels) {
        in.audioPresent = in.audioPresent != 0 || channel.session == &audio ? 1 : 0;
    }
    // One end in this mode is enough, whatever the other end uses.
    in.stg = video.localSockMode == kStgMode || video.rmtSockMode == kStgMode ? 1 : 0;
    in.product = MediaProcessGetProduct();
    return in;
}

// The record pointer is tested before the leaf lock is taken and not again afterwards, so
// detection must not be switched off during the call. Tick holds StrmLock throughout.
void StrmBdDetectTick(StrmUser *user)
{
    if (user == nullptr || user->bdDetect == nullptr) {
        return;
    }
    // The snapshot reads the instances (their locks) before the leaf lock is taken, and the
    // receive-buffer lengths go to the instances after it is released.
    const StrgyPeriodInput in = StrmBdDetectSnapshot(user);
    uint32_t lengths[2] = {};
    {
        std::lock_guard<std::mutex> leaf(StrmBdLeafLock(user));
        // Requests go out only while auto bandwidth is on; the analysis runs regardless.
        user->bdDetect->request = StrmAutoBandwidth() != 0 ? Request : nullptr;
        // Rewritten together with request on each tick, so a change of the auto bandwidth setting
        // takes effect at the next period without a new record.
        user->bdDetect->context = user;
        RTP_AdjustBandWidthDueToLostAndDelay(user->bdDetect, in);
        lengths[BD_MAIN] = user->bdDetect->ListBufferLenMs[BD_MAIN];
        lengths[BD_AUX] = user->bdDetect->ListBufferLenMs[BD_AUX];
    }
    // The order must match BD_MAIN (0) and BD_AUX (1), which index lengths. With an engine-wide
    // length of 60 and a round trip of 60, a main length of 200 + 60 + 2 x 60 = 380 ms goes to the
    // video receivers.
    const uint32_t sessions[2] = {MEDIAPROCESS_MEDIA_VIDEO, MEDIAPROCESS_MEDIA_AUX};
    for (uint32_t i = 0; i < 2; ++i) {
        const StrmSession &session = user->sessions[sessions[i]];
        for (const StrmChannel &channel : session.channels) {
            // A length of 0 means not set yet and leaves the stream's buffer as it is.
            if (lengths[i] != 0 && channel.session == &session && channel.rtpInstance != 0 &&
                MediaProcessStrmDirection(channel.strmNo) == MEDIAPROCESS_DIR_RECV) {
                (void)RtpUpdateJitterBuffer(channel.rtpInstance, lengths[i]);
            }
        }
    }
}

uint32_t StrmStrgyExternalDelayAndJitter(uint32_t strmNo, int32_t totalDelay, int32_t fixedDelay, int32_t fixedJitter,
                                         int32_t currentJitter, uint32_t extra)
{
    const int32_t userId = StrmGetUserIdOfStream(strmNo);
    StrmLock guard;
    StrmUser *user = userId > 0 ? StrmGetUser(static_cast<uint32_t>(userId)) : nullptr;
    if (user == nullptr) {
        // A user id that is zero or negative also ends here and is printed unsigned, so -1 shows
        // as 4294967295.
        MediaProLog(MEDIAPRO_LOG_ERROR, "MP_STRGY", __FILE__, __LINE__, "[%-5d][%s]Not found userid %u\r\n", __LINE__,
                    "StrmStrgyExternalDelayAndJitter", static_cast<uint32_t>(userId));
        return 1;
    }
    const StrmSession &audio = user->sessions[MEDIAPROCESS_MEDIA_AUDIO];
    for (const StrmChannel &channel : audio.channels) {
        // Only the audio receive stream with this number gets the jitter. Without a match the
        // figures are still recorded for the user and the result is still 0.
        if (channel.session == &audio && channel.strmNo == strmNo && channel.rtpInstance != 0 &&
            MediaProcessStrmDirection(strmNo) == MEDIAPROCESS_DIR_RECV) {
            (void)RtpSetExternalJitter(channel.rtpInstance, static_cast<uint32_t>(fixedJitter), extra);
        }
    }
    std::lock_guard<std::mutex> leaf(StrmBdLeafLock(user));
    RTP_RecordAudioNetDelayAndJitter(user->bdDetect, totalDelay, fixedDelay, fixedJitter, currentJitter);
    return 0;
}

uint32_t StrmBdDetectText(uint32_t userId, char *text, uint32_t size)
{
    if (text == nullptr || size == 0) {
        return 0;
    }
    // The appends below add to whatever text the buffer holds, so it must start as an empty
    // string.
    text[0] = '\0';
    if (userId > STRM_USER_NUM) {
        return RtpUtilAppendText(text, size, "\r\nmax user Id %u, but input %u", STRM_USER_NUM, userId);
    }
    StrmLock guard;
    const StrmUser *user = StrmGetUser(userId);
    if (user == nullptr || user->bdDetect == nullptr) {
        return RtpUtilAppendText(text, size, "\r\nuser %u is not running", userId);
    }
    // Held until the text is complete, so all the record's figures come from the same state and
    // not from two different ticks.
    std::lock_guard<std::mutex> leaf(StrmBdLeafLock(user));
    const StrgyBdDetect *d = user->bdDetect;
    const StrgyVideoSess &main = d->sess[BD_MAIN];
    const StrgyVideoSess &aux = d->sess[BD_AUX];
    const StrmSession &video = user->sessions[MEDIAPROCESS_MEDIA_VIDEO];
    uint32_t mode = 0;
    uint32_t perSecond = 0;
    uint32_t per10Ms = 0;
    StrgyRateLimitSettings(&mode, &perSecond, &per10Ms);
    // int64_t is long on some platforms and long long on others; the cast makes the argument match
    // %lld on both.
    const auto ll = [](int64_t v) { return static_cast<long long>(v); };
    uint32_t n = RtpUtilAppendText(text, size, "\r\ncall strmUserId %u:\r\n", userId);
    n += RtpUtilAppendText(text, size, "original call bandwidth: %u kbps\r\n", d->ulCallBandWidth);
    // These rates are in bit/s while the call bandwidth above is in kbit/s: 1 Mbit/s reads 1000
    // there and 1000000 here.
    n += RtpUtilAppendText(text, size, "original main bandwidth: %u\r\noriginal aux bandwidth: %u\r\n",
                           main.originalBandwidth, aux.originalBandwidth);
    n += RtpUtilAppendText(text, size, "flowctrl main bandwidth: %u\r\nflowctrl aux bandwidth: %u\r\n",
                           main.flowCtrlBandwidth, aux.flowCtrlBandwidth);
    // The field counts bytes, hence the factor: 125000 bytes show as 1000000 bits.
    n += RtpUtilAppendText(text, size, "max recv bits persec: %lld\r\n", ll(d->MaxRecvBytesPerSec * 8));
    n += RtpUtilAppendText(text, size, "AntiPktLoss: %d\r\nAutoBandwidth: %u\r\nHaveFlowCtrl: %d\r\n",
                           d->AntiPktLoss, StrmAutoBandwidth(), d->HaveFlowCtrl);
    // Only the first 4 of the BD_HISTORY (12) entries are printed, with index 0 as the newest.
    n += RtpUtilAppendText(text, size, "LostRate(latest 4): %d %d %d %d\r\n", d->LostRate[0], d->LostRate[1],
                           d->LostRate[2], d->LostRate[3]);
    n += RtpUtilAppendText(text, size, "Longterm(latest 4): %d %d %d %d\r\n", d->vidLostRateLongtermArray[0],
                           d->vidLostRateLongtermArray[1], d->vidLostRateLongtermArray[2],
                           d->vidLostRateLongtermArray[3]);
    n += RtpUtilAppendText(text, size, "Delay(latest 4): %d %d %d %d\r\n", d->Delay[0], d->Delay[1], d->Delay[2],
                           d->Delay[3]);
    n += RtpUtilAppendText(text, size, "7-12 periods average: %d\r\nbIsLongtermLostNet: %u\r\n", d->FormerAvg,
                           d->bIsLongtermLostNet);
    n += RtpUtilAppendText(text, size, "BandState: %d 0(hold) 1(up) -1(down)\r\n", d->BandState);
    n += RtpUtilAppendText(text, size, "NetType: %d 0(delay) 1(lost) 2(abnormal) 3(butt)\r\n", d->NetType);
    n += RtpUtilAppendText(text, size,
                           "bIsNetDelayUpdate: %u bIsNetDelayAbnormal: %u DelayEstimationOn: %u bIsAccurateUp: %u "
                           "bInCeiling: %u LastDropDueToRise: %u SvcMode: %u\r\n",
                           d->bIsNetDelayUpdate, d->bIsNetDelayAbnormal, d->DelayEstimationOn, d->bIsAccurateUp,
                           d->bInCeiling, d->LastDropDueToRise, d->SvcMode);
    n += RtpUtilAppendText(text, size, "NetStatus: %d LastStatus: %d LostStatus: %d DelayStatus: %d DelayUsed: %d\r\n",
                           d->NetStatus, d->LastStatus, d->LostStatus, d->DelayStatus, d->DelayUsed);
    n += RtpUtilAppendText(text, size,
                           "CurBandWidth: %lld TopBandWidth: %lld IncBandWidth: %lld DecBandWidth: %lld "
                           "CeilingBand: %lld CurrentTopBand: %lld\r\n",
                           ll(d->udwCurBandWidth), ll(d->udwTopBandWidth), ll(d->udwIncBandWidth),
                           ll(d->udwDecBandWidth), ll(d->ulCeilingBand), ll(d->ulCurrentTopBand));
    n += RtpUtilAppendText(text, size,
                           "TimerCount: %d NetGoodCnt: %d RisePeriodCnt: %d ContinuousRiseCnt: %d RiseRatio: %d "
                           "DropRatio: %d ZeroLostRateNum: %d NoRecvCount: %d\r\n",
                           d->TimerCount, d->NetGoodCnt, d->RisePeriodCnt, d->ContinuousRiseCnt, d->RiseRatio,
                           d->DropRatio, d->ZeroLostRateNum, d->NoRecvCount);
    n += RtpUtilAppendText(text, size,
                           "main bIsRecvWaitingTMMBN: %u ulTMMBRResendNum: %u\r\naux bIsRecvWaitingTMMBN: %u "
                           "ulTMMBRResendNum: %u\r\n",
                           main.bIsRecvWaitingTMMBN, main.ulTMMBRResendNum, aux.bIsRecvWaitingTMMBN, aux.ulTMMBRResendNum);
    n += RtpUtilAppendText(text, size, "sendRateLimit mode: %u multiplierFor1S: %u multiplierFor10Ms: %u\r\n", mode,
                           perSecond, per10Ms);
    // The two modes from which the snapshot derives stg: a 2 in either one sets it.
    n += RtpUtilAppendText(text, size, "local socket mode: %u remote socket mode: %u\r\n", video.localSockMode,
                           video.rmtSockMode);
    return n;
}
