// The external bit-rate controller: creation and update checks, page detection per frame, the
// I and P decisions with skip levels and the PID loop, the next start QP and the feedback of
// encoded frames. Products and sums of frame sizes are 64-bit.
#include "external_rc_control.h"

#include <algorithm>
#include <cstring>

#include "codec_log.h"

namespace {

// 1 = encode, 0 = skip; by level, then position in the period.
constexpr uint8_t kSkipTable[6][6] = {
    {1, 1, 1, 1, 1, 1}, {1, 1, 0, 1, 1, 1}, {1, 0, 1, 1, 0, 1},
    {1, 0, 1, 0, 1, 0}, {0, 1, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 0},
};
// Rows are skip levels and columns the position in a period of four. They keep 4, 3, 2 and 1
// pictures, and position 0 is kept at every level, unlike in the table of six.
constexpr uint8_t kSkipTableLayers[4][4] = {{1, 1, 1, 1}, {1, 0, 1, 1}, {1, 0, 1, 0}, {1, 0, 0, 0}};

constexpr uint32_t kMaxWidth = 3840, kMaxHeight = 2160, kMaxQp = 51;
// Floor for the target of a P frame that is to be encoded; a skipped one gets 0.
constexpr uint32_t kMinTargetBits = 500;

// Weighted mean that leans three to one towards b. Called with a minimum and a maximum it starts
// in the upper part of the range: 13 and 50 give 163 / 4 = 40.
uint32_t CalNextStartQp(uint32_t a, uint32_t b)
{
    return (a + 3 * b) / 4;
}

// Saturates at both ends, so a negative value becomes 0 instead of wrapping to a huge one.
uint32_t ToU32(int64_t v)
{
    return v < 0 ? 0u : v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
}

} // namespace

ExternalBitRateControl::ExternalBitRateControl(uint32_t id, bool fromPool) : m_id(id), m_fromPool(fromPool)
{
    CODEC_TRACE(JBXV_TRACE_INFO, "ExternalBitRateControl [%u] is structed", m_id);
}

ExternalBitRateControl::~ExternalBitRateControl()
{
    CODEC_TRACE(JBXV_TRACE_INFO, "ExternalBitRateControl [%u] is distructed", m_id);
}

// The minimum QPs need no limit of their own: each must not exceed its maximum, and the maximum is
// at most 51.
int ExternalBitRateControl::CheckInitParameter(const tagRcInitParam &p) const
{
    struct Limit {
        const char *name;
        uint32_t value, max;
    } limits[] = {{"rcInit->imgWidth", p.imgWidth, kMaxWidth},
                  {"rcInit->imgHeight", p.imgHeight, kMaxHeight},
                  {"rcInit->maxIqp", p.maxIqp, kMaxQp},
                  {"rcInit->maxPqp", p.maxPqp, kMaxQp}};
    for (const Limit &l : limits) {
        if (l.value > l.max) {
            CODEC_ERR("%s (%u) exceeds the maximum value (%u)!", l.name, l.value, l.max);
            return 1;
        }
    }
    // The big-frame threshold divides by the frame rate, so 0 has to be stopped here.
    if (p.frameRate == 0) {
        CODEC_ERR("ExtRc [%u] Invalid framerate [%u]!", m_id, p.frameRate);
        return 1;
    }
    if (p.maxIqp < p.minIqp) {
        CODEC_ERR("ExtRc [%u] Invalid max Iqp [%u] and min Iqp [%u]", m_id, p.maxIqp, p.minIqp);
        return 1;
    }
    if (p.maxPqp < p.minPqp) {
        CODEC_ERR("ExtRc [%u] Invalid max Pqp [%u] and min Pqp [%u]", m_id, p.maxPqp, p.minPqp);
        return 1;
    }
    return 0;
}

// Has to run after every change of bit rate or frame rate, or the targets stay at the old rate.
// 4,000,000 bit/s at 30 frames gives 133,333 bits a frame; at 2 frames it gives 2,000,000.
void ExternalBitRateControl::Budgets()
{
    m_tarAverBits = m_param.bitRate / std::max(m_param.frameRate, 1u);
    if (m_param.enableSVCRc == 1) {
        SetLayerBudgets(m_layers, m_param.bitRate, m_param.frameRate);
    }
}

