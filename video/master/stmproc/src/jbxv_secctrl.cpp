// Loss-driven FEC of the send channels. The far end's reports (loss in 1/100 %, longest run of
// losses) choose a level: up at once, down only after a run of reports below it, closed after a
// quiet time. The Reed-Solomon schemes also trim their redundancy once a cycle so that what is
// sent stays within the allowed share of the call's bit rate, and the codec and main control are
// told the rates that remain for video.
#include "jbxv_secctrl.h"

#include <algorithm>
#include <cstring>

#include "jbxv_secctrl_par.h"
#include "jbxv_stmproc_internal.h"
#include "rfc3984.h"
#include "sec6_enc_adapt.h"
#include "sec6_objects.h"
#include "vyra_video_buffer.h"
#include "vyra_video_stmproc.h"
#include "vyra_video_videc.h"

namespace {

// These four are the values of udwSecCap that the code tells apart, and 0 means no protection. RS
// and SEC6 are steered by loss levels, while TND and STND are only opened with their parameters.
constexpr uint32_t kCapTnd = 1u;
constexpr uint32_t kCapStnd = 2u;
constexpr uint32_t kCapRs = 3u;
constexpr uint32_t kCapSec6 = 5u;
// Levels run from 0 to 7. Every index into LostLevelCnt in this code is checked against this
// bound.
constexpr uint32_t kLevels = 8u;
constexpr uint32_t kReportGapMs = 4000u;
// Reported loss is in 1/100 %, so 2000 is 20 %. The cap applies only while the encoder's bit rate
// is at or below kClampBitRate.
constexpr uint32_t kClampRate = 2000u;
constexpr uint32_t kClampBitRate = 95999u;
constexpr uint32_t kRsRateBound = 900u;
constexpr uint32_t kRsRunBound = 3u;
constexpr uint32_t kH263PktLen = 1200u;
constexpr uint32_t kMinRtpLen = 200u;
constexpr uint32_t kRtpHead = 12u;
constexpr uint16_t kMsgAirAuxRate = 0x2013u; // VID_SUB_SEC_SET_BR_TO_AIRAUX

uint32_t Dbg(uint32_t word)
{
    return __atomic_load_n(&g_udwDbgFlage[word], __ATOMIC_RELAXED);
}

// The number of reports that make up a quiet time. Accepted reports are at least 4 s apart, so a
// close time of 60 gives 15. A close time below 4 gives 0, and then a fall in level needs no
// waiting.
uint32_t Needed()
{
    return JbxvStmProcSecCloseTime() / 4u;
}

// When this holds, a loss-free report keeps level 1 and never counts towards closing. The channel
// must be able to deal with sporadic loss; the mode or the debug flag alone is not enough.
bool HighProtection(const StmProcSendChn *c)
{
    return JBXVStmProcIsAbleToDealSporadicLoss(c) != 0u &&
           (JbxvStmProcSecHpMode() == 1u || Dbg(JBXV_STMPROC_SEC_DBG_OPEN_HP_MODE) == 1u);
}

// Profile 100 is H.264 High. For the RS scheme this test decides between the dynamic parameters
// and the static ones.
bool SendsHighProfile(const StmProcSendChn *c)
{
    const StmProcEncConfig &cfg = c->stEncConfig;
    return cfg.udwEncProto == STMPROC_PROTO_H265 ||
           (cfg.udwEncProto == STMPROC_PROTO_H264 && cfg.stEncCap.udwH264EncProfile == 100u);
}

// Clears the counters below the level, counts the level, clears the hold counter.
void CountLevel(StmProcSecCtrlEncMng &m, uint32_t level)
{
    // A report at some level breaks the run of lower ones, so their counts go, while higher counts
    // stay. With counts {5, 2, 0} a report at level 1 leaves {0, 3, 0}.
    for (uint32_t k = 0; k < level && k < kLevels; ++k) {
        m.LostLevelCnt[k] = 0u;
    }
    if (level < kLevels) {
        m.LostLevelCnt[level] += 1u;
    }
    m.LostLevelHoldCnt = 0u;
}

// Used once a new level has been applied or protection is closed, so that the next fall has to
// gather its reports from zero.
void ClearLevels(StmProcSecCtrlEncMng &m)
{
    std::memset(m.LostLevelCnt, 0, sizeof m.LostLevelCnt);
    m.LostLevelHoldCnt = 0u;
}

// Largest key not above the value.
uint32_t MapLevel(const uint32_t (*map)[2], uint32_t n, uint32_t value)
{
    uint32_t level = 7u;
    // There is no early exit and the last matching row wins, so the keys must be in ascending
    // order. The initial 7 survives only if the value is below the first key, which cannot happen
    // with tables that start at 0.
    for (uint32_t i = 0; i < n; ++i) {
        if (map[i][0] <= value) {
            level = map[i][1];
        }
    }
    return level;
}

// The result may be null; both callers test it and report failure.
sec6::JbxvSec6EncAdapt *Sec6Of(const StmProcSendChn *c)
{
    return JBXVStmProcGetOneSec6Chn(c->stChnPublic.udwChnID);
}

uint32_t ReportAndLog(StmProcSendChn *c, uint32_t airAux, uint32_t adjust, const char *failure)
{
    const uint32_t rc = JBXVSecReportBitandFrmRate(c, airAux, adjust);
    if (rc != 0u) {
        VM_LOG_ERR("%s", failure);
    }
    return rc;
}

}  // namespace

// Counts as closed only when the encoder's own flag, the control's open flag and the loss level
// are all zero.
uint32_t JBXVStmIsSecClosed(uint32_t a, uint32_t b, uint32_t c)
{
    return (a == 0u && b == 0u && c == 0u) ? 1u : 0u;
}

uint32_t JBXVStmProcIsSec3DynamicRs(const StmProcSendChn *c)
{
    return (c->stEncConfig.udwSecCap == kCapRs && SendsHighProfile(c)) ? 1u : 0u;
}

