// The sender's strategies: send-rate limits, transmit-queue control, retransmission control.
#include "strm_strategy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "mp_config.h"
#include "strm_bwadapt.h"
#include "strm_task.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_rtcp.h"
#include "vyra_rtp.h"
#include "vyra_rtp_com.h"

// Turns a user's call rate, its send-queue depths and its path loss into send limits, encoder
// bitrates and FEC parameters. The limits are computed on request from the configuration and the
// multiplier table. Two periodic controls run on stream timers: each takes the stream lock, finds
// its channel or user again, samples, and reports through the session's callback. The
// retransmission tick takes either the SVC budget path or the simpler path by round-trip time, and
// both fill one process-wide FEC record that has its own lock and can be printed as text.
#define STRGY_LOG(level, ...) MediaProLog((level), "MP_STRGY", __FILE__, __LINE__, __VA_ARGS__)

// StrgySendLimit takes the first row that fits, so rows of one mode must stay in rising order of
// rate. The last row of modes 0 and 1 holds the largest 32-bit value, so each rate finds a row
// there. Modes 2 and 3 have none.
const SendRateMultiplier SendRateMultiplierTable[STRGY_TABLE_ROWS] = {
    {0, 256, 150, 1200},  {0, 384, 150, 1000},  {0, 512, 150, 700},   {0, 768, 150, 600},
    {0, 1024, 120, 400},  {0, 1920, 120, 400},  {0, 2880, 120, 300},  {0, 3840, 110, 300},
    {0, 6000, 110, 250},  {0, 4294967295u, 110, 250},
    {1, 256, 120, 1200},  {1, 384, 120, 1000},  {1, 512, 120, 700},   {1, 768, 120, 600},
    {1, 1024, 110, 400},  {1, 1920, 110, 400},  {1, 2880, 110, 300},  {1, 3840, 100, 350},
    {1, 6000, 100, 250},  {1, 4294967295u, 100, 250},
};