int ExternalBitRateControl::InitDetector()
{
    if (m_pageDetect == nullptr) {
        m_pageDetect = ExtRcPageDetection::Create(m_id);
        if (m_pageDetect == nullptr) {
            CODEC_ERR("%s is NULL!", "m_pageDetect");
            return 1;
        }
    }
    // The second argument is the count of 16x16 blocks: 1920 * 1080 / 256 = 8100. The size limits
    // keep the product within 32 bits.
    if (m_pageDetect->InitPageDetection(m_param.frameRate, m_param.imgWidth * m_param.imgHeight / 256) != 0) {
        CODEC_ERR("ExtRc [%u] Fail to initialize page detection!", m_id);
        return 1;
    }
    return 0;
}

int ExternalBitRateControl::InitRcParam(const tagRcInitParam *in)
{
    if (in == nullptr) {
        CODEC_ERR("%s is NULL!", "rcInit");
        return 1;
    }
    if (CheckInitParameter(*in) != 0) {
        CODEC_ERR("ExtRc [%u] initializing parameter is invalid!", m_id);
        return 1;
    }
    tagRcInitParam p = *in;
    // The table is asked only when both ranges are exactly 13..50; other ranges stay as the caller
    // gave them. It works on the local copy, so a failure leaves m_param as it was.
    if (p.minIqp == 13 && p.maxIqp == 50 && p.minPqp == 13 && p.maxPqp == 50 && GetEncQpParam(m_id, p) != 0) {
        CODEC_ERR("ExtRc [%u] get encoder QP range failed accoding to the table", m_id);
        return 1;
    }
    // Kept so that a failing detector can put the earlier record back.
    const tagRcInitParam before = m_param;
    m_param = p;
    // The loop gains are in thousandths, so 650 is 0.65; PidControl divides by 1000. The skip
    // weights below are divided by 10000 in SetSkipLevel.
    m_kp = 650;
    m_kd = 40;
    m_kdd = 28;
    m_kb = 1000;
    m_skipOverA = 30;
    m_skipOverD = 8;
    m_skipUnderA = 180;
    m_skipUnderD = 50;
    m_iStartQp = CalNextStartQp(p.minIqp, p.maxIqp);
    m_cfgFrameRate = p.frameRate;
    Budgets();
    if (p.enableSVCRc == 1) {
        m_layers.layerCtrlOpen = true;
    }
    m_qltyLock = p.errFrameBytes != 0;
    if (!PageOn()) {
        // Threshold in bytes: one second of bits up to 30 frames per second, less above. 8,000,000
        // bit/s gives 1,000,000 bytes at 30 and 500,000 at 60. With page detection on it is 0,
        // which turns the big-frame check off.
        m_bigFrameThr = static_cast<uint32_t>(static_cast<uint64_t>(p.bitRate) * std::min(p.frameRate, 30u) /
                                              (static_cast<uint64_t>(p.frameRate) * 8));
        return 0;
    }
    m_bigFrameThr = 0;
    // Dropping the old detector makes InitDetector create a new one, so nothing seen under the
    // previous record carries over.
    m_pageDetect.reset();
    if (InitDetector() != 0) {
        m_param = before;
        return 1;
    }
    return 0;
}

int ExternalBitRateControl::GetRcCreatParameter(tagRcInitParam *p) const
{
    if (p == nullptr) {
        return 1;
    }
    *p = m_param;
    return 0;
}

int ExternalBitRateControl::SetRcCreatParameter(const tagRcInitParam *p)
{
    if (p == nullptr) {
        CODEC_ERR("%s is NULL!", "rcUpdateParam");
        return 1;
    }
    if (CheckInitParameter(*p) != 0) {
        CODEC_ERR("ExtRc [%u] CheckInputParameter fail!", m_id);
        return 1;
    }
    // The old switch and the old frame rate are only known until m_param is overwritten, so both
    // are used first. Gains and frame history are left alone, and control goes on from where it
    // was.
    const bool wasOn = PageOn();
    if (wasOn && m_pageDetect != nullptr && p->frameRate != m_param.frameRate) {
        m_pageDetect->SetFramerate(p->frameRate);
    }
    m_param = *p;
    Budgets();
    m_bigFrameThr = PageOn() ? 0
                             : static_cast<uint32_t>(static_cast<uint64_t>(m_param.bitRate) *
                                                     std::min(m_param.frameRate, 30u) /
                                                     (static_cast<uint64_t>(m_param.frameRate) * 8));
    if (!wasOn && PageOn()) {
        return InitDetector();
    }
    return 0;
}

// ---- Per frame --------------------------------------------------------------------------------

