// The bit rate an encoder really gets, the over-bits and I-frame distance tables, the
// rate-control monitor and the QP tables the plug-ins start from.
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "jbxv_codec_ctrl.h"
#include "jbxv_codec_enc_ctrl.h"
#include "video_master_internal.h"
#include "vyra_video_debug_switches.h"

#define RC_LOG_ERR(...)            \
    do {                           \
        VM_TRACE_ERR(__VA_ARGS__); \
        VM_LOG_ERR(__VA_ARGS__);   \
    } while (0)

namespace {

constexpr uint32_t kNoOverride = JBXV_TEST_QP_NONE;
// The debug shell's quantiser bounds in the order min I, max I, min P, max P.
uint32_t *const g_testQp[4] = {&m_udwJbxvTestQPMinI, &m_udwJbxvTestQPMaxI, &m_udwJbxvTestQPMinP,
                               &m_udwJbxvTestQPMaxP};

struct RatioBand {
    uint32_t limit;
    float ratio[3]; // mode 1, mode 2, any other mode
};
const RatioBand kRatioBands[] = {
    {768000u, {0.9f, 1.0f, 0.98f}},
    {2880000u, {0.9f, 1.0f, 0.97f}},
    {8000000u, {0.9f, 1.0f, 0.93f}},
    {0xFFFFFFFFu, {1.0f, 1.0f, 1.0f}},
};

struct OverBand {
    uint32_t limit;
    float ratio[5];
};
const OverBand kOverBands[] = {
    {768000u, {0.1f, 0.2f, 0.3f, 0.4f, 10.0f}},
    {2880000u, {0.08f, 0.15f, 0.22f, 0.3f, 10.0f}},
    {8000000u, {0.05f, 0.1f, 0.15f, 0.2f, 10.0f}},
};

struct DistanceBand {
    uint32_t frameRate;
    uint32_t ms[5];
};
const DistanceBand kDistanceBands[] = {
    {1u, {4000u, 7000u, 10000u, 14000u, 20000u}},
    {3u, {3000u, 5000u, 8000u, 11000u, 15000u}},
    {15u, {2000u, 4000u, 6000u, 9000u, 12000u}},
    {60u, {1500u, 3000u, 5000u, 7000u, 9000u}},
};

// A QP table row: the three minimums a request must reach, then the four results.
struct QpRow {
    uint32_t profile; // 0 in the H.265 tables
    uint32_t minMb;
    uint32_t minFr;
    uint32_t minKbps;
    int32_t qp[4]; // qpMinI, qpMaxI, qpMinP, qpMaxP
};

// Results by bit-rate step (the k-th minimum of a tier) for one profile of one table. Every
// tier of a profile shares them, so a higher bit rate never gives a higher QP.
struct QpSteps {
    int32_t minI[8];
    int32_t maxI[8];
    int32_t minP[8];
    int32_t maxP[8];
};

const uint32_t kH264Kbps[8] = {4096u, 3072u, 2048u, 1024u, 512u, 256u, 128u, 0u};
const uint32_t kH264Tiers[8][2] = {{4000u, 50u}, {4000u, 25u}, {4000u, 0u}, {3000u, 50u},
                                   {3000u, 25u}, {3000u, 0u},  {1600u, 0u}, {0u, 0u}};

// Tables: selector 0 stream type 0, selector 0 other, selector 1 stream type 0, selector 1 other.
const QpSteps kH264Steps[4][2] = {
    {{{33, 35, 37, 39, 41, 43, 44, 45}, {37, 39, 41, 43, 45, 46, 47, 48}, {16, 16, 17, 17, 18, 18, 19, 19},
      {43, 43, 44, 44, 45, 46, 47, 47}},
     {{31, 33, 35, 37, 38, 39, 40, 41}, {36, 38, 40, 41, 42, 43, 44, 45}, {14, 15, 15, 16, 16, 17, 17, 18},
      {38, 39, 39, 40, 41, 41, 42, 43}}},
    {{{36, 37, 38, 39, 40, 41, 42, 43}, {39, 40, 41, 42, 43, 44, 45, 46}, {15, 15, 16, 16, 17, 17, 18, 18},
      {37, 38, 39, 40, 41, 42, 43, 44}},
     {{35, 36, 37, 38, 39, 40, 41, 42}, {38, 39, 40, 41, 42, 43, 44, 45}, {15, 15, 16, 16, 17, 17, 18, 18},
      {35, 36, 37, 38, 39, 40, 41, 42}}},
    {{{33, 35, 37, 39, 41, 43, 44, 45}, {37, 39, 41, 43, 45, 46, 47, 48}, {24, 24, 25, 25, 26, 26, 27, 27},
      {43, 43, 44, 44, 45, 46, 47, 47}},
     {{31, 33, 35, 37, 38, 39, 40, 41}, {36, 38, 40, 41, 42, 43, 44, 45}, {22, 23, 23, 24, 24, 25, 25, 26},
      {38, 39, 39, 40, 41, 41, 42, 43}}},
    {{{36, 37, 38, 39, 40, 41, 42, 43}, {39, 40, 41, 42, 43, 44, 45, 46}, {23, 23, 24, 24, 25, 25, 26, 26},
      {37, 38, 39, 40, 41, 42, 43, 44}},
     {{35, 36, 37, 38, 39, 40, 41, 42}, {38, 39, 40, 41, 42, 43, 44, 45}, {23, 23, 24, 24, 25, 25, 26, 26},
      {35, 36, 37, 38, 39, 40, 41, 42}}},
};

std::vector<QpRow> BuildH264Table(uint32_t which)
{
    std::vector<QpRow> rows;
    const uint32_t profiles[2] = {66u, 100u};
    for (uint32_t p = 0; p < 2u; ++p) {
        const QpSteps &s = kH264Steps[which][p];
        for (uint32_t t = 0; t < 8u; ++t) {
            // The table of selector 0 and stream type 0 starts tier (100, 4000, 25) at 20480 kbit/s.
            if (which == 0u && p == 1u && t == 1u) {
                rows.push_back({100u, 4000u, 25u, 20480u, {28, 33, 12, 36}});
            }
            for (uint32_t k = 0; k < 8u; ++k) {
                rows.push_back({profiles[p], kH264Tiers[t][0], kH264Tiers[t][1], kH264Kbps[k],
                                {s.minI[k], s.maxI[k], s.minP[k], s.maxP[k]}});
            }
        }
    }
    return rows;
}

const uint32_t kH265BigKbps[9] = {5120u, 4096u, 3072u, 2048u, 1152u, 512u, 256u, 128u, 0u};
const QpSteps kH265BigSteps = {{39, 40, 41, 42, 43, 44, 45, 46}, {48, 48, 49, 49, 50, 50, 51, 51},
                               {23, 23, 24, 24, 25, 25, 26, 26}, {46, 46, 47, 47, 48, 48, 49, 49}};
const int32_t kH265BigLast[4] = {47, 51, 27, 50};
const QpSteps kH265Steps = {{34, 35, 36, 37, 38, 39, 40, 41}, {38, 39, 40, 41, 42, 43, 44, 45},
                            {14, 15, 15, 16, 16, 17, 17, 18}, {38, 39, 39, 40, 41, 41, 42, 43}};

std::vector<QpRow> BuildH265Table(bool mainStream)
{
    std::vector<QpRow> rows;
    const uint32_t tiers[10][2] = {{10000u, 25u}, {10000u, 0u}, {4000u, 50u}, {4000u, 25u}, {4000u, 0u},
                                   {3600u, 50u},  {3600u, 25u}, {3600u, 0u},  {1600u, 0u},  {0u, 0u}};
    for (uint32_t t = 0; t < 10u; ++t) {
        uint32_t mb = tiers[t][0];
        uint32_t fr = tiers[t][1];
        if (mainStream && ((mb == 10000u && fr == 25u) || (mb == 4000u && fr == 25u))) {
            rows.push_back({0u, mb, fr, 20480u, {25, 35, 10, 40}});
        }
        if (mb == 10000u) {
            for (uint32_t k = 0; k < 9u; ++k) {
                const QpSteps &s = kH265BigSteps;
                QpRow r{0u, mb, fr, kH265BigKbps[k], {0, 0, 0, 0}};
                if (k < 8u) {
                    r.qp[0] = s.minI[k];
                    r.qp[1] = s.maxI[k];
                    r.qp[2] = s.minP[k];
                    r.qp[3] = s.maxP[k];
                } else {
                    std::memcpy(r.qp, kH265BigLast, sizeof r.qp);
                }
                rows.push_back(r);
            }
            continue;
        }
        // The 3600 tiers start at 3072 kbit/s: the last seven steps of the list.
        uint32_t first = mb == 3600u ? 1u : 0u;
        for (uint32_t k = first; k < 8u; ++k) {
            rows.push_back({0u, mb, fr, kH264Kbps[k],
                            {kH265Steps.minI[k], kH265Steps.maxI[k], kH265Steps.minP[k], kH265Steps.maxP[k]}});
        }
    }
    return rows;
}

const std::vector<QpRow> &H264Table(uint32_t which)
{
    static const std::vector<QpRow> tables[4] = {BuildH264Table(0u), BuildH264Table(1u), BuildH264Table(2u),
                                                 BuildH264Table(3u)};
    return tables[which];
}

const std::vector<QpRow> &H265Table(bool mainStream)
{
    static const std::vector<QpRow> tables[2] = {BuildH265Table(true), BuildH265Table(false)};
    return tables[mainStream ? 0 : 1];
}

bool CheckQuery(const JbxvEncQpQuery *q)
{
    if (q == nullptr) {
        RC_LOG_ERR("%s is NULL!", "encQpParam");
        return false;
    }
    const struct {
        const int32_t *p;
        const char *name;
    } outs[4] = {{q->qpMinI, "encQpParam.sdwqpMinIOut"},
                 {q->qpMaxI, "encQpParam.sdwqpMaxIOut"},
                 {q->qpMinP, "encQpParam.sdwqpMinPOut"},
                 {q->qpMaxP, "encQpParam.sdwqpMaxPOut"}};
    for (const auto &o : outs) {
        if (o.p == nullptr) {
            RC_LOG_ERR("%s is NULL!", o.name);
            return false;
        }
    }
    return true;
}

// The overrides last, then the results.
void WriteQp(JbxvEncQpQuery *q, int32_t qp[4])
{
    uint32_t o[4];
    for (uint32_t i = 0; i < 4u; ++i) {
        o[i] = __atomic_load_n(g_testQp[i], __ATOMIC_RELAXED);
        if (o[i] != kNoOverride) {
            qp[i] = static_cast<int32_t>(o[i]);
        }
    }
    VM_TRACE_DEBUG("m_udwJbxvTestQPMinI(%u), m_udwJbxvTestQPMaxI(%u), m_udwJbxvTestQPMinP(%u), "
                   "m_udwJbxvTestQPMaxP(%u).",
                   o[0], o[1], o[2], o[3]);
    *q->qpMinI = qp[0];
    *q->qpMaxI = qp[1];
    *q->qpMinP = qp[2];
    *q->qpMaxP = qp[3];
    VM_TRACE_DEBUG("qpMinI(%d), qpMaxI(%d), qpMinP(%d), qpMaxP(%d).", qp[0], qp[1], qp[2], qp[3]);
}

void LookUp(const std::vector<QpRow> &table, uint32_t profile, bool withProfile, const JbxvEncQpQuery *q,
            int32_t qp[4])
{
    const int32_t none[4] = {10, 41, 10, 41};
    std::memcpy(qp, none, sizeof none);
    uint32_t mb = (q->width * q->height) >> 8;
    uint32_t kbps = q->bitRate / 1000u;
    for (const QpRow &r : table) {
        if ((!withProfile || r.profile == profile) && mb >= r.minMb && q->frameRate >= r.minFr && kbps >= r.minKbps) {
            std::memcpy(qp, r.qp, sizeof r.qp);
            return;
        }
    }
}

}  // namespace