// A closed channel answers 0 whatever its scheme, so the periodic trim never touches parameters
// that are not in use.
uint32_t JBXVStmProcIsSecDynamicRs(const StmProcSendChn *c)
{
    if (c->SecCtrlEncMng.SecOpenFlag != 1u) {
        return 0u;
    }
    return (c->stEncConfig.udwSecCap == kCapSec6 || JBXVStmProcIsSec3DynamicRs(c) != 0u) ? 1u : 0u;
}

// Returns 0 with *open filled in, or non-zero with *open left as it was, so the caller must test
// the result first. A SEC6 encoder that is not yet initialised counts as a failure, not as closed.
uint32_t JBXVStmSecGetEncOpen(StmProcSendChn *c, uint32_t *open)
{
    if (c->stEncConfig.udwSecCap == kCapSec6) {
        sec6::JbxvSec6EncAdapt *enc = Sec6Of(c);
        sec6::TagJbxvSec6EncStatusParam s{};
        StmProcSecLock lock;
        if (enc == nullptr || enc->GetSec6Status(&s) != 0u || s.isInitalFlag != 1u) {
            return 1u;
        }
        *open = s.isOpenFlag;
        return 0u;
    }
    EcEncStatus s{};
    int32_t rc;
    {
        // The lock lives only in this inner block, so it is released before the result is
        // examined.
        StmProcSecLock lock;
        rc = VidEcEncControl(c->SecCtrlEncMng.pSecEncHandle, ECENC_GET_STATUS, &s);
    }
    if (rc != 0) {
        return static_cast<uint32_t>(rc);
    }
    *open = s.udwOpenFlag;
    return 0u;
}

// ---- Levels ------------------------------------------------------------------------------------

uint32_t JBXVStmSecSec6MapLevel(uint32_t lossRate, uint32_t consecutive)
{
    // Keys are loss in 1/100 % and losses in a row; the worse of the two answers wins. Loss 1300
    // gives 3 and a run of 5 gives 4, so the level is 4. Level 1 is in neither table, and 7 is
    // reached only by a run of 10 or more.
    static constexpr uint32_t kRate[][2] = {{0u, 0u}, {600u, 2u}, {1200u, 3u}, {2000u, 4u}, {3500u, 5u}, {6500u, 6u}};
    static constexpr uint32_t kRun[][2] = {{0u, 0u}, {1u, 2u}, {2u, 3u}, {4u, 4u}, {6u, 5u}, {8u, 6u}, {10u, 7u}};
    return std::max(MapLevel(kRate, 6u, lossRate), MapLevel(kRun, 7u, consecutive));
}

uint32_t JBXVStmSecGetCurLostLevelWithLoss(StmProcSendChn *c, uint32_t lossRate, uint32_t consecutive)
{
    StmProcSecCtrlEncMng &m = c->SecCtrlEncMng;
    uint32_t level;
    // Both bounds are exclusive: loss 900 with a run of 3 stays at level 2, while 901 or a run of
    // 4 gives 3.
    if (lossRate > kRsRateBound || consecutive > kRsRunBound) {
        level = 3u;
    } else {
        level = (c->stEncConfig.bIsSTG == 1u && c->stEncConfig.udwStmType != 0u) ? 3u : 2u;
    }
    CountLevel(m, level);
    SP_TRACE(JBXV_TRACE_DEBUG, "udwRemoteLostRate = %u constLostNum = %u levelRateCnt = %u udwCurLostlevel = %u\n",
             lossRate, consecutive, m.LostLevelCnt[level], level);
    return level;
}

// Not a pure query: each call also counts its level through CountLevel, so it must run once per
// accepted report. A second call would shorten the wait for a fall.
uint32_t JBXVStmSecGetCurLostLevel(StmProcSendChn *c, uint32_t lossRate, uint32_t consecutive)
{
    StmProcSecCtrlEncMng &m = c->SecCtrlEncMng;
    const StmProcEncConfig &cfg = c->stEncConfig;
    uint32_t level;
    // With no loss the run length is ignored. Plain channels go to level 0; high protection and
    // STG hold at level 1.
    if (lossRate == 0u) {
        if (HighProtection(c) || cfg.bIsSTG == 1u) {
            level = 1u;
            CountLevel(m, level);
            // A later fall to level 1 needs no further reports.
            m.LostLevelCnt[1] = Needed();
        } else {
            level = 0u;
            CountLevel(m, level);
        }
        SP_TRACE(JBXV_TRACE_DEBUG, "lostratezero = %u udwCurLostlevel = %u\n ", m.LostRateZero, level);
        return level;
    }
    // Loss up to 0.03 % without two losses in a row is treated as stray, whatever the scheme. This
    // is tested before the SEC6 tables, which would give level 2 for a single lost packet.
    if (lossRate <= 3u && consecutive <= 1u) {
        level = (cfg.bIsSTG == 1u && cfg.udwStmType != 0u) ? 2u : 1u;
        CountLevel(m, level);
        SP_TRACE(JBXV_TRACE_DEBUG, "CurLostlevelCnt = %u CurLostlevel = %u\n", m.LostLevelCnt[level], level);
        return level;
    }
    if (cfg.udwSecCap == kCapSec6) {
        level = JBXVStmSecSec6MapLevel(lossRate, consecutive);
        // STG streams of a non-zero type skip the middle levels 2 and 3 and go straight to 4.
        if (cfg.bIsSTG == 1u && (level == 2u || level == 3u) && cfg.udwStmType != 0u) {
            level = 4u;
        }
        // Stream type 2 is capped at 5, so a run of 10 that maps to 7 still ends at 5.
        if (cfg.udwStmType == 2u && level > 5u) {
            level = 5u;
        }
        CountLevel(m, level);
        SP_TRACE(JBXV_TRACE_DEBUG, "udwChnID[%u] lostRate = %u constLostNum = %u levelRateCnt = %u lostLevel = %u\n",
                 c->stChnPublic.udwChnID, lossRate, consecutive, m.LostLevelCnt[level], level);
        return level;
    }
    return JBXVStmSecGetCurLostLevelWithLoss(c, lossRate, consecutive);
}

