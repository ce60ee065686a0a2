// The external bit-rate controller of one channel: per frame a frame type, QP range, start QP
// and bit budget from a buffer-based PID loop with frame skipping, lowered start QPs and frame
// rates after page turns and scrolls of screen content, and optional temporal layers.
#ifndef H264SE_EXTERNAL_RC_CONTROL_H
#define H264SE_EXTERNAL_RC_CONTROL_H

#include <cstdint>
#include <memory>

#include "external_rc.h"
#include "page_detection.h"
#include "qp_tables.h"
#include "temporal_layers.h"

constexpr uint32_t kExtRcPoolSize = 30;
constexpr uint32_t kExtRcWindow = 11;
constexpr uint32_t kExtRcPageRing = 60;

class ExternalBitRateControl {
public:
    /* fromPool: the controller holds a slot of the handle pool, which only it may free. */
    ExternalBitRateControl(uint32_t id, bool fromPool);
    ~ExternalBitRateControl();
    ExternalBitRateControl(const ExternalBitRateControl &) = delete;
    ExternalBitRateControl &operator=(const ExternalBitRateControl &) = delete;

    uint32_t Id() const { return m_id; }
    bool FromPool() const { return m_fromPool; }

    int InitRcParam(const tagRcInitParam *p);
    int CheckInitParameter(const tagRcInitParam &p) const;
    int GetRcCreatParameter(tagRcInitParam *p) const;
    int SetRcCreatParameter(const tagRcInitParam *p);
    void SetIFrame() { m_forceI = true; }
    void SetSkipFrame() { m_skipReq = true; }
    /* 0 go on, 1 failure, 2 the frame is discarded. */
    int PageDetect(const RcFrameInfo &info, tagRcOutParam &out);
    int GetRcResult(tagRcOutParam &out);
    void GetRcDiscardResult(tagRcOutParam &out) const;
    /* 0, or 1 for a super or big frame. */
    int RcPrcStreamInfo(const tagDoruInParam &in);
    tagDoruInParam RcPrcDiscardFrameInfo() const;

    /* Read by the tests and the front end. */
    const tagRcInitParam &Param() const { return m_param; }
    uint32_t TarAverBits() const { return m_tarAverBits; }
    uint32_t SkipLevel() const { return m_skipLevel; }
    uint32_t RcCnt() const { return m_rcCnt; }
    int64_t BufErrAcc() const { return m_bufErrAcc; }
    int64_t CurRefHisBuff() const { return m_curRefHisBuff; }
    int64_t BufRatio() const { return m_bufRatio; }
    uint32_t LastQp() const { return m_lastQp; }
    bool FrameRateReduced() const { return m_frameRateReduced; }
    const ExtRcLayerState &Layers() const { return m_layers; }
    const ExtRcPageDetection *Detector() const { return m_pageDetect.get(); }

private:
    bool PageOn() const { return m_param.enablePageDetect == 1; }
    void Budgets();
    void IFrameDecision();
    void IframeForceI();
    void PFrameDecision();
    void PFrameFirstSevralFrame();
    void HistorySync();
    void PFrameGeneralLastFrames(const uint8_t *table, uint32_t levels, uint32_t period);
    void PframeLayerBitRateCtrl();
    void SetSkipLevel(uint32_t levels);
    void PidControl(int64_t pp, int64_t p, int64_t c, int64_t buf, uint32_t tar);
    void CalculateTarBits(uint32_t tar);
    void CalculateNextQP(uint32_t levels);
    int64_t WindowError() const;
    uint32_t PageStartQp(bool isI);
    int InitDetector();

    uint32_t m_id;
    bool m_fromPool;
    tagRcInitParam m_param = {};
    uint32_t m_cfgFrameRate = 0;
    bool m_frameRateReduced = false;
    uint32_t m_tarAverBits = 0, m_nextTarBits = 0, m_bigFrameThr = 0;
    uint32_t m_iStartQp = 0, m_nextStartQP = 0, m_curMaxQp = 0;
    uint32_t m_rangeUp = 3, m_rangeDown = 3, m_amplifyQp = 0, m_amplifyCnt = 0;
    bool m_forceI = false, m_skipReq = false, m_isSuperFrame = false, m_isBigFrame = false, m_qltyLock = false;
    uint32_t m_realCnt = 0, m_rcCnt = 0, m_superFrameCnt = 0;
    uint32_t m_lastQp = 0, m_preBits = 0;
    bool m_preSkip = false;
    int64_t m_bitsHis[kExtRcWindow] = {}, m_tarHis[kExtRcWindow] = {};
    int64_t m_bufErrAcc = 0, m_curRefHisBuff = 0;
    int64_t m_curRateDiff = 0, m_preRateDiff = 0, m_prePreRateDiff = 0, m_bufRatio = 0, m_prevBufRatio = 0;
    int64_t m_curErr = 0, m_bufErr = 0;
    int64_t m_kp = 0, m_kd = 0, m_kdd = 0, m_kb = 0, m_skipOverA = 0, m_skipOverD = 0, m_skipUnderA = 0,
            m_skipUnderD = 0;
    uint32_t m_skipLevel = 0, m_periodPos = 0;
    ExtRcPageQpState m_pq = {};
    uint32_t m_pageRing[kExtRcPageRing] = {};
    uint32_t m_pageRingIdx = 0;
    ExtRcLayerState m_layers = {};
    tagRcOutParam m_out = {}, m_prev = {};
    std::unique_ptr<ExtRcPageDetection> m_pageDetect;
};

#endif
