// The receive-side bandwidth adaptation.
#include "strm_bwadapt.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

#include "vyra_mediaprocess_toolkit.h"

// Estimates from packet loss, delay and received volume how much bandwidth a call can take, and
// asks the sender for less or more. The periodic entry updates the histories, derives a loss
// status and a delay status, merges them into NetStatus and then holds, rises or drops; every
// change of rate passes through SplitChannels, which divides it between main and aux video. Delay
// arrives between periods, either from audio measurements or per video packet, and the packet path
// can drop at once without waiting for the period. All state sits in StrgyBdDetect except the
// jitter length, which is shared across the engine. Nothing here locks the detector, so callers
// must serialize calls on one.
#define BD_LOG(level, ...) MediaProLog((level), "MP_STRGY", __FILE__, __LINE__, __VA_ARGS__)

namespace {

constexpr uint8_t kLevelError = 1;
constexpr uint32_t kListBufferMarginMs = 200;
constexpr uint8_t kLevelGeneral = 2;
constexpr int32_t kHold = 0;
constexpr int32_t kGood = 1;
// A status code meaning a drop towards the received rate, not a ratio: Drop turns it into 10.
// Statuses 15, 20 and 25 are used directly as drop percentages.
constexpr int32_t kToCeiling = 90;
constexpr int64_t kMinChannel = 32000;

// Shared by all detectors, so the one that set it last decides the value that the others read.
std::atomic<uint32_t> g_jitterLength{60}; // the engine-wide receive-buffer jitter length, ms

// Rise ratio (percent) by gear: in the ceiling, and otherwise.
const int32_t kRiseRatio[3][2] = {{4, 6}, {5, 9}, {6, 12}};

// Index 0 becomes the newest entry and the oldest falls off the end. Copying runs from the end
// downwards, as the other direction would spread a[0] over the whole array.
template <typename T, size_t N>
void ShiftIn(T (&a)[N], T value)
{
    for (size_t k = N - 1; k > 0; --k) {
        a[k] = a[k - 1];
    }
    a[0] = value;
}

// Both of the newest two loss rates above the threshold.
bool BothAbove(const StrgyBdDetect *d, int64_t threshold)
{
    return d->LostRate[0] > threshold && d->LostRate[1] > threshold;
}

// How far, in thousandths of loss, the current rate must exceed the oldest stored one to count as
// a clear increase; it shrinks as bandwidth grows. With FormerAvg 60, 1000000 bit/s and
// AntiPktLoss 2 it is min(110, 20 + 50) = 70, or 120 in STG mode.
int32_t CriticalIncrement(const StrgyBdDetect *d)
{
    const int32_t f = d->FormerAvg;
    const bool p2 = d->AntiPktLoss == 2;
    const int64_t c = d->udwCurBandWidth;
    int32_t inc = 0;
    if (c <= 128000) {
        inc = f / 2 + 100;
    } else if (c <= 512000) {
        inc = f / 2 + (p2 ? 70 : 40);
    } else if (c <= 1024000) {
        inc = std::min(110, f / 3 + (p2 ? 50 : 30));
    } else if (c <= 2048000) {
        inc = std::min(100, f / 4 + (p2 ? 40 : 30));
    } else {
        inc = std::min(80, f / 4 + (p2 ? 30 : 20));
    }
    // The two lowest bands have no limit of their own, so this one bounds them. The STG addition
    // comes afterwards and can bring the result to 200.
    inc = std::min(inc, 150);
    return d->stg != 0 ? inc + 50 : inc;
}

void AnalyzeLostRate(StrgyBdDetect *d)
{
    // Evaluated before this period's long-term value is shifted in, so the flag describes the
    // periods up to the previous one.
    d->bIsLongtermLostNet = std::all_of(std::begin(d->vidLostRateLongtermArray), std::end(d->vidLostRateLongtermArray),
                                        [](int32_t v) { return v >= 50; })
                                ? 1
                                : 0;
    const int32_t inc = CriticalIncrement(d);
    BD_LOG(kLevelGeneral, "[%-5d][%s]ulATEAntiPktLoss=%d ulCriticalIncrement=%d\r\n", __LINE__,
           "RTP_AnalyzeVideoLostRateInfo", d->AntiPktLoss, inc);
    // Must precede the shift of LostRate, which discards the oldest entry that is compared here.
    ShiftIn(d->ExceedFlags, d->ATELostRate > d->LostRate[BD_HISTORY - 1] + inc ? 1 : 0);
    d->LostRateExceedFormer = 0;
    for (int32_t f : d->ExceedFlags) {
        d->LostRateExceedFormer += f;
    }
    ShiftIn(d->LostRate, d->ATELostRate);
    int32_t sorted[BD_HISTORY];
    std::memcpy(sorted, d->LostRate, sizeof(sorted));
    std::sort(std::begin(sorted), std::end(sorted));
    // The mean of the six lowest rates, rounded up, serves as the long-term loss, so that bursts
    // do not lift it. A sum of 13 gives (13 + 5) / 6 = 3.
    int32_t smallest = 0;
    for (int i = 0; i < 6; ++i) {
        smallest += sorted[i];
    }
    d->Longterm = (smallest + 5) / 6;
    ShiftIn(d->vidLostRateLongtermArray, d->Longterm);
    // Starts at index 2 to leave out the two newest long-term values; a fresh increase would
    // otherwise raise the baseline it is measured against.
    int32_t former = 0;
    for (int i = 2; i < BD_LONGTERM; ++i) {
        former += d->vidLostRateLongtermArray[i];
    }
    d->FormerAvg = former / 6;
    d->LongtermExceedFormer = 0;
    for (int i = 0; i < 6; ++i) {
        d->LongtermExceedFormer += d->vidLostRateLongtermArray[i] > d->FormerAvg ? 1 : 0;
    }
}

// (D1+x < D0 and D2+x < D1) or (D2+x < D1 and D3+x < D2).
bool Rising(const int32_t *D, int32_t x)
{
    // The second half accepts the same climb one sample earlier, so one lower newest sample does
    // not hide it. With x = 180, delays 500, 700, 500, 300 (newest first) fail the first half and
    // pass the second.
    return (D[1] + x < D[0] && D[2] + x < D[1]) || (D[2] + x < D[1] && D[3] + x < D[2]);
}

// Three consecutive increases towards the newest sample, with a as the margin of the latest step
// and c of the earliest. Like Rising, it also accepts the pattern shifted back by one sample.
bool Falling3(const int32_t *D, int32_t a, int32_t b, int32_t c)
{
    return (D[1] + a < D[0] && D[2] + b < D[1] && D[3] + c < D[2]) ||
           (D[2] + a < D[1] && D[3] + b < D[2] && D[4] + c < D[3]);
}

// Gate in front of UpdateDelayStatus: a climb has to lift the newest delay clearly above the usual
// level S, the sum of fixed delay and jitter. The higher the bandwidth, the smaller the steps that
// suffice. STG mode accepts a flat middle step but wants a larger total increase.
bool DelayTrigger(const StrgyBdDetect *d)
{
    const int32_t *D = d->Delay;
    const int64_t S = static_cast<int64_t>(d->FixedDelay) + d->FixedJitter;
    const int64_t C = d->udwCurBandWidth;
    if (d->stg == 0) {
        return (Falling3(D, 20, 30, 25) && S + 80 < D[0] && C > 192000) ||
               (Falling3(D, 15, 25, 20) && S + 60 < D[0] && C > 512000) ||
               (Falling3(D, 10, 15, 15) && S + 60 < D[0] && C > 1536000);
    }
    auto stgCase = [&](int32_t x, int32_t y) {
        return (D[0] >= D[1] + x && D[1] >= D[2] && D[1] >= D[3] + y) ||
               (D[1] >= D[2] + x && D[2] >= D[3] && D[2] >= D[4] + y);
    };
    return (stgCase(35, 40) && D[0] > S + 100 && C > 192000) || (stgCase(30, 35) && D[0] > S + 100 && C > 512000);
}

void EnterDelay(StrgyBdDetect *d, const char *which, int32_t status)
{
    BD_LOG(kLevelError, "[%-5d][%s]Enter delay 1 %s!\r\n", __LINE__, "RTP_UpdateDelayStatusByRecentDelays", which);
    d->DelayStatus = status;
}

void UpdateDelayStatus(StrgyBdDetect *d)
{
    const int32_t *D = d->Delay;
    const int64_t S = static_cast<int64_t>(d->FixedDelay) + d->FixedJitter;
    const int64_t C = d->udwCurBandWidth;
    // TimerCount restarts at 0 with each drop, so normally four periods must pass before another
    // drop to the ceiling. A standing delay status above 4 lifts that wait unless the previous
    // period already had the ceiling status.
    const bool ready = d->TimerCount > 3 || (d->DelayStatus > 4 && d->LastStatus != kToCeiling);
    if (S + 400 < D[0] && C > 384000 && Rising(D, 180) && ready) {
        EnterDelay(d, "a", kToCeiling);
    } else if (S + 350 < D[0] && C > 2048000 && Rising(D, 130) && ready) {
        EnterDelay(d, "a", kToCeiling);
    } else if (d->TimerCount < 4) {
        // Shortly after a drop the status stays at 1, except for a marked climb at high bandwidth
        // from a calm state. LostStatus is still the previous period's value here, because loss is
        // judged after delay.
        const bool first = d->DelayStatus == 1;
        if (first && C > 768000 && d->LostStatus != kToCeiling && S + 250 < D[0] && Rising(D, 60)) {
            EnterDelay(d, "e", 15);
        } else {
            EnterDelay(d, first ? "f" : "g", 1);
        }
    } else if (S + 200 < D[0] && Rising(D, 80)) {
        EnterDelay(d, "b", 25);
    } else if (S + 150 < D[0] && Rising(D, 50)) {
        EnterDelay(d, "c", 20);
    } else {
        EnterDelay(d, "d", 15);
    }
}

// Judges the delays recorded from audio. Each update is consumed once through bIsNetDelayUpdate; a
// period without a new sample falls back to status 1 instead of reusing the old climb.
void DelayStatus(StrgyBdDetect *d)
{
    if (d->DelayEstimationOn == 0) {
        d->DelayStatus = 1;
        return;
    }
    if (d->bIsNetDelayAbnormal != 0) {
        BD_LOG(kLevelError, "[%-5d][%s]Receive net delay is abnormal bIsRecvNetDelayAbnormal[%d]!\r\n", __LINE__,
               "RTP_AdjustBandWidthDueToLostAndDelay", d->bIsNetDelayAbnormal);
    }
    if (d->bIsNetDelayUpdate == 0) {
        d->DelayStatus = 1;
    } else {
        d->bIsNetDelayUpdate = 0;
        if (DelayTrigger(d)) {
            UpdateDelayStatus(d);
        } else {
            d->DelayStatus = 1;
        }
    }
    // Marks the status as not yet acted on, which the merge into NetStatus requires.
    d->DelayUsed = 0;
}

void EnterLost(StrgyBdDetect *d, const char *which, int32_t status)
{
    d->LostStatus = status;
    BD_LOG(kLevelError, "[%-5d][%s]Enter lost %s, TimerCount[%u], LostStatus[%d]!\r\n", __LINE__,
           "RTP_UpdateLostStatusByLostLevel", which, static_cast<uint32_t>(d->TimerCount), d->LostStatus);
}

// Tests run from the strongest reaction to the mildest and the first match decides. Levels a, b
// and c are margins in thousandths above FormerAvg; stronger AntiPktLoss or STG mode widens them,
// so more loss is tolerated before a drop.
void LostStatus(StrgyBdDetect *d, const StrgyPeriodInput &in)
{
    if (d->ReceivedThisPeriod == 0) {
        d->LostStatus = 1;
        return;
    }
    int32_t a = 50, b = 30, c = 20;
    if (d->AntiPktLoss == 3 || d->stg != 0) {
        a = 130, b = 60, c = 40;
    } else if (d->AntiPktLoss == 2) {
        a = 92, b = 50, c = 30;
    }
    BD_LOG(kLevelGeneral, "[%-5d][%s]LostRate[%d %d %d] Longterm[%d] level[%d %d %d]\r\n", __LINE__,
           "RTP_updateLostLevel", d->LostRate[0], d->LostRate[1], d->LostRate[2], d->Longterm, a, b, c);
    // NetType 0 is what a drop caused by delay leaves behind. Loss in the first seven periods
    // after it is not answered with a second drop.
    if (d->stg != 0 && d->TimerCount <= 7 && d->NetType == 0) {
        d->LostStatus = 1;
        BD_LOG(kLevelError, "[%-5d][%s]stg delay net, NetType[%d], TimerCount[%u], LostStatus[%d]!\r\n", __LINE__,
               "RTP_UpdateLostStatusByLostLevel", d->NetType, static_cast<uint32_t>(d->TimerCount), d->LostStatus);
        return;
    }
    const int64_t F = d->FormerAvg;
    const int64_t C = d->udwCurBandWidth;
    const int32_t T = d->TimerCount;
    const int32_t *L = d->LostRate;
    // With F = 20 and a = 50, both newest rates must exceed 220 above 384000 bit/s, 170 above
    // 768000, or 145 above 2048000. Requiring two periods keeps a single burst from triggering
    // this.
    if ((T >= 4 || (d->LostStatus >= 5 && d->LastStatus != kToCeiling)) &&
        ((BothAbove(d, F + 4 * a) && C > 384000) || (BothAbove(d, F + 3 * a) && C > 768000) ||
         (BothAbove(d, F + 5 * a / 2) && C > 2048000))) {
        d->LostStatus = kToCeiling;
        BD_LOG(kLevelError, "[%-5d][%s]Reduce to ceilingband\r\n", __LINE__, "RTP_EstimateNetAccordingToLost");
        return;
    }
    if (in.mainPresent != 0 && C > 128000) {
        int32_t high = 0;
        int32_t veryHigh = 0;
        // When jitter plus round trip fit within the jitter buffer length, the limit for high loss
        // rises to 420; otherwise it is 320, or 370 for product 2, and applies just above 384000
        // bit/s.
        const bool shortBuffer = static_cast<uint32_t>(d->FixedJitter) + d->sess[BD_MAIN].rttMs < StrgyEngineJitterLength();
        for (int i = 0; i < 6; ++i) {
            if (shortBuffer) {
                high += L[i] > 420 ? 1 : 0;
            } else if (C > 384000) {
                high += L[i] > (in.product == 2 ? 370 : 320) ? 1 : 0;
            }
            veryHigh += L[i] > 500 ? 1 : 0;
        }
        // Needs four of the six newest periods with high loss, or three above 500, and at least
        // six periods since the last drop.
        if (T >= 6 && (high > 3 || veryHigh > 2)) {
            d->LostStatus = kToCeiling;
            BD_LOG(kLevelError, "[%-5d][%s]Persistent high packet loss rate\r\n", __LINE__,
                   "RTP_EstimateNetAccordingToLost");
            return;
        }
    }
    const int32_t *LT = d->vidLostRateLongtermArray;
    // Loss has grown although the received volume changed by at most 10 percent. Both exceed
    // counters must be above 3, so the growth has to be lasting.
    if (d->RecvChRatio >= -10 && d->RecvChRatio <= 10 && L[0] > LT[0] + 10 && L[1] > LT[1] + 10 &&
        d->LostRateExceedFormer > 3 && T > 3 && d->LongtermExceedFormer > 3) {
        EnterLost(d, "1", 20);
        return;
    }
    // From here the size of the excess over FormerAvg chooses the ratio. An excess that is too
    // small for the current bandwidth ends as status 1, which counts as good and still lets the
    // rate rise.
    if (BothAbove(d, F + a) && T > 5) {
        if (BothAbove(d, F + 3 * a)) {
            EnterLost(d, "2a", 25);
        } else if (BothAbove(d, F + 5 * a / 2) && C > 128000) {
            EnterLost(d, "2b", 25);
        } else if (BothAbove(d, F + 2 * a) && C > 384000) {
            EnterLost(d, "2c", 25);
        } else if (BothAbove(d, F + 3 * a / 2)) {
            EnterLost(d, C > 768000 ? "2d" : "2f", C > 768000 ? 20 : 1);
        } else {
            EnterLost(d, C > 1152000 ? "2e" : "2f", C > 1152000 ? 20 : 1);
        }
        return;
    }
    // Catches a step upwards that stays below level a. With a, b, c = 50, 30, 20 and F = 10, rates
    // 70, 75, 32 pass: both exceed 52, and 145 is above 50 + 64 = 114.
    if (BothAbove(d, F + b) && L[2] > F + c && L[0] > L[2] + c && L[1] > L[2] + c && L[0] + L[1] > a + 2 * L[2] &&
        T >= 4 && C > 768000) {
        EnterLost(d, "3", 20);
        return;
    }
    // One sudden high value holds the rate: no drop on a single sample, but the run of good
    // periods is reset. With Longterm 20 and a = 50 the newest rate must exceed 120.
    if (d->Longterm + 2 * a < L[0] && C > 1024000) {
        EnterLost(d, "4, hold", kHold);
    } else if (d->stg != 0 && d->Longterm + a < L[0] && C > 512000) {
        EnterLost(d, "5, hold", kHold);
    } else if (d->FixedJitter > 6000 && C > 512000) {
        EnterLost(d, "6, hold", kHold);
    } else {
        d->LostStatus = 1;
    }
}

// Clears the waiting flag, so it has to run before the request is sent, which sets the flag again.
void Store(StrgyBdDetect *d, int media, int64_t rate)
{
    d->sess[media].flowCtrlBandwidth = static_cast<uint32_t>(rate);
    d->sess[media].ulTMMBRResendNum = 0;
    d->sess[media].bIsRecvWaitingTMMBN = 0;
}

// RTP_GetChannelToAdjust: the current bandwidth split between main and aux video, requested.
void SplitChannels(StrgyBdDetect *d)
{
    // Audio is taken off first at its nominal rate and is not reduced; the two video streams share
    // what is left.
    const int64_t A = d->sess[BD_AUDIO].present != 0 ? d->sess[BD_AUDIO].originalBandwidth : 0;
    // A reference on purpose: the minimums below raise the detector's current bandwidth itself, so
    // later periods compute from the rate really requested.
    int64_t &C = d->udwCurBandWidth;
    if (d->sess[BD_AUX].present == 0) {
        C = std::max(C, A + kMinChannel);
        Store(d, BD_MAIN, C - A);
        RTP_SendTUPAutoBandWidth(static_cast<uint32_t>((C - A) / 1000), d, 1);
        BD_LOG(kLevelGeneral, "netATE:Call[%d] adjust Main bandWidth = %d", d->callId, static_cast<int32_t>(C - A));
        return;
    }
    if (C < A + 64000) {
        C = A + 64000;
        BD_LOG(kLevelGeneral, "[%-5d][%s]RTP->The bandwidth calculated is too small, so set current band width as %d\r\n",
               __LINE__, "RTP_CalcBiBandWidth", static_cast<int32_t>(C));
    }
    const int64_t avail = C - A;
    const int64_t availK = avail / 1000;
    // The aux share in kbit/s that is kept when both streams cannot be served in full. With
    // 1936000 available and a nominal aux of 1000000, twice the nominal does not fit but 2 * 384
    // does, so each stream gets 968000.
    const int64_t m = d->stg != 0 ? 512 : 384;
    const bool small = availK <= m + 32;
    const int64_t X = d->sess[BD_AUX].originalBandwidth;
    int64_t main = 0;
    int64_t aux = 0;
    if (X > m * 1000) {
        if (2 * (X / 1000) < availK) {
            main = avail - X, aux = X;
        } else if (2 * m < availK) {
            main = aux = avail / 2;
        } else if (small) {
            main = kMinChannel, aux = avail - kMinChannel;
        } else {
            main = avail - m * 1000, aux = m * 1000;
        }
    } else if (small) {
        main = kMinChannel, aux = avail - kMinChannel;
    } else {
        main = avail - X, aux = X;
    }
    const int64_t call = static_cast<int64_t>(d->ulCallBandWidth) * 1000;
    // Limit for main: what the call leaves after audio and nominal aux, or main's own nominal rate
    // if nothing is left. Whatever either stream cannot use goes to the other, so the three parts
    // still add up to C.
    const int64_t top = A + X < call ? call - A - X : static_cast<int64_t>(d->sess[BD_MAIN].originalBandwidth);
    if (top < main) {
        main = std::max(top, kMinChannel);
        aux = C - A - main;
    } else if (X < aux) {
        aux = std::max(X, kMinChannel);
        main = C - A - aux;
    }
    Store(d, BD_MAIN, main);
    Store(d, BD_AUX, aux);
    BD_LOG(kLevelGeneral, "netATE:Call[%d] Main = %d", d->callId, static_cast<int32_t>(main));
    BD_LOG(kLevelGeneral, "Aux = %d", static_cast<int32_t>(aux));
    RTP_SendTUPAutoBandWidth(static_cast<uint32_t>(main / 1000), d, 1);
    RTP_SendTUPAutoBandWidth(static_cast<uint32_t>(aux / 1000), d, 2);
}

// Picks a percentage by gear and bandwidth, turns it into a target rate, limits the target by the
// call bandwidth and by the rate that failed before, and then requests it. NetGoodCnt is reset
// after a rise or a blocked attempt, so the next try needs a new run of good periods.
void Rise(StrgyBdDetect *d)
{
    BD_LOG(kLevelGeneral, "[%-5d][%s]netATE:Call[%d] Rise, NetGoodCnt[%u] RisePeriodCnt[%u]!\r\n", __LINE__,
           "RTP_AjustBandWidthNetGood", d->callId, static_cast<uint32_t>(d->NetGoodCnt),
           static_cast<uint32_t>(d->RisePeriodCnt));
    const int32_t hold = d->stg != 0 ? 4 : 12;
    int64_t &C = d->udwCurBandWidth;
    const int64_t call = static_cast<int64_t>(d->ulCallBandWidth) * 1000;
    // Before the first drop the current bandwidth equals the call bandwidth, so there is nothing
    // to win back.
    if (d->HaveFlowCtrl == 0 || C >= call) {
        BD_LOG(kLevelGeneral,
               "[%-5d][%s]Call[%d] HaveFlowCtrl[%u] Haven't drop yet, or CurBand[%u] reach CallBand[%u].\r\n",
               __LINE__, "RTP_AjustBandWidthNetGood", d->callId, static_cast<uint32_t>(d->HaveFlowCtrl),
               static_cast<uint32_t>(C), static_cast<uint32_t>(call));
        return;
    }
    d->bInCeiling = d->CeilingState == 0 ? 1 : 0;
    int32_t gear = 0;
    // A rise that ended in a drop makes the next one a gear slower. Otherwise two or more rises in
    // a row go up a gear, to at most 2; a single previous rise keeps its gear and a fresh start
    // uses 1.
    if (d->LastDropDueToRise != 0) {
        gear = std::max(d->LastRiseGear - 1, 0);
        BD_LOG(kLevelGeneral, "[%-5d][%s]Last drop due to rise\r\n", __LINE__, "RTP_GetRiseRatioAccordingToPast");
    } else {
        gear = d->ContinuousRiseCnt >= 2 ? std::min(d->LastRiseGear + 1, 2) : (d->RoseLastPeriod == 1 ? d->LastRiseGear : 1);
        d->RisePeriodCnt = 1;
    }
    d->LastRiseGear = gear;
    d->RiseRatio = kRiseRatio[gear][d->bInCeiling != 0 ? 0 : 1];
    // Low bandwidth climbs faster. Integer division applies: ratio 9 at 300000 bit/s becomes 45 /
    // 4 = 11, and STG mode then makes it 44 / 5 = 8.
    if (C < 192000) {
        d->RiseRatio = 20;
    } else if (C < 256000) {
        d->RiseRatio = d->RiseRatio * 3 / 2;
    } else if (C < 512000) {
        d->RiseRatio = d->RiseRatio * 5 / 4;
    }
    if (d->stg != 0) {
        d->RiseRatio = d->RiseRatio * 4 / 5;
    }
    d->LastDropDueToRise = 0;
    const int64_t rise = d->RiseRatio * C / 100;
    // After a drop that followed a rise, the target is tied to what was really received. With C =
    // 1000000, ratio 5, loss 50 and a top received rate of 780000, k is 20 and the target is
    // 780000 + 50000 + 200000 = 1030000 instead of 1050000.
    if (d->bIsAccurateUp != 0 && C > 192000) {
        const int64_t k = (d->ATELostRate < 200 ? d->ATELostRate / 10 + 15 : 35) + (d->stg != 0 ? 10 : 0);
        const int64_t used = d->ulCurrentTopBand + rise + k * C / 100;
        // Keeps the target between the current rate and the plain rise, so a low received rate
        // cannot turn a rise into a drop.
        d->udwIncBandWidth = std::min(std::max(C, used), C + rise);
        d->AccurateUpCnt += 1;
    } else {
        d->udwIncBandWidth = C + rise;
    }
    if (d->AccurateUpCnt > 10) {
        d->bIsAccurateUp = 0;
        d->AccurateUpCnt = 0;
    }
    if (d->udwIncBandWidth > call) {
        d->udwIncBandWidth = call;
        BD_LOG(kLevelGeneral, "set the bandwidth as the original: %d", static_cast<int32_t>(call));
    }
    // RTP_ProcessBandwitdhChange: no rise into the band a rise dropped from before.
    const int64_t top = d->udwTopBandWidth;
    // Blocks targets close to the rate that failed. A failed rate of 1000000 blocks from about
    // 909091 upwards; below 512000 the margin is wider, so 400000 blocks from about 333334.
    if (top != 0 && C > 128000 && top * 100 <= (top < 512000 ? 120 : 110) * d->udwIncBandWidth) {
        BD_LOG(kLevelGeneral, "[%-5d][%s]Call[%d] IncBand %d ZeroLostNum %d, forbiden by TopBand %d\r\n", __LINE__,
               "RTP_ProcessBandwitdhChange", d->callId, static_cast<int32_t>(d->udwIncBandWidth), d->ZeroLostRateNum,
               static_cast<int32_t>(top));
        d->ZeroLostRateNum += 1;
        // True while the target is above 1.1 times the greatest received rate (8.8 per byte), that
        // received rate is under 1.25 times the ceiling, and the current rate is above 1152000.
        // The block then lasts its full length.
        const bool keep = d->udwIncBandWidth * 10 > 88 * d->MaxRecvBytesPerSec &&
                          8 * d->MaxRecvBytesPerSec * 100 < 125 * d->ulCeilingBand && C > 1152000;
        // ZeroLostRateNum counts blocked attempts here. The failed rate is forgotten after 12 of
        // them, or 6 when keep is false; STG mode uses 4 and 2.
        if (d->ZeroLostRateNum >= hold || (d->ZeroLostRateNum >= hold / 2 && !keep)) {
            BD_LOG(kLevelGeneral, "olding top bandwidth");
            d->udwTopBandWidth = 0;
            d->ZeroLostRateNum = 0;
        }
        d->MaxRecvBytesPerSec = 0;
        d->NetGoodCnt = 0;
        return;
    }
    d->ZeroLostRateNum = 0;
    // A target equal to the current rate, possible when the accurate rise finds no room, sends
    // nothing and leaves the counters alone.
    if (d->udwIncBandWidth != C) {
        d->ulLastBandBeforeRise = C;
        C = d->udwIncBandWidth;
        BD_LOG(kLevelGeneral, "[%-5d][%s]Call[%d] ulLastBandBeforeRise %d, rise to %d\r\n", __LINE__,
               "RTP_AjustBandWidthNetGood", d->callId, static_cast<int32_t>(d->ulLastBandBeforeRise),
               static_cast<int32_t>(C));
        SplitChannels(d);
        d->ContinuousRiseCnt += 1;
        d->BandState = 1;
        d->RoseLastPeriod = 1;
        d->NetGoodCnt = 0;
    }
}

// Computes the lower rate from the drop ratio or the received rate, applies the mode's limits,
// notes whether a rise was to blame, and requests the result. NetStatus must be set before the
// call, as the size of the drop follows from it.
void Drop(StrgyBdDetect *d)
{
    int64_t &C = d->udwCurBandWidth;
    // Received bytes of the newest period in bit/s. This ceiling also steers CeilingState and the
    // rise ratios of later periods.
    d->ulCeilingBand = 8 * d->RecvBytes[0];
    const int64_t ceiling = d->ulCeilingBand;
    d->DropRatio = d->NetStatus == kToCeiling ? 10 : d->NetStatus;
    int64_t dec = d->udwDecBandWidth;
    if (d->sess[BD_MAIN].present != 0) {
        if (C == 0) {
            C = ceiling;
        }
        d->DropRatio = std::min(d->DropRatio, 50);
        if (d->NetStatus != kToCeiling) {
            dec = C / 100 * (100 - d->DropRatio);
            // A current rate at or above the ceiling is not cut below 90 percent of what arrives.
            // At 1000000 with status 20 the result is 800000, but a ceiling of 950000 lifts it to
            // 855000.
            if (dec < ceiling / 100 * 90 && C >= ceiling) {
                dec = ceiling / 100 * 90;
            }
        } else if (C < ceiling) {
            dec = C / 100 * 90;
        } else if (ceiling <= 768000) {
            // For a ceiling of at most 768000 the cut follows the current rate: 600000 becomes
            // 420000, 900000 becomes 450000, and 1024000 or more becomes 512000. If nothing was
            // received, the ceiling says nothing and 10 percent is taken off.
            dec = ceiling == 0 ? C / 100 * 90 : (C < 768000 ? C / 100 * 70 : (C < 1024000 ? C / 2 : 512000));
        } else {
            dec = ceiling / 100 * 90;
        }
    }
    if (d->stg != 0) {
        if (dec > 128000 && dec < 768000) {
            dec = dec - dec * 15 / 100;
            BD_LOG(kLevelGeneral, "Low band, need to oldly drop to DecBand[%u]", static_cast<uint32_t>(dec));
        }
        int64_t top = d->sess[BD_AUX].present != 0 ? std::max<int64_t>(d->ulCurrentTopBand, 384000)
                                                   : std::max<int64_t>(d->ulCurrentTopBand, d->HaveFlowCtrl != 0 ? 256000 : 512000);
        // In STG mode the new rate is at most 80 percent of the smaller of the current and the top
        // received rate. At 1000000 with 700000 received that is 560000; the minimum set for top
        // keeps a nearly silent period from forcing the rate to almost nothing.
        const int64_t most = std::min(C / 100, top / 100) * 80;
        if (dec > most) {
            dec = most;
            BD_LOG(kLevelGeneral, "stg net drop, DecBandWidth[%u] cannot bigger than [%u]", static_cast<uint32_t>(dec),
                   static_cast<uint32_t>(most));
        }
    } else if (d->ulCurrentTopBand < dec) {
        // A target above everything received lately would relieve nothing. With a top of 600000 a
        // target of 900000 becomes 600000; with a top of 300000 it stops at 512000.
        dec = std::max(std::min<int64_t>(dec, 512000), d->ulCurrentTopBand);
        BD_LOG(kLevelGeneral, "[%-5d][%s]Top receive band is too low, CurrentTopBand[%u] DecBand[%u]\r\n", __LINE__,
               "RTP_ReduceBandWitdhByDropRatio", static_cast<uint32_t>(d->ulCurrentTopBand), static_cast<uint32_t>(dec));
    }
    d->udwDecBandWidth = dec;
    if (d->HaveFlowCtrl == 0) {
        BD_LOG(kLevelGeneral, "[%-5d][%s]netATE: first drop!\r\n", __LINE__, "RTP_AjustBandWidthNetBad");
        // From now on the periodic step no longer resets the current rate to the call bandwidth,
        // and Rise is allowed to act.
        d->HaveFlowCtrl = 1;
    }
    if (d->RoseLastPeriod != 0) {
        d->LastDropDueToRise = 1;
        // Remembers the target that proved too high; Rise stays away from it until enough attempts
        // have been blocked.
        d->udwTopBandWidth = d->udwIncBandWidth;
        d->bIsAccurateUp = 1;
        BD_LOG(kLevelGeneral, "[%-5d][%s]Drop due to rise, DecBandWidth[%d], BandBeforeRise[%d] TopBandWidth[%d]\r\n",
               __LINE__, "RTP_AjustBandWidthNetBad", static_cast<int32_t>(dec),
               static_cast<int32_t>(d->ulLastBandBeforeRise), static_cast<int32_t>(d->udwTopBandWidth));
    } else {
        d->LastDropDueToRise = 0;
    }
    // Has to be set before SplitChannels, which distributes this value and may raise it to the
    // minimum.
    C = d->udwDecBandWidth;
    BD_LOG(kLevelGeneral, "[%-5d][%s]Call[%d] drop bandwidth = %d\r\n", __LINE__, "RTP_AjustBandWidthNetBad",
           d->callId, static_cast<int32_t>(C));
    SplitChannels(d);
    d->BandState = -1;
    d->RoseLastPeriod = 0;
    // Restarts the quiet time after a drop that the delay and loss tests measure with TimerCount.
    d->TimerCount = 0;
    d->ContinuousRiseCnt = 0;
    d->NetGoodCnt = 0;
    d->MaxRecvBytesPerSec = 0;
    d->ZeroLostRateNum = 0;
    d->RisePeriodCnt = 1;
}

// RTP_EstimateByRtpExtDelay outside STG mode: whether the recent delays call for a drop.
bool ExtDelayDropTest(const StrgyBdDetect *d)
{
    // Two increases in a row and a newest delay well above the usual level S are needed. With S =
    // 150, delays 260, 240, 220 pass the first case above 128000 bit/s: 255 < 260, 235 < 240 and
    // 250 < 260.
    const int32_t *D = d->Delay;
    const int64_t S = static_cast<int64_t>(d->FixedDelay) + d->FixedJitter;
    const int64_t C = d->udwCurBandWidth;
    return (D[1] + 15 < D[0] && D[2] + 15 < D[1] && S + 100 < D[0] && C > 128000) ||
           (D[1] + 12 < D[0] && D[2] + 12 < D[1] && S + 70 < D[0] && C > 512000) ||
           (D[1] + 10 < D[0] && D[2] + 10 < D[1] && S + 50 < D[0] && C > 1024000);
}

} // namespace