// Chooses the level when there is no history to weigh. It takes the channel as const and counts
// nothing, so it does not disturb the run kept for later reports.
uint32_t JBXVStmSecGetInitLostLevel(const StmProcSendChn *c, uint32_t lossRate, uint32_t consecutive)
{
    const StmProcEncConfig &cfg = c->stEncConfig;
    const bool sec6 = cfg.udwSecCap == kCapSec6;
    uint32_t level;
    if (lossRate == 0u) {
        level = HighProtection(c) ? 1u : 0u;
    } else if (sec6) {
        level = JBXVStmSecSec6MapLevel(lossRate, consecutive);
    } else if (lossRate <= 3u) {
        // Here the run decides although the loss is tiny: loss 2 with a run of 1 gives level 1, a
        // run of 3 gives 2 and a run of 4 gives 3.
        level = consecutive < 2u ? 1u : (consecutive <= 3u ? 2u : 3u);
    } else if (lossRate >= kRsRateBound) {
        level = 3u; // 900 itself counts here, unlike in the reports
    } else {
        level = consecutive < 4u ? 2u : 3u;
    }
    // Replaces whatever was worked out above, even a high level. Only the debug flag below comes
    // later and can override it.
    if (cfg.bIsSTG == 1u) {
        level = 1u;
    }
    if (Dbg(JBXV_STMPROC_SEC_DBG_HIGH_LOST_RATE) == 1u) {
        level = sec6 ? 5u : 3u;
    }
    return level;
}

// Returns 1 with *finalLevel set when the level may change, and 0 with *finalLevel untouched when
// a fall has not yet been confirmed. A rise is granted on the first report.
uint32_t JBXVStmJudgeChangeLostLevel(StmProcSendChn *c, uint32_t *finalLevel, uint32_t previous, uint32_t current,
                                     uint32_t needed)
{
    if (current >= previous) {
        *finalLevel = current;
        return 1u;
    }
    const StmProcSecCtrlEncMng &m = c->SecCtrlEncMng;
    // Reports at different lower levels add up, so a fall does not need them all to agree. With
    // previous 4 and 15 needed, 9 reports at level 2 and 6 at level 3 are enough.
    uint32_t sum = 0u;
    for (uint32_t k = 0; k < previous && k < kLevels; ++k) {
        sum += m.LostLevelCnt[k];
    }
    if (sum < needed) {
        return 0u;
    }
    // Scans down from just below the previous level and stops at the highest one counted, so the
    // fall is as small as the reports justify: level 3 in that example. The test comes before the
    // decrement, which keeps the unsigned index from wrapping.
    for (uint32_t k = std::min(previous, kLevels); k-- > 0u;) {
        if (m.LostLevelCnt[k] != 0u) {
            *finalLevel = k;
            return 1u;
        }
    }
    *finalLevel = current;
    // Reached only when no lower level was counted, which requires `needed` to be 0.
    return 1u;
}

// ---- Reports -----------------------------------------------------------------------------------

uint32_t JBXVStmSecSetLostRate(StmProcSendChn *c, uint32_t lossRate, uint32_t consecutive, uint32_t encOpen)
{
    StmProcEncConfig &cfg = c->stEncConfig;
    StmProcSecCtrlEncMng &m = c->SecCtrlEncMng;
    // The stored rate and the argument are both capped, so they stay in step. At 64000 bit/s a
    // loss of 3500 becomes 2000, and the SEC6 rate table then gives level 4 instead of 5. The run
    // length is not capped.
    if (cfg.udwLostRate > kClampRate && cfg.udwEncBitRate <= kClampBitRate) {
        cfg.udwLostRate = kClampRate;
    }
    if (lossRate > kClampRate && cfg.udwEncBitRate <= kClampBitRate) {
        lossRate = kClampRate;
    }
    const uint32_t previous = m.LostLevel;
    uint32_t rc = 0u;
    switch (cfg.udwSecCap) {
    case kCapStnd:
        m.SecOpenFlag = 1u;
        // STND has no levels to follow, so once the encoder is open a report changes nothing and
        // no rates are sent.
        if (encOpen != 0u) {
            return 0u;
        }
        if (cfg.udwEncProto != STMPROC_PROTO_H264) {
            VM_LOG_ERR("it isn't H.264!\n");
            return 1u;
        }
        if (JBXVSecH264SetSTndPar(c) != 0u) {
            VM_LOG_ERR("JBXVSecH264SetSTndPar err!\n");
            return 1u;
        }
        break;
    case kCapTnd:
        m.SecOpenFlag = 1u;
        // As with STND, an encoder that is already open keeps its parameters.
        if (encOpen != 0u) {
            return 0u;
        }
        if (cfg.udwEncProto == STMPROC_PROTO_H263) {
            if (JBXVSecH263SetTndPar(c) != 0u) {
                VM_LOG_ERR("JBXVSecH263SetTndPar err!\n");
                return 1u;
            }
        } else if (cfg.udwEncProto == STMPROC_PROTO_H264) {
            if (JBXVSecH264SetTndPar(c) != 0u) {
                VM_LOG_ERR("JBXVSecH264SetTndPar err!\n");
                return 1u;
            }
        } else {
            VM_LOG_ERR("error! unknow video protocol!\n");
            return 1u;
        }
        break;
    case kCapRs:
    case kCapSec6: {
        // This counts the report before any decision is made, because the judgement below relies
        // on the counters being up to date.
        uint32_t current = JBXVStmSecGetCurLostLevel(c, lossRate, consecutive);
        // An unchanged level ends here, but the call above has already cleared the counts below
        // it. One report at the present level therefore restarts the wait for a fall.
        if (current == previous) {
            VM_LOG_ERR("JBXVStmSecDealLstRate:return1\n");
            return 0u;
        }
        const uint32_t needed = Needed();
        if (previous == 7u && m.LostLevelHoldCnt >= needed) {
            current = cfg.udwSecCap == kCapRs ? 3u : 4u;
            CountLevel(m, current);
        }
        uint32_t level = current;
        if (JBXVStmJudgeChangeLostLevel(c, &level, previous, current, needed) == 0u) {
            SP_TRACE(JBXV_TRACE_DEBUG, "JBXVStmSecDealLstRate:return2\n");
            return 0u;
        }
        // The debug level is forced after the judgement, so it sets which level is applied, not
        // when a change happens.
        if (Dbg(JBXV_STMPROC_SEC_DBG_HIGH_LOST_RATE) == 1u) {
            level = cfg.udwSecCap == kCapRs ? 3u : 5u;
        }
        // Stored before the parameter calls, which receive the channel but no level as an
        // argument.
        m.LostLevel = level;
        // Has to be set before JBXVStmProcSetMaxSliceSize further down, which does nothing while
        // the flag is 0.
        m.SecOpenFlag = 1u;
        if (cfg.udwSecCap == kCapSec6 || JBXVStmProcIsSec3DynamicRs(c) != 0u) {
            rc = JBXVSecSetDynamicEncPar(c, 0u, 0u, 0u);
            // Takes the new redundancy as the baseline. The periodic update reports only when it
            // differs from this, and the rates for the present change are reported at the end of
            // this function.
            m.TotalRednRate = m.NewRednRate;
        } else {
            rc = JBXVSecH264SetRsEncPar(c);
        }
        // Cleared before the result is tested, so the counts start from zero whether or not the
        // encoder accepted the parameters.
        ClearLevels(m);
        if (rc != 0u) {
            VM_LOG_ERR("set sec3.0 error! chn: %d, uRet: %u.\n", static_cast<int>(c->stChnPublic.udwChnID), rc);
            return 1u;
        }
        break;
    }
    default:
        SP_TRACE(2u, "Abnormal SecCap %d\n", static_cast<int>(cfg.udwSecCap));
        break;
    }
    // A failure here is logged and does not stop the rate report or alter the result.
    const uint32_t sliceRc = JBXVStmProcSetMaxSliceSize(c);
    if (sliceRc != 0u) {
        VM_LOG_ERR("SetMaxSliceSize %d failed. udwChnID %d.\n", static_cast<int>(sliceRc),
                   static_cast<int>(c->stChnPublic.udwChnID));
    }
    (void)ReportAndLog(c, 1u, 1u, "JBXVSecReportBitandFrmRate error\n");
    VM_LOG_INFO("JBXVStmSecDealLstRate finally, ChnId %u, udwSecCap %u,udwEncProto %u, udwPreLostLevel %u, "
                "udwCurLostlevel %u, udwSecOpenFlag %u, sdwRtnVal %u.\n",
                c->stChnPublic.udwChnID, cfg.udwSecCap, cfg.udwEncProto, previous, m.LostLevel, m.SecOpenFlag, rc);
    return 0u;
}

