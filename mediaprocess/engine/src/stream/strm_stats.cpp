// The per-second history and the loss summary of a user.
#include "strm_stats.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "rtp_util.h"
#include "strm_requests.h"
#include "strm_task.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_rtp.h"
#include "vyra_rtp_com.h"
#include "vyra_rtp_transport.h"

namespace {

// A summary that outgrows this is cut at 1023 characters, not dropped.
constexpr size_t kLineLen = 1024;

const char *MediaName(uint32_t type)
{
    static const char *const kNames[] = {"audio", "video", "aux"};
    return type < STRM_SESSION_NUM ? kNames[type] : "unknown";
}

void StatTick(uint32_t userId, void *, uint32_t)
{
    StrmLock guard;
    StrmUser *user = StrmGetUser(userId);
    // The timer carries the user id and not a pointer, so the user is looked up and its use
    // checked under the lock on each tick.
    if (user != nullptr && user->inUse != 0) {
        StrmStatSecond(user);
    }
}

void FillSession(StrmUser *user, uint32_t type, StrmLossEntry *entry)
{
    const StrmSession &session = user->sessions[type];
    uint64_t lost = 0;
    uint64_t expected = 0;
    uint64_t bytes = 0;
    uint32_t active = 0;
    uint32_t sendBandwidth = 0;
    bool haveSend = false;
    float sendLoss = 0;
    for (const StrmChannel &channel : session.channels) {
        StrmSecondFigures f{};
        // The last-second call comes last since it locks the RTP instance. A channel whose
        // instance can't be locked adds nothing, not even to the active count.
        if (channel.session != &session || channel.rtpInstance == 0 || !StrmInstanceLastSecond(channel.rtpInstance, &f)) {
            continue;
        }
        if (MediaProcessStrmDirection(channel.strmNo) == MEDIAPROCESS_DIR_RECV) {
            // Packets are summed before dividing, so busy streams weigh more: 5 lost of 100 and 0
            // of 300 give 1.25 %, not the 2.5 % an average of the two would show.
            lost += f.lost;
            expected += f.expected;
            bytes += f.bytes;
            active += 1;
        } else if (!haveSend || channel.bandwidth > sendBandwidth) {
            // Send loss isn't summed: the sending channel with the highest bandwidth stands for
            // the session, and the first one wins a tie. The haveSend flag lets a channel with
            // bandwidth 0 count when it is the first.
            haveSend = true;
            sendBandwidth = channel.bandwidth;
            sendLoss = static_cast<float>(f.lossPercent);
        }
    }
    // A second in which no packet was expected counts as 0 % loss, which also avoids dividing by
    // zero.
    entry->recvLossPercent = expected != 0 ? static_cast<float>(lost * 100.0 / expected) : 0.0f;
    entry->sendLossPercent = sendLoss;
    // The bytes cover one second, so 125000 bytes become 1000 kbit/s. The sum is 64 bits wide, so
    // multiplying by 8 doesn't overflow.
    entry->recvRateKbps = static_cast<uint32_t>(bytes * 8u / 1000u);
    entry->activeRecvChannels = active;
}

} // namespace

bool StrmInstanceLastSecond(uint32_t rtp, StrmSecondFigures *out)
{
    // A successful lock must be matched by the unlock below before returning. On failure nothing
    // is held and the output is left untouched.
    RtpComInstance *slot = RtpComLock(rtp);
    if (slot == nullptr) {
        return false;
    }
    const RtpStatistics &s = static_cast<RtpInstance *>(slot->object)->stats;
    // Steps back from the next slot to the last finished one in the ring: with 10 slots and 13
    // seconds done, (13 + 9) % 10 gives slot 2. Before the first second has finished, slot 0 is
    // read.
    const uint32_t p = s.seconds == 0 ? 0u : (s.seconds + RTP_HISTORY_SLOTS - 1u) % RTP_HISTORY_SLOTS;
    out->packets = s.slotWindow[p].packets;
    out->lost = s.slotWindow[p].lost;
    out->expected = s.slotExpected[p];
    out->bytes = s.slotWindow[p].bytes;
    out->lossPercent = s.chr.lossPercent;
    RtpComUnlock(slot);
    return true;
}

void StrmStartChannelLog(StrmChannel *channel)
{
    if (channel != nullptr && channel->logTimer == 0) {
        // The stream number, not the channel pointer, goes into the timer, and the log function
        // finds the channel again on each tick.
        channel->logTimer = StrmCreateTimer([](uint32_t strmNo, void *, uint32_t) { StrmRtpChannelLog(strmNo); },
                                            STRM_CHANNEL_LOG_PERIOD_MS, channel->strmNo, nullptr, 0);
    }
}