uint32_t JBXV_CodecGetRealBitrateByTotalBitrate(uint32_t flowCtrlMode, uint32_t totalBitrate,
                                                uint32_t requestedBitrate)
{
    VM_TRACE_DEBUG("FlowCtrl=%u, TotalBitrate=%u RealBitrate=%u fRatio=%f", flowCtrlMode, totalBitrate,
                   requestedBitrate, 1.0);
    if (totalBitrate == 0u) {
        VM_TRACE_DEBUG("Get Total Bitrate is 0");
        return requestedBitrate;
    }
    uint32_t column = flowCtrlMode == 1u ? 0u : (flowCtrlMode == 2u ? 1u : 2u);
    float ratio = 1.0f;
    for (const RatioBand &b : kRatioBands) {
        if (totalBitrate <= b.limit) {
            ratio = b.ratio[column];
            break;
        }
    }
    // Single precision on purpose: the edge values (0.9 of 1000000 is 900000) depend on it.
    volatile float product = static_cast<float>(requestedBitrate) * ratio;
    uint32_t out = static_cast<uint32_t>(product);
    if (out < JBXV_ENC_MIN_BITRATE) {
        VM_TRACE_INFO("Encoder udwBitRate %d can not be less then 10000.", static_cast<int>(out));
        out = JBXV_ENC_MIN_BITRATE;
    }
    VM_TRACE_DEBUG("FlowCtrl=%u, TotalBitrate=%u RealBitrate=%u fRatio=%f OutBitrate=%u", flowCtrlMode, totalBitrate,
                   requestedBitrate, static_cast<double>(ratio), out);
    return out;
}