uint32_t JBXVStmSecCloseSecPreproccess(StmProcSendChn *c)
{
    StmProcSecCtrlEncMng &m = c->SecCtrlEncMng;
    const StmProcEncConfig &cfg = c->stEncConfig;
    m.LostLevel = 0u;
    // The report below reads the EncReal fields, so the configured rates are put back first;
    // otherwise it would repeat the rates that were in force under protection.
    c->EncRealBitRate = cfg.udwEncBitRate;
    c->EncRealFrmRate = cfg.udwEncFrmRate;
    if (cfg.udwMaxSliceSize != c->EncRealMaxSliceSize) {
        c->EncRealMaxSliceSize = cfg.udwMaxSliceSize;
        const uint32_t rc = JBXVStmProcSetMaxSliceSize(c);
        if (rc != 0u) {
            VM_LOG_ERR("chn %d JBXVStmProcSetMaxSliceSize fail! rtn %d.\n", static_cast<int>(c->stChnPublic.udwChnID),
                       static_cast<int>(rc));
        }
    }
    // Cleared only after the slice size has been restored, because JBXVStmProcSetMaxSliceSize
    // returns at once when the flag is 0 and the packer would keep the smaller packets.
    m.SecOpenFlag = 0u;
    m.DynRsDataNum = 0u;
    const uint32_t rc = JBXVSecReportBitandFrmRate(c, 1u, 1u);
    if (rc != 0u) {
        VM_LOG_ERR("chn %d report bitrate or frame rate fail! rtn %d.\n", static_cast<int>(c->stChnPublic.udwChnID),
                   static_cast<int>(rc));
    }
    c->stRawStmInfo.H263MaxPktLen = kH263PktLen;
    return 0u;
}

uint32_t JBXVStmSecCloseSecByLstRate(StmProcSendChn *c, uint32_t encOpen)
{
    StmProcSecCtrlEncMng &m = c->SecCtrlEncMng;
    ClearLevels(m);
    // Only adds a trace: the close below runs in full even when nothing was open, and repeating it
    // sets the same values again.
    if (JBXVStmIsSecClosed(encOpen, m.SecOpenFlag, m.LostLevel) != 0u) {
        SP_TRACE(JBXV_TRACE_INFO, "udwChnID %d sec is not open.\n", static_cast<int>(c->stChnPublic.udwChnID));
    }
    (void)JBXVStmSecCloseSecPreproccess(c);
    if (c->stEncConfig.udwSecCap == kCapSec6) {
        sec6::JbxvSec6EncAdapt *enc = Sec6Of(c);
        sec6::TagSec6EncControlParam p{};
        StmProcSecLock lock;
        // Reads the current parameters first so that only the open flag changes when they are
        // written back. The || chain stops at the first failing step, and the lock covers both the
        // read and the write.
        if (enc == nullptr || enc->GetSec6Param(&p) != 0u || (p.isOpenFlag = 0u, enc->SetSec6Param(&p) != 0u)) {
            VM_LOG_ERR("no sec cap, close enc chn: %d fail!\n", static_cast<int>(c->stChnPublic.udwChnID));
            return 1u;
        }
        return 0u;
    }
    EcEncParams p{};
    p.udwChanNo = c->stChnPublic.udwChnID;
    p.udwOpenFlag = 0u;
    StmProcSecLock lock;
    return VidEcEncControl(m.pSecEncHandle, ECENC_SET_EC_SWITCH, &p) == 0 ? 0u : 1u;
}