void StrmRtpChannelLog(uint32_t strmNo)
{
    StrmLock guard;
    StrmChannel *channel = StrmGetChannel(strmNo);
    // Comparing the number keeps a slot that now serves another stream from being logged under the
    // old one. A disabled stream writes no line, but this doesn't stop its timer.
    if (channel == nullptr || channel->strmNo != strmNo || channel->session == nullptr || channel->enabled == 0 ||
        channel->rtpInstance == 0) {
        return;
    }
    char summary[MEDIAPRO_LOG_LINE_LEN];
    if (RtpChannelLogPrint(channel->rtpInstance, summary, sizeof(summary)) != 0) {
        return;
    }
    const bool recv = MediaProcessStrmDirection(strmNo) == MEDIAPROCESS_DIR_RECV;
    MediaProLog(MEDIAPRO_LOG_INFO, "MP", __FILE__, __LINE__, "[%s][%d]:sN[%#x] type[%s] dir[%s] %s", __FUNCTION__,
                __LINE__, strmNo, MediaName(channel->session->mediaType), recv ? "recv" : "send", summary);
}

void StrmStartStatTimer(StrmUser *user)
{
    if (user != nullptr && user->statisticsTimer == 0) {
        user->statisticsTimer = StrmCreateTimer(StatTick, STRM_STAT_PERIOD_MS, user->userId, nullptr, 0);
    }
}

void StrmStopStatTimer(StrmUser *user)
{
    if (user != nullptr) {
        StrmDeleteTimer(&user->statisticsTimer);
    }
}

void StrmStatSecond(StrmUser *user)
{
    if (user == nullptr) {
        return;
    }
    // Keeps the index inside the history rows. All sessions fill the same slot before the count
    // moves on, so one index means the same second in each of them.
    if (user->lossSeconds < STRM_LOSS_HISTORY) {
        for (uint32_t type = 0; type < STRM_SESSION_NUM; ++type) {
            FillSession(user, type, &user->lossHistory[type][user->lossSeconds]);
        }
        user->lossSeconds += 1;
    }
    // Reached in the same call that fills the last slot, so a summary covers 20 full seconds.
    // Printing must come before the clearing, as it reads both the entries and the count.
    if (user->lossSeconds >= STRM_LOSS_HISTORY) {
        StrmPrintLossSummary(user);
        std::memset(user->lossHistory, 0, sizeof(user->lossHistory));
        user->lossSeconds = 0;
    }
}

size_t StrmLossSummaryLine(const StrmUser *user, uint32_t session, char *out, size_t size, bool *overThreshold)
{
    if (user == nullptr || session >= STRM_SESSION_NUM || out == nullptr || size == 0) {
        return 0;
    }
    // Limits are kept per application type. With no limit for the type, no loss is reported as
    // over.
    const MediaProcessLogThreshold *th = StrmLogThreshold(user->appId);
    const float limit = th != nullptr ? static_cast<float>(th->lossPercent) : 0.0f;
    const uint32_t seconds = std::min(user->lossSeconds, STRM_LOSS_HISTORY);
    int n = std::snprintf(out, size, "user:%s %s latest %d seconds loss:", StrmAppName(user->appId),
                          MediaName(session), static_cast<int>(seconds));
    // snprintf returns the length it wanted, not what fitted, so the position is capped at the
    // terminator. With size 1024, position 1020 and 12 more characters, it stops at 1023, and
    // later entries have room for the terminator only.
    size_t len = n > 0 ? std::min(static_cast<size_t>(n), size - 1) : 0;
    bool any = false;
    bool over = false;
    for (uint32_t i = 0; i < seconds; ++i) {
        const StrmLossEntry &e = user->lossHistory[session][i];
        const bool r = e.recvLossPercent > 0.0f;
        const bool s = e.sendLossPercent > 0.0f;
        if (!r && !s) {
            continue;
        }
        any = true;
        // Strictly greater: with a limit of 5, a loss of 5.0 % passes and 5.1 % is over. One such
        // second in either direction marks the whole line.
        over = over || (th != nullptr && (e.recvLossPercent > limit || e.sendLossPercent > limit));
        if (r && s) {
            // Seconds are numbered from 1, so "3[R:2.5% S:1.0%]" is the third second of the
            // period. Seconds without loss leave gaps in the numbering.
            n = std::snprintf(out + len, size - len, "%u[R:%.1f%% S:%.1f%%]", i + 1,
                              static_cast<double>(e.recvLossPercent), static_cast<double>(e.sendLossPercent));
        } else if (r) {
            n = std::snprintf(out + len, size - len, "%u[R:%.1f%%]", i + 1, static_cast<double>(e.recvLossPercent));
        } else {
            n = std::snprintf(out + len, size - len, "%u[S:%.1f%%]", i + 1, static_cast<double>(e.sendLossPercent));
        }
        len = n > 0 ? std::min(len + static_cast<size_t>(n), size - 1) : len;
    }
    if (overThreshold != nullptr) {
        *overThreshold = over;
    }
    // The buffer already holds the heading when 0 is returned, so callers must go by the result
    // and not by the text.
    return any ? len : 0u;
}

