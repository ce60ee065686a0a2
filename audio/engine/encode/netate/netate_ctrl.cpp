// Rate and redundancy control of a sending instance: parameters, send-rate windows, the
// controller step on each "S" feedback, the codec and RED actuators and the optional inputs.
#include <cassert>
#include <cstring>

#include "netate_ctrl.h"

namespace netate {
namespace {

// Bit rates in bit/s by level 0 to 9. They must ascend, as the level searches rely on it, and stay
// above zero, as SetCodecAndRed divides by them.
const int32_t kLadder16[10] = {7000, 10000, 12000, 15000, 18000, 20000, 23000, 25000, 28000, 30000};
const int32_t kLadder24[10] = {22000, 23000, 24000, 25000, 26000, 27000, 28000, 29000, 30000, 31000};
const int32_t kLadder48[10] = {7000, 10000, 12000, 15000, 18000, 24000, 28000, 32000, 44000, 64000};

// Reads the codec through the callback into a zeroed record. A missing callback counts as a
// failure, and what names the caller in the log.
int32_t GetCodec(Instance *inst, JBX_NETATE_CODEC_INFO *info, const char *what)
{
    *info = JBX_NETATE_CODEC_INFO{};
    int32_t rc = inst->ctrl.getCodec != nullptr ? inst->ctrl.getCodec(inst->ctrl.channel, info) : -1;
    if (rc != 0) {
        Log(0, "%s,Get Codec err %d", what, rc);
        return JBX_NETATE_CTRL_GET_CODEC;
    }
    // Terminates the name whatever the callback wrote, because callers pass it to strcmp.
    info->cCodecName[sizeof info->cCodecName - 1] = '\0';
    return JBX_NETATE_OK;
}

// Needs an exact match: a codec running at a rate that is not on its ladder gives -1, and
// SetCodecAndRed then refuses to act.
int LevelOf(const int32_t *ladder, int32_t rate)
{
    for (int i = 0; i < 10; ++i) {
        if (ladder[i] == rate) {
            return i;
        }
    }
    return -1;
}

// The highest level whose rate does not exceed v (0 when none).
int LevelAtMost(const int32_t *ladder, int64_t v)
{
    // On the first ladder v = 19000 gives level 4 (18000). A v below the lowest rate also gives 0,
    // so callers cannot tell it from a fit at level 0.
    int level = 0;
    for (int i = 0; i < 10; ++i) {
        if (ladder[i] <= v) {
            level = i;
        }
    }
    return level;
}

// Accepts 20, 40 or 60 ms in samples: 320, 640 or 960 at 16000 Hz.
bool PacketOk(int32_t ps, int32_t rate)
{
    return ps == rate / 50 || ps == rate / 25 || ps == rate * 3 / 50;
}

// Divides by 5 even before five feedbacks have arrived; the empty entries count as zero, so one
// loss of 100 gives a mean of 20.
int32_t Mean5(const Ctrl &c)
{
    int32_t s = 0;
    for (int i = 0; i < 5; ++i) {
        s += c.last5[i];
    }
    return s / 5;
}

int32_t Oldest5(const Ctrl &c)
{
    // CtrlFeedback has already moved last5Pos past the newest entry, so it points at the slot to
    // be overwritten next, which holds the oldest loss.
    return c.last5[c.last5Pos % 5];
}

// Needed RED depth from the burst counts, then the long-term depth G.
void UpdateNeededDepth(Instance *inst)
{
    // iRedDepthTmp is a smoothed depth times 100, and needRedDepth follows it with hysteresis.
    // From depth 1 and 100, a need of 300 gives 140, then 172, and only then depth 2.
    Ctrl &c = inst->ctrl;
    int32_t need = NeedNum(c.lastBad);
    int32_t d = c.needRedDepth;
    if (d == 0) {
        d = need >= 100 ? 1 : 0;
        c.iRedDepthTmp = need;
    } else {
        // A smoothed value more than a whole step above the need falls by a fixed 20; otherwise it
        // closes a fifth of the gap per call.
        if (c.iRedDepthTmp > need + 100) {
            c.iRedDepthTmp -= 20;
        } else {
            c.iRedDepthTmp += (need - c.iRedDepthTmp) / 5;
        }
        // Going down takes a gap of 90 and going up a gap of 70, so protection is added sooner
        // than it is removed.
        if (100 * d - c.iRedDepthTmp >= 90) {
            d -= 1;
        } else if (c.iRedDepthTmp - 100 * d >= 70) {
            d += 1;
        }
    }
    Log(4, ". netATE SetCodecAndRed,iNeedNum %d, iRedDepthTmp:%d iNeedRedDepth:%d", need, c.iRedDepthTmp, d);
    int32_t g = 0;
    int32_t t = c.params.iLongLossThreshold;
    int32_t n = c.lossCountAll;
    // The long-term depth needs at least ten feedbacks. From twenty on, last20 is full and recent
    // losses are weighed too: with a threshold of 50, five recent losses of 210 sum to 1050, above
    // 1000, and turn it on even if the overall mean is low.
    if (n >= 10) {
        int64_t mean = c.lossSumAll / n;
        bool on;
        if (n < 20) {
            on = mean >= t;
        } else {
            int32_t above = 0;
            int64_t sumAbove = 0;
            for (int i = 0; i < 20; ++i) {
                if (c.last20[i] >= t) {
                    ++above;
                    sumAbove += c.last20[i];
                }
            }
            on = (mean >= t && above >= 1) || (above >= 5 && sumAbove > 20 * t);
        }
        // Picks the shortest burst length that covers the wanted share of bursts. With 90 bursts
        // of one packet, 6 of two and 4 of three, length 1 covers 900 per mille and length 2
        // covers 960, so a coverage of 950 gives g = 2. The burstTotal test also keeps the
        // division valid.
        if (on && c.burstTotal > 0) {
            int32_t acc = 0;
            for (int b = 1; b <= 10; ++b) {
                acc += c.burstHist[b - 1];
                if (static_cast<int64_t>(acc) * 1000 / c.burstTotal >= c.params.iBurstCoverage) {
                    g = b;
                    break;
                }
            }
        }
    }
    // The larger of the short-term and long-term depth wins, and the cap comes last so that
    // neither can exceed iMaxRedDepth.
    if (g > d) {
        d = g;
    }
    if (d > c.params.iMaxRedDepth) {
        d = c.params.iMaxRedDepth;
    }
    c.needRedDepth = d;
}

// Compares the send rate and loss of the reported window with a running baseline and leaves the
// resulting step in lastout. CtrlFeedback must have put the reported end number in usNextAppEndSN
// first.
int32_t ControllerStep(Instance *inst, uint16_t s)
{
    Ctrl &c = inst->ctrl;
    const SendWindow *rec = nullptr;
    for (const SendWindow &w : c.windows) {
        // The feedback is matched to a send window by its last sequence number; just ten windows
        // are kept, so a late report may find none.
        if (w.valid != 0 && w.endSn == c.usNextAppEndSN) {
            rec = &w;
        }
    }
    // Chooses the window end whose report is awaited next. Early in a window the current one is
    // used, otherwise the one after: s = 1010 gives 1049, s = 1030 gives 1099. It is stored before
    // the missing-window return so that control can resume.
    uint16_t next = s % 50 < 16 ? static_cast<uint16_t>((s + 50) / 50 * 50 - 1)
                                : static_cast<uint16_t>((s + 100) / 50 * 50 - 1);
    c.usNextAppEndSN = next;
    if (rec == nullptr) {
        Log(1, ". ctrl,No Send Info,LastAPPSN %d,CurrentAPPSN %d", c.usLastAppEndSN, c.usNextAppEndSN);
        return JBX_NETATE_CTRL_CODEC;
    }
    int64_t r = rec->rate;
    int32_t loss = c.curLoss;
    // A zero baseline means no measurement yet; the first one only becomes the reference.
    if (c.baseRateSum == 0) {
        c.baseRateSum = r;
        c.baseLossSum = loss;
        c.baseN = 0;
        c.lastout = 0;
        return JBX_NETATE_OK;
    }
    int64_t bRate = c.baseN <= 1 ? c.baseRateSum : c.baseRateSum / c.baseN;
    int64_t bLoss = c.baseN <= 1 ? c.baseLossSum : c.baseLossSum / c.baseN;
    if (bRate == 0) {
        return JBX_NETATE_CTRL_DIV;
    }
    // The rate change is relative, in per mille of the baseline, while the loss change is a plain
    // difference of per mille values. A rate of 4400 against 4000 gives 100.
    int32_t difRate = static_cast<int32_t>((r - bRate) * 1000 / bRate);
    int32_t difLoss = static_cast<int32_t>(loss - bLoss);
    Log(4, ". netATE ctrl,iChannel %d iCtrlCnt %2d,difRate %5d,difLoss %5d, sendBW %7d,lastBW %7d,hopeBW %7d,lossR %5d,lastout %2d",
        c.channel, c.iCtrlCnt, difRate, difLoss, static_cast<int32_t>(r), static_cast<int32_t>(c.baseRateSum),
        c.hopeBW, loss, c.lastout);
    // After an upward step, a send rate below 85 percent of the target says little about the
    // higher rate, so the result is folded into the baseline and no step is taken.
    if (c.lastout > 0 && r < static_cast<int64_t>(c.hopeBW * 0.85)) {
        c.lastout = 0;
        c.baseRateSum += r;
        c.baseLossSum += loss;
        c.baseN += 1;
        return JBX_NETATE_OK;
    }
    if (c.lastout >= 0 && loss == 0) {
        c.lastout = 1;
        c.iCtrlCnt = c.iCtrlCnt + 1 > 6 ? 6 : c.iCtrlCnt + 1;
        c.baseRateSum = r;
        c.baseLossSum = 0;
        c.baseN = 0;
        return JBX_NETATE_OK;
    }
    // Both fell, but the rate fell by over 200 more than the loss, for example -300 against -50.
    // Sending less brought little relief, so the step goes up again.
    if (difRate < 0 && difLoss < 0 && difLoss - difRate > 200) {
        c.iCtrlCnt = c.iCtrlCnt + 1 > 6 ? 6 : c.iCtrlCnt + 1;
        c.lastout = 1;
        c.baseRateSum = r;
        c.baseLossSum = loss;
        return JBX_NETATE_OK;
    }
    int32_t step = FuzzyStep(difRate, difLoss);
    c.iCtrlCnt += step;
    // iCtrlCnt acts as a credit against downward steps. From 5, steps of -1 bring it to 4, 3, 2
    // and 1 with the step held at 0; at 0 the product is no longer negative and the -1 stands.
    if (step * c.iCtrlCnt < 0) {
        step = 0;
    }
    c.iCtrlCnt = c.iCtrlCnt < 0 ? 0 : (c.iCtrlCnt > 6 ? 6 : c.iCtrlCnt);
    c.lastout = step;
    if (step == 0) {
        // Without a step the conditions are unchanged, so the sample joins the baseline. A step
        // changes them, so the other branch starts a new baseline from this sample.
        c.baseRateSum += r;
        c.baseLossSum += loss;
        c.baseN += 1;
        if (c.baseN > 60000) {
            c.baseRateSum = r;
            c.baseLossSum = loss;
            c.baseN = 0;
        }
    } else {
        c.baseRateSum = r;
        c.baseLossSum = loss;
        c.baseN = 0;
    }
    Log(4, ". ctrl,iChannel %d OutBandWidth %d,iCtrlCnt %d", c.channel, step, c.iCtrlCnt);
    return JBX_NETATE_OK;
}

// True when the oldest kept window ran below 80 percent of the target rate. The encoder is then
// not filling its present rate, and callers skip the raise. Slots not yet filled hold a rate of 0.
bool Silence(Instance *inst, const char *mode)
{
    Ctrl &c = inst->ctrl;
    const SendWindow &oldest = c.windows[c.windowPos % 10];
    if (c.hopeBW * 0.8 > oldest.rate) {
        Log(4, ". JBX_NetATE_NetCtrl_%s,silence,%d", mode, c.hopeBW);
        return true;
    }
    return false;
}

// Wraps CodecControl for the mode functions: dir 1 lowers the load and dir 0 raises it. lastQ is
// updated here, so callers must compare q with lastQ before they call.
int32_t Request(Instance *inst, uint8_t dir, uint8_t step, int32_t q, int32_t pktMs = 20, uint8_t hint = 0)
{
    CodecRequest req{};
    req.direction = dir;
    req.step = step;
    req.fecHint = hint;
    req.quality = q;
    JBX_NETATE_CODEC_INFO info{};
    int32_t rate = 0;
    if (inst->ctrl.getCodec != nullptr && inst->ctrl.getCodec(inst->ctrl.channel, &info) == 0) {
        rate = info.iSampleFreq;
    }
    // The shortest packet allowed, in samples: 48000 Hz and 20 ms give 960. If the codec cannot be
    // read this is 0.
    req.packetSamples = rate / 1000 * pktMs;
    int32_t rc = CodecControl(inst, 3, req);
    inst->ctrl.lastQ = q;
    return rc;
}

// While netstatus is 0, loss is answered with a lower rate and no redundancy. Once netstatus is
// set, the redundant blocks stay and the rate goes up. The depth is refreshed on every feedback,
// the codec only when act is set.
void HighMode(Instance *inst, bool act, int32_t q, int32_t a5)
{
    Ctrl &c = inst->ctrl;
    UpdateNeededDepth(inst);
    c.redDepth = c.needRedDepth;
    // When the oldest of the last five losses was 700 per mille or more, redundancy is dropped and
    // the mode starts over from rate reduction.
    if (Oldest5(c) > 699) {
        c.redDepth = 0;
        c.netstatus = 0;
    }
    if (!act) {
        return;
    }
    Log(4, ". JBX_NetATE_NetCtrl_HIGHMode,last quilty%d,qulity%d,netstatus%d,TESTFLAG%d", c.lastQ, q, c.netstatus,
        c.testFlag);
    int32_t rc = 0;
    if (q == 5) {
        c.redDepth = 0;
        c.netstatus = 0;
        rc = Request(inst, 1, 255, q);
    } else if (q >= 1) {
        if (c.netstatus != 0) {
            rc = Request(inst, 0, 1, q);
        } else {
            c.redDepth = 0;
            rc = Request(inst, 1, 2, q);
        }
    } else if (!Silence(inst, "HIGHMode") && (c.netstatus != 0 || a5 == 0)) {
        rc = Request(inst, 0, 1, q);
    }
    // The rate could not be lowered further and the loss is still high, so from the next round on
    // it is met with redundancy instead.
    if (q >= 3 && rc == JBX_NETATE_CTRL_NO_ROOM) {
        c.netstatus = 1;
    }
}

// Lowers the rate first and sets testFlag; the next round judges the outcome and either adds
// redundancy or lowers again. Index q picks the depth from kRedByQ, where q = 0 has already
// returned.
void MidMode(Instance *inst, int32_t q, int32_t a5, int32_t loss)
{
    static const int32_t kRedByQ[6] = {0, 1, 1, 2, 3, 3};
    Ctrl &c = inst->ctrl;
    Log(4, ". JBX_NetATE_NetCtrl_MIDMode,last qulity%d,qulity%d,netstatus%d,TESTFLAG%d", c.lastQ, q, c.netstatus,
        c.testFlag);
    if (q == 0) {
        if (Silence(inst, "MIDMode")) {
            return;
        }
        c.redDepth = 0;
        c.testFlag = 0;
        c.netstatus = 0;
        Request(inst, 0, 1, q, 40);
        return;
    }
    if (c.testFlag != 0) {
        // The newest loss is at most 40 per mille above the five-feedback mean, so it is not
        // climbing after the cut: redundancy for this quality is switched on and the rate is
        // raised.
        if (loss - a5 <= 40) {
            c.netstatus = 1;
            c.testFlag = 0;
            c.redDepth = kRedByQ[q];
            Request(inst, 0, 1, q);
        } else if (c.netstatus != 0) {
            if (Request(inst, 1, 2, q) == JBX_NETATE_CTRL_NO_ROOM) {
                c.redDepth = 0;
                c.netstatus = 0;
            }
        } else {
            c.testFlag = 0;
            Request(inst, 1, 2, q);
        }
        return;
    }
    // q above lastQ means the loss class got worse. The rate is cut even if redundancy was in use,
    // and a new test begins.
    if (q > c.lastQ) {
        c.testFlag = 1;
        if (Request(inst, 1, 2, q) == JBX_NETATE_CTRL_NO_ROOM) {
            c.redDepth = 0;
            c.netstatus = 0;
        }
    } else if (q == c.lastQ && c.netstatus == 0) {
        c.testFlag = 1;
        int32_t rc = Request(inst, 1, 2, q);
        if (rc != 0 && rc != JBX_NETATE_CTRL_NO_ROOM) {
            Log(1, ". JBX_NetATE_NetCtrl_MIDMode, JBX_NETATE_CODEC_Control failed, err = 0x%x", rc);
        }
    } else if (c.netstatus == 0) {
        Request(inst, 1, 2, q);
    } else {
        // Redundancy is already in use and the loss class is no worse, so the depth simply follows
        // q.
        c.redDepth = kRedByQ[q];
        Request(inst, 0, 1, q);
    }
}

void Mid2Mode(Instance *inst, int32_t q, int32_t a5, int32_t rate)
{
    Ctrl &c = inst->ctrl;
    if (c.jitterAvgSet == 0) {
        return; // inactive until a jitter delay has been given
    }
    Log(4, ". JBX_NetATE_NetCtrl_MIDMode2,last qulity%d,qulity%d,netstatus%d,TESTFLAG%d", c.lastQ, q, c.netstatus,
        c.testFlag);
    // Skips one round after the emergency cut at the bottom of this function, giving it time to
    // show in the loss. The value 2 stops a second such cut until q returns to 0.
    if (q >= 1 && c.testFlag == 1) {
        c.testFlag = 2;
        return;
    }
    int32_t rc = 0;
    if (q == 0) {
        c.redDepth = 0;
        if (c.testFlag != 0) {
            c.testFlag = 0;
            c.netstatus = 0;
        }
        if (!Silence(inst, "MIDMode2")) {
            Request(inst, 0, 1, q, 40);
        }
    } else if (q == 1) {
        c.redDepth = 0;
        // Per mille to percent: a mean loss of 80 gives a hint of 8.
        uint8_t hint = static_cast<uint8_t>(a5 / 10);
        if (c.netstatus != 0) {
            if (rate == 24000 || rate == 48000) {
                c.redDepth = 1;
            }
            rc = Request(inst, 0, 2, q, 20, hint);
        } else {
            rc = Request(inst, 1, 3, q, 20, hint);
        }
    } else if (q <= 4 || c.testFlag != 0) {
        static const uint8_t kHint[6] = {0, 0, 5, 12, 20, 25};
        c.redDepth = 1;
        c.redDelay = q == 2 ? 0 : 2;
        if (c.netstatus != 0) {
            // Lowers only when the mean loss is over 150 per mille above the reference kept in
            // minLossMean; otherwise the rate is raised.
            uint8_t dir = a5 > c.minLossMean + 150 ? 1 : 0;
            rc = Request(inst, dir, 2, q, 20, kHint[q]);
        } else {
            rc = Request(inst, 1, 3, q, 20, kHint[q]);
        }
    } else {
        c.redDepth = 0;
        rc = Request(inst, 1, 255, q, 20, 25);
        c.testFlag = 1;
    }
    // No room to go lower, and the mean loss improved by at most 4 since the previous round: rate
    // cuts are not helping, so netstatus is set and this loss becomes the reference. CtrlFeedback
    // must therefore update prevA5 after this call.
    if (q >= 1 && rc == JBX_NETATE_CTRL_NO_ROOM && c.havePrevA5 != 0 && c.prevA5 - a5 <= 4) {
        c.netstatus = 1;
        c.minLossMean = a5;
    }
}

// Small bit-rate budgets get no RED at all. Packets are requested at 60 ms, which spends less on
// headers, and the rate is lowered only when the loss class got worse.
void LowMode(Instance *inst, bool act, int32_t q, int32_t a5)
{
    Ctrl &c = inst->ctrl;
    c.redDepth = 0;
    c.redDelay = 0;
    if (!act) {
        return;
    }
    Log(4, ". JBX_NetATE_NetCtrl_LOWMode,last qulity%d,qulity%d,netstatus%d,TESTFLAG%d", c.lastQ, q, c.netstatus,
        c.testFlag);
    c.testFlag = 0;
    uint8_t hint = static_cast<uint8_t>(a5 / 10);
    if (q >= 1) {
        Request(inst, q > c.lastQ ? 1 : 0, 1, q, 60, hint);
    } else if (!Silence(inst, "LOWMode")) {
        Request(inst, 0, 1, q, 60, hint);
    }
}

} // namespace

const int32_t *CtrlLadder(int32_t sampleRate)
{
    return LadderOf(sampleRate, kLadder16, kLadder24, kLadder48);
}

// Maps a per mille loss to six classes, 0 best and 5 worst; the upper limits are inclusive, so 100
// gives 1 and 101 gives 2.
int32_t QualityIndex(int32_t loss)
{
    if (loss <= 20) {
        return 0;
    }
    if (loss <= 100) {
        return 1;
    }
    if (loss <= 200) {
        return 2;
    }
    if (loss <= 350) {
        return 3;
    }
    return loss <= 600 ? 4 : 5;
}

// Finds the longest length k that at least two bursts reached and returns it times 100. Counts of
// 3, 1 and 1 for lengths 1 to 3 give five, two and one bursts, so the result is 200. A single
// burst in the window gives 0.
int32_t NeedNum(const int32_t badCounts[10])
{
    int32_t best = 0;
    for (int k = 1; k <= 10; ++k) {
        int32_t n = 0;
        for (int i = k - 1; i < 10; ++i) {
            n += badCounts[i];
        }
        if (20 * n >= 40) {
            best = k;
        }
    }
    return 100 * best;
}

// Grades both changes as small, medium or large, gives each pair of grades a step from -1 to 2 and
// returns the weighted mean, cut toward zero. A rate change of 0 with a loss change of 50 weighs
// 100 for step 1 and 30 for step 2: 160 / 130 gives 1.
int32_t FuzzyStep(int32_t difRate, int32_t difLoss)
{
    auto degrees = [](int32_t v, int32_t deg[3]) {
        v = v < 0 ? -v : v;
        deg[0] = deg[1] = deg[2] = 0;
        if (v <= 20) {
            deg[0] = 150;
        } else if (v < 150) {
            // Between 20 and 150 the value belongs to both medium and large: 50 gives 100 and 30.
            deg[1] = 150 - v;
            deg[2] = v - 20;
        } else {
            deg[2] = 150;
        }
    };
    int32_t rd[3];
    int32_t ld[3];
    degrees(difRate, rd);
    degrees(difLoss, ld);
    int64_t prod = static_cast<int64_t>(difRate) * difLoss;
    int64_t num = 0;
    int64_t den = 0;
    for (int r = 0; r < 3; ++r) {
        for (int l = 0; l < 3; ++l) {
            // A pair of grades counts only as much as the weaker of the two.
            int32_t a = rd[r] < ld[l] ? rd[r] : ld[l];
            den += a;
            if (a == 0) {
                continue;
            }
            int32_t cons;
            if (l != 0) {
                if (r == 0) {
                    cons = difLoss >= 0 ? (l == 1 ? 1 : 2) : 2;
                } else if (difLoss >= 0) {
                    // More loss after sending more calls for a step down; more loss after sending
                    // less points away from the own rate, so the step goes up.
                    cons = difRate >= 0 ? -1 : 2;
                } else {
                    cons = difRate >= 0 ? 2 : -1;
                }
            } else if (r == 2) {
                cons = prod <= 0 ? 2 : 0;
            } else if (r == 1) {
                cons = prod <= 0 ? 1 : 0;
            } else {
                cons = difRate == 0 ? 0 : (prod <= 0 ? 1 : -1);
            }
            num += static_cast<int64_t>(a) * cons;
        }
    }
    return den == 0 ? 0 : static_cast<int32_t>(num / den);
}

void CtrlInit(Ctrl *ctrl, int32_t channel, JBX_NetATE_GetCodecFunc get, JBX_NetATE_SetCodecFunc set)
{
    *ctrl = Ctrl{};
    ctrl->channel = channel;
    ctrl->getCodec = get;
    ctrl->setCodec = set;
    // Positional, so it must follow the field order of JBX_NETATE_PARAMS. The automatic control
    // starts off.
    ctrl->params = JBX_NETATE_PARAMS{0, 30000, 7000, 150000, 640, 320, 0, 10, 950, 50};
    // Starts close to the upper limit of 6, so several downward steps are absorbed before one
    // takes effect.
    ctrl->iCtrlCnt = 5;
}

// Validates the parameters against the live codec and moves the codec into range if needed.
// Parameters are stored after the codec callback has succeeded, so a failure keeps the earlier
// ones. Loss history and send windows are not cleared.
int32_t CtrlSetParams(Instance *inst, const JBX_NETATE_PARAMS *p)
{
    Ctrl &c = inst->ctrl;
    if (p->iAutoEnable != 1) {
        c.params = *p;
        c.on = 0;
        return JBX_NETATE_OK;
    }
    JBX_NETATE_CODEC_INFO info{};
    int32_t rc = GetCodec(inst, &info, ". JBX_NetATE_NetCtrl_SetParams");
    if (rc != JBX_NETATE_OK) {
        return rc;
    }
    if (std::strcmp(info.cCodecName, "opus") != 0) {
        Log(0, ". JBX_NetATE_NetCtrl_SetParams,cCodecName: %s", info.cCodecName);
        return JBX_NETATE_CTRL_CODEC;
    }
    const int32_t *ladder = CtrlLadder(info.iSampleFreq);
    if (ladder == nullptr) {
        Log(0, ". JBX_NetATE_NetCtrl_SetParams,iSampleFreq %d", info.iSampleFreq);
        return JBX_NETATE_CTRL_CODEC;
    }
    if (!PacketOk(p->iMaxPacketSize, info.iSampleFreq) || !PacketOk(p->iMinPacketSize, info.iSampleFreq)) {
        return JBX_NETATE_CTRL_CODEC;
    }
    int minLevel = 0;
    int target = 0;
    if (p->iMinBitRate >= ladder[9]) {
        minLevel = target = 9;
    } else {
        // Turns the rates into ladder levels. On the first ladder a minimum of 14000 and an
        // initial rate of 19000 give minLevel 2 (12000) and target 4 (18000).
        minLevel = LevelAtMost(ladder, p->iMinBitRate);
        target = minLevel;
        for (int l = minLevel; l < 10; ++l) {
            if (ladder[l] <= p->iInitBitRate) {
                target = l;
            }
        }
        if (p->iInitBitRate < ladder[1] && target < minLevel) {
            target = 0;
        }
    }
    // A codec already inside the range is left alone, so switching the control on does not disturb
    // a running encoder.
    if (info.iBitRate > ladder[target] || info.iBitRate < ladder[minLevel] || info.iPacketSize < p->iMinPacketSize ||
        info.iPacketSize > p->iMaxPacketSize) {
        info.iBitRate = ladder[target];
        info.iPacketSize = p->iMinPacketSize;
        rc = c.setCodec != nullptr ? c.setCodec(c.channel, &info) : -1;
        if (rc != 0) {
            Log(0, ". JBX_NetATE_NetCtrl_SetParams,Set Codec err %d", rc);
            return JBX_NETATE_CTRL_SET_CODEC;
        }
    }
    c.params = *p;
    // At 16000 Hz the longest packet is held to 40 ms, although 60 ms passed the check above.
    if (info.iSampleFreq == 16000 && c.params.iMaxPacketSize == 960) {
        c.params.iMaxPacketSize = 640;
    }
    c.minLevel = minLevel;
    c.targetLevel = target;
    c.on = 1;
    return JBX_NETATE_OK;
}

// Groups packets by sequence number into windows ending at 49 modulo 50 and records the byte rate
// of each. ControllerStep later finds a window by that end number, so both sides must use the same
// grid.
void CtrlSendWindow(Instance *inst, uint16_t seq, int32_t len)
{
    Ctrl &c = inst->ctrl;
    uint32_t now = Now(inst);
    if (c.swStarted == 0) {
        c.swStarted = 1;
        c.swEnd = static_cast<uint16_t>(seq - seq % 50 + 49);
        c.swBytes = 0;
        c.swStartTime = now;
    }
    c.swBytes += static_cast<uint32_t>(len);
    // A packet beyond the end also closes the window, so a skipped end number cannot keep it open.
    if (SeqDiff(seq, c.swEnd) >= 0) {
        uint32_t ms = now - c.swStartTime;
        // Bytes per second: 6000 bytes in 1000 ms give 6000, reported as 48000 bit/s in iSendBW. A
        // window with no elapsed time is recorded as 0.
        int32_t rate = ms == 0 ? 0 : static_cast<int32_t>(static_cast<uint64_t>(c.swBytes) * 1000u / ms);
        SendWindow &w = c.windows[c.windowPos];
        w.rate = rate;
        w.endSn = c.swEnd;
        w.valid = 1;
        c.windowPos = (c.windowPos + 1) % 10;
        inst->enc.iSendBW = rate * 8;
        uint16_t n = static_cast<uint16_t>(seq + 1);
        c.swEnd = static_cast<uint16_t>(n - n % 50 + 49);
        c.swBytes = 0;
        c.swStartTime = now;
    }
}

// Entry point for each loss report; lastFeedback must hold the new pattern already. It updates the
// loss histories, then either runs a mode function (version 30 and up) or the window-based
// controller.
int32_t CtrlFeedback(Instance *inst, uint16_t e, uint16_t s)
{
    Ctrl &c = inst->ctrl;
    if (c.on == 0 || inst->autoMode != 1 || c.sendErrMode != 0) {
        return JBX_NETATE_OK;
    }
    const JBX_NETATE_LOSS_PATTERN &fb = inst->lastFeedback;
    int32_t loss = 0;
    for (int i = 0; i < 10; ++i) {
        c.lastBad[i] = fb.bad[i][0];
        c.burstHist[i] += fb.bad[i][0];
        c.burstTotal += fb.bad[i][0];
        loss += fb.bad[i][1];
    }
    c.curLoss = loss;
    c.lossSumAll += loss;
    c.lossCountAll += 1;
    c.last20[c.last20Pos] = loss;
    c.last20Pos = (c.last20Pos + 1) % 20;
    c.last5[c.last5Pos] = loss;
    c.last5Pos = (c.last5Pos + 1) % 5;
    c.fiveCounter = (c.fiveCounter + 1) % 5;
    // The counter is stepped before the test, so this is true on the fifth, tenth and later
    // reports, when last5 holds five fresh losses.
    bool fifth = c.fiveCounter == 0;
    int32_t a5 = Mean5(c);
    if (fifth && (c.minLossSet == 0 || a5 < c.minLossMean)) {
        c.minLossMean = a5;
        c.minLossSet = 1;
    }
    uint8_t ver = inst->version;
    if (ver >= 30) {
        int32_t q = QualityIndex(a5);
        c.redDelay = 0;
        JBX_NETATE_CODEC_INFO info{};
        int32_t rate = 0;
        if (c.getCodec != nullptr && c.getCodec(c.channel, &info) == 0) {
            rate = info.iSampleFreq;
        }
        int32_t maxRate = c.params.iMaxBitRate;
        if (maxRate >= 140000) {
            // HighMode and LowMode run on every report and use fifth to hold back codec changes;
            // the middle range, 56000 up to 140000, runs on the fifth only.
            HighMode(inst, fifth, q, a5);
        } else if (maxRate < 56000) {
            LowMode(inst, fifth, q, a5);
        } else if (fifth) {
            if (ver == 30) {
                Mid2Mode(inst, q, a5, rate);
            } else {
                MidMode(inst, q, a5, loss);
            }
        }
        if (fifth) {
            c.prevA5 = a5;
            c.havePrevA5 = 1;
        }
        return JBX_NETATE_OK;
    }
    if (c.usNextAppEndSN == 0) {
        c.usLastAppEndSN = e;
        // Rounds e up to the end of its window: 1010 gives 1049, and 1049 stays as it is.
        c.usNextAppEndSN = static_cast<uint16_t>(e + (49 - e % 50 + 50) % 50);
        c.baseLossSum = loss;
    }
    int32_t diff = SeqDiff(c.usNextAppEndSN, e);
    Log(4, ". ctrl,iChannel %d usAppEndSN %d usLastAppEndSN %d usNextAppEndSN %d  lDif %d \r\n", c.channel, e,
        c.usLastAppEndSN, c.usNextAppEndSN, diff);
    // The awaited window end is still ahead of this report, so it waits. A gap above 500 is taken
    // as a jump in the numbering and is processed.
    if (diff >= 1 && diff <= 500) {
        return JBX_NETATE_OK;
    }
    uint16_t oldLast = c.usLastAppEndSN;
    uint16_t oldNext = c.usNextAppEndSN;
    // ControllerStep looks up the send window under this number and then replaces it with the next
    // awaited end, so it must be set just before the call.
    c.usNextAppEndSN = e;
    c.usLastAppEndSN = static_cast<uint16_t>(e - e % 50 - 1);
    int32_t rc = ControllerStep(inst, s);
    if (rc != JBX_NETATE_OK) {
        Log(1, ". ctrl,RET %d iChannel %d usAppEndSN %d usSendSN %d oldLastAppEndSN %d oldNextAppEndSN %d usLastAppEndSN %d usNextAppEndSN %d cOutBandWidth %d",
            rc, c.channel, e, s, oldLast, oldNext, c.usLastAppEndSN, c.usNextAppEndSN, c.lastout);
        return rc;
    }
    return SetCodecAndRed(inst, 2);
}

// Shares a bit-rate budget between packet overhead, the encoder rate and K redundant copies, then
// writes the codec. The sign of ctrl gives the direction: above 0 raises, below 0 lowers, and 0
// recomputes for the present load.
int32_t SetCodecAndRed(Instance *inst, int16_t ctrl)
{
    Ctrl &c = inst->ctrl;
    c.redDelay = 0;
    JBX_NETATE_CODEC_INFO info{};
    int32_t rc = GetCodec(inst, &info, ". JBX_NetATE_NetATE_NetCtrl_SetCodecAndRed");
    if (rc != JBX_NETATE_OK) {
        return rc;
    }
    if (std::strcmp(info.cCodecName, "opus") != 0) {
        c.redDepth = 0;
        return JBX_NETATE_CTRL_CODEC;
    }
    const int32_t L = info.iSampleFreq;
    int32_t ps = info.iPacketSize;
    const int32_t r = info.iBitRate;
    int32_t K = c.redDepth < 0 ? 0 : c.redDepth;
    Log(4, ". netATE SetCodecAndRed,iChannel %d ctrl %d,get rate %d pks %d,ls %d ired %d,idelay %d", c.channel, ctrl,
        r, ps, c.curLoss, K, c.redDelay);
    const int32_t *ladder = CtrlLadder(L);
    if (ladder == nullptr || ps <= 0) {
        return JBX_NETATE_CTRL_CODEC;
    }
    UpdateNeededDepth(inst);
    const int32_t D = c.needRedDepth;
    const int32_t T = c.targetLevel;
    int32_t m = c.minLevel;
    const int64_t M = c.params.iMaxBitRate;
    Log(4, ". netATE SetCodecAndRed,iChannel %d ctrl %4d,get rate %6d pks %5d,lossR %4d ired %3d,needRed %3d,tmpRed %5d,longRed %3d,iMaxRedDepth %3d,lastOut %3d",
        c.channel, ctrl, r, ps, c.curLoss, K, D, c.iRedDepthTmp, D, c.params.iMaxRedDepth, c.lastout);
    int cIdx = LevelOf(ladder, r);
    if (cIdx < 0) {
        return JBX_NETATE_CTRL_CODEC;
    }
    // Present load in bit/s, with 320 bits of overhead per packet. At 48000 Hz, 960 samples, 24000
    // bit/s and K = 1 it is 16000 + 48000 = 64000; ctrl = 2 adds 2 * 2 * 4000, so U is 80000.
    int64_t H = static_cast<int64_t>(L) * 320 / ps;
    int64_t I = H + static_cast<int64_t>(r) * (K + 1);
    int64_t f = L == 24000 ? 1000 : (L == 48000 ? 4000 : (ctrl > 0 ? 3000 : 2000));
    int64_t U = I + static_cast<int64_t>(ctrl) * (K + 1) * f;
    // When raising near the target level, packets get 20 ms shorter, trading overhead for delay.
    if (ctrl > 0 && (cIdx >= 6 || cIdx >= T) && ps > c.params.iMinPacketSize) {
        ps -= L / 50;
        if (ps <= 0) {
            Log(0, ". JBX_NetATE_NetATE_NetCtrl_SetCodecAndRed Sampling rate switching");
            return JBX_NETATE_CTRL_PKT_TIME;
        }
    } else if (ctrl < 0) {
        // Lowest rate and longest packets are both reached, so the remaining way to send less is
        // to drop a redundant block.
        if (cIdx == m && ps == c.params.iMaxPacketSize) {
            c.reduced = 1;
            K = K > 0 ? K - 1 : 0;
        }
        if (!(cIdx >= 5 && cIdx > m) && ps < c.params.iMaxPacketSize) {
            ps += L / 50;
        }
    }
    if (K >= 7) {
        ps = c.params.iMinPacketSize;
    }
    // When the settings already fit, upward requests are saved up: with ctrl = 2 the sums 2 and 4
    // return here and 6 goes on. Packet length changes made above are discarded by that return.
    // Downward requests are not held back.
    if ((r == ladder[T] && D == K) || c.curLoss == 0 || (I < M && M < U)) {
        c.stepAcc = static_cast<int16_t>(c.stepAcc + ctrl);
        if (ctrl > 0 && c.stepAcc < 5 && I < M && c.blockRequest == 0) {
            c.lastout = 0;
            return JBX_NETATE_OK;
        }
    }
    c.blockRequest = 0;
    c.stepAcc = 0;
    // What is left for the audio copies once the overhead at the new packet length is paid: with U
    // = 80000 and a higher maximum, 80000 - 16000 = 64000.
    int64_t W = (U < M ? U : M) - static_cast<int64_t>(L) * 320 / ps;
    m = m < 9 ? m : 9;
    c.minLevel = m;
    assert(ladder[m] > 0 && ladder[3] > 0 && "ladder entries are divisors");
    // Number of copies that fit at the lowest allowed rate; one is the original, so S is n - 1.
    // With W = 64000 and 7000 bit/s, n is 9 and S is 8 before the cap.
    int64_t n = W / ladder[m];
    n = n < 1 ? 1 : n;
    if (L == 24000) {
        n = M / ladder[m];
        n = n > 11 ? 11 : n;
    }
    int64_t S = n - 1 < c.params.iMaxRedDepth ? n - 1 : c.params.iMaxRedDepth;
    S = S < 0 ? 0 : S;
    int64_t b;
    if (ctrl < 0) {
        b = W / (K + 1);
    } else {
        b = W / (D + 1);
        // At the top target with a large budget, voice rate goes before depth: W = 50000 and D = 3
        // would leave 12500 per copy, below 15000, so K becomes 2 and each copy gets 16666.
        if (L == 16000 && T == 9 && M > 142000 && b < ladder[3] && D <= 3 && c.reduced == 0) {
            int64_t k = W / ladder[3] - 1;
            K = static_cast<int32_t>(k < 0 ? 0 : k);
            b = W / (K + 1);
        } else if (b >= ladder[m]) {
            K = D;
        } else if (L != 24000) {
            K = static_cast<int32_t>(S);
            b = W / (S + 1);
        } else {
            // At 24000 Hz the depth grows by one per call, and only once the encoder runs at its
            // target level.
            if (cIdx == T && K < D) {
                K += 1;
            }
            b = W / (K + 1);
        }
    }
    if (K > S) {
        K = static_cast<int32_t>(S);
        b = W / (S + 1);
    }
    c.redDepth = K;
    int level = LevelAtMost(ladder, b);
    // The floor is applied after the cap, so the rate never ends below the minimum level.
    level = level < T ? level : T;
    level = level > m ? level : m;
    info.iBitRate = ladder[level];
    info.iPacketSize = ps;
    info.ucHint = 1;
    rc = c.setCodec != nullptr ? c.setCodec(c.channel, &info) : -1;
    if (rc != 0) {
        Log(0, ". JBX_NetATE_NetATE_NetCtrl_SetCodecAndRed,Set Codec err %d,rate %d ps %d", rc, info.iBitRate, ps);
        return JBX_NETATE_CTRL_SET_CODEC;
    }
    // Expected send rate in bytes per second with 12 header bytes per packet: 48000 Hz, 960
    // samples, 32000 bit/s and K = 1 give 600 + 8000 = 8600. It has the unit of the send windows,
    // against which ControllerStep and Silence compare it.
    c.hopeBW = static_cast<int32_t>(static_cast<int64_t>(L) * 12 / ps + static_cast<int64_t>(info.iBitRate) * (K + 1) / 8);
    Log(4, ". JBX_NetATE_NetATE_NetCtrl_SetCodecAndRed,iChannel %d set rate %d pks %d,ls %d ired %d,idelay %d maxipBitrate %d",
        c.channel, info.iBitRate, ps, c.curLoss, K, c.redDelay, static_cast<int32_t>(M));
    return JBX_NETATE_OK;
}

// Sets the encoder for one request from the mode functions. Levels are counted from what the
// maximum bit rate allows at the present redDepth, not from the current rate, so callers set
// redDepth first.
int32_t CodecControl(Instance *inst, int32_t mode, const CodecRequest &req)
{
    Ctrl &c = inst->ctrl;
    if (mode == 0) {
        return JBX_NETATE_OK;
    }
    JBX_NETATE_CODEC_INFO info{};
    int32_t rc = GetCodec(inst, &info, ". JBX_NETATE_CODEC_Control");
    if (rc != JBX_NETATE_OK) {
        return rc;
    }
    if (std::strcmp(info.cCodecName, "opus") != 0) {
        return JBX_NETATE_CTRL_PKT_TIME;
    }
    const int32_t L = info.iSampleFreq;
    const int32_t *ladder = CtrlLadder(L);
    if (ladder == nullptr) {
        return JBX_NETATE_CTRL_RATE;
    }
    int32_t ps = info.iPacketSize;
    if (ps <= 0) {
        Log(0, ". JBX_NetATE_NetATE_NetCtrl_SetCodecAndRed Sampling rate switching");
        return JBX_NETATE_CTRL_PKT_TIME;
    }
    int32_t K = c.redDepth < 0 ? 0 : c.redDepth;
    int32_t R = req.packetSamples == 0 ? L / 50 : req.packetSamples;
    // Budget per copy: a maximum of 100000 at 48000 Hz, 960 samples and K = 1 leaves 42000. Eight
    // ladder rates fit, so t is 8 and v, the highest usable level, is 7.
    int64_t b = (static_cast<int64_t>(c.params.iMaxBitRate) - static_cast<int64_t>(L) * 320 / ps) / (K + 1);
    int32_t t = 0;
    for (int i = 0; i < 10; ++i) {
        if (ladder[i] <= b) {
            ++t;
        }
    }
    int32_t v = (t > 1 ? t : 1) - 1;
    int32_t level = v;
    int32_t result = JBX_NETATE_OK;
    // While jitterMark is set, the direction is ignored and only the limits below apply, so loss
    // reports do not undo a cut made for delay.
    if (mode == 3 && c.jitterMark == 0) {
        if (req.direction == 1 && req.step == 255) {
            level = 0;
            ps = 960;
        } else if (req.direction == 1) {
            if (t > req.floorLevel) {
                // t is a count, one above the top usable index: with t = 8 a step of 2 gives level
                // 6, one below v.
                level = t - req.step > req.floorLevel ? t - req.step : req.floorLevel;
            } else if (ps < L * 3 / 50) {
                ps += L / 50;
                level = req.floorLevel;
            } else {
                result = JBX_NETATE_CTRL_NO_ROOM;
                level = req.floorLevel;
            }
        } else {
            level = v;
            if (ps >= L * 3 / 50 || ps > R) {
                ps -= L / 50;
            }
        }
    }
    level = level > v ? v : level;
    level = level < 0 ? 0 : level;
    ps = ps < R ? R : ps;
    uint8_t hint = 0;
    // The in-band FEC hint needs 20 ms packets and level 4 or higher. Lower levels demand a larger
    // minimum: a request of 10 at level 5 becomes 15.
    if (level >= 4 && ps == L / 50 && req.fecHint != 0) {
        uint8_t floorHint = level == 4 ? 25 : (level == 5 ? 15 : 5);
        hint = req.fecHint > floorHint ? req.fecHint : floorHint;
    }
    info.iBitRate = ladder[level];
    info.iPacketSize = ps;
    info.ucFecHint = hint;
    info.ucHint = 1;
    if (ps == 0) {
        Log(0, ". JBX_NetATE_NetATE_NetCtrl_SetCodecAndRed Sampling rate switching");
        return JBX_NETATE_CTRL_PKT_TIME;
    }
    rc = c.setCodec != nullptr ? c.setCodec(c.channel, &info) : -1;
    if (rc != 0) {
        Log(0, ". JBX_NETATE_CODEC_Control,Set Codec err %d Set iRate %d stEncInst.iSampleFreq %d", rc, info.iBitRate,
            L);
        return JBX_NETATE_CTRL_SET_CODEC;
    }
    // Only the bit rate reaches this engine's encoder; the packet time and FEC hint are logged.
    Log(4, ". JBX_NETATE_CODEC_Control,rate %d ps %d fec %d", info.iBitRate, ps, hint);
    c.hopeBW = static_cast<int32_t>(static_cast<int64_t>(L) * 12 / ps + static_cast<int64_t>(info.iBitRate) * (K + 1) / 8);
    if (ps != L / 50) {
        c.redDelay = 0;
    }
    return result;
}

} // namespace netate