// Entry point for a loss report. It returns 0 both when the report was applied and when it was
// deliberately ignored, and 1 only when the encoder is missing, not ready, or refuses the change.
uint32_t JBXVStmSecDealLstRate(StmProcSendChn *c, uint32_t lossRate, uint32_t consecutive)
{
    StmProcEncConfig &cfg = c->stEncConfig;
    StmProcSecCtrlEncMng &m = c->SecCtrlEncMng;
    const uint32_t preRate = cfg.udwLostRate;
    // Stored before any check, so a report that is later dropped for coming too early still
    // updates these two values.
    cfg.udwLostRate = lossRate;
    cfg.constLostNum = consecutive;
    // With the switch off, reports have no effect on levels, and the high-protection debug flag is
    // dropped so that HighProtection no longer sees it.
    if (Dbg(JBXV_STMPROC_SEC_DBG_SWITCH) == 0u) {
        SP_TRACE(JBXV_TRACE_INFO, "0 == g_udwDbgFlage[JBXV_STMPROC_SEC_DBG_SWITCH], Sec closed!!!");
        __atomic_store_n(&g_udwDbgFlage[JBXV_STMPROC_SEC_DBG_OPEN_HP_MODE], 0u, __ATOMIC_RELAXED);
        return 0u;
    }
    // The encoder is created on the first report that needs it. The initialisation check after
    // this block applies to a freshly created one too.
    if (m.pSecEncHandle == nullptr) {
        const StmProcFecCtrlFns *f = JbxvStmProcFecCtrlFns();
        if (f == nullptr || f->createEnc == nullptr || f->createEnc(c) != 0u) {
            VM_LOG_ERR("JBXVStmSecDealLstRate:error! Can not init Sec Enc Chn!\n");
            return 1u;
        }
    }
    if (m.EncInitFlg != 1u) {
        VM_LOG_ERR("JBXVStmSecDealLstRate:error! pSecCtrlEncMng is not init!\n");
        return 1u;
    }
    SP_TRACE(JBXV_TRACE_INFO,
             "CdcNo(%u), RemoteLostRate(%u), constLostNum[%u], PreLostRate(%u), g_udwSecCloseTime(%u),"
             "SECCloseTime(%u) LostRateZero(%u)\n",
             c->stChnPublic.udwChnCdcNo, lossRate, consecutive, preRate, JbxvStmProcSecCloseTime(), Needed(),
             m.LostRateZero);
    const uint32_t now = JBXVStmProcAdaptGetMsTime();
    // LostRptTime 0 stands for no report so far, so the first is always taken. The unsigned
    // difference survives the clock's wrap: from 4294966296 to 1000 is 2000 ms, and that report is
    // dropped. Dropped reports do not move the time, so a fast sender cannot hold off handling for
    // ever.
    if (m.LostRptTime != 0u && now - m.LostRptTime < kReportGapMs) {
        SP_TRACE(JBXV_TRACE_INFO, "CdcNo(%u), recv JBXV_SEC_DEAL_LOSTPACKET_TIME_MS interval time[%u] < [%u]s!\n",
                 c->stChnPublic.udwChnCdcNo, now - m.LostRptTime, kReportGapMs / 1000u);
        return 0u;
    }
    m.LostRptTime = now;
    uint32_t open = 0u;
    const uint32_t st = JBXVStmSecGetEncOpen(c, &open);
    if (st != 0u) {
        VM_LOG_ERR("err ECENC_GET_STATUS(%d)!\n", static_cast<int>(st));
        return 1u;
    }
    // These streams keep protection even without loss, so they bypass the closing count below and
    // stay at a low level instead.
    const bool stgAux = cfg.udwSecCap == kCapRs && cfg.bIsSTG == 1u && cfg.udwStmType != 0u;
    if (lossRate == 0u && !HighProtection(c) && !stgAux && Dbg(JBXV_STMPROC_SEC_DBG_HIGH_LOST_RATE) == 0u) {
        m.LostRateZero += 1u;
        // Strictly greater, so with 15 needed the 16th clean report closes. Closing does not reset
        // the counter, and each further clean report repeats the close.
        if (m.LostRateZero > Needed()) {
            return JBXVStmSecCloseSecByLstRate(c, open);
        }
        return 0u;
    }
    // Any report that gets this far restarts the quiet time from zero.
    m.LostRateZero = 0u;
    if (JBXVStmSecSetLostRate(c, lossRate, consecutive, open) != 0u) {
        VM_LOG_ERR("JBXVStmSecSetLostRate failed!!!");
        return 1u;
    }
    return 0u;
}

// ---- Dynamic redundancy ------------------------------------------------------------------------

float JBXVStmProcGetAllowBandRateByCallBitRate(uint32_t mode, uint32_t callBitRate)
{
    // Upper bounds of the call's bit rate, inclusive. A call of 2000000 bit/s in a mode other than
    // 1 or 2 may use 0.96 of its rate; above the last bound the share is 1.0 in every mode.
    static constexpr uint32_t kBounds[3] = {768000u, 2880000u, 8000000u};
    static constexpr float g_jbxvSecBandRateByLimitTab[3] = {0.92f, 0.92f, 0.92f};
    static constexpr float g_jbxvSecBandRateByNoneTab[3] = {1.0f, 1.0f, 1.0f};
    static constexpr float g_jbxvSecBandRateByLooseTab[3] = {0.98f, 0.96f, 0.92f};
    const float *tab = mode == 1u   ? g_jbxvSecBandRateByLimitTab
                       : mode == 2u ? g_jbxvSecBandRateByNoneTab
                                    : g_jbxvSecBandRateByLooseTab;
    for (uint32_t i = 0; i < 3u; ++i) {
        if (callBitRate <= kBounds[i]) {
            return tab[i];
        }
    }
    return 1.0f;
}