void StrmPrintLossSummary(const StrmUser *user)
{
    if (user == nullptr || user->appId == STRM_APP_RDC) {
        return;
    }
    for (uint32_t type = 0; type < STRM_SESSION_NUM; ++type) {
        char line[kLineLen];
        bool over = false;
        if (StrmLossSummaryLine(user, type, line, sizeof(line), &over) != 0) {
            // A line with one second over the limit is logged as an error, the others as
            // information.
            STRM_LOG(over ? MEDIAPRO_LOG_ERROR : MEDIAPRO_LOG_INFO, "[loss] %s", line);
        }
    }
}

namespace {

constexpr uint32_t kStreamLogLen = 10240; // what one stream-log call carries
std::atomic<uint32_t> g_streamLogTimer{0};
std::atomic<uint32_t> g_streamLogTicks{0};

} // namespace

void StrmStartStreamLog()
{
    // Only a shortcut: two starts at once can both get past it, and the exchange below settles
    // which timer stays.
    if (g_streamLogTimer.load() != 0) {
        return;
    }
    uint32_t timer = StrmCreateTimer([](uint32_t, void *, uint32_t) { (void)StrmWriteStreamLog(); },
                                     STRM_STREAM_LOG_TICK_MS, 0, nullptr, 0);
    uint32_t none = 0;
    if (timer != 0 && !g_streamLogTimer.compare_exchange_strong(none, timer)) {
        StrmDeleteTimer(&timer); // another start won
    }
}

void StrmStopStreamLog()
{
    // Swapping in 0 takes the timer over in one step, so two stops at the same time can't both
    // delete it.
    uint32_t timer = g_streamLogTimer.exchange(0);
    StrmDeleteTimer(&timer);
}

uint32_t StrmStreamLogText(char *text, uint32_t size)
{
    if (text == nullptr || size == 0) {
        return 0;
    }
    // Leaves a valid empty string when no transport has a line, and gives the appends a terminated
    // text to start from.
    text[0] = '\0';
    NetworkInstance entries[TRANS_NETWORK_MAX];
    const uint32_t count = TransportListNetworkInstances(entries, TRANS_NETWORK_MAX, 2, 2);
    uint32_t n = 0;
    char line[2048];
    for (uint32_t i = 0; i < count; ++i) {
        if (TransportTrafficLine(entries[i].transportId, line, sizeof(line), entries[i].age) == 0) {
            continue;
        }
        // The newline goes before each line except the first, so the text doesn't end with one.
        // The test uses the characters written so far, as transports without a line are skipped.
        n += RtpUtilAppendText(text, size, "%s%s", n != 0 ? "\n" : "", line);
    }
    // A separate pass after all lines are built, which also clears the transports that gave no
    // line.
    for (uint32_t i = 0; i < count; ++i) {
        (void)TransportResetLineCounters(entries[i].transportId);
    }
    TransportAgeNetworkInstances(count);
    return n;
}

bool StrmWriteStreamLog()
{
    // The fetch returns the count before this tick, so values 5, 11 and 17 act, which are the 6th,
    // 12th and 18th ticks.
    if (g_streamLogTicks.fetch_add(1) % STRM_STREAM_LOG_EVERY != STRM_STREAM_LOG_EVERY - 1u) {
        return false;
    }
    char *text = new (std::nothrow) char[kStreamLogLen];
    // This acting tick is then lost, but counters and ages stay as they were, so the next one, six
    // ticks later, covers both periods.
    if (text == nullptr) {
        return false;
    }
    // Nothing is logged when no transport had a line, yet the tick still returns true.
    if (StrmStreamLogText(text, kStreamLogLen) != 0) {
        MediaProStreamLog(MEDIAPRO_LOG_INFO, "MP", __FILE__, __LINE__, "%s", text);
    }
    delete[] text;
    return true;
}

void StrmStreamLogResetForTest()
{
    // After this the sixth tick from now is the next to act.
    g_streamLogTicks.store(0);
}