// Returns 0 for no drop, or the number of the pattern that matched. A length derived from jitter
// and bandwidth scales the demanded differences, so a network with high jitter must show larger
// jumps.
int32_t RTP_CheckIfStgDropByJitter(const StrgyBdDetect *d)
{
    const int32_t *D = d->Delay;
    const int32_t *Jt = d->Jitter;
    const int64_t C = d->udwCurBandWidth;
    // With jitter 500 and 1536000 bit/s the length is 500 * 768000 / 1536000 = 250, and 312 with
    // aux video. From it follow jd = 12 per step and dd = 31 overall.
    int64_t len = std::min(d->FixedJitter, 2000);
    if (C > 768000) {
        len = len * 768000 / C;
    }
    if (d->sess[BD_AUX].present != 0) {
        len = len * 5 / 4;
    }
    // Minimums that grow as bandwidth falls, from 40 up to 200, so small fluctuations at low rates
    // are not taken for congestion.
    len = std::max<int64_t>(len, C >= 1152000 ? 40 : 80);
    if (C < 768000) {
        len = std::max<int64_t>(len, 100);
    }
    if (C < 384000) {
        len = std::max<int64_t>(len, 150);
    }
    if (C < 256000) {
        len = std::max<int64_t>(len, 200);
    }
    const int64_t jd = std::max<int64_t>(5, len / 25);
    const int64_t dd = std::min<int64_t>(std::max<int64_t>(len / 10, 20), 200);
    const int64_t curJ = d->CurJ;
    // Not judged at low bandwidth, within four periods of a drop, or while the jitter is within
    // the length and at most 500.
    if (C <= 128000 || d->TimerCount < 4 || (curJ <= len && curJ <= 500)) {
        return 0;
    }
    const int64_t J = d->FixedJitter;
    const int64_t FD = d->FixedDelay;
    const bool rising2 = D[1] + jd < D[0] && D[2] + jd < D[1];
    const bool stg3 = rising2 && D[3] + jd < D[2] && D[3] + dd < D[0] &&
                      (len / 2 + J + 20 < curJ || FD + J + 30 < D[0] || D[3] + 120 < D[0]);
    int32_t hit = 0;
    // The first pattern wants delay and jitter to climb together. The second takes five delays
    // that rise without a break even in small steps, the third three clear steps, and the fourth
    // two steps when the jitter is far beyond the length.
    if (rising2 && Jt[1] + jd < Jt[0] && Jt[2] + jd < Jt[1] && C > 256000 &&
        ((FD + J + 30 < D[0] && J + len + 20 < curJ) || len / 2 + 3000 < curJ)) {
        hit = 1;
    } else if (D[4] < D[3] && D[3] < D[2] && D[2] < D[1] && D[1] < D[0] && D[4] + dd < D[0] &&
               (len / 4 + J < curJ || FD + J < D[0] || D[4] + 100 < D[0])) {
        hit = 2;
    } else if (stg3) {
        hit = 3;
    } else if (rising2 && D[2] + dd < D[0] && (curJ > len + 2000 || (C > 512000 && curJ > len + 1000))) {
        hit = 4;
    }
    if (hit != 0) {
        BD_LOG(kLevelError, "[%-5d][%s]stg %d, JitterLen[%d] JitterDiff[%d] DelayDiff[%d] CurJitter[%u] CurBand[%u]\r\n",
               __LINE__, "RTP_CheckIfStgDropByJitter", hit, static_cast<int>(len), static_cast<int>(jd),
               static_cast<int>(dd), static_cast<uint32_t>(curJ), static_cast<uint32_t>(C));
    }
    return hit;
}