uint32_t JBXV_CodecGetOverBitsTypeByCallBitRate(uint32_t callBitRate, float overRatio)
{
    for (const OverBand &b : kOverBands) {
        if (callBitRate <= b.limit) {
            for (uint32_t t = 0; t < 5u; ++t) {
                if (overRatio <= b.ratio[t]) {
                    return t;
                }
            }
            return 0u;
        }
    }
    return 0u;
}

uint32_t JBXV_CodecEncIFrameDistanceByFrameRate(uint32_t frameRate, uint32_t overBitsType)
{
    uint32_t column = overBitsType >= 1u && overBitsType <= 4u ? overBitsType : 0u;
    for (const DistanceBand &b : kDistanceBands) {
        if (frameRate <= b.frameRate) {
            return b.ms[column];
        }
    }
    return JBXV_ENC_IDR_DISTANCE_INIT_MS;
}

uint32_t JBXV_CodecGetOutRatioByEncBitRate(uint32_t bitRate)
{
    if (bitRate <= 192000u) {
        return 6u;
    }
    if (bitRate <= 384000u) {
        return 4u;
    }
    if (bitRate <= 768000u) {
        return 3u;
    }
    return 2u;
}

int JBXV_CodecGetH264EncQpParam(uint32_t selector, uint32_t profile, JbxvEncQpQuery *query)
{
    if (!CheckQuery(query)) {
        return 1;
    }
    VM_TRACE_DEBUG("Profile(%d), W(%d), H(%d), Fr(%d), BT(%d).", static_cast<int>(profile),
                   static_cast<int>(query->width), static_cast<int>(query->height), static_cast<int>(query->frameRate),
                   static_cast<int>(query->bitRate));
    uint32_t which = (selector == 1u ? 2u : 0u) + (query->stmType == 0u ? 0u : 1u);
    int32_t qp[4];
    LookUp(H264Table(which), profile, true, query, qp);
    WriteQp(query, qp);
    return 0;
}

