// The decoders' frame rate: the estimate from timestamp differences and the one-second counts,
// its smoothing, the 100 ms timer and the reports it sends.

#include "jbxv_codec_dec_internal.h"

using namespace jbxv_dec;

namespace {

// Smoothing words.
enum { kSmFlag, kSmUnstable, kSmRepeat, kSmAccum, kSmLast };
// No-decode words.
enum { kNdCount, kNdLastOk, kNdStall };

// ---- Frame rate ------------------------------------------------------------------------------

struct TsRow {
    uint16_t diff;
    uint8_t flag;
    uint8_t bound;
    uint8_t rate;
};

constexpr TsRow TsR(uint32_t d, uint32_t f, uint32_t b, uint32_t r)
{
    return TsRow{static_cast<uint16_t>(d), static_cast<uint8_t>(f), static_cast<uint8_t>(b), static_cast<uint8_t>(r)};
}

#define TS3(d, r1, r2) TsR(d, 1, 30, r1), TsR(d, 0, 30, r1), TsR(d, 0, 60, r2)
#define TS2(d, r) TsR(d, 1, 30, r), TsR(d, 0, 30, r)
#define TS4(d, r) TsR(d, 1, 30, r), TsR(d, 0, 30, r), TsR(d, 1, 60, r), TsR(d, 0, 60, r)
const TsRow kTsTable[] = {
    TS3(1798, 25, 50), TS3(1799, 25, 50), TS3(1800, 25, 50), TS3(1801, 25, 50), TS3(1802, 25, 50),
    TS3(1499, 30, 60), TS3(1500, 30, 60), TS3(1501, 30, 60), TS3(1502, 30, 60), TS3(1503, 30, 60),
    TS2(3598, 25),     TS2(3599, 25),     TS4(3600, 25),     TS2(3601, 25),     TS2(3602, 25),
    TS2(3001, 30),     TS2(3002, 30),     TS4(3003, 30),     TS2(3004, 30),     TS2(3005, 30),
    TsR(3000, 1, 60, 30), TsR(3000, 0, 60, 30),
    TS3(2248, 20, 40), TS3(2249, 20, 40), TS3(2250, 20, 40), TS3(2251, 20, 40), TS3(2252, 20, 40),
    TS2(4498, 20),     TS2(4499, 20),     TS4(4500, 20),     TS2(4501, 20),     TS2(4502, 20),
};
#undef TS2
#undef TS3
#undef TS4
static_assert(sizeof kTsTable / sizeof kTsTable[0] == JBXV_TS_TABLE_ROWS, "timestamp table rows");

uint32_t TenSecondStep(int32_t sum)
{
    if (sum < 160) {
        return 15u;
    }
    if (sum < 260) {
        return 25u;
    }
    if (sum < 310) {
        return 30u;
    }
    if (sum < 510) {
        return 50u;
    }
    if (sum < 610) {
        return 60u;
    }
    return JBXV_FR_UNKNOWN;
}

}  // namespace

// ==== Frame rate ==================================================================================

uint32_t JBXV_GetRealFrByCalculateFr(uint32_t rate)
{
    if (rate <= 15u) {
        return 15u;
    }
    if (rate <= 25u) {
        return 25u;
    }
    if (rate <= 30u) {
        return 30u;
    }
    if (rate <= 50u) {
        return 50u;
    }
    if (rate <= 60u) {
        return 60u;
    }
    return JBXV_FR_UNKNOWN;
}

uint32_t JBXV_CodecGetFrameRateByTimeStampDiff(uint32_t diff, uint32_t cfgRate, uint32_t flag, uint32_t useCfg)
{
    for (const TsRow &row : kTsTable) {
        if (row.diff == diff && row.flag == flag && row.bound >= cfgRate) {
            return row.rate;
        }
    }
    return useCfg != 0u ? cfgRate : JBXV_FR_UNKNOWN;
}

uint32_t JBXV_CodecChooseCorrectFrame(uint32_t decIdx)
{
    if (decIdx >= JBXV_DEC_NUM) {
        LimitMsg("ulDecIdx", decIdx, "(28)", JBXV_DEC_NUM);
        return JBXV_FR_UNKNOWN;
    }
    const JbxvDecMgnt *d = Rec(decIdx);
    uint32_t t = Ld(d->tsFr);
    uint32_t s = Ld(d->stableFr);
    int32_t u = Ld(d->smoothing[kSmUnstable]);
    if (t == JBXV_FR_UNKNOWN) {
        return u != 0 ? Ld(d->ulRealFr) : s;
    }
    if (u != 0) {
        return t;
    }
    if (s * 2u == t && Ld(d->frSamples) > 179u) {
        return s;
    }
    return t;
}