int ExternalBitRateControl::PageDetect(const RcFrameInfo &info, tagRcOutParam &out)
{
    if (!PageOn()) {
        return 0;
    }
    // Clears the switch in the record itself, so later frames skip detection too until the record
    // is set again.
    if (info.compressMode != 0 || info.dynamicRange != 1) {
        CODEC_WARN("ExtRc [%u] No need for page detection: compressMode: %d, pixelFormat: %d, dynamicRange: %d",
                   m_id, static_cast<int>(info.compressMode), static_cast<int>(info.pixelFormat),
                   static_cast<int>(info.dynamicRange));
        m_param.enablePageDetect = 0;
        return 0;
    }
    if (m_pageDetect == nullptr) {
        return 1;
    }
    JbxvChangeDetectResult res;
    // The detector's result code is ignored. Zeroed fields make a call that fills nothing in read
    // as no page event, no rate change and no discard.
    std::memset(&res, 0, sizeof(res));
    (void)m_pageDetect->GetPageChangeResult(&info, &res);
    // 0 means the detector asks for no change. This comes before the discard test, so a dropped
    // picture can change the rate as well.
    if (res.modifyEncFr != m_param.frameRate && res.modifyEncFr != 0) {
        m_frameRateReduced = res.modifyEncFr < m_param.frameRate;
        m_param.frameRate = res.modifyEncFr;
        Budgets();
        // 6 lies past the four-frame warm-up and is position 0 of the six-frame skip period, so
        // the next P frame without layers may choose a new skip level at once.
        m_rcCnt = 6;
    }
    if (res.isDiscardImg != 0) {
        CODEC_TRACE(JBXV_TRACE_DEBUG, "ExtRc [%u] discard frame!", m_id);
        return 2;
    }
    m_pq.isPageChange = res.isPageChange != 0;
    m_pq.isPageMove = res.isPageMove != 0;
    m_pq.PageChangePlus = res.PageChangePlus != 0;
    m_pq.isPageScroll = res.isPageScroll != 0;
    m_pq.modifyEncFr = res.modifyEncFr;
    out.motionType = res.motionType;
    CODEC_TRACE(JBXV_TRACE_DEBUG,
                "ExtRc[%u] isPageChange[%d] isPageMove[%u] PageChangePlus[%u] isPageScroll[%u] modifyEncFr[%u] "
                "motionType[%d]",
                m_id, res.isPageChange, res.isPageMove, res.PageChangePlus, res.isPageScroll, res.modifyEncFr,
                static_cast<int>(res.motionType));
    return 0;
}

// Range of 3 on both sides of the last encoded QP. The test keeps the unsigned subtraction from
// wrapping: a last QP of 2 gives a minimum of 0. motionType is left untouched.
void ExternalBitRateControl::GetRcDiscardResult(tagRcOutParam &out) const
{
    out.isDiscardImg = 1;
    out.frameType = 4;
    out.targetBits = 0;
    out.startQP = m_lastQp;
    out.maxQP = m_lastQp + 3;
    out.minQP = m_lastQp < 3 ? 0 : m_lastQp - 3;
}

int ExternalBitRateControl::GetRcResult(tagRcOutParam &out)
{
    // CalculateNextQP compares the previous decision with the bits that frame really took, so
    // feedback for a frame belongs before the next call here.
    m_prev = m_out;
    const uint32_t motion = out.motionType;
    std::memset(&m_out, 0, sizeof(m_out));
    if (m_forceI || m_rcCnt == 0) {
        IFrameDecision();
    } else {
        PFrameDecision();
    }
    m_out.motionType = motion;
    out = m_out;
    m_realCnt++;
    m_rcCnt++;
    m_out.isDiscardImg = 0;
    CODEC_TRACE(JBXV_TRACE_DEBUG,
                "ExtRc [%u] m_realCnt [%u], minQP [%u], maxQP [%u], startQP [%u], targetBits [%u], frameType [%d], "
                "isDiscardImg [%d]",
                m_id, m_realCnt, out.minQP, out.maxQP, out.startQP, out.targetBits, static_cast<int>(out.frameType),
                static_cast<int>(out.isDiscardImg));
    return 0;
}