namespace {

// Turns the packet path's verdict into a status and, if that calls for a drop, performs it
// immediately. The strength depends on how far the newest delay exceeds S and how steep the last
// two steps were.
void ExtDelayStatus(StrgyBdDetect *d, bool drop)
{
    const int32_t *D = d->Delay;
    const int64_t S = static_cast<int64_t>(d->FixedDelay) + d->FixedJitter;
    const char *which = "good";
    if (!drop) {
        // Without a new reason to drop, a status that was already acted on returns to 1.
        if (d->DelayUsed != 0) {
            d->DelayStatus = 1;
        }
    } else if (S + 400 < D[0] && D[1] + 180 < D[0] && D[2] + 180 < D[1] &&
               (d->TimerCount > 3 || (d->DelayStatus > 4 && d->DelayStatus != kToCeiling))) {
        which = "Drop to ceiling";
        d->DelayStatus = kToCeiling;
    } else if (d->TimerCount < 4) {
        which = "1 g";
        if (d->DelayUsed != 0) {
            d->DelayStatus = 1;
        }
    } else if (S + 200 < D[0] && D[1] + 100 < D[0] && D[2] + 100 < D[1]) {
        which = "1 b";
        d->DelayStatus = 25;
    } else if (S + 120 < D[0] && D[1] + 50 < D[0] && D[2] + 50 < D[1]) {
        which = "1 c";
        // The larger value wins, so a stronger status that is still standing is not weakened by a
        // milder climb.
        d->DelayStatus = std::max(d->DelayStatus, 20);
    } else {
        which = "1 d";
        d->DelayStatus = std::max(d->DelayStatus, 15);
    }
    BD_LOG(kLevelError, "[%-5d][%s]Enter delay %s, TimerCount[%u], DelayStatus[%d] DelayUsed[%d]!\r\n", __LINE__,
           "RTP_UPdateDelayStatusByRecentDaley", which, static_cast<uint32_t>(d->TimerCount), d->DelayStatus,
           d->DelayUsed);
    d->DelayUsed = 0;
    if (d->DelayStatus > 4) {
        d->NetStatus = d->DelayStatus;
        BD_LOG(kLevelError, "[%-5d][%s]NetStatus[%d]\r\n", __LINE__, "RTP_AnalyzeVideoRecvDelayInfo", d->NetStatus);
        Drop(d);
        // Tells the periodic step that this status has been spent; it would otherwise drop a
        // second time for the same climb.
        d->DelayUsed = 1;
        d->NetType = 0;
    }
}

} // namespace