namespace {

// The mode whose percentage comes from the configuration instead of the table.
constexpr uint32_t kUserDefinedMode = 4;
// How far the reduction moves when no marked position lies in that direction.
constexpr uint32_t kTxQStep = 2;
constexpr uint32_t kRetransPeriodMs = 1000;
// Ceiling on an SVC item's retransmissions while its round-trip time is below kSvcRttHigh; from
// there on the ceiling is 2.
constexpr uint32_t kSvcRetransLimit = 5;
constexpr uint32_t kSvcRttHigh = 100;
constexpr uint32_t kBudgetRounds = 1000; // the loop converges long before; a bound all the same

// The mode and multipliers come from the engine's map of configuration items: their defaults
// when the map never loaded them.
uint32_t MapOr(const char *key, uint32_t fallback)
{
    // A nonzero answer means the key was not found, so a stored 0 is returned as 0 and does not
    // turn into the fallback.
    uint32_t value = 0;
    return MediaProcessConfigMapGet(key, &value) == 0 ? value : fallback;
}

// ---- The FEC record of the last tick ----

struct FecEntry {
    uint32_t rtpInstance;
    StrgySvcItem item;
    float lossRate;
    uint32_t constLostNum;
};

// Has its own lock because StrgyFecRecordText reads it without taking the stream lock. Slots from
// count upward may hold entries of earlier ticks and must not be read.
struct FecRecord {
    std::mutex lock;
    float videoLoss = 0;
    float auxLoss = 0;
    FecEntry entries[STRGY_FEC_ENTRIES];
    uint32_t count = 0;
};

FecRecord &Fec()
{
    static FecRecord *record = new FecRecord(); // outlives every timer at exit
    return *record;
}

void FecStart(float video, float aux)
{
    // Begins a new record before the tick appends its streams. Setting the count to 0 is enough to
    // empty it, as readers stop at count.
    FecRecord &fec = Fec();
    std::lock_guard<std::mutex> guard(fec.lock);
    fec.videoLoss = video;
    fec.auxLoss = aux;
    fec.count = 0;
}

void FecAppend(const FecEntry &entry)
{
    FecRecord &fec = Fec();
    std::lock_guard<std::mutex> guard(fec.lock);
    // Entries beyond STRGY_FEC_ENTRIES (34) are dropped from the record; the stream's
    // retransmission count and event do not depend on it.
    if (fec.count < STRGY_FEC_ENTRIES) {
        fec.entries[fec.count++] = entry;
    }
}

// ---- Transmit-queue control ----

void TxQTimer(uint32_t strmNo, void *, uint32_t)
{
    // The tick waited in the task's queue, so the channel may have been released or reused since.
    // The number and the owner are checked again under the stream lock; a stopped control has a
    // null owner and is passed over.
    StrmLock guard;
    StrmChannel *channel = StrmGetChannel(strmNo);
    if (channel != nullptr && channel->strmNo == strmNo && channel->txq.owner == channel) {
        StrgyTxQTick(&channel->txq);
    }
}

// ---- Retransmission control ----

void RetransTimer(uint32_t userId, void *, uint32_t)
{
    StrmLock guard;
    // The user is looked up by its id instead of carrying a pointer in the timer, and the owner
    // check drops ticks of a control that was stopped or belongs to another record.
    StrmUser *user = StrmGetUser(userId);
    if (user != nullptr && user->retrans.owner == user) {
        StrgyRetransTick(&user->retrans);
    }
}

// The loss the session's video meets at its receivers now (percent): for a receive stream the
// loss measured here, for a send stream the loss its receiver reported last (the fraction lost of
// the report block about it, in tenths of a percent, taken with its one decimal). A user that only
// sends -- a shared screen -- learns its path's loss from the device's reports alone, and the FEC it
// has to add depends on exactly that loss.
float SessionRecvLoss(const StrmSession &session)
{
    // The result is the worst channel's loss, not an average, and 0 when no channel can be read.
    float loss = 0;
    for (const StrmChannel &channel : session.channels) {
        if (channel.session != &session || channel.rtpInstance == 0) {
            continue;
        }
        const uint32_t direction = MediaProcessStrmDirection(channel.strmNo);
        if (direction != MEDIAPROCESS_DIR_RECV && direction != MEDIAPROCESS_DIR_SEND) {
            continue;
        }
        // Holds the instance while its statistics are read, so each path past the null check has
        // to reach RtpComUnlock.
        RtpComInstance *slot = RtpComLock(channel.rtpInstance);
        if (slot == nullptr) {
            continue;
        }
        const auto *rtp = static_cast<const RtpInstance *>(slot->object);
        float here = 0;
        if (direction == MEDIAPROCESS_DIR_RECV) {
            here = static_cast<float>(rtp->stats.chr.lossPercent);
        } else {
            // The top 8 bits of the word are the fraction lost in 1/256 units. A fraction of 26
            // gives 26 * 1000 / 256 = 101 tenths, so 10.1 percent.
            const uint32_t tenths = (rtp->lastReportBlock.lost >> 24) * 1000u / 256u;
            here = static_cast<float>(tenths) / 10.0f;
        }
        loss = std::max(loss, here);
        RtpComUnlock(slot);
    }
    return loss;
}

float RingMax(const float *ring, uint32_t counter)
{
    // The counter is the number of samples taken so far. Until the ring has filled once, the
    // smaller bound keeps the loop to the slots written.
    float m = 0;
    for (uint32_t i = 0; i < std::min(counter, STRGY_LOSS_RING); ++i) {
        m = std::max(m, ring[i]);
    }
    return m;
}

uint32_t RttOf(const StrmChannel &channel)
{
    // A result of 0 counts as not measured yet, both for a missing RTCP channel and for an RTCP
    // answer of 0. The default of 60 ms then gives one retransmission in StrgyAvcRetransNum.
    const uint32_t rtt = channel.rtcpChannel != 0 ? RtcpGetRtt(channel.rtcpChannel) : 0u;
    return rtt != 0 ? rtt : STRGY_RTT_DEFAULT;
}

// Passed to the session's callback as an untyped pointer, so the layout is a contract with the
// receiver. The object is a local of the caller: a callback that needs the values later has to
// copy them.
struct FecEvent {
    float lossRate;
    uint32_t constLostNum;
};
static_assert(sizeof(FecEvent) == 8, "the event's 8 bytes");

// For each sending channel the round-trip time gives the retransmission count, and that count
// together with the loss gives what FEC must still cover. The count pointer is shared by the video
// and aux calls of one tick, so a channel without a recovery reading reports the value of the
// channel before it.
void AvcSession(StrgyRetransCtrl *ctrl, StrmSession &session, float maxLoss, uint32_t *count)
{
    for (StrmChannel &channel : session.channels) {
        if (channel.session != &session || channel.rtpInstance == 0 ||
            MediaProcessStrmDirection(channel.strmNo) != MEDIAPROCESS_DIR_SEND) {
            continue;
        }
        const uint32_t rtt = RttOf(channel);
        // At 40 ms this gives 200 / 100 = 2. With a loss of 10 percent and NACK on, the residual
        // below is then 100 * 0.1^2 = 1 percent.
        const uint32_t retransNum = StrgyAvcRetransNum(rtt);
        (void)RtpSetMaxRetransNum(channel.rtpInstance, retransNum);
        const float lossRate =
            StrgyResidualLoss(maxLoss, retransNum, session.enableNack != 0, ctrl->protectionLevel);
        // The query answers with the number of seconds it read (0: none, the previous count stays).
        uint32_t recovered = 0;
        if (RtpGetRecoverInfo(channel.rtpInstance, &recovered, 1) != 0) {
            *count = recovered;
        }
        // The other item fields stay 0 on this path, so the text record shows zero loss, limits
        // and rounds for these streams; the measured loss is in its heading.
        FecEntry entry{};
        entry.rtpInstance = channel.rtpInstance;
        entry.item.retransNum = retransNum;
        entry.item.rttMs = rtt;
        entry.lossRate = lossRate;
        entry.constLostNum = *count;
        FecAppend(entry);
        STRGY_LOG(MEDIAPRO_LOG_INFO,
                  "[%-5d][%s]notify stm %#x fec constLostNum %u lossRate %f orginLossRate %f retransNum %f ttl %u\r\n",
                  __LINE__, "strgyRetransAvcAdjust", channel.strmNo, *count, static_cast<double>(lossRate),
                  static_cast<double>(maxLoss), static_cast<double>(retransNum), rtt);
        if (session.callback != nullptr) {
            FecEvent event{lossRate, *count};
            session.callback(STRM_EVENT_FEC_PARAM, channel.strmNo, &event);
        }
    }
}

// The items of one session's sending streams (bitrate not 0), sorted by bitrate; the count.
uint32_t CollectItems(const StrmSession &session, float loss, StrgySvcItem *out, uint32_t room)
{
    // Fills at most room items. Channels with no bandwidth are left out, since they add nothing to
    // the budget.
    uint32_t n = 0;
    for (const StrmChannel &channel : session.channels) {
        if (n >= room) {
            break;
        }
        if (channel.session != &session || channel.rtpInstance == 0 || channel.bandwidth == 0 ||
            MediaProcessStrmDirection(channel.strmNo) != MEDIAPROCESS_DIR_SEND) {
            continue;
        }
        StrgySvcItem &it = out[n++];
        // The caller's array is uninitialised, so the item is cleared before its fields are set.
        it = StrgySvcItem{};
        it.rtpInstance = channel.rtpInstance;
        it.strmNo = channel.strmNo;
        // Set to 1 when the session repairs by ARQ without NACK.
        it.sessionFlag = session.enableArq != 0 && session.enableNack == 0 ? 1u : 0u;
        it.loss = loss;
        it.bitrate = channel.bandwidth;
        // Must be set before StrgySvcItemLimits, which derives the limits from it.
        it.rttMs = RttOf(channel);
        StrgySvcItemLimits(&it, RtpGetMaxAllowRtt(channel.rtpInstance));
    }
    // Sorts this call's items alone, smallest bitrate first. SvcAdjust appends video after aux, so
    // with video present the list's last item is the video stream of highest bitrate, the one
    // StrgySvcBudget cuts.
    std::sort(out, out + n, [](const StrgySvcItem &a, const StrgySvcItem &b) { return a.bitrate < b.bitrate; });
    return n;
}

// Fits the retransmissions of all aux and video streams into the user's per-second limit, then
// applies the result to each stream. The budget has to run over the full list before the first
// count is set, because the streams share one limit.
void SvcAdjust(StrgyRetransCtrl *ctrl, StrmUser *user, float vmax, float amax)
{
    const float a = std::max(vmax, amax);
    StrgySvcItem audio[1];
    // Room for one item, so the first sending audio channel found stands for audio. Its bitrate is
    // a fixed load on the budget and is not adjusted.
    const uint32_t base = CollectItems(user->sessions[MEDIAPROCESS_MEDIA_AUDIO], 0, audio, 1) != 0 ? audio[0].bitrate : 0u;
    StrgySvcItem items[STRGY_FEC_ENTRIES];
    uint32_t n = CollectItems(user->sessions[MEDIAPROCESS_MEDIA_AUX], a, items, STRGY_FEC_ENTRIES);
    // Video takes the room aux has left, so both together stay within the array.
    n += CollectItems(user->sessions[MEDIAPROCESS_MEDIA_VIDEO], vmax, items + n, STRGY_FEC_ENTRIES - n);
    // Done before the early return, so a user without sending streams still leaves a record with
    // its losses and no entries.
    FecStart(vmax, a);
    if (n == 0) {
        return;
    }
    // The budget is the limit StrgyUpdateUserLimits stored, in the unit of the bitrates.
    StrgySvcBudget(items, n, base, user->maxRate);
    uint32_t count = 0;
    for (uint32_t i = 0; i < n; ++i) {
        StrgySvcItem &it = items[i];
        (void)RtpSetMaxRetransNum(it.rtpInstance, it.retransNum);
        float residual = it.loss;
        // Rounds times retransmissions, plus the first sending, is the number of attempts that
        // must all be lost: 10 percent with one round and one retransmission leaves 100 * 0.1^2 =
        // 1 percent. From 20 percent loss at protection level 3 the full loss is kept, so FEC is
        // asked to cover all of it.
        if (it.loss < 20.0f || ctrl->protectionLevel != 3) {
            residual = static_cast<float>(100.0 * std::pow(it.loss / 100.0, it.rounds * it.retransNum + 1.0));
        }
        // Tiny residuals become 0 and small ones are raised to 0.01. A loss of 0.5 percent with
        // one round and one retransmission gives 0.0025, reported as 0.01; anything below 0.002 is
        // reported as 0.
        residual = residual < 0.002f ? 0.0f : (residual < 0.01f ? 0.01f : residual);
        uint32_t recovered = 0;
        if (RtpGetRecoverInfo(it.rtpInstance, &recovered, 1) != 0) {
            count = recovered;
        }
        FecEntry entry{};
        entry.rtpInstance = it.rtpInstance;
        entry.item = it;
        entry.lossRate = residual;
        entry.constLostNum = count;
        FecAppend(entry);
        STRGY_LOG(MEDIAPRO_LOG_INFO,
                  "[%-5d][%s]notify svc stm %#x fec constLostNum %u lossRate %f orginLossRate %f retransNum %f ttl %u\r\n",
                  __LINE__, "strgyRetransSvcAdjust", it.strmNo, count, static_cast<double>(residual),
                  static_cast<double>(it.loss), static_cast<double>(it.retransNum), it.rttMs);
        // The list mixes aux and video, so the session is found again from the stream number.
        const StrmSession &session = user->sessions[MediaProcessStrmMediaType(it.strmNo)];
        if (session.callback != nullptr) {
            FecEvent event{residual, count};
            session.callback(STRM_EVENT_FEC_PARAM, it.strmNo, &event);
        }
    }
}

// Expected load of all streams: each round resends what the round before lost, which gives the sum
// p + p^2 and so on, multiplied by the retransmission count. For bitrate 1000, 10 percent loss, 2
// rounds and 2 retransmissions the sum is 0.11 and the load about 1220. Without loss the
// retransmissions cost nothing.
double SvcTotal(const StrgySvcItem *items, uint32_t n, uint32_t audioBase)
{
    double total = audioBase;
    for (uint32_t i = 0; i < n; ++i) {
        const double p = items[i].loss / 100.0;
        double sum = 0;
        double power = 1;
        for (uint32_t r = 0; r < items[i].rounds; ++r) {
            power *= p;
            sum += power;
        }
        total += std::floor(items[i].bitrate * (1.0 + items[i].retransNum * sum));
    }
    return total;
}

} // namespace