void ExternalBitRateControl::IFrameDecision()
{
    uint32_t s;
    if (m_rcCnt == 0) {
        s = CalNextStartQp(m_param.minIqp, m_param.maxIqp);
        m_curMaxQp = m_param.maxIqp;
        m_out.targetBits = m_tarAverBits;
    } else {
        IframeForceI();
        s = m_nextStartQP;
    }
    const uint32_t lo = m_pq.PageChangePlus ? m_param.minPqp : m_param.minIqp;
    const uint32_t hi = m_pq.PageChangePlus ? m_param.maxPqp : m_curMaxQp;
    const uint32_t sc = std::min(std::max(s, lo), hi);
    // With a range of 13..50, a start of 40 gives 37..43. The test for 3 avoids an unsigned wrap
    // at low QPs.
    m_out.minQP = std::max(lo, sc >= 3 ? sc - 3 : 0u);
    m_out.maxQP = std::min(hi, sc + 3);
    m_out.startQP = std::min(std::max(sc, m_out.minQP), m_out.maxQP);
    m_nextStartQP = m_out.startQP;
    m_out.frameType = 2;
    // Unspent bits are not saved up: a negative balance is cut to 0, while an overspend is carried
    // on.
    m_bufErrAcc = std::max<int64_t>(m_bufErrAcc, 0);
    ResetLayerCycle(m_layers);
    m_forceI = false;
}

uint32_t ExternalBitRateControl::PageStartQp(bool isI)
{
    // A table result of 0 stands for no valid entry and is replaced by the default QP.
    uint32_t q = CodecGetPageStartQpByTable(m_id, m_param, m_param.bitRate, isI);
    if (q == 0) {
        CODEC_ERR("ExtRc [%u] Got invalid QP!", m_id);
        q = GetDefaultQp(m_param);
    }
    return q;
}

void ExternalBitRateControl::IframeForceI()
{
    // Budgets below can change m_tarAverBits, so the budget from before the rate change is kept
    // for the comparisons.
    const int64_t t0 = m_tarAverBits;
    m_curMaxQp = m_param.maxIqp;
    m_nextStartQP = (m_lastQp >= m_param.minIqp && m_lastQp <= m_param.maxIqp)
                        ? m_lastQp
                        : CalNextStartQp(m_param.minIqp, m_param.maxIqp);
    const bool noPageEvent = m_pq.pageChangeCnt == 0 && m_pq.pageMoveCnt == 0 && m_pq.pageScrollCnt == 0;
    if (!m_qltyLock && PageOn() && !m_frameRateReduced && (m_pq.PageChangePlus || noPageEvent)) {
        m_nextStartQP = PageStartQp(true);
        // Lowers the rate sharply, which gives each frame a larger share: 60 becomes 4, 30 becomes
        // 2, and anything under 30 becomes 1.
        m_param.frameRate = m_param.frameRate >= 30 ? m_param.frameRate / 15 : 1;
        Budgets();
        if (m_pageDetect != nullptr) {
            m_pageDetect->ForceDiscardImg();
        }
        m_frameRateReduced = true;
        CODEC_TRACE(JBXV_TRACE_DEBUG, "ExtRc [%u] get force I frame during page mode, use lower QP!", m_id);
    }
    const int64_t t1 = m_tarAverBits;
    // Pays back one eleventh of the overspend, down to 80 percent of the budget. With a budget of
    // 100,000 and an unchanged rate, an excess of 110,000 gives 90,000; an excess of 330,000 would
    // give 70,000 and is held at 80,000.
    int64_t t = t0 - static_cast<int64_t>(static_cast<uint64_t>(std::max<int64_t>(m_bufErrAcc, 0)) / 11);
    if (t < t0 * 8 / 10) {
        t = t1 * 8 / 10;
    } else if (t > t0 * 11 / 10) {
        t = t1 * 11 / 10;
    }
    if (t == 0) {
        t = t1;
    }
    m_out.targetBits = ToU32(t);
    if (m_isSuperFrame) {
        const uint32_t base = (m_pq.PageChangePlus && m_layers.svcCnt != 0) ? m_nextStartQP : m_iStartQp;
        m_nextStartQP = m_iStartQp = base + 4;
        m_curMaxQp = kMaxQp;
    } else {
        m_iStartQp = CalNextStartQp(m_param.minIqp, m_param.maxIqp);
    }
}

// Bits over target for the whole run: m_bufErrAcc holds the frames that have left the window, the
// loop adds those still in it. Entries of 0 bits count as empty. A balance of 1000 with frames of
// 1200 and 900 against targets of 1000 gives 1100.
int64_t ExternalBitRateControl::WindowError() const
{
    int64_t w = m_bufErrAcc;
    for (uint32_t i = 0; i < kExtRcWindow; i++) {
        if (m_bitsHis[i] > 0) {
            w += m_bitsHis[i] - m_tarHis[i];
        }
    }
    return w;
}