// Called with the delay change of each packet and its time t. Changes add up to a running delay
// that is sampled over a period; at its end the jitter, averages and histories are renewed and the
// delay status is judged. Returns the fixed jitter, which changes just at the end of a period.
int32_t RTP_UpdateVideoDelayAndJitter(StrgyBdDetect *d, int32_t delta, uint32_t t)
{
    if (d == nullptr) {
        return 0;
    }
    if (d->sess[BD_MAIN].present == 0 || d->sess[BD_MAIN].extDelay == 0) {
        return d->FixedJitter;
    }
    if (d->Count == 0) {
        d->LastTime = t;
        d->PeriodStart = t;
    }
    d->Count += 1;
    // A sum beyond 10000 is discarded and counting restarts from the present change.
    d->RunningDelay = d->RunningDelay > 10000 ? delta : d->RunningDelay + delta;
    d->PeriodSum += d->RunningDelay;
    const int64_t C = d->udwCurBandWidth;
    int32_t w = 0;
    if (d->stg != 0) {
        // Period length before the limit of 2000: jitter 300 in STG mode gives 600, raised to 1000
        // below 512000 bit/s and to 1500 below 256000, since few packets arrive at low rates.
        const int32_t j = d->FixedJitter;
        w = j < 250 ? 500 : 2 * j;
        if (C < 512000) {
            w = std::max(w, 1000);
        }
        if (C < 256000) {
            w = std::max(w, 1500);
        }
        if (C > 1024000) {
            w = std::min(w, 1500);
        }
    } else {
        w = std::max(d->FixedJitter, 500);
    }
    const int32_t v = d->RunningDelay;
    // The first packet seeds every extreme, so the comparisons that follow need no special case
    // for an empty period.
    if (d->PeriodCount == 0) {
        d->MaxJ = d->MinJ = v;
        std::fill(std::begin(d->Largest), std::end(d->Largest), v);
        std::fill(std::begin(d->Smallest), std::end(d->Smallest), v);
        d->PeriodCount = 1;
        return d->FixedJitter;
    }
    // A period also ends at 200 packets. The unsigned subtraction stays right when t wraps around.
    if (d->PeriodCount < 200 && t - d->PeriodStart < static_cast<uint32_t>(std::min(w, 2000))) {
        d->MaxJ = std::max(d->MaxJ, v);
        d->MinJ = std::min(d->MinJ, v);
        // Index 3 holds the weakest of the four kept values; replacing it and sorting keeps the
        // list complete. The other side works the same way.
        if (v > d->Largest[3]) {
            d->Largest[3] = v;
            std::sort(std::begin(d->Largest), std::end(d->Largest), [](int32_t a, int32_t b) { return a > b; });
        }
        if (v < d->Smallest[3]) {
            d->Smallest[3] = v;
            std::sort(std::begin(d->Smallest), std::end(d->Smallest));
        }
        d->PeriodCount += 1;
        return d->FixedJitter;
    }
    // The period's end.
    const uint32_t dif = t - d->LastTime;
    d->PeriodStart = t;
    // Uses the fourth largest and fourth smallest delay, so up to three outliers on either side
    // are ignored. Largest values 90, 60, 40, 35 and smallest -5, 0, 2, 5 give 30 rather than 95.
    // The minimum is 10.
    d->CurJ = std::max(d->Largest[3] - d->Smallest[3], 10);
    // Follows increases slowly and decreases faster: from 100, a jitter of 200 leads to 120, while
    // 50 leads to 80.
    d->AveJ = d->AveJ < d->CurJ ? (d->AveJ * 800 + d->CurJ * 200) / 1000 : (d->AveJ * 600 + d->CurJ * 400) / 1000;
    d->CurD = d->stg != 0 ? static_cast<int32_t>(d->PeriodSum / d->PeriodCount) : d->RunningDelay;
    (void)RTP_SetVideoJitterBufferLengthNoSem(d, d->CurJ, false);
    BD_LOG(kLevelGeneral, "PD[%d] CurD[%d] MaxJ[%d] MinJ[%d] CurJ[%d] AveJ[%d] LastTime[%u] DifTime[%u]", d->callId,
           d->CurD, d->MaxJ, d->MinJ, d->CurJ, d->AveJ, d->LastTime, dif);
    BD_LOG(kLevelGeneral, "PD[%d] CurD[%d] FixD[%d] FixJ[%d] Count[%u] LastTime[%u] DifTime[%u]", d->callId, d->CurD,
           d->FixedDelay, d->FixedJitter, d->Count, d->LastTime, dif);
    d->LastTime = t;
    ShiftIn(d->Delay, d->CurD);
    ShiftIn(d->Jitter, d->CurJ);
    if (d->DelayEstimationOn != 0) {
        d->bIsNetDelayUpdate = 0;
        ExtDelayStatus(d, d->stg != 0 ? RTP_CheckIfStgDropByJitter(d) != 0 : ExtDelayDropTest(d));
    } else {
        d->DelayStatus = 1;
    }
    // Updated after the verdict, so the newest delay is compared with a level that does not yet
    // include it. A fixed delay of 100 and a new 200 give 120.
    d->FixedDelay = (4 * d->FixedDelay + d->CurD) / 5;
    d->CurD = 0;
    d->CurJ = 0;
    d->PeriodCount = 0;
    d->PeriodSum = 0;
    d->FixedJitter = d->AveJ;
    return d->FixedJitter;
}