void JBXV_CodecCheckDecFRByTimeStamp(JbxvDecMgnt *dec, uint32_t diff)
{
    if (dec == nullptr) {
        NullMsg("decMgnt");
        return;
    }
    uint32_t rate = JBXV_CodecGetFrameRateByTimeStampDiff(diff, CfgRate(dec), 0u, 0u);
    if (rate == JBXV_FR_UNKNOWN && dec->stProcCfgInfo.udwDecProto == kProtoH263) {
        rate = 25u;
    }
    if (rate == Ld(dec->tsFr)) {
        St(dec->tsFrChanges, 0u);
    } else {
        Add(dec->tsFrChanges, 1u);
        if (Ld(dec->tsFrChanges) >= 4u) {
            VM_LOG_INFO("dec %2d TimeStamp Changed!udwTSDiff[%u] NewFR[%u] OldFR[%u] CfgDecFR[%u]",
                        static_cast<int>(dec->decIdx), diff, rate, Ld(dec->tsFr), CfgRate(dec));
            St(dec->tsFr, rate);
            St(dec->tsFrChanges, 0u);
        }
    }
    uint32_t chosen = JBXV_CodecChooseCorrectFrame(dec->decIdx);
    if (chosen < 25u) {
        chosen = 20u;
    }
    if (chosen != Ld(dec->ulRealFr)) {
        VM_TRACE_INFO("ulRealFr:[%d] ulRealFr11:[%d]", static_cast<int>(Ld(dec->ulRealFr)), static_cast<int>(chosen));
        St(dec->ulRealFr, chosen);
        if (ReportFrameRate(dec) != 0) {
            CODEC_LOG_ERR("JBXV_CodecRePortDecFormat Error !");
        }
    }
}

int32_t JBXV_CodecKeepFrStable(uint32_t decIdx, uint32_t rate)
{
    if (decIdx >= JBXV_DEC_NUM) {
        LimitMsg("ulDecIdx", decIdx, "(28)", JBXV_DEC_NUM);
        return 0;
    }
    JbxvDecMgnt *d = Rec(decIdx);
    int32_t s = static_cast<int32_t>(Ld(d->stableFr));
    if (s == 0) {
        return 0;
    }
    int32_t *sm = d->smoothing;
    int32_t dev = static_cast<int32_t>(rate) - s;
    int32_t u = Ld(sm[kSmUnstable]);
    int32_t correction = 0;
    if (dev == 0) {
        if (Ld(sm[kSmFlag]) != 0) {
            correction = Ld(sm[kSmAccum]);
            St(sm[kSmAccum], 0);
            St(sm[kSmLast], 0);
            St(sm[kSmFlag], 0);
            St(sm[kSmUnstable], u + 1);
        } else {
            St(sm[kSmUnstable], u > 0 ? u - 1 : 0);
        }
        return correction;
    }
    int32_t last = Ld(sm[kSmLast]);
    if (last != 0 && last != dev) {
        correction = dev + Ld(sm[kSmAccum]);
        St(sm[kSmFlag], 0);
        St(sm[kSmAccum], 0);
        St(sm[kSmLast], 0);
        St(sm[kSmRepeat], 0);
        St(sm[kSmUnstable], u + 1);
        return correction;
    }
    St(sm[kSmRepeat], Ld(sm[kSmRepeat]) + 1);
    St(sm[kSmFlag], 1);
    St(sm[kSmLast], dev);
    St(sm[kSmAccum], Ld(sm[kSmAccum]) + dev);
    St(sm[kSmUnstable], u + 1);
    if (Ld(sm[kSmRepeat]) >= 3) {
        St(sm[kSmRepeat], 0);
        St(sm[kSmAccum], 0);
        St(sm[kSmFlag], 0);
        St(sm[kSmUnstable], u - 2);
    }
    return 0;
}

void JBXV_CodecCalculate1000msDecFrmRate(uint32_t decIdx)
{
    if (decIdx >= JBXV_DEC_NUM) {
        CODEC_LOG_ERR("%s (%u) exceeds the limit (%s)!", "ulDecIdx", decIdx, "(28)");
        return;
    }
    JbxvDecMgnt *d = Rec(decIdx);
    uint32_t elapsed = JbxvCodecNow() - Ld(d->lastReportTime);
    if (elapsed < 1000u) {
        return;
    }
    uint32_t frames = Ld(d->decFrames);
    uint32_t measured = static_cast<uint32_t>(static_cast<uint64_t>(frames) * 1000u / elapsed);
    if (frames != 0u && measured < 1u) {
        measured = 1u;
    }
    uint32_t r = JBXV_GetRealFrByCalculateFr(measured);
    int32_t c = JBXV_CodecKeepFrStable(decIdx, r);
    uint32_t n = Ld(d->frSamples);
    St(d->frRing[n % 10u], static_cast<int32_t>(r) - c);
    St(d->frSamples, n + 1u);
    if (n + 1u < 10u) {
        St(d->stableFr, 15u);
        return;
    }
    int32_t sum = 0;
    for (uint32_t i = 0; i < 10u; ++i) {
        sum += Ld(d->frRing[i]);
        if (sum < 1) {
            sum = 0;
        }
    }
    St(d->stableFr, TenSecondStep(sum));
}