// ---- Send limits ----

uint32_t StrgySendLimit(uint32_t mode, uint32_t multiplier, uint32_t rate, bool tenMs)
{
    // The table and tenMs play no part here; the caller has already chosen the multiplier for the
    // period. Rate 1000 with multiplier 150 gives 1500.
    if (mode == kUserDefinedMode) {
        return rate * multiplier / 100u;
    }
    for (const SendRateMultiplier &row : SendRateMultiplierTable) {
        // In mode 0 a rate of 1000 skips the rows up to 768 and takes the 1024 row: 1000 * 120 /
        // 100 = 1200 per second and 1000 * 400 / 100 = 4000 for 10 ms.
        if (row.mode == mode && row.highestRate >= rate) {
            return rate * (tenMs ? row.per10Ms : row.perSecond) / 100u;
        }
    }
    return rate;
}

uint32_t StrgyGetMaxSendRate(uint32_t rate)
{
    // The multiplier is read each time but has an effect in mode 4 alone.
    return StrgySendLimit(MapOr(MP_CONFIG_RATE_LIMIT_MODE, 0), MapOr(MP_CONFIG_MULTIPLIER_1S, STRGY_MULTIPLIER_DEFAULT),
                          rate, false);
}

uint32_t StrgyGetMaxSendRate10Ms(uint32_t rate)
{
    return StrgySendLimit(MapOr(MP_CONFIG_RATE_LIMIT_MODE, 0), MapOr(MP_CONFIG_MULTIPLIER_10MS, STRGY_MULTIPLIER_DEFAULT),
                          rate, true);
}