// Zeroes the whole state, so histories start empty and the first drop is still to come. A null
// request function leaves estimation running but keeps requests from being sent.
void StrgyBdDetectInit(StrgyBdDetect *d, int32_t callId, StrgyFlowRequest request, void *context)
{
    std::memset(d, 0, sizeof(*d));
    d->callId = callId;
    d->request = request;
    d->context = context;
}

// Hands one rate to the request callback. Media 1 is main video and any other value is taken as
// aux.
void RTP_SendTUPAutoBandWidth(uint32_t kbps, StrgyBdDetect *d, uint32_t media)
{
    if (d == nullptr || d->request == nullptr) {
        return; // auto bandwidth is off
    }
    const int index = media == 1 ? BD_MAIN : BD_AUX;
    // Recorded before the presence test, because the step for a closed aux stream adds up these
    // last requests.
    d->LastFlowCtrlBand[index] = static_cast<int64_t>(kbps) * 1000;
    if (d->sess[index].present == 0) {
        BD_LOG(kLevelError, "apstVideoSess[%u] is null!", media);
        return;
    }
    d->request(d->context, media, kbps);
    // Repeated once a second until the peer's flow indication arrives.
    d->sess[index].bIsRecvWaitingTMMBN = 1;
    BD_LOG(kLevelGeneral, "netATE:Call[%d] flow control media %u rate %ukbps NetStatus[%d] LostStatus[%d] DelayStatus[%d]",
           d->callId, media, kbps, d->NetStatus, d->LostStatus, d->DelayStatus);
}