// Run once per P frame before PidControl, oldest value first so that none is lost. Rates are
// percent of a frame budget: 150,000 bits against 100,000 gives 50, and a buffer ratio of 200
// means two frames over.
void ExternalBitRateControl::HistorySync()
{
    m_prePreRateDiff = m_preRateDiff;
    m_preRateDiff = m_curRateDiff;
    m_curRateDiff = m_tarAverBits != 0
                        ? (static_cast<int64_t>(m_preBits) - m_tarAverBits) * 100 / static_cast<int64_t>(m_tarAverBits)
                        : 0;
    m_curRefHisBuff = WindowError();
    m_prevBufRatio = m_bufRatio;
    m_bufRatio = m_tarAverBits != 0 ? m_curRefHisBuff * 100 / static_cast<int64_t>(m_tarAverBits) : 0;
}

void ExternalBitRateControl::PFrameFirstSevralFrame()
{
    m_out.minQP = m_param.minPqp;
    m_out.maxQP = m_param.maxPqp;
    // At very low rates in page mode the start stays at the last encoded QP, raised to the minimum
    // if needed, instead of jumping to the upper part of the range.
    if (PageOn() && m_param.bitRate < 256000 && m_param.frameRate < 5) {
        m_out.startQP = std::max(m_param.minPqp, m_lastQp);
    } else {
        m_out.startQP = CalNextStartQp(m_param.minPqp, m_param.maxPqp);
    }
    m_out.targetBits = std::max(kMinTargetBits, m_tarAverBits);
    m_out.frameType = 1;
}

void ExternalBitRateControl::PFrameDecision()
{
    const bool layers = m_param.enableSVCRc == 1;
    if (!layers) {
        m_periodPos = m_rcCnt % 6;
        HistorySync();
        // The first P frames have too little history for the error differences, so they get fixed
        // values.
        if (m_rcCnt < 4) {
            PFrameFirstSevralFrame();
        } else {
            PFrameGeneralLastFrames(&kSkipTable[0][0], 5, 6);
        }
    } else {
        FindSVClayer(m_layers);
        JudgeIsOpenLayerCtrl(m_layers, m_skipLevel, m_bufErrAcc, WindowError(), m_tarAverBits);
        if (m_layers.layerCtrlOpen) {
            PframeLayerBitRateCtrl();
        } else {
            m_periodPos = m_layers.svcPos % 4;
            HistorySync();
            PFrameGeneralLastFrames(&kSkipTableLayers[0][0], 3, 4);
        }
    }
    m_bufErrAcc = std::max<int64_t>(m_bufErrAcc, 0);
    // With temporal layers a skip always becomes a discard; without them only when keepSkipFrame
    // is 0. Otherwise it goes out as frame type 3.
    if (m_out.frameType == 3 && (layers || m_param.keepSkipFrame == 0)) {
        SkipLayerPicture(m_layers);
        GetRcDiscardResult(m_out);
        // The dropped picture is booked here as one bit, so the window moves on without outside
        // feedback. One bit cannot exceed a size limit, so the result needs no test.
        tagDoruInParam fb = RcPrcDiscardFrameInfo();
        (void)RcPrcStreamInfo(fb);
    }
}

tagDoruInParam ExternalBitRateControl::RcPrcDiscardFrameInfo() const
{
    tagDoruInParam fb = {};
    fb.qp = kMaxQp;
    // One bit, not 0: WindowError passes over entries of 0, and CalculateNextQP reports 0 previous
    // bits as an error. isSkip keeps the QP of 51 out of m_lastQp.
    fb.bits = 1;
    fb.isSkip = 1;
    fb.checkBytes = 0;
    if (m_param.enableSVCRc != 1) {
        fb.refType = DORU_REF_P;
    } else {
        const uint32_t l = m_layers.curLayer;
        fb.refType = l == 0 ? DORU_REF_LAYER0 : l == 1 ? DORU_REF_LAYER1 : DORU_REF_LAYER2;
    }
    return fb;
}