void StrgyUpdateUserLimits(StrmUser *user)
{
    // The limits are stored in the user, so after a change of its call rate or of the
    // configuration they keep their old values until this runs again.
    if (user != nullptr) {
        user->maxRate = StrgyGetMaxSendRate(user->maxBandwidth);
        user->maxRate10Ms = StrgyGetMaxSendRate10Ms(user->maxBandwidth);
    }
}

void StrgyRateLimitSettings(uint32_t *mode, uint32_t *perSecond, uint32_t *per10Ms)
{
    *mode = MapOr(MP_CONFIG_RATE_LIMIT_MODE, 0);
    *perSecond = MapOr(MP_CONFIG_MULTIPLIER_1S, STRGY_MULTIPLIER_DEFAULT);
    *per10Ms = MapOr(MP_CONFIG_MULTIPLIER_10MS, STRGY_MULTIPLIER_DEFAULT);
}

uint32_t StrgySetRateLimitMode(uint32_t mode)
{
    // Modes 2 and 3 pass although the table has no rows for them; the limit is then the rate
    // itself.
    if (mode >= STRGY_RATE_MODES) {
        STRGY_LOG(MEDIAPRO_LOG_ERROR, "no support mode:%d", static_cast<int>(mode));
        return 1;
    }
    return MediaProcessConfigSave(MP_CONFIG_RATE_LIMIT_MODE, mode);
}

