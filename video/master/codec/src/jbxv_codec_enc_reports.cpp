// The encoders' rate-control monitor and the codec timers' periodic work: frame-rate reports,
// the auxiliary stream's tick and the one-second statistics.

#include "jbxv_codec_enc_internal.h"

using namespace jbxv_enc;

namespace {

constexpr uint32_t kReportTicks = 20u;
constexpr uint32_t kStatTicks = 1200u;

std::atomic<uint32_t> g_airTick{0u};

// Time of the last report per index, in milliseconds. It lies outside the record, so zeroing a
// record leaves it as it was.
uint32_t g_lastReportTime[JBXV_ENC_NUM]; // VCODEC only

// The rate report of one index (VCODEC only).
void ReportEncFrmRate(uint32_t idx, JbxvEncMgnt *rec)
{
    uint32_t now = Now();
    // Unsigned subtraction stays right when the clock wraps: last 0xFFFFFF00 and now 0x800 give
    // 0x900, which is 2304 ms.
    uint32_t elapsed = now - g_lastReportTime[idx];
    // Returning before the counters are taken lets them go on building up for the next call. It
    // also keeps elapsed, the divisor below, from being zero.
    if (elapsed < 2000u) {
        return;
    }
    g_lastReportTime[idx] = now;
    JbxvEncStatistics &st = rec->stat;
    // Reading and clearing in one atomic step keeps an output that a plug-in thread counts at the
    // same moment; a separate load and store could drop it.
    uint32_t frames = __atomic_exchange_n(&st.outFrames, 0u, __ATOMIC_RELAXED);
    uint32_t bits = __atomic_exchange_n(&st.bits, 0u, __ATOMIC_RELAXED);
    // Scales to one second by the time really elapsed and rounds to nearest: 61 frames in 2040 ms
    // are 29.9 and give 30.
    uint32_t encFr = static_cast<uint32_t>(static_cast<double>(frames) * 1000.0 / elapsed + 0.5);
    uint32_t encBt = static_cast<uint32_t>(static_cast<double>(bits) * 1000.0 / elapsed + 0.5);
    JbxvAtomicStore(st.encFr, encFr);
    JbxvAtomicStore(st.encBt, encBt);
    const VyraVideoCodecEncParam &p = rec->encParams.encParam;
    // A very low rate can round to zero although frames came out: 1 frame in 2100 ms is 0.48 and
    // gives 0. The message then carries the configured rate, while the stored statistic keeps the
    // 0.
    if (frames != 0u && encFr == 0u) {
        encFr = p.frameRate;
    }
    if (bits != 0u && encBt == 0u) {
        encBt = p.bitRate * 1000u;
    }
    auto *buf = static_cast<uint32_t *>(
        JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, JBXV_ENC_RATE_REPORT_LEN, __func__, __LINE__));
    if (buf == nullptr) {
        CODEC_LOG_ERR("Fail to Get QMSG Buffer!");
        return;
    }
    // Words that get no value below, such as 13, 17 and 18, go out as zero because of this
    // clearing.
    std::memset(buf, 0, JBXV_ENC_RATE_REPORT_LEN);
    const uint32_t *cfg = rec->config;
    buf[0] = rec->encNo;
    buf[1] = cfg[kCfgEncProto];
    buf[2] = cfg[kCfgEncFormat];
    buf[3] = cfg[kCfgViFramRate];
    buf[4] = cfg[kCfgRefFrameNum];
    buf[5] = cfg[kCfgEncFrmRate];
    buf[6] = cfg[kCfgEncBitRate];
    buf[7] = encFr;
    buf[8] = encBt;
    buf[9] = p.width;
    buf[10] = p.height;
    buf[11] = JbxvAtomicLoad(st.ok);
    buf[12] = cfg[kCfgLostRate];
    buf[14] = JbxvAtomicLoad(st.iReq);
    buf[15] = JbxvAtomicLoad(st.iReal);
    buf[16] = cfg[kCfgSecEnable];
    buf[19] = JbxvAtomicLoad(st.send);
    buf[30] = JbxvAtomicLoad(rec->ps.keptWord);
    // A successful send hands the buffer over with the message, so it must not be touched
    // afterwards; a failed send leaves it here to be returned.
    if (SendLocal(TASKIDX_VSPC, 1u, JBXV_BUFFER_QMSG, VID_SUB_REPORT_ENC_STATE, 0u, reinterpret_cast<uintptr_t>(buf),
                  JBXV_ENC_RATE_REPORT_LEN) != 0) {
        (void)JBXV_ReturnBuffer_FuncLine(buf, JBXV_ENC_RATE_REPORT_LEN, JBXV_BUFFER_QMSG, __func__, __LINE__);
        CODEC_LOG_ERR("Faild to Send Report EncIdx[%u] State Msg!", idx);
    }
}