int JBXV_CodecGetH265EncQpParam(JbxvEncQpQuery *query)
{
    if (!CheckQuery(query)) {
        return 1;
    }
    VM_TRACE_DEBUG("StmType(%d), W(%d), H(%d), Fr(%d), BT(%d).", static_cast<int>(query->stmType),
                   static_cast<int>(query->width), static_cast<int>(query->height), static_cast<int>(query->frameRate),
                   static_cast<int>(query->bitRate));
    int32_t qp[4];
    LookUp(H265Table(query->stmType == 0u), 0u, false, query, qp);
    WriteQp(query, qp);
    return 0;
}

void JBXV_CodecSetTestQp(uint32_t minI, uint32_t maxI, uint32_t minP, uint32_t maxP)
{
    __atomic_store_n(&m_udwJbxvTestQPMinI, minI, __ATOMIC_RELAXED);
    __atomic_store_n(&m_udwJbxvTestQPMaxI, maxI, __ATOMIC_RELAXED);
    __atomic_store_n(&m_udwJbxvTestQPMinP, minP, __ATOMIC_RELAXED);
    __atomic_store_n(&m_udwJbxvTestQPMaxP, maxP, __ATOMIC_RELAXED);
}

int JBXV_CodecInitRcMonitorParam(uint32_t encIdx)
{
    JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(encIdx);
    if (rec == nullptr) {
        RC_LOG_ERR("%s is NULL!", "pEncMgnt");
        return 1;
    }
    JbxvEncRcMonitor &m = rec->rc;
    m.AttenuationCoeff = 100;
    m.slCurRateDiff = 0;
    m.slPreRateDiff = 0;
    m.CurBuffRateDiff = 0;
    m.PreBuffRateDiff = 0;
    m.slHisRealBuff = 0;
    m.slHisRefBuff = 0;
    m.slPeriodHisBuff = 0;
    m.ulRcPrcTimes = 0u;
    m.ulOverBitsFlag = 0u;
    m.slPeriodFrameNum = 0;
    m.slCurOverTimes = 0;
    m.fLastOverRatio = 0.0f;
    m.fMaxOverRatio = 0.0f;
    m.slBitsPeriod = 3;
    m.ulIFrameDisMs = JBXV_ENC_IDR_DISTANCE_INIT_MS;
    return 0;
}