uint32_t StrgySetRateMultipliers(uint32_t perSecond, uint32_t per10Ms)
{
    auto inRange = [](uint32_t v) { return v >= STRGY_MULTIPLIER_MIN && v <= STRGY_MULTIPLIER_MAX; };
    // Both values are checked before either is saved, so one out of range leaves the configuration
    // untouched.
    if (!inRange(perSecond) || !inRange(per10Ms)) {
        STRGY_LOG(MEDIAPRO_LOG_ERROR, "overrange");
        return 1;
    }
    if (MediaProcessConfigSave(MP_CONFIG_MULTIPLIER_10MS, per10Ms) != 0) {
        STRGY_LOG(MEDIAPRO_LOG_ERROR, "set 10ms multi failed");
        return 1;
    }
    if (MediaProcessConfigSave(MP_CONFIG_MULTIPLIER_1S, perSecond) != 0) {
        STRGY_LOG(MEDIAPRO_LOG_ERROR, "set 1s multi failed");
        return 1;
    }
    return 0;
}

// ---- Transmit-queue control ----

uint32_t StrmStrgyInitTxQCtrl(StrgyTxQCtrl *ctrl, StrmChannel *owner, uint32_t periodSeconds)
{
    if (ctrl == nullptr) {
        return 0;
    }
    // Ends an earlier run first, so a restart does not leave two timers on one control. The
    // control must be zeroed or previously started, because its timer id is read here.
    StrmStrgyStopTxQCtrl(ctrl);
    ctrl->count = STRGY_TXQ_POSITIONS;
    // Without an owner the control is left reset and idle, which also counts as success.
    if (owner == nullptr) {
        return 0;
    }
    // Set before the first tick, which returns at once when the owner is null.
    ctrl->owner = owner;
    // The stream number travels with the timer, so TxQTimer can find the channel again and notice
    // that it changed.
    ctrl->timer = StrmCreateTimer(TxQTimer, periodSeconds * 1000u, owner->strmNo, nullptr, 0);
    StrgyTxQTick(ctrl);
    return 0;
}

void StrmStrgyStopTxQCtrl(StrgyTxQCtrl *ctrl)
{
    if (ctrl == nullptr) {
        return;
    }
    // A tick already waiting sees the null owner. The timer must be deleted before the memset,
    // which wipes the id needed to delete it.
    ctrl->owner = nullptr;
    StrmDeleteTimer(&ctrl->timer);
    std::memset(ctrl, 0, sizeof(*ctrl));
}