void CalcEncInputImgFR(JbxvEncMgnt *rec)
{
    // Called once per 20 ticks of 100 ms, so the count covers about two seconds and is halved,
    // dropping a remainder: 51 images give 25.
    uint32_t n = __atomic_exchange_n(&rec->stat.imgPeriod, 0u, __ATOMIC_RELAXED);
    JbxvAtomicStore(rec->stat.imgFr, n / 2u);
}

}  // namespace

// ---- Rate-control monitor ----------------------------------------------------------------

void JbxvCodecEncAddBits(JbxvEncMgnt *rec, uint32_t bits)
{
    // The same lock as in the monitor tick, so a frame's bits are never added halfway through a
    // drain.
    std::lock_guard<std::mutex> g(BucketLock(rec));
    JbxvEncRcMonitor &m = rec->rc;
    constexpr int64_t kSat = 2147483647;
    m.PreFrameBits = static_cast<int32_t>(bits > kSat ? kSat : bits);
    // The sum is formed in 64 bits and held at the int32 maximum: 2147483000 plus 1000 stays at
    // 2147483647 instead of turning negative.
    for (int32_t *b : {&m.slHisRealBuff, &m.slHisRefBuff, &m.slPeriodHisBuff}) {
        int64_t v = static_cast<int64_t>(*b) + bits;
        *b = static_cast<int32_t>(v > kSat ? kSat : v);
    }
}

