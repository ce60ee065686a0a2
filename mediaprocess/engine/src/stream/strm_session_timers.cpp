// The session second and the SSRC-cross check.
#include "strm_session_timers.h"

#include "strm_bwdetect.h"

#include <atomic>

#include "rtp_util.h"
#include "strm_record.h"
#include "strm_task.h"
#include "strm_timing.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_rtcp.h"
#include "vyra_rtp.h"
#include "vyra_rtp_transport.h"

namespace {

constexpr uint8_t kGeneralLevel = 2;

std::atomic<StrmCrossClock> g_clock{nullptr};
// When each media type last logged a crossed stream (engine-wide); 0: never.
std::atomic<uint32_t> g_crossLogged[STRM_SESSION_NUM];
// Tells "never logged" from "logged at 0 ms". Without it, a clock at 5000 and a stored time of 0
// would give 5000 ms, less than the 600000 ms pause, and the first line would be held back.
std::atomic<uint32_t> g_crossLogEver[STRM_SESSION_NUM];
std::atomic<uint32_t> g_crossRuns{0}; // engine-wide: every fifth run also logs the buffer records

uint32_t NowMs()
{
    // The acquire load pairs with the release store in the setter. With no clock set, the time
    // comes from the RTP utility.
    const StrmCrossClock clock = g_clock.load(std::memory_order_acquire);
    return clock != nullptr ? clock() : RtpUtilGetMsTime();
}

const char *MediaName(uint32_t type)
{
    static const char *const kNames[] = {"audio", "video", "aux"};
    return type < STRM_SESSION_NUM ? kNames[type] : "unknown";
}

// The timer's word names the session: user id and media type.
StrmSession *SessionOf(uint32_t arg)
{
    // Reverses the packing done at the start of the timers: 0x301 is user 3, media type 1 (video).
    // The user id has to fit in 24 bits.
    StrmUser *user = StrmGetUser(arg >> 8);
    const uint32_t type = arg & 0xFFu;
    // The session is looked up anew on each tick instead of being kept as a pointer, so a tick
    // that arrives when the user is gone or the session has no owner does nothing.
    if (user == nullptr || type >= STRM_SESSION_NUM || user->sessions[type].owner == nullptr) {
        return nullptr;
    }
    return &user->sessions[type];
}

void SecondTick(uint32_t arg, void *, uint32_t)
{
    // Taken here because the session work itself doesn't lock. It must cover the lookup too, or
    // the session could be released between the two steps.
    StrmLock guard;
    if (StrmSession *session = SessionOf(arg)) {
        StrmSessionSecond(session);
    }
}

void CrossTick(uint32_t arg, void *, uint32_t)
{
    StrmLock guard;
    if (StrmSession *session = SessionOf(arg)) {
        StrmSessionCrossCheck(session);
    }
}

// Whether a crossed stream of the media type may be logged now (and notes it).
bool MayLogCrossed(uint32_t type)
{
    const uint32_t now = NowMs();
    // The unsigned difference stays right when the millisecond clock wraps: last 0xFFFFFF00 and
    // now 0x100 give 512 ms. Reading and noting are separate steps, which relies on callers
    // holding the stream lock.
    if (g_crossLogEver[type].load(std::memory_order_relaxed) != 0 &&
        now - g_crossLogged[type].load(std::memory_order_relaxed) < STRM_CROSS_LOG_MS) {
        return false;
    }
    g_crossLogged[type].store(now, std::memory_order_relaxed);
    g_crossLogEver[type].store(1, std::memory_order_relaxed);
    return true;
}

} // namespace

void StrmStartSessionTimers(StrmSession *session)
{
    if (session == nullptr || session->owner == nullptr) {
        return;
    }
    const uint32_t arg = (session->owner->userId << 8) | session->mediaType;
    // Zero means no timer, so starting a session twice keeps the timers it has. Each timer is
    // tested on its own, and a missing one is added.
    if (session->secondTimer == 0) {
        session->secondTimer = StrmCreateTimer(SecondTick, STRM_SECOND_MS, arg, nullptr, 0);
    }
    if (session->ssrcCrossTimer == 0) {
        session->ssrcCrossTimer = StrmCreateTimer(CrossTick, STRM_CROSS_CHECK_MS, arg, nullptr, 0);
    }
}

void StrmStopSessionTimers(StrmSession *session)
{
    if (session != nullptr) {
        StrmDeleteTimer(&session->secondTimer);
        StrmDeleteTimer(&session->ssrcCrossTimer);
    }
}