// Searches for the reduction, in percent, at which the queue stops growing. Positions already
// tried are marked, and a move goes halfway to the nearest mark in its direction, or by the plain
// step when there is none. From 0, two moves up give 2 and 4; a move down then finds mark 2 and
// lands on 3.
void StrgyTxQMove(StrgyTxQCtrl *ctrl, int32_t step)
{
    const uint32_t n = ctrl->count != 0 ? ctrl->count : STRGY_TXQ_POSITIONS;
    const uint32_t c = ctrl->reduction;
    int64_t next = static_cast<int64_t>(c) + step;
    int64_t k = -1;
    if (step > 0) {
        for (uint32_t i = c + 1; i < n; ++i) {
            // A position is marked when its slot holds its own index, so a zeroed array has no
            // marks above 0.
            if (ctrl->marks[i] == i) {
                k = i;
                break;
            }
        }
    } else if (c != 0) {
        // Stops at 1 because slot 0 always looks marked; this also keeps the unsigned index from
        // wrapping.
        for (uint32_t i = c - 1; i >= 1; --i) {
            if (ctrl->marks[i] == i) {
                k = i;
                break;
            }
        }
    }
    if (k >= 0) {
        next = (static_cast<int64_t>(c) + k) / 2;
        // Next to a mark the halving can round back to the current position: from 3 towards 4 it
        // gives 7 / 2 = 3. One step is forced so the search does not stall.
        if (next == c) {
            next = step > 0 ? static_cast<int64_t>(c) + 1 : static_cast<int64_t>(c) - 1;
        }
    }
    // Keeps the position inside marks. StrgyTxQTick subtracts it from 100 in unsigned arithmetic,
    // so the number of positions must not allow a value above 100.
    next = std::max<int64_t>(0, std::min<int64_t>(next, n - 1));
    const uint32_t pos = static_cast<uint32_t>(next);
    ctrl->reduction = pos;
    ctrl->marks[pos] = pos;
    // A move stopped by the clamp is not recorded, as the position did not change.
    if (pos != c && ctrl->recentCount < STRGY_TXQ_RECENT) {
        ctrl->recent[ctrl->recentCount++] = pos;
    }
    // Once the recent list is full, older marks are forgotten and the latest positions alone guide
    // the halving, so the search can follow a changed network.
    if (ctrl->recentCount == STRGY_TXQ_RECENT) {
        std::memset(ctrl->marks, 0, sizeof(ctrl->marks));
        for (uint32_t r : ctrl->recent) {
            ctrl->marks[r] = r;
        }
        ctrl->recentCount = 0;
    }
}

void StrgyTxQSample(StrgyTxQCtrl *ctrl, uint32_t depth)
{
    // Nothing is decided until the window is full, not even for a depth of 0.
    if (ctrl->sampleCount < STRGY_TXQ_SAMPLES) {
        ctrl->samples[ctrl->sampleCount++] = depth;
        if (ctrl->sampleCount < STRGY_TXQ_SAMPLES) {
            return;
        }
    }
    int32_t rising = 0;
    for (uint32_t i = 1; i < STRGY_TXQ_SAMPLES; ++i) {
        // An equal depth counts as not rising, so the sum reaches 2 only if both steps rise: 3, 5,
        // 8 moves up, while 3, 5, 5 gives 0 and leaves the position.
        rising += ctrl->samples[i] > ctrl->samples[i - 1] ? 1 : -1;
    }
    // Slides the window by one, so from the third sample on each new one brings a decision. These
    // copies are written for a window of exactly three and must change with STRGY_TXQ_SAMPLES.
    ctrl->samples[0] = ctrl->samples[1];
    ctrl->samples[1] = ctrl->samples[2];
    ctrl->sampleCount = STRGY_TXQ_SAMPLES - 1;
    if (rising == static_cast<int32_t>(STRGY_TXQ_SAMPLES - 1)) {
        StrgyTxQMove(ctrl, static_cast<int32_t>(kTxQStep));
    } else if (depth == 0) {
        StrgyTxQMove(ctrl, -static_cast<int32_t>(kTxQStep));
    }
}

void StrgyTxQTick(StrgyTxQCtrl *ctrl)
{
    StrmChannel *channel = ctrl != nullptr ? ctrl->owner : nullptr;
    if (channel == nullptr || channel->session == nullptr) {
        return;
    }
    RtpQueueInfo info{};
    // When the query fails there is no sample, but the event below still goes out with the present
    // reduction.
    if (channel->rtpInstance != 0 && RtpGetQPktInfo(channel->rtpInstance, &info) == 0) {
        StrgyTxQSample(ctrl, info.smallest);
    }
    // A bandwidth of 1000 with reduction 4 asks the encoder for 960.
    uint32_t bitrate = channel->bandwidth * (100u - ctrl->reduction) / 100u;
    if (channel->session->callback != nullptr) {
        channel->session->callback(STRM_EVENT_SEND_RATE_CTRL, channel->strmNo, &bitrate);
    }
}

// ---- Retransmission control ----

void StrgyRetransStart(StrgyRetransCtrl *ctrl, StrmUser *user)
{
    if (ctrl == nullptr) {
        return;
    }
    // Also clears the loss rings and the protection level, so a level set earlier must be set
    // again after a start.
    StrgyRetransStop(ctrl);
    if (user == nullptr) {
        return;
    }
    ctrl->owner = user;
    // Unlike the transmit-queue control there is no tick at once; the first loss reading comes
    // after one period.
    ctrl->timer = StrmCreateTimer(RetransTimer, kRetransPeriodMs, user->userId, nullptr, 0);
}