// Same loop as for a single stream, but each layer keeps its own differences, balance and target,
// since the frames of one layer are compared only with each other.
void ExternalBitRateControl::PframeLayerBitRateCtrl()
{
    tagExtRcLayerParam &l = m_layers.layer[std::min(m_layers.curLayer, 2u)];
    l.frameCnt++;
    l.prePreRateDiff = l.preRateDiff;
    l.preRateDiff = l.curRateDiff;
    l.curRateDiff = l.target != 0 ? static_cast<int32_t>((static_cast<int64_t>(l.lastBits) - l.target) * 100 / l.target)
                                  : 0;
    m_curRefHisBuff = LayerWindowError(l);
    if (l.frameCnt <= 2) {
        PFrameFirstSevralFrame();
    } else {
        PidControl(l.prePreRateDiff, l.preRateDiff, l.curRateDiff, m_curRefHisBuff, static_cast<uint32_t>(l.target));
        CalculateTarBits(static_cast<uint32_t>(l.target));
        m_out.targetBits = std::max(kMinTargetBits, m_nextTarBits);
        // The level count is read only without layers, so 0 has no effect here.
        CalculateNextQP(0);
        m_out.frameType = 1;
    }
    l.acc = std::max(l.acc, 0);
    m_bufErrAcc = std::max<int64_t>(m_bufErrAcc, 0);
}

void ExternalBitRateControl::SetSkipLevel(uint32_t levels)
{
    const int64_t a = m_bufRatio;
    const int64_t d = a - m_prevBufRatio;
    int64_t delta = 0;
    // Pictures are dropped only once the start QP is within 1 of its maximum. At a ratio of 400
    // after 200, (30 * 400 + 8 * 200) / 10000 = 1 level up. A steep fall in the ratio can give -1.
    if (a > 10 && m_prev.startQP + 1 >= m_param.maxPqp) {
        delta = std::min<int64_t>((m_skipOverA * a + m_skipOverD * d) / 10000, 3);
        if (delta < 0) {
            delta = -1;
        }
    } else if (a <= -6) {
        // Under budget the level can only fall, by at most 2: a ratio of -100 after -60 gives
        // (-18000 - 2000) / 10000 = -2.
        delta = std::min<int64_t>(std::max<int64_t>((m_skipUnderA * a + m_skipUnderD * d) / 10000, -2), 0);
    }
    // The level is the row index into the skip table, so it must stay within 0..levels.
    m_skipLevel = static_cast<uint32_t>(std::clamp<int64_t>(static_cast<int64_t>(m_skipLevel) + delta, 0, levels));
}

void ExternalBitRateControl::PFrameGeneralLastFrames(const uint8_t *table, uint32_t levels, uint32_t period)
{
    // The level changes only at the start of a period, so a row of the table is played to its end.
    if (m_periodPos == 0) {
        SetSkipLevel(levels);
    }
    m_out.frameType = table[m_skipLevel * period + m_periodPos] == 1 ? 1 : 3;
    // A requested skip overrides the table for one frame and is then used up.
    if (m_skipReq) {
        m_out.frameType = 3;
        m_skipReq = false;
    }
    // After a skipped frame the bit count says nothing about the picture's cost, so the earlier
    // next target stays in force.
    if (!m_preSkip) {
        PidControl(m_prePreRateDiff, m_preRateDiff, m_curRateDiff, m_curRefHisBuff, m_tarAverBits);
        CalculateTarBits(m_tarAverBits);
    }
    m_out.targetBits = m_out.frameType == 3 ? 0 : std::max(kMinTargetBits, m_nextTarBits);
    CalculateNextQP(levels);
}

void ExternalBitRateControl::PidControl(int64_t pp, int64_t p, int64_t c, int64_t buf, uint32_t tar)
{
    // Errors under 5 percent count as 0 to keep the QP steady. With the start gains and
    // differences of 0, 10 and 20 this is (13000 + 400 + 0) / 1000 = 13.
    m_curErr = (c >= 5 || c <= -5) ? (m_kp * c + m_kd * (c - p) + m_kdd * (c + pp - 2 * p)) / 1000 : 0;
    if (tar != 0) {
        // Balance as a percentage of the target: 20,000 bits over at a target of 100,000 gives 20.
        // A target of 0 leaves the previous value.
        m_bufErr = (buf * m_kb * 100 / static_cast<int64_t>(tar)) / 1000;
    }
    CODEC_TRACE(JBXV_TRACE_DEBUG,
                "ExtRc [%u] prePreRateDiff [%d] preRateDiff[%d] curRateDiff[%d] m_curRefHisBuff[%d] ", m_id,
                static_cast<int>(pp), static_cast<int>(p), static_cast<int>(c), static_cast<int>(buf));
}