int32_t JBXVStmProcCalcRsDynRednRate(float measured, float allowed, int32_t rate)
{
    struct Row {
        float upTo;
        int32_t step;
    };
    static constexpr Row g_jbxvSecDynRednRateInCreaseTab[] = {{-0.2f, -2}, {-0.1f, -1}, {0.0f, 0}, {0.05f, 1},
                                                              {0.1f, 2},   {0.2f, 4},   {10.0f, 6}};
    const float d = measured - allowed;
    int32_t step = 0;
    // The first row whose bound is not below the difference wins, so the rows must ascend.
    // Measured 1.05 against allowed 0.92 differs by 0.13 and steps by 4: a rate of 3 becomes 7,
    // and 8 is held at 10. Differences above -0.1 and up to 0 change nothing, which keeps the rate
    // from swinging.
    for (const Row &r : g_jbxvSecDynRednRateInCreaseTab) {
        if (d <= r.upTo) {
            step = r.step;
            break;
        }
    }
    return std::min(10, std::max(-10, rate + step));
}

uint32_t JBXVStmProcGetRsDynRednRateUpdateCycle(uint32_t bitRate)
{
    static constexpr uint32_t g_jbxvSecDynRednRateCycleTab[][2] = {
        {192000u, 10u}, {384000u, 8u}, {768000u, 6u}, {1152000u, 5u}, {2048000u, 4u}, {8000000u, 3u}};
    // The first bound not exceeded gives the cycle in seconds, so 512000 bit/s is checked every 6
    // s. Faster channels within the table are corrected sooner.
    for (const auto &r : g_jbxvSecDynRednRateCycleTab) {
        if (bitRate <= r[0]) {
            return r[1];
        }
    }
    return 10u;
}

uint32_t JBXVStmProcUpdateDynamicRednRate(StmProcSendChn *c)
{
    StmProcSecCtrlEncMng &m = c->SecCtrlEncMng;
    const StmProcEncConfig &cfg = c->stEncConfig;
    const uint32_t chn = c->stChnPublic.udwChnID;
    m.CycleInS = JBXVStmProcGetRsDynRednRateUpdateCycle(cfg.EncOrigBitRate);
    // Until the cycle is full nothing is consumed, so the seconds and the sent bits keep building
    // up together.
    if (m.CurCntInS < m.CycleInS) {
        SP_TRACE(JBXV_TRACE_DEBUG, "chn %d, time has not reached, CurCntInS:%u, CycleInS:%u\n", static_cast<int>(chn),
                 m.CurCntInS, m.CycleInS);
        return 0u;
    }
    // Uses the seconds that really passed, not the nominal cycle, so a late call is still measured
    // fairly: 7 s at 512000 bit/s is a target of 3584000 bits.
    m.CycleTarBuff = static_cast<int32_t>(m.CurCntInS * cfg.EncOrigBitRate);
    // The target is the divisor just below, so a zero bit rate or zero seconds must stop here.
    if (m.CycleTarBuff == 0) {
        VM_LOG_ERR("pstSecCtrlEncMng->sdwCycleTarBuff is 0!\n");
        return 1u;
    }
    const int32_t his = __atomic_load_n(&m.CycleHisBuff, __ATOMIC_RELAXED);
    // Bits sent over target bits: 3763200 against 3584000 is 1.05, meaning 5 % too much was sent.
    m.fLastBandRate = static_cast<float>(his) / static_cast<float>(m.CycleTarBuff);
    m.fMaxBandRate = std::max(m.fMaxBandRate, m.fLastBandRate);
    m.fAllowBandRate = JBXVStmProcGetAllowBandRateByCallBitRate(cfg.FlowCtrlMode, cfg.udwCallBitRate);
    // Only an open channel whose scheme has the dynamic Reed-Solomon tables (SEC6, or RS on H.265 or
    // H.264 High) trims its redundancy; STND, TND, static RS and a closed channel keep the parameters
    // their loss level gave. Their cycle is still accounted so the bit count stays bounded, but no
    // step is taken and no table is looked up: STND has no such table, so the lookup would fail on
    // every cycle and a rate report would follow from parameters the encoder never uses.
    const bool trims = JBXVStmProcIsSecDynamicRs(c) != 0u;
    if (trims) {
        m.DynRednRate = JBXVStmProcCalcRsDynRednRate(m.fLastBandRate, m.fAllowBandRate, m.DynRednRate);
    }
    // VSPS keeps adding while the cycle accounts: the allowed bits come off what is there now.
    const int32_t paid = static_cast<int32_t>((m.fAllowBandRate + 0.05f) * static_cast<float>(m.CycleTarBuff));
    int32_t cur = __atomic_load_n(&m.CycleHisBuff, __ATOMIC_RELAXED);
    // A failed exchange reloads cur, so the subtraction is redone on the latest count and no bits
    // added meanwhile are lost. With a share of 0.92 about 3476480 bits come off the 3763200, and
    // some 286720 carry over to the next cycle. The floor of 0 means unused share is not saved up
    // as credit.
    while (!__atomic_compare_exchange_n(&m.CycleHisBuff, &cur, std::max(0, cur - paid), true, __ATOMIC_RELAXED,
                                        __ATOMIC_RELAXED)) {
    }
    // Reset before the early return, so channels that do not trim begin a new cycle as well.
    m.CurCntInS = 0u;
    if (!trims) {
        SP_TRACE(JBXV_TRACE_DEBUG, "chn %d, udwSecCap %u, SecOpenFlag %u: no dynamic redundancy\n",
                 static_cast<int>(chn), cfg.udwSecCap, m.SecOpenFlag);
        return 0u;
    }
    const uint32_t rc = JBXVSecSetDynamicEncPar(c, 0u, 0u, 0u);
    if (rc != 0u) {
        VM_LOG_ERR("set dynamic rs error! chn: %d, sdwRtnVal: %u.\n", static_cast<int>(chn), 1u);
        return 1u;
    }
    // Rates are sent again only when the redundancy really moved. The frame rate is left alone
    // here, unlike after a change of level.
    if (m.NewRednRate != m.TotalRednRate) {
        m.TotalRednRate = m.NewRednRate;
        SP_TRACE(JBXV_TRACE_INFO, "chn%d, LastBandRate%f, LastBandRate%f, MaxBandRate%f, DynRednRate%d, TotalRednRate%d",
                 static_cast<int>(chn), static_cast<double>(m.fLastBandRate), static_cast<double>(m.fAllowBandRate),
                 static_cast<double>(m.fMaxBandRate), static_cast<int>(m.DynRednRate),
                 static_cast<int>(m.TotalRednRate));
        (void)ReportAndLog(c, 1u, 0u, "JBXVSecReportBitandFrmRate error\n");
    }
    return 0u;
}