// The peer has answered, so the periodic step stops repeating the request for this stream.
void RTP_RecvTMMBN(StrgyBdDetect *d, uint32_t media)
{
    if (d != nullptr) {
        d->sess[media == 1 ? BD_MAIN : BD_AUX].bIsRecvWaitingTMMBN = 0;
    }
}

// Runs one period. The order matters: loss histories come before the statuses, the statuses before
// their merge, and repeats last, because a new request makes them unnecessary.
void RTP_AdjustBandWidthDueToLostAndDelay(StrgyBdDetect *d, const StrgyPeriodInput &in)
{
    if (d == nullptr) {
        return;
    }
    d->stg = in.stg;
    // 1. The sessions.
    d->sess[BD_MAIN].originalBandwidth = in.mainKbps * 1000u;
    d->sess[BD_AUX].originalBandwidth = in.auxKbps * 1000u;
    d->sess[BD_AUDIO].originalBandwidth = in.audioKbps * 1000u;
    for (int s : {BD_MAIN, BD_AUX}) {
        d->sess[s].rttMs = in.rttMs;
        d->sess[s].extDelay = in.extDelay;
    }
    d->sess[BD_MAIN].present = in.mainPresent;
    d->sess[BD_AUX].present = in.auxPresent;
    d->sess[BD_AUDIO].present = in.audioPresent;
    d->ulCallBandWidth = in.callKbps;
    // 2. Aux closed: its share goes back to main video.
    if (in.auxInUse == 0 && d->LastFlowCtrlBand[BD_AUX] != 0) {
        // For example, 1000000 for main and 500000 for aux become a request for 1500 kbit/s.
        // Clearing the aux entry makes this happen once per closing.
        const int64_t sum = d->LastFlowCtrlBand[BD_MAIN] + d->LastFlowCtrlBand[BD_AUX];
        RTP_SendTUPAutoBandWidth(static_cast<uint32_t>(sum / 1000), d, 1);
        d->LastFlowCtrlBand[BD_MAIN] = sum;
        d->LastFlowCtrlBand[BD_AUX] = 0;
        BD_LOG(kLevelGeneral, "aux is closed, sending BandWidth notify for main video");
    }
    // 3.
    if (in.mainPresent == 0) {
        // Without main video the estimate stands still: neither the period counter nor the
        // histories move.
        return;
    }
    if (d->ulCallBandWidth == 0) {
        BD_LOG(kLevelGeneral, "[%-5d][%s]ulCallBandWidth=%u, no need to adjust bandwith!\r\n", __LINE__,
               "RTP_AdjustBandWidthDueToLostAndDelay", d->ulCallBandWidth);
        return;
    }
    // 4.
    d->TimerCount += 1;
    d->BandState = 0;
    d->LastStatus = d->NetStatus;
    d->NetStatus = kGood;
    d->DelayEstimationOn = in.product != 2 ? 1 : 0;
    d->ReceivedThisPeriod = 1;
    // Until the first drop the estimate follows the call bandwidth, so a changed call rate takes
    // effect immediately.
    if (d->HaveFlowCtrl == 0) {
        d->udwCurBandWidth = static_cast<int64_t>(d->ulCallBandWidth) * 1000;
    }
    // Audio enters at its nominal rate because the period input carries byte counts for video
    // alone.
    const int64_t bytes = static_cast<int64_t>(d->sess[BD_AUDIO].originalBandwidth) / 8 + in.mainBytes + in.auxBytes;
    d->MaxRecvBytesPerSec = std::max(d->MaxRecvBytesPerSec, bytes);
    // 5. Reception.
    const uint64_t received = static_cast<uint64_t>(in.mainPackets) + in.auxPackets;
    const uint64_t lost = static_cast<uint64_t>(in.mainLost) + in.auxLost;
    if (received == 0) {
        d->NoRecvCount += 1;
        // Outside STG mode silence holds the rate, being no sign of a good or a bad network. In
        // STG mode the evaluation goes on, with the loss status set to 1.
        if (d->stg == 0) {
            d->NetStatus = kHold;
            d->NetType = 2;
            d->DelayEstimationOn = 0;
        }
        d->ReceivedThisPeriod = 0;
        BD_LOG(kLevelError, "[%-5d][%s]Didn't recv package!\r\n", __LINE__, "RTP_AdjustBandWidthDueToLostAndDelay");
        d->ATELostRate = 0;
    } else {
        d->NoRecvCount = 0;
        ShiftIn(d->RecvBytes, bytes);
        int64_t older = 0;
        int64_t newer = 0;
        for (int i = 0; i < 6; ++i) {
            newer += d->RecvBytes[i];
            older += d->RecvBytes[6 + i];
        }
        // The change of the six newest periods against the six before, in percent: averages of
        // 90000 after 100000 give -10. The test also keeps the divisor older / 6 at 1 or more.
        if (older > 5) {
            d->RecvChRatio = static_cast<int32_t>((newer / 6) * 100 / (older / 6) - 100);
        }
        if (d->RecvBytes[1] == 0) {
            for (int k = BD_HISTORY - 1; k >= 3; --k) {
                d->RecvBytes[k] = d->RecvBytes[k - 1];
            }
        }
        d->ulCurrentTopBand = 8 * *std::max_element(std::begin(d->RecvBytes), std::end(d->RecvBytes));
        // Loss in thousandths of the packets expected: 950 received and 50 lost give 50. Here
        // received is not 0, so the divisor cannot be either.
        d->ATELostRate = static_cast<int32_t>(lost * 1000 / (received + lost));
    }
    // 6. Loss history.
    AnalyzeLostRate(d);
    // 7. Delay status (the extension's delay is tested per packet instead).
    if (in.extDelay == 0) {
        DelayStatus(d);
    }
    // 8. Loss status.
    LostStatus(d, in);
    // 9. Net status. A period without reception holds outside STG mode.
    if (!(d->ReceivedThisPeriod == 0 && d->stg == 0)) {
        d->NetStatus = d->LostStatus;
        // Delay wins just when it is worse than loss and has not been acted on; equal values leave
        // the decision and NetType to loss.
        if (d->DelayStatus >= 5 && d->DelayStatus > d->LostStatus && d->DelayUsed != 1) {
            d->NetStatus = d->DelayStatus;
            d->NetType = 0;
        } else if (d->LostStatus > 4) {
            d->NetType = 1;
        }
    }
    d->DelayUsed = 1;
    BD_LOG(kLevelGeneral, "[%-5d][%s]Call[%d] LastStatus[%d] LostStatus[%d] DelayStatus[%d] NetStatus[%d] Time[%d]!\r\n",
           __LINE__, "RTP_EstimateNetStatus", d->callId, d->LastStatus, d->LostStatus, d->DelayStatus, d->NetStatus,
           d->TimerCount);
    // 10. Ceiling state.
    const int64_t C = d->udwCurBandWidth;
    // With a ceiling of 1000000, rates from 850000 to 1200000 give 0, lower ones -1 and higher
    // ones 1. State 0 makes Rise use its smaller ratios, as does a rate near the one that failed
    // before.
    d->CeilingState = C * 100 < 85 * d->ulCeilingBand ? -1 : (C * 100 > 120 * d->ulCeilingBand ? 1 : 0);
    if (d->udwTopBandWidth != 0 && 90 * d->udwTopBandWidth < C * 100 && C * 100 < 115 * d->udwTopBandWidth) {
        d->CeilingState = 0;
    }
    // 11. Act.
    if (d->NetStatus == kHold) {
        d->NetGoodCnt = 0;
        d->MaxRecvBytesPerSec = 0;
    } else if (d->NetStatus == kGood) {
        d->NetGoodCnt += 1;
        // Five good periods, or seven in STG mode, for each unit of RisePeriodCnt. A held period
        // clears the count, so they must follow one another.
        if (d->NetGoodCnt >= (d->stg != 0 ? 7 : 5) * d->RisePeriodCnt) {
            Rise(d);
        }
    } else if (d->NetStatus == 15 || d->NetStatus == 20 || d->NetStatus == 25 || d->NetStatus == kToCeiling) {
        Drop(d);
    }
    // 12. Requests the peer has not answered are repeated.
    if (d->stg != 0) {
        return;
    }
    // The rate was changed in this period, so a new request has just gone out and repeating is
    // pointless.
    if (d->BandState != 0) {
        BD_LOG(kLevelGeneral, "[%-5d][%s]BandState=%d, Is sending a new TMMBR\r\n", __LINE__,
               "RTP_AdjustBandWidthDueToLostAndDelay", d->BandState);
        return;
    }
    for (int s : {BD_MAIN, BD_AUX}) {
        StrgyVideoSess &v = d->sess[s];
        if (v.present == 0 || v.bIsRecvWaitingTMMBN == 0) {
            continue;
        }
        BD_LOG(kLevelGeneral, "[%-5d][%s]Call[%u] %s bIsRecvWaitingTMMBN[%u] ulTMMBRResendNum[%u], send rtcp tmmbr again\r\n",
               __LINE__, "RTP_AdjustBandWidthDueToLostAndDelay", static_cast<uint32_t>(d->callId),
               s == BD_MAIN ? "video" : "aux", v.bIsRecvWaitingTMMBN, v.ulTMMBRResendNum);
        v.ulTMMBRResendNum += 1;
        // Sends the rate that SplitChannels stored; the call leaves the waiting flag set, so it is
        // repeated each period until the answer arrives.
        RTP_SendTUPAutoBandWidth(v.flowCtrlBandwidth / 1000, d, s == BD_MAIN ? 1 : 2);
    }
}