void ExternalBitRateControl::CalculateTarBits(uint32_t tar)
{
    // Both errors weigh the same. 13 and 20 give 16, so a target of 100,000 becomes 84,000. The
    // bounds below hold the result between a quarter and one and a half times the target.
    const int64_t e = (m_curErr + m_bufErr) / 2;
    const int64_t t = (100 - e) * static_cast<int64_t>(tar) / 100;
    const int64_t lo = tar / 4, hi = 3 * static_cast<int64_t>(tar) / 2;
    m_nextTarBits = static_cast<uint32_t>(t < lo ? lo : t > hi ? hi : t);
    CODEC_TRACE(JBXV_TRACE_DEBUG,
                "ExtRc [%u] curErr [%lld] bufErr[%lld] tarAverBits[%u] nextTarBits[%u]. newCur:%lld, curTar:%lld",
                m_id, static_cast<long long>(m_curErr), static_cast<long long>(m_bufErr), tar, m_nextTarBits,
                static_cast<long long>(e), static_cast<long long>(t));
}

void ExternalBitRateControl::CalculateNextQP(uint32_t levels)
{
    const bool layers = m_param.enableSVCRc == 1;
    // When over budget start from the higher of the last used and last planned QP, otherwise from
    // the lower.
    int64_t s = m_bufRatio <= 0 ? std::min(m_lastQp, m_prev.startQP) : std::max(m_lastQp, m_prev.startQP);
    // After a restart the upper layers use the highest I QP until the first base-layer picture
    // takes the saved start and ends the restart.
    if (m_pq.layerRestart) {
        if (m_layers.curLayer != 0) {
            s = m_param.maxIqp;
        } else {
            s = m_pq.savedStartQp;
            m_pq.layerRestart = false;
        }
    }
    if (!layers) {
        // Only with skipping already at its highest level may the QP ceiling rise: by nothing for
        // three frames in a row, by 1 for the next three, then by 2, and not beyond 51.
        if (m_bufRatio > 200 && m_skipLevel == levels) {
            m_amplifyCnt++;
            m_amplifyQp = m_amplifyCnt <= 3 ? 0 : m_amplifyCnt <= 6 ? 1 : 2;
        } else {
            m_amplifyCnt = m_amplifyQp = 0;
        }
        m_curMaxQp = std::min(m_param.maxPqp + m_amplifyQp, kMaxQp);
    } else {
        m_curMaxQp = m_param.maxPqp;
    }
    if (s < m_param.minPqp) {
        s = CalNextStartQp(m_param.minPqp, m_curMaxQp);
    }
    if (!m_preSkip && m_prev.targetBits != 0) {
        if (m_preBits == 0) {
            s = CalNextStartQp(m_param.minPqp, m_curMaxQp);
            CODEC_ERR("ExtRc [%u] Get PreBits is Zero! RcCnt[%u]; m_nextStartQP:%u", m_id, m_realCnt,
                      static_cast<uint32_t>(s));
        } else {
            // Target as a percentage of the bits used. 100,000 planned and 160,000 used gives 62,
            // so the QP goes up by 1; 70,000 used gives 142, so it goes down by 1, except in the
            // top layer.
            const uint64_t r = static_cast<uint64_t>(m_prev.targetBits) * 100 / m_preBits;
            if (r <= 64) {
                s += 1;
            } else if (r >= 136 && m_layers.curLayer < 2) {
                s -= 1;
            }
        }
    }
    m_rangeUp = m_rangeDown = 3;
    if (m_tarAverBits != 0) {
        // Overspend in whole frame budgets. The larger it is, the higher the start and the less
        // the encoder may go below it: 20 frames over adds 2 and leaves a range of -1 to +3.
        const int64_t k = m_curRefHisBuff / static_cast<int64_t>(m_tarAverBits);
        if (k >= 51) {
            s += 4;
            m_rangeDown = 0;
        } else if (k >= 31) {
            s += 3;
            m_rangeDown = 1;
        } else if (k >= 16) {
            s += 2;
            m_rangeDown = 1;
        } else if (k >= 9) {
            s += 1;
            m_rangeDown = 2;
        }
    }
    m_nextStartQP = ToU32(s);
    if (PageOn()) {
        m_pq.nextStartQp = m_nextStartQP;
        m_pq.curMaxQp = m_curMaxQp;
        m_pq.pageRingSum = m_pq.pageRingSum;
        m_pq.bufRatio = static_cast<int32_t>(std::clamp<int64_t>(m_bufRatio, INT32_MIN, INT32_MAX));
        m_pq.curLayer = m_layers.curLayer;
        // The page rules see the QP with all steps above applied, and the nextStartQp they leave
        // replaces it.
        OptimizeStartQP(m_id, m_param, m_pq);
        m_nextStartQP = m_pq.nextStartQp;
    }
    // Added after the page rules so that they cannot take the step back, and before the final
    // clamp so that the opened ceiling applies.
    if (m_isSuperFrame) {
        CODEC_TRACE(JBXV_TRACE_DEBUG, "last frame is SuperFrame[%u]", m_isSuperFrame ? 1u : 0u);
        m_nextStartQP += 4;
        m_curMaxQp = kMaxQp;
    }
    m_nextStartQP = std::min(std::max(m_nextStartQP, m_param.minPqp), m_curMaxQp);
    const uint32_t n = m_nextStartQP;
    m_out.minQP = std::max(m_param.minPqp, n >= m_rangeDown ? n - m_rangeDown : 0u);
    m_out.maxQP = std::min(m_curMaxQp, n + m_rangeUp);
    m_out.startQP = std::min(std::max(n, m_out.minQP), m_out.maxQP);
}