void JBXV_CodecRcMonitorTick(JbxvEncMgnt *rec)
{
    if (rec == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> g(BucketLock(rec));
    JbxvEncRcMonitor &m = rec->rc;
    m.ulRcPrcTimes += 1u;
    // After wrapping past the 32-bit maximum the count goes on from 3, so it does not read 0 again
    // once the monitor has run.
    if (m.ulRcPrcTimes == 0u) {
        m.ulRcPrcTimes = 3u;
    }
    m.slBitsPeriod = 3;
    uint32_t fr = rec->config[kCfgEncFrmRate];
    // A configured rate of 0 is taken as 1, because the next line divides by it.
    m.slEncTargetFR = fr == 0u ? 1 : static_cast<int32_t>(fr);
    // One frame's share of the target bit rate, scaled by a percentage. With 1920000 bits, 30
    // frames and a coefficient of 90, 64000 becomes 57600. The division comes first, so its
    // remainder is lost; the product is 64 bits wide.
    int64_t budget = static_cast<int64_t>(m.slEncTargetBitR / m.slEncTargetFR) * m.AttenuationCoeff / 100;
    m.tickBudget = static_cast<int32_t>(budget);
    m.slHisRealBuff = static_cast<int32_t>(m.slHisRealBuff - budget);
    m.slHisRefBuff = static_cast<int32_t>(m.slHisRefBuff - budget);
    m.slPeriodHisBuff = static_cast<int32_t>(m.slPeriodHisBuff - budget);
    m.slPeriodFrameNum += 1;
    // The period is counted in calls of this method: at a target rate of 30 it closes on the 90th
    // call.
    if (m.slPeriodFrameNum >= 3 * m.slEncTargetFR) {
        // What is left in the period bucket relative to three seconds of target bits: 600000 left
        // at a target of 2000000 gives 0.1. A target below 1 gives 0 and avoids dividing by zero.
        float ratio = m.slEncTargetBitR < 1
                          ? 0.0f
                          : static_cast<float>(m.slPeriodHisBuff) / static_cast<float>(3 * m.slEncTargetBitR);
        m.fLastOverRatio = ratio;
        if (ratio > m.fMaxOverRatio) {
            m.fMaxOverRatio = ratio;
        }
        m.ulOverBitsFlag = JBXV_CodecGetOverBitsTypeByCallBitRate(rec->config[kCfgCallBitRate], ratio);
        // Counts over-budget periods in a row; a period whose flag is 0 starts the count again.
        m.slCurOverTimes = m.ulOverBitsFlag != 0u ? m.slCurOverTimes + 1 : 0;
        m.ulIFrameDisMs =
            JBXV_CodecEncIFrameDistanceByFrameRate(static_cast<uint32_t>(m.slEncTargetFR), m.ulOverBitsFlag);
        m.slPeriodFrameNum = 0;
        m.ulRcOutRatio = JBXV_CodecGetOutRatioByEncBitRate(static_cast<uint32_t>(m.slEncTargetBitR));
        // Part of the surplus is forgiven at the period's end: ratio 10 at a target of 2000000
        // takes off 600000. A bucket holding no more than that is left as it is and carried into
        // the next period.
        int64_t c = static_cast<int64_t>(m.ulRcOutRatio) * m.slEncTargetBitR * 3 / 100;
        if (c < m.slPeriodHisBuff) {
            m.slPeriodHisBuff = static_cast<int32_t>(m.slPeriodHisBuff - c);
        }
    }
    // Unused budget is not saved up in these two buckets. slHisRefBuff has no such floor and can
    // go negative.
    if (m.slHisRealBuff < 0) {
        m.slHisRealBuff = 0;
    }
    if (m.slPeriodHisBuff < 0) {
        m.slPeriodHisBuff = 0;
    }
}

// ---- Timers and reports ------------------------------------------------------------------

int JBXV_CodecReportEncFrmRate(uint32_t encIdx)
{
    // The range check also guarantees a record from the getter, which the report uses without a
    // null test. Index 23 is refused because the report times cover 0 to 11.
    if (encIdx >= JBXV_ENC_NUM) {
        return 1;
    }
    ReportEncFrmRate(encIdx, JBXV_CodecGetEncMgntByIdx(encIdx));
    return 0;
}

void JBXV_CodecPrintEncInfo(uint32_t encIdx)
{
    JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(encIdx);
    if (rec == nullptr || rec->created != 1u) {
        return;
    }
    const JbxvEncStatistics &s = rec->stat;
    VM_LOG_INFO("EncoderInfo: IDX[%u] ENC[%u] Discard[%u] OK[%u] ERR[%u] Skip[%u] Send[%u] IDR[%u] IReq[%u] ISuc[%u] "
                "IReal[%u] Pnum[%u] ImgNum[%u] ImgFR[%u] EncFR[%u] EncBT[%u] FQ[%u]",
                encIdx, rec->encNo, JbxvAtomicLoad(s.discard), JbxvAtomicLoad(s.ok), JbxvAtomicLoad(s.err),
                JbxvAtomicLoad(s.skip), JbxvAtomicLoad(s.send), JbxvAtomicLoad(s.idr), JbxvAtomicLoad(s.iReq),
                JbxvAtomicLoad(s.iSuc), JbxvAtomicLoad(s.iReal), JbxvAtomicLoad(s.pNum), JbxvAtomicLoad(s.imgNum),
                JbxvAtomicLoad(s.imgFr), JbxvAtomicLoad(s.encFr), JbxvAtomicLoad(s.encBt), JbxvAtomicLoad(s.fq));
}

void JXBV_CodecDealEnc100MsTimer(void)
{
    for (uint32_t i = 0; i < JBXV_ENC_NUM; ++i) {
        // The channel's semaphore keeps the monitor, the force flag and the plug-in record
        // away from an image being encoded at the same moment.
        IdxLock lock(i);
        JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(i);
        if (rec->created != 1u) {
            continue;
        }
        rec->stat.tickCount += 1u;
        uint32_t tick = rec->stat.tickCount;
        if (tick % kReportTicks == 0u) {
            ReportEncFrmRate(i, rec);
            CalcEncInputImgFR(rec);
            VM_TRACE_DEBUG("Report encoder status --2s");
        }
        // 1200 ticks are two minutes. As 1200 is a multiple of 20, the line printed here follows
        // the report step of the same tick.
        if (tick % kStatTicks == 0u) {
            JBXV_CodecPrintEncInfo(i);
        }
        // The monitor takes the bucket lock while the channel's semaphore is held. Code needing
        // both must keep that order, or two threads could block each other.
        JBXV_CodecRcMonitorTick(rec);
        JBXV_CodecFastUpdateRsp(i, 0u);
        if (JbxvAtomicLoad(rec->encParams.encParam.iFrmRequest) == 1u && rec->encLocation == 1u) {
            (void)JBXV_CodeciMediaEncParamUpdate(i);
        }
    }
}

void JXBV_CodecDealAirEnc100MsTimer(void)
{
    // fetch_add returns the old count, so 1 is added to get this call's number; the work is done
    // on calls 20, 40 and so on.
    uint32_t n = g_airTick.fetch_add(1u) + 1u;
    if (n % kReportTicks != 0u) {
        return;
    }
    for (uint32_t d = 0; d < JBXV_DEC_NUM; ++d) {
        JbxvDecMgnt *dec = JBXV_CodecGetDecMgntByIdx(d);
        // Looks for the first decoder with stream type 2. The loop returns after handling it, so
        // one period sends at most one report.
        if (dec == nullptr || dec->stProcCfgInfo.streamType != 2u) {
            continue;
        }
        auto *buf = static_cast<uint32_t *>(
            JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, JBXV_ENC_AIR_REPORT_LEN, __func__, __LINE__));
        if (buf == nullptr) {
            CODEC_LOG_ERR("Fail to Get QMSG Buffer!");
            return;
        }
        // Word 0 is not filled in below and goes out as zero.
        std::memset(buf, 0, JBXV_ENC_AIR_REPORT_LEN);
        buf[1] = JbxvAtomicLoad(dec->realWidth);
        buf[2] = JbxvAtomicLoad(dec->realHeight);
        buf[3] = JbxvAtomicLoad(dec->idrComplete);
        if (SendLocal(TASKIDX_VSPC, 1u, JBXV_BUFFER_QMSG, VID_SUB_REPORT_AIR_ENC_STATE, 0u,
                      reinterpret_cast<uintptr_t>(buf), JBXV_ENC_AIR_REPORT_LEN) != 0) {
            (void)JBXV_ReturnBuffer_FuncLine(buf, JBXV_ENC_AIR_REPORT_LEN, JBXV_BUFFER_QMSG, __func__, __LINE__);
            CODEC_LOG_ERR("Faild to Send Air Report State Msg!");
        }
        return;
    }
}

void JXBV_CodecDealEnc1000MsTimer(void)
{
    for (uint32_t i = 0; i < JBXV_ENC_NUM; ++i) {
        // Keeps the one-second tick of a channel apart from its 100 ms work, which takes the same
        // lock. The tick is called for each index, without looking at created.
        IdxLock lock(i);
        JBXV_CodeciMediaEncTickOneSecond(i);
    }
}