// ---- Bit rate and rate reports -----------------------------------------------------------------

uint32_t JBXVStmSecSetBitRate(StmProcSendChn *c, uint32_t bitRate)
{
    if (c == nullptr) {
        VM_LOG_ERR("pstSendChn is null.\n");
        return 1u;
    }
    StmProcEncConfig &cfg = c->stEncConfig;
    StmProcSecCtrlEncMng &m = c->SecCtrlEncMng;
    // Without an initialised encoder or a scheme this is a successful no-op, and the new bit rate
    // is not stored.
    if (m.EncInitFlg != 1u || cfg.udwSecCap == 0u) {
        return 0u;
    }
    if (m.pSecEncHandle == nullptr) {
        VM_LOG_ERR("error! secEncHandle is Null!");
        return 1u;
    }
    // Stored before the parameter functions run, as they are handed only the channel.
    cfg.udwEncBitRate = bitRate;
    const uint32_t cap = cfg.udwSecCap;
    if (cfg.udwEncProto == STMPROC_PROTO_H263) {
        if (cap != kCapTnd) {
            VM_LOG_ERR("JBXVStmSecSetBitRate:error! unknow H263 sec mode!\n");
            return 1u;
        }
        m.eVidSecType = cap;
        m.SecOpenFlag = 1u;
        // A refusal by a parameter function is logged and the rates are still reported. This holds
        // for every scheme below as well.
        if (JBXVSecH263SetTndPar(c) != 0u) {
            VM_LOG_ERR("set JBXVSecH263SetTndPar err!\n");
        }
    } else if (cfg.udwEncProto == STMPROC_PROTO_H264 || cfg.udwEncProto == STMPROC_PROTO_H265) {
        m.eVidSecType = cap;
        // Set ahead of the slice-size call at the end of this branch, which depends on it.
        m.SecOpenFlag = 1u;
        if (cap == kCapTnd) {
            if (JBXVSecH264SetTndPar(c) != 0u) {
                VM_LOG_ERR("set JBXVSecH264SetTndPar err!\n");
            }
        } else if (cap == kCapStnd) {
            if (JBXVSecH264SetSTndPar(c) != 0u) {
                VM_LOG_ERR("set JBXVSecH264SetSTndPar err!\n");
            }
        } else if (cap == kCapRs) {
            // The same split as in JBXVStmProcIsSec3DynamicRs: High profile and H.265 take the
            // dynamic tables, other H.264 the static ones.
            if (SendsHighProfile(c)) {
                (void)JBXVSecSetDynamicEncPar(c, 0u, 0u, 0u);
                m.TotalRednRate = m.NewRednRate;
            } else if (JBXVSecH264SetRsEncPar(c) != 0u) {
                VM_LOG_ERR("set JBXVSecH264SetRsEncPar err!\n");
            }
        } else if (cap == kCapSec6) {
            if (JBXVSecSetDynamicEncPar(c, 0u, 0u, 0u) != 0u) {
                VM_LOG_ERR("set JBXVSecSetDynamicEncPar err!\n");
            }
            m.TotalRednRate = m.NewRednRate;
        } else {
            VM_LOG_ERR("JBXVStmSecSetBitRate:error! unknow H264 sec mode!\n");
            return 1u;
        }
        const uint32_t rc = JBXVStmProcSetMaxSliceSize(c);
        if (rc != 0u) {
            VM_LOG_ERR("SetMaxSliceSize %d failed. udwChnID %d, sdwRtnVal %d.\n", static_cast<int>(rc),
                       static_cast<int>(c->stChnPublic.udwChnID), static_cast<int>(rc));
        }
    } else {
        VM_LOG_ERR("JBXVStmSecSetBitRate:error! unknow video protocol!\n");
        return 1u;
    }
    // Comes last because it sends the EncReal values, not the udwEncBitRate stored above.
    const uint32_t rc = JBXVSecReportBitandFrmRate(c, 1u, 1u);
    if (rc != 0u) {
        VM_LOG_ERR("send msg to  enc failed. udwChnID %d, sdwRtnVal %d.\n", static_cast<int>(c->stChnPublic.udwChnID),
                   static_cast<int>(rc));
        return 1u;
    }
    return 0u;
}