void JBXV_CodecReportDecFrameRate(uint32_t decIdx)
{
    if (decIdx >= JBXV_DEC_NUM) {
        CODEC_LOG_ERR("%s (%u) exceeds the limit (%s)!", "ulDecIdx", decIdx, "(28)");
        return;
    }
    JbxvDecMgnt *d = Rec(decIdx);
    uint32_t now = JbxvCodecNow();
    uint32_t elapsed = now - Ld(d->lastReportTime);
    if (elapsed < 2000u) {
        return;
    }
    uint32_t decNo = DecNoOf(d);
    if (decNo >= JBXV_DEC_NUM) {
        CODEC_LOG_ERR("%s (%u) exceeds the limit (%s)!", "decNo", decNo, "(28)");
        return;
    }
    auto perSecond = [elapsed](uint32_t count) {
        uint32_t v = static_cast<uint32_t>(static_cast<uint64_t>(count) * 1000u / elapsed);
        return count != 0u && v == 0u ? 1u : v;
    };
    St(d->stmFr, perSecond(Ld(g_rawStmInfo[decNo])));
    St(d->decFr, static_cast<uint32_t>(static_cast<uint64_t>(Ld(g_recvRawStmInfo[decNo])) * 1000u / elapsed));
    St(g_rawStmInfo[decNo], 0u);
    St(g_recvRawStmInfo[decNo], 0u);
    JbxvDecStateReport rep;
    std::memset(&rep, 0, sizeof rep);
    {
        std::lock_guard<std::mutex> g(g_fmtLock[decIdx]);
        uint32_t outs = Ld(d->outCount);
        if (outs != 0u) {
            for (uint32_t i = 0; i < JBXV_STAT_BUCKETS; ++i) {
                d->statFractions[i] = static_cast<float>(d->outStat.buckets[i]) / static_cast<float>(outs);
                d->statFractions[JBXV_STAT_BUCKETS + i] =
                    static_cast<float>(d->inStat.buckets[i]) / static_cast<float>(outs);
            }
        }
        for (uint32_t i = 0; i < JBXV_STAT_BUCKETS; ++i) {
            rep.outHist[i] = d->outStat.buckets[i];
            rep.inHist[i] = d->inStat.buckets[i];
            rep.outFrac[i] = d->statFractions[i];
            rep.inFrac[i] = d->statFractions[JBXV_STAT_BUCKETS + i];
        }
        rep.outSlow = d->outStat.buckets[0] + d->outStat.buckets[1] + d->outStat.buckets[2] + d->outStat.buckets[3];
        rep.inSlow = d->inStat.buckets[0] + d->inStat.buckets[1] + d->inStat.buckets[2] + d->inStat.buckets[3];
        rep.outSum = static_cast<float>(d->outStat.total) / 1000.0f;
        rep.inSum = static_cast<float>(d->inStat.total) / 1000.0f;
        rep.width = d->realWidth;
        rep.height = d->realHeight;
        rep.colorDepth = d->colorDepth;
        rep.colorGamut = d->colorGamut;
        rep.dynamicRange = d->dynamicRange;
        rep.profile = d->profile;
    }
    St(d->bitRate, static_cast<uint32_t>(static_cast<uint64_t>(Ld(d->bitCount)) * 1000u / elapsed));
    St(d->outFr, static_cast<uint32_t>(static_cast<uint64_t>(Ld(d->outPeriod)) * 1000u / elapsed));
    St(d->bitCount, 0u);
    St(d->outPeriod, 0u);
    St(d->decFrames, 0u);
    St(d->lastReportTime, now);
    auto *buf = static_cast<JbxvDecStateReport *>(
        JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, JBXV_DEC_STATE_REPORT_LEN, __func__, __LINE__));
    if (buf == nullptr) {
        NullMsg("decState");
        return;
    }
    const JbxvDecProcCfg &c = d->stProcCfgInfo;
    rep.decNo = decNo;
    rep.proto = c.udwDecProto;
    rep.cfgWord60 = c.stateWord8;
    rep.bitRate = Ld(d->bitRate);
    rep.stmFr[0] = Ld(d->stmFr);
    rep.stmFr[1] = Ld(d->stmFr);
    rep.outFr = Ld(d->outFr);
    rep.cfgWord76 = c.stateWord28;
    rep.decOk = Ld(d->decOk);
    rep.decErr = Ld(d->decErr);
    rep.decAll = rep.decOk + rep.decErr;
    rep.decI = Ld(d->decI);
    rep.secCap = c.udwSecCap;
    rep.errInOneMin = Ld(d->ulDecErrInOneMin);
    St(d->ulDecErrInOneMin, 0u);
    rep.okI = Ld(d->okI);
    rep.normalI = Ld(d->normalI);
    uint64_t bytes = Ld(d->bytesRecv);
    uint64_t idr = Ld(d->bytesIdr);
    std::memcpy(rep.bytesRecv, &bytes, 8u);
    std::memcpy(rep.bytesIdr, &idr, 8u);
    for (uint32_t i = 0; i < 13u; ++i) {
        rep.errCnt[i] = Ld(d->decErrCnt[i]);
    }
    rep.noDecode = Ld(d->noDecode[kNdCount]);
    rep.decErr2 = rep.decErr;
    rep.discard = Ld(d->discard);
    rep.errI = Ld(d->errI);
    rep.errP = Ld(d->errP);
    rep.cpuId = JBXV_GetLocalCpuId();
    std::memcpy(buf, &rep, sizeof rep);
    if (Send(TASKIDX_VSPC, VID_SUB_REPORT_DEC_STATE, 0u, reinterpret_cast<uintptr_t>(buf), JBXV_DEC_STATE_REPORT_LEN,
             buf) != 0) {
        (void)JBXV_ReturnBuffer_FuncLine(buf, JBXV_DEC_STATE_REPORT_LEN, JBXV_BUFFER_QMSG, __func__, __LINE__);
        CODEC_LOG_ERR("decIdx %d report VID_SUB_REPORT_DEC_STATE fail!", static_cast<int>(decIdx));
    }
}