// Takes delay and jitter from audio while main video has no delay extension; with one, the packet
// path owns these histories and this call does nothing.
void RTP_RecordAudioNetDelayAndJitter(StrgyBdDetect *d, int32_t totalDelay, int32_t fixedDelay, int32_t fixedJitter,
                                      int32_t currentJitter)
{
    if (d == nullptr || d->sess[BD_MAIN].extDelay != 0) {
        return;
    }
    // A delay is abnormal when its size exceeds the jitter by more than 10000: with jitter 50,
    // beyond 10050 or below -10050. The 64-bit sums avoid overflow.
    d->bIsNetDelayAbnormal = (static_cast<int64_t>(currentJitter) + 10000 < totalDelay ||
                              static_cast<int64_t>(totalDelay) + currentJitter + 10000 < 0)
                                 ? 1
                                 : 0;
    if (d->bIsNetDelayAbnormal != 0) {
        BD_LOG(kLevelError, "[%-5d][%s]AudTotalDelay=%d AudCurJitter=%d, data abnormal!\r\n", __LINE__,
               "RTP_RecordAudioNetDelayAndJitter", totalDelay, currentJitter);
    }
    ShiftIn(d->Delay, totalDelay);
    d->FixedDelay = fixedDelay;
    d->FixedJitter = fixedJitter;
    d->bIsNetDelayUpdate = 1;
    if (RTP_SetVideoJitterBufferLengthNoSem(d, currentJitter, true) != 0) {
        BD_LOG(kLevelError, "[%-5d][%s]RTP_SetVideoJitterBufferLengthNoSem falied!\r\n", __LINE__,
               "RTP_RecordAudioNetDelayAndJitter");
    }
}