void StrmSessionSecond(StrmSession *session)
{
    if (session == nullptr || session->owner == nullptr) {
        return;
    }
    const uint32_t app = session->owner->appId;
    const bool skipFlagged = app == STRM_APP_BYOM || app == STRM_APP_SCREEN;
    for (const StrmRtcpItem &item : session->rtcpItems) {
        if (item.refCount != 0 && item.rtcpChannel != 0 && !(skipFlagged && item.flag != 0)) {
            RtcpNetworkFeedback(item.rtcpChannel);
        }
    }
    // Audio sessions take part in the RTCP feedback above but get no jitter update from here.
    if (session->mediaType == MEDIAPROCESS_MEDIA_AUDIO) {
        return;
    }
    // The estimators are the receive notification's too (under the user's leaf lock); the
    // jitters go to the instances once that lock is released.
    auto receiving = [session](const StrmChannel &channel) {
        // Both loops below use this one test, so a jitter is handed over only for a channel whose
        // slot was filled under the leaf lock.
        return channel.session == session && channel.rtpInstance != 0 &&
               MediaProcessStrmDirection(channel.strmNo) == MEDIAPROCESS_DIR_RECV;
    };
    // Carries the results out of the locked block, so the RTP instances are called without the
    // leaf lock held.
    uint32_t jitters[STRM_CHANNEL_NUM] = {};
    {
        std::lock_guard<std::mutex> leaf(StrmBdLeafLock(session->owner));
        // The session's estimator advances once per second however many channels receive. A
        // channel's own estimator advances only while that channel is receiving.
        StrmDelaySecond(&session->delay);
        for (uint32_t k = 0; k < STRM_CHANNEL_NUM; ++k) {
            StrmChannel &channel = session->channels[k];
            if (!receiving(channel)) {
                continue;
            }
            if (channel.ownDelayEstimate != 0) {
                StrmDelaySecond(&channel.delay);
            }
            // With a session jitter of 30 and an own estimate of 12, the channel that keeps its
            // own gets 12 and the others get 30.
            jitters[k] = channel.ownDelayEstimate != 0 ? channel.delay.jitter : session->delay.jitter;
        }
    }
    for (uint32_t k = 0; k < STRM_CHANNEL_NUM; ++k) {
        if (receiving(session->channels[k])) {
            (void)RtpSetExternalJitter(session->channels[k].rtpInstance, jitters[k], 0);
        }
    }
}

void StrmSessionCrossCheck(StrmSession *session)
{
    // The media type indexes the log-throttle arrays further down, hence the range check in
    // addition to the null checks.
    if (session == nullptr || session->owner == nullptr || session->mediaType >= STRM_SESSION_NUM) {
        return;
    }
    for (const StrmTransportEntry &entry : session->rtpTransports) {
        if (entry.refCount != 0 && entry.transport != 0) {
            (void)TransRtpLogPrint(entry.transport);
        }
    }
    for (StrmChannel &channel : session->channels) {
        if (channel.session != session || channel.rtpInstance == 0) {
            continue;
        }
        (void)RtpUpdateStatisticRecord(channel.rtpInstance);
        uint32_t crossed = 0;
        uint32_t changes = 0;
        // MayLogCrossed has to stay last: it notes the time when it agrees, so asking it before a
        // crossing is known would use up the ten-minute window without a line.
        if (RtpIsStreamCrossed(channel.rtpInstance, STRM_CROSS_THRESHOLD, &crossed, &changes) == 0 && crossed != 0 &&
            MayLogCrossed(session->mediaType)) {
            STRM_LOG(kGeneralLevel, "strm [%s] ssrcChange %u times in last 13 sec, maybe stream crossed happened",
                     MediaName(session->mediaType), changes);
        }
    }
    // The fetch returns the count before this run, so adding 1 makes runs 5, 10 and 15 print.
    // Sessions share the count: with three ticking in turn, run 5 is the second tick of the second
    // session.
    if ((g_crossRuns.fetch_add(1, std::memory_order_relaxed) + 1u) % 5u == 0) {
        StrmPrintBufferRecord(session);
    }
}

void StrmSetCrossClockForTest(StrmCrossClock clock)
{
    g_clock.store(clock, std::memory_order_release);
    // Clearing the flags lets the first crossing under the new clock log at once, whatever time
    // that clock shows.
    for (uint32_t t = 0; t < STRM_SESSION_NUM; ++t) {
        g_crossLogged[t].store(0, std::memory_order_relaxed);
        g_crossLogEver[t].store(0, std::memory_order_relaxed);
    }
    g_crossRuns.store(0, std::memory_order_relaxed);
}