using namespace netate;

extern "C" {

int32_t JBX_NetATE_SetJitterDelay(void *instance, int32_t ms)
{
    return OnInstance(instance, [&](Instance *inst) -> int32_t {
        int32_t rc;
        if (ms < 0) {
            return JBX_NETATE_ERR_ARG;
        }
        if (ms > 100000) {
            ms = 100000;
        }
        Ctrl &c = inst->ctrl;
        c.jitterDelay = ms;
        // Moves halfway to the new delay, so the excess x below is half the jump: an average of
        // 200 and a delay of 1000 give 600 and x = 400, which is step 2. The first delay sets the
        // average, so x is 0. The average is kept up even when the control is off.
        c.jitterAvg = c.jitterAvgSet == 0 ? ms : (ms + c.jitterAvg) / 2;
        c.jitterAvgSet = 1;
        if (inst->version < 30 || inst->autoMode != 1) {
            return JBX_NETATE_OK;
        }
        int32_t x = ms - c.jitterAvg;
        if (x <= 200) {
            c.jitterMark = 0;
            return JBX_NETATE_OK;
        }
        uint8_t step = x <= 399 ? 1 : (x <= 699 ? 2 : (x <= 1499 ? 3 : 5));
        // Cleared so that CodecControl carries out this request, then set to hold off loss-driven
        // steps until a later delay is at most 200 above the average.
        c.jitterMark = 0;
        rc = Request(inst, 1, step, QualityIndex(c.curLoss));
        c.jitterMark = 1;
        // After sixteen cuts with no room left, the delay is accepted as the new normal, which
        // ends the repeated requests.
        if (rc == JBX_NETATE_CTRL_NO_ROOM && ++c.jitter31Count >= 16) {
            c.jitterAvg = ms;
            c.jitter31Count = 0;
        }
        return JBX_NETATE_OK;
    });
}

int32_t JBX_NetATE_BlockProc(void *instance, int32_t delayMs)
{
    return OnInstance(instance, [&](Instance *inst) -> int32_t {
        int32_t rc;
        if (inst->autoMode != 1) {
            return JBX_NETATE_OK;
        }
        JBX_NETATE_CODEC_INFO info{};
        rc = GetCodec(inst, &info, ". JBX_NetATE_BlockProc");
        if (rc != JBX_NETATE_OK) {
            return rc;
        }
        if (info.iSampleFreq <= 0) {
            return JBX_NETATE_CTRL_CODEC;
        }
        // Packet time in ms; the limits below scale with it. At 20 ms and version 26, a delay of
        // 30 gives -1, 45 gives -2 and 61 gives -3.
        int32_t d = info.iPacketSize * 1000 / info.iSampleFreq;
        int16_t req = 0;
        uint8_t v = inst->version;
        if (v == 29) {
            int32_t over = delayMs - 7 * d;
            req = over > 11 ? -3 : (over >= 0 ? -2 : 0);
        } else if (v >= 26 && v <= 28) {
            req = delayMs > 3 * d ? -3 : (delayMs >= 2 * d ? -2 : (delayMs > 23 ? -1 : 0));
        }
        if (req != 0) {
            inst->ctrl.blockRequest = 1;
        } else if (v >= 26 && v <= 29) {
            inst->ctrl.blockRequest = 0;
        }
        return SetCodecAndRed(inst, req);
    });
}

// Drops the encoder to a minimum while sending fails with one of two error codes. In that mode
// CtrlFeedback does nothing; it resumes after 160 calls with error 0, and each new failure
// restarts the count.
int32_t JBX_NetATE_SendErrProcess(void *instance, int32_t error)
{
    return OnInstance(instance, [&](Instance *inst) -> int32_t {
        int32_t rc;
        if (inst->autoMode != 1) {
            return JBX_NETATE_OK;
        }
        Ctrl &c = inst->ctrl;
        if (error == 11 || error == 0xF00B) {
            c.sendErrCount = 0;
            if (c.sendErrMode == 0) {
                JBX_NETATE_CODEC_INFO info{};
                rc = c.getCodec != nullptr ? c.getCodec(c.channel, &info) : -1;
                Log(2, ". GetCurrentCodec, iRet %d", rc);
                if (rc == 0) {
                    info.iBitRate = 0;
                    // 60 ms in samples: 2880 at 48000 Hz.
                    info.iPacketSize = info.iSampleFreq / 100 * 6;
                    rc = c.setCodec != nullptr ? c.setCodec(c.channel, &info) : -1;
                }
                // SetCodecAndRed and CodecControl read a negative depth as 0. The mode is entered
                // even if the codec call failed.
                c.redDepth = -1;
                c.sendErrMode = 1;
                Log(2, ". JBX_NetATECrl_SendErrProcess, iRet %d", rc);
            }
        } else if (error == 0 && c.sendErrMode != 0) {
            if (++c.sendErrCount >= 160) {
                c.sendErrMode = 0;
                c.sendErrCount = 0;
            }
        }
        return JBX_NETATE_OK;
    });
}

} // extern "C"