// Sets the engine-wide length to the jitter plus 20 ms, at least 60 and at most the mode's limit.
// It grows at once but shrinks in small steps, so a short calm does not empty the buffer.
uint32_t RTP_SetVideoJitterBufferLengthNoSem(StrgyBdDetect *d, int32_t jitter, bool audio)
{
    if (d == nullptr) {
        return 0;
    }
    const int32_t cap = d->stg != 0 && !audio ? BD_JITTER_CAP_STG_MS : BD_JITTER_CAP_MS;
    int32_t len = std::max(jitter + 20, 60);
    if (len > cap) {
        BD_LOG(kLevelError, "[%-5d][%s]JitterBufferLen(%dms) is too big, change to %d!\r\n", __LINE__,
               "RTP_SetVideoJitterBufferLengthNoSem", len, cap);
        len = cap;
    }
    const int32_t v = len / 10;
    // On the first call the previous value equals the new one, which leads to the branch that
    // takes the length over directly.
    if (d->JitterBufLen10ms == 0) {
        d->JitterBufLen10ms = v;
    }
    const int32_t p = d->JitterBufLen10ms;
    const bool stgAudio = d->stg != 0 && audio;
    if (v < p) {
        const int32_t drop = (p - v) * 80;
        // From 200 ms towards 100 ms, drop is 800 and the next length is 200 - 8 = 192, stored as
        // 19. The following step gives 190 - 7 = 183. A difference of one unit is taken over
        // directly.
        const int32_t fresh = drop >= 112 ? p * 10 - drop / 100 : v * 10;
        // Audio measurements in STG mode triple just the published length. JitterBufLen10ms stays
        // without the factor, so the next comparison uses the same scale.
        g_jitterLength.store(stgAudio ? static_cast<uint16_t>(fresh * 3) : static_cast<uint32_t>(fresh),
                             std::memory_order_relaxed);
        d->JitterBufLen10ms = fresh / 10;
    } else {
        g_jitterLength.store(static_cast<uint32_t>(stgAudio ? len * 3 : len), std::memory_order_relaxed);
        d->JitterBufLenMax = std::max(d->JitterBufLenMax, len);
        d->JitterBufLen10ms = v;
        if (len >= 300) {
            // Long lengths are logged on the first and then every thirtieth occurrence.
            if (d->JitterBufLogCount % 30 == 0) {
                BD_LOG(kLevelGeneral, "[%-5d][%s]%d %d %d %d\r\n", __LINE__, "RTP_SetVideoJitterBufferLengthNoSem",
                       d->callId, len, d->JitterBufLenMax, d->JitterBufLogCount);
            }
            d->JitterBufLogCount += 1;
        }
    }
    for (const int i : {BD_MAIN, BD_AUX}) {
        if (d->sess[i].present != 0) {
            // Room for the jitter length plus two round trips and the margin: 120 ms with a round
            // trip of 40 ms gives 200 + 120 + 80 = 400.
            d->ListBufferLenMs[i] = kListBufferMarginMs + g_jitterLength.load(std::memory_order_relaxed) +
                                    2u * d->sess[i].rttMs;
        }
    }
    return 0;
}

// The loss status reads this too, so a length set by one detector also shifts the loss limits of
// the others.
uint32_t StrgyEngineJitterLength()
{
    return g_jitterLength.load(std::memory_order_relaxed);
}

void StrgySetEngineJitterLengthForTest(uint32_t ms)
{
    g_jitterLength.store(ms, std::memory_order_relaxed);
}