uint32_t JBXVSecReportBitandFrmRate(StmProcSendChn *c, uint32_t reportAirAux, uint32_t adjustFrameRate)
{
    const StmProcEncConfig &cfg = c->stEncConfig;
    if (adjustFrameRate != 0u) {
        const uint32_t a = JBXVStmProcAdjustFrameRate(c);
        SP_TRACE(JBXV_TRACE_DEBUG, "AdjFrmRate %u %u. RealBitrate = %u\n", a, c->EncFrmRateInit, c->EncRealBitRate);
        // The adjusted frame rate never exceeds the initial one, and a result of 0 leaves the
        // previous rate in force.
        const uint32_t r = std::min(a, c->EncFrmRateInit);
        if (r != 0u) {
            c->EncRealFrmRate = r;
        }
    }
    c->EncReportBitrate = c->EncRealBitRate;
    // The floor of 200 keeps both the divisor and rtpLen - 50 positive in the scaling below.
    const uint32_t rtpLen = std::max(c->EncRealMaxSliceSize, kMinRtpLen);
    const bool shortPackets = rtpLen < 1000u;
    const bool paysHeaders = cfg.FlowCtrlMode == 1u || cfg.udwCallBitRate > 2048000u || cfg.udwStmType == 0u;
    const bool noRs = cfg.udwSecCap != kCapRs && cfg.udwSecCap != kCapSec6;
    // Short packets spend a larger part of the bit rate on headers, so 50 bytes per packet are
    // taken off the reported rate: with 600-byte packets 1000000 becomes 916666. The product needs
    // 64 bits, since 8000000 times 950 is already beyond 32.
    if (shortPackets && (paysHeaders || noRs)) {
        c->EncReportBitrate =
            static_cast<uint32_t>(static_cast<uint64_t>(c->EncRealBitRate) * (rtpLen - 50u) / rtpLen);
        reportAirAux = 1u;
    }
    SP_TRACE(JBXV_TRACE_DEBUG, "set udwRtpLen= %u MaxSlice = %u ReportBitrate = %u bReportAiraux =%u!\n", rtpLen,
             c->EncRealMaxSliceSize, c->EncReportBitrate, reportAirAux);
    const uint32_t rec[4] = {c->stChnPublic.udwChnCdcNo, 0u, c->EncRealFrmRate, c->EncReportBitrate};
    JbxvStmProcMsg up{};
    up.udwBufID = JBXV_BUFFER_QMSG;
    up.usMsgID = VID_SUB_UPDATE_ENC_PARAMS;
    // The application is told first, and a failure here returns before the codec or main control
    // hears of the new rates.
    uint32_t rc = JBXVStmProcChnSendMsgToAPP(&up, 0u, rec, static_cast<int32_t>(sizeof rec));
    if (rc != 0u) {
        VM_LOG_ERR("error! udwRet %d!\n", static_cast<int>(rc));
        return 1u;
    }
    // Stream type 2 is reported to main control and leaves through this branch, so the codec
    // message below is for the other types only.
    if (cfg.udwStmType == 2u) {
        if (reportAirAux != 1u) {
            return 0u;
        }
        uint32_t b = c->EncReportBitrate;
        if (cfg.FlowCtrlMode == 1u) {
            // Flow-control mode 1 keeps back a further tenth: 916666 becomes 824999. This value,
            // not the unreduced one, is remembered for the comparison below.
            b = static_cast<uint32_t>(static_cast<uint64_t>(b) * 90u / 100u);
        }
        if (b == c->EncAirAuxBitrate) {
            return 0u;
        }
        c->EncAirAuxBitrate = b;
        JbxvStmProcMsg air{};
        air.usMsgID = kMsgAirAuxRate;
        air.usSubMsgID = static_cast<uint16_t>(cfg.udwEncNo);
        air.ulParam1 = c->EncRealFrmRate;
        air.ulParam2 = b;
        rc = JBXVStmProcChnSendMsgToAPP(&air, 0u, nullptr, 0);
        if (rc != 0u) {
            VM_LOG_ERR("send Chg Fr&Br msg to VSCTL Failed. udwChnID %d\n", static_cast<int>(c->stChnPublic.udwChnID));
            return 1u;
        }
        SP_TRACE(JBXV_TRACE_INFO, "set AirAux Fr(%u) Br(%u) OK!\n", c->EncRealFrmRate, b);
        return 0u;
    }
    StmProcEncParam p{};
    p.udwEncNo = cfg.udwEncNo;
    p.udwEncFrmRate = c->EncRealFrmRate;
    p.udwBitRate = c->EncReportBitrate;
    p.udwSecEncRefNo = 0xFFFFFFFFu;
    JbxvStmProcMsg m{};
    m.ulSenderPid = TASKIDX_VSPC;
    m.ulReceiverPid = TASKIDX_VCODEC;
    m.udwBufID = JBXV_BUFFER_QMSG;
    m.usMsgID = MSG_STMPROC_M3_SET_SEC_ENC_PARAMS;
    rc = JBXVStmProcAdaptSendMsg(&m, cfg.udwEncCpuId, &p, static_cast<int32_t>(sizeof p));
    if (rc != 0u) {
        VM_LOG_ERR("send msg to  enc failed. udwChnID %d.\n", static_cast<int>(c->stChnPublic.udwChnID));
        return 1u;
    }
    SP_TRACE(JBXV_TRACE_DEBUG, "set OK!\n");
    return 0u;
}

// Acts only on H.264 and H.265 with a scheme chosen and protection open. Otherwise it returns 0
// without touching the packer, so callers need not check first.
uint32_t JBXVStmProcSetMaxSliceSize(StmProcSendChn *c)
{
    const StmProcEncConfig &cfg = c->stEncConfig;
    if ((cfg.udwEncProto != STMPROC_PROTO_H264 && cfg.udwEncProto != STMPROC_PROTO_H265) || cfg.udwSecCap == 0u ||
        c->SecCtrlEncMng.SecOpenFlag == 0u) {
        return 0u;
    }
    if (c->pRfc3984Handle != nullptr) {
        Rfc3984ChnParam p{};
        // The slice limit does not include the 12-byte fixed RTP header while the packer's limit
        // does, so a slice size of 1400 is passed as 1412.
        p.udwMaxPackSize = c->EncRealMaxSliceSize + kRtpHead;
        SP_TRACE(JBXV_TRACE_DEBUG, "udwMaxPackSize[%u], ChnID[%u]", p.udwMaxPackSize, c->stChnPublic.udwChnID);
        const int32_t rc = Rfc3984Control(c->pRfc3984Handle, RFC3984_CMD_SET_MAX_PACK_SIZE, &p);
        if (rc != 0) {
            VM_LOG_ERR("Rfc3984Control error! ret[0x%x]\n", static_cast<uint32_t>(rc));
        }
    }
    SP_TRACE(JBXV_TRACE_DEBUG, "set OK!\n");
    return 0u;
}