void StrgyRetransStop(StrgyRetransCtrl *ctrl)
{
    if (ctrl == nullptr) {
        return;
    }
    ctrl->owner = nullptr;
    StrmDeleteTimer(&ctrl->timer);
    std::memset(ctrl, 0, sizeof(*ctrl));
}

uint32_t StrgyAvcRetransNum(uint32_t rttMs)
{
    // Integer division: up to 6 ms gives 3, 7 to 40 ms gives 2, and longer times give 1. The added
    // 60 also keeps the divisor above 0.
    return std::max(1u, 200u / (rttMs + 60u));
}

float StrgyResidualLoss(float lossPercent, double power, bool nack, uint32_t protectionLevel)
{
    // Without NACK nothing is resent, so FEC must cover the whole loss. The same holds from 20
    // percent at level 3, the value StreamSetAntiPktLoss stores for level 2.
    if (!nack || (lossPercent >= 20.0f && protectionLevel == 3)) {
        return lossPercent;
    }
    return static_cast<float>(100.0 * std::pow(lossPercent / 100.0, power));
}

void StrgyRetransTick(StrgyRetransCtrl *ctrl)
{
    StrmUser *user = ctrl != nullptr ? ctrl->owner : nullptr;
    if (user == nullptr || user->inUse == 0) {
        return;
    }
    const uint32_t at = ctrl->counter % STRGY_LOSS_RING;
    ctrl->videoLoss[at] = SessionRecvLoss(user->sessions[MEDIAPROCESS_MEDIA_VIDEO]);
    ctrl->auxLoss[at] = SessionRecvLoss(user->sessions[MEDIAPROCESS_MEDIA_AUX]);
    // Raised before RingMax is called, so that the sample just written is counted.
    ctrl->counter += 1;
    const float vmax = RingMax(ctrl->videoLoss, ctrl->counter);
    // Aux is treated as losing at least as much as video, so loss seen on video alone also
    // protects the shared content.
    const float amax = std::max(RingMax(ctrl->auxLoss, ctrl->counter), vmax);
    // The SVC flag chooses the path on each tick, so a change through StreamSetSvcFlag takes
    // effect at the next one.
    if (user->bdDetect != nullptr && user->bdDetect->SvcMode != 0) {
        SvcAdjust(ctrl, user, vmax, amax);
        return;
    }
    FecStart(vmax, amax);
    uint32_t count = 0;
    AvcSession(ctrl, user->sessions[MEDIAPROCESS_MEDIA_VIDEO], vmax, &count);
    AvcSession(ctrl, user->sessions[MEDIAPROCESS_MEDIA_AUX], amax, &count);
}

void StrgySvcItemLimits(StrgySvcItem *item, uint32_t maxAllowRtt)
{
    // The budget loop starts from one retransmission in one round and relies on both never falling
    // below 1.
    item->retransNum = 1;
    item->retransNumLimit = static_cast<float>(kSvcRetransLimit);
    item->rounds = 1;
    // The added 1 avoids a division by 0. At 49 ms this gives 4 rounds, at 65 ms 3, and from 66 ms
    // 2.
    const uint32_t r = item->rttMs + 1 > 66 ? 2u : ((200u / (item->rttMs + 1)) & 0xFFu);
    // The maxAllowRtt value serves here as a cap on rounds, with 4 in place of an unset 0. At 60
    // ms and unset, min(4, 200 / 61) = 3.
    item->roundsLimit = std::min(maxAllowRtt != 0 ? maxAllowRtt : 4u, r);
    if (item->rttMs >= kSvcRttHigh) {
        item->retransNumLimit = 2.0f;
        item->roundsLimit = 1;
    }
}