// ---- Feedback ---------------------------------------------------------------------------------

int ExternalBitRateControl::RcPrcStreamInfo(const tagDoruInParam &inRec)
{
    // Worked on as a copy, because an oversized frame has its bits and skip flag rewritten below.
    tagDoruInParam in = inRec;
    // The limits are in bytes and in.bits is in bits; the 64-bit product keeps large limits from
    // wrapping. A size equal to the limit still passes.
    const bool isSuper = m_param.superFrameBytes != 0 && static_cast<uint64_t>(m_param.superFrameBytes) * 8 < in.bits;
    // Intra frames, with refType 0, are exempt from this limit.
    const bool isBig = m_bigFrameThr != 0 && in.refType != 0 && static_cast<uint64_t>(m_bigFrameThr) * 8 < in.bits;
    const bool isErr = m_param.errFrameBytes != 0 && m_param.errFrameBytes < in.checkBytes;
    m_isSuperFrame = isSuper;
    m_isBigFrame = isBig;
    // A frame over a limit is booked as a one-bit skip. Its size stays out of the history, and
    // m_lastQp keeps the QP of the last frame that counted.
    if (isSuper || isBig || isErr) {
        in.bits = 1;
        in.isSkip = 1;
        m_preBits = 1;
        m_preSkip = true;
    } else {
        m_preBits = in.bits;
        m_preSkip = in.isSkip != 0;
        if (in.isSkip == 0) {
            m_lastQp = in.qp;
        }
    }
    if (m_param.enableSVCRc == 1) {
        SetRcLayerInfo(m_layers, in.refType, m_preBits, in.qp, in.isSkip != 0, m_frameRateReduced);
    }
    // The oldest entry moves into the balance before the shift overwrites it; otherwise its error
    // would be lost from WindowError.
    if (m_bitsHis[0] > 0) {
        m_bufErrAcc += m_bitsHis[0] - m_tarHis[0];
    }
    for (uint32_t i = 0; i + 1 < kExtRcWindow; i++) {
        m_bitsHis[i] = m_bitsHis[i + 1];
        m_tarHis[i] = m_tarHis[i + 1];
    }
    m_bitsHis[kExtRcWindow - 1] = m_preBits;
    // The target is stored beside the bits, so a later change of budget does not revalue frames
    // already sent.
    m_tarHis[kExtRcWindow - 1] = m_tarAverBits;
    if (PageOn()) {
        m_pageRing[m_pageRingIdx] = m_preBits;
        m_pageRingIdx = (m_pageRingIdx + 1) % kExtRcPageRing;
        int64_t sum = 0;
        // Covers about the last second, as far as the ring reaches. The index already points past
        // the newest entry, so i = 1 reads the newest one, and adding the ring size keeps the
        // subtraction from going below 0.
        const uint32_t n = std::min(m_param.frameRate, kExtRcPageRing);
        for (uint32_t i = 1; i <= n; i++) {
            sum += static_cast<int64_t>(m_pageRing[(m_pageRingIdx + kExtRcPageRing - i) % kExtRcPageRing]) -
                   m_tarAverBits;
        }
        m_pq.pageRingSum = sum;
    }
    // All history is up to date by now; the 1 only tells the caller that the frame broke a limit.
    // Super is tested first, so a frame over both limits is counted and logged as super.
    if (isSuper) {
        m_superFrameCnt++;
        CODEC_WARN("ExtRc [%u] got Super Frame", m_id);
        return 1;
    }
    if (isBig) {
        CODEC_WARN("ExtRc [%u] got big Frame in main stream", m_id);
        return 1;
    }
    return 0;
}