void JBXV_CodecRecordNoDecTmCnt(uint32_t decIdx)
{
    if (decIdx >= JBXV_DEC_NUM) {
        CODEC_LOG_ERR("%s (%u) exceeds the limit (%s)!", "decIdx", decIdx, "(28)");
        return;
    }
    JbxvDecMgnt *d = Rec(decIdx);
    uint32_t fr = Ld(d->decFr);
    if (fr == 0u) {
        return;
    }
    uint32_t limit = 100u / fr;
    if (limit < 3u) {
        limit = 3u;
    }
    uint32_t ok = Ld(d->decOk);
    if (ok != Ld(d->noDecode[kNdLastOk])) {
        St(d->noDecode[kNdLastOk], ok);
        St(d->noDecode[kNdStall], 0u);
        return;
    }
    uint32_t stall = Ld(d->noDecode[kNdStall]) + 1u;
    if (stall >= limit) {
        Add(d->noDecode[kNdCount], 1u);
        stall = 0u;
    }
    St(d->noDecode[kNdStall], stall);
}

void JBXV_CodecRecordDecErrInfo(uint32_t decIdx)
{
    if (decIdx >= JBXV_DEC_NUM) {
        CODEC_LOG_ERR("%s (%u) exceeds the limit (%s)!", "decIdx", decIdx, "(28)");
        return;
    }
    JbxvDecMgnt *d = Rec(decIdx);
    uint32_t errs = Ld(d->decErr);
    St(d->ulDecErrInOneMin, errs - Ld(d->ulPreDecErrNum));
    St(d->ulPreDecErrNum, errs);
    VM_TRACE_INFO("Dec[%u], ulDecErrNum = %u, ulPreDecErrNum = %u, ulDecErrInOneMin = %u", decIdx, errs, errs,
                  Ld(d->ulDecErrInOneMin));
}

void JXBV_CodecDealDec100MsTimer(void)
{
    for (uint32_t i = 0; i < JBXV_DEC_NUM; ++i) {
        JbxvDecMgnt *d = Rec(i);
        if (!Active(d)) {
            continue;
        }
        uint32_t t = Ld(d->tick100Ms) + 1u;
        St(d->tick100Ms, t);
        if (t % 10u == 0u) {
            JBXV_CodecCalculate1000msDecFrmRate(i);
        }
        if (t % 20u == 0u) {
            JBXV_CodecReportDecFrameRate(i);
        }
        if (t % 600u == 0u) {
            VM_TRACE_INFO("Dec[%u] Report DecErrInfo.", i);
            JBXV_CodecRecordDecErrInfo(i);
        }
        if (Ld(d->decFr) != 0u) {
            JBXV_CodecRecordNoDecTmCnt(i);
        }
        uint32_t n = d->stProcCfgInfo.iFrameReqSec;
        if (n != 0u && t % (n * 10u) == 0u) {
            VM_TRACE_INFO("Dec[%u] requests I-frames per [%u]mins.", i, n);
            JBXV_CodecIFrameReq(static_cast<int>(i), 1);
        }
    }
}

// Run by VCODEC's 100 ms timer message.
void JbxvCodecDecTimerTick()
{
    if (!g_holdTimer.load()) {
        JXBV_CodecDealDec100MsTimer();
    }
}