// Example with one stream of 1000 at 10 percent loss, limits of 1 round and 5 retransmissions,
// budget 1250: the total climbs over 1100 and 1200 to about 1300, is 50 too high, and the count
// falls back to 2 with its limit pinned there. The next pass fits, finds the item at its limits
// and ends.
void StrgySvcBudget(StrgySvcItem *items, uint32_t n, uint32_t audioBase, uint32_t budget)
{
    if (items == nullptr || n == 0) {
        return;
    }
    uint32_t saturated = 0;
    for (uint32_t round = 0; round < kBudgetRounds; ++round) {
        const double total = SvcTotal(items, n, audioBase);
        if (total <= budget) {
            for (uint32_t i = 0; i < n; ++i) {
                StrgySvcItem &it = items[i];
                // Rounds grow first; the retransmission count follows once the rounds are at their
                // limit.
                if (it.rounds < it.roundsLimit) {
                    it.rounds += 1;
                } else if (it.retransNumLimit <= static_cast<float>(it.retransNum)) {
                    saturated += 1;
                } else {
                    it.retransNum += 1;
                }
            }
            if (saturated >= n) {
                return;
            }
            continue;
        }
        // An overshoot below 2 percent is accepted: a total of 1010 against 1000 is 10 over, less
        // than 20.2.
        if (total - budget < 0.02 * total) {
            return;
        }
        StrgySvcItem &last = items[n - 1];
        if (last.retransNum < last.rounds) {
            last.rounds -= 1;
            // The limit comes down with the value, so a later pass that fits does not raise it
            // again and swing back and forth.
            last.roundsLimit = last.rounds;
        } else if (last.retransNum < 2 && last.retransNum <= last.rounds) {
            return;
        } else {
            last.retransNum -= 1;
            last.retransNumLimit = static_cast<float>(last.retransNum);
        }
    }
}

// ---- Settings ----

void StreamSetAntiPktLoss(uint32_t strmNo, uint32_t level)
{
    StrmChannel *channel = StrmGetChannel(strmNo);
    if (!StrmLockChannel(channel)) {
        return;
    }
    StrmUser *user = channel->session != nullptr ? channel->session->owner : nullptr;
    // Shifts levels 0 to 2 to 1 to 3, which leaves 0 for no level; a level of 3 or more also gives
    // 0.
    const uint32_t value = level <= 2 ? level + 1 : 0u;
    const uint32_t dir = MediaProcessStrmDirection(strmNo);
    // The number is compared again after locking, since the slot may have passed to another stream
    // between lookup and lock.
    if (channel->strmNo == strmNo && user != nullptr && strmNo > 0xFFFFu) {
        // A receiving stream's level goes to the bandwidth-detection record, and only for a
        // conference user that has one. The sending level is the one the retransmission tick
        // reads.
        if (dir == MEDIAPROCESS_DIR_RECV && user->appId == STRM_APP_CONF && user->bdDetect != nullptr) {
            user->bdDetect->AntiPktLoss = static_cast<int32_t>(value);
        } else if (dir == MEDIAPROCESS_DIR_SEND) {
            user->retrans.protectionLevel = value;
        }
    }
    StrmUnlockChannel(channel);
}

void StreamSetSvcFlag(uint32_t strmNo, uint8_t flag)
{
    StrmChannel *channel = StrmGetChannel(strmNo);
    if (!StrmLockChannel(channel)) {
        return;
    }
    StrmUser *user = channel->session != nullptr ? channel->session->owner : nullptr;
    // Without a bandwidth-detection record the flag is dropped, and the user stays on the path by
    // round-trip time.
    if (channel->strmNo == strmNo && user != nullptr && user->bdDetect != nullptr) {
        user->bdDetect->SvcMode = flag;
    }
    StrmUnlockChannel(channel);
}

uint32_t StrgyFecRecordText(char *text, uint32_t size)
{
    if (text == nullptr || size == 0) {
        return 0;
    }
    FecRecord &fec = Fec();
    std::lock_guard<std::mutex> guard(fec.lock);
    uint32_t n = 0;
    auto append = [&](int wrote) {
        if (wrote > 0) {
            // The snprintf result is the length it wanted, not what fitted. With size 100 and 150
            // characters wanted, n becomes 99, the terminator's place, so the next write stays
            // inside the buffer.
            n = std::min<uint32_t>(size - 1, n + static_cast<uint32_t>(wrote));
        }
    };
    append(std::snprintf(text, size, "FecLostRecord\nvidLost=%f,auxLost=%f txnum:%d\n\r",
                         static_cast<double>(fec.videoLoss), static_cast<double>(fec.auxLoss),
                         static_cast<int>(fec.count)));
    // Ends once the text is full, so the last entry may be cut short.
    for (uint32_t i = 0; i < fec.count && n + 1 < size; ++i) {
        const FecEntry &e = fec.entries[i];
        // Two labels differ from their values: maxRetranRtt prints the rounds limit and retransRtt
        // the rounds.
        append(std::snprintf(text + n, size - n,
                             "hdl=%#x, lostRate=%f, constLostNum=%u\n\rmaxLoss=%f, maxRetranRtt=%u,maxRetransNum=%f\n\r"
                             "retransRtt=%u,retransNum=%u\n\r",
                             e.rtpInstance, static_cast<double>(e.lossRate), e.constLostNum,
                             static_cast<double>(e.item.loss), e.item.roundsLimit,
                             static_cast<double>(e.item.retransNumLimit), e.item.rounds, e.item.retransNum));
    }
    return n;
}
