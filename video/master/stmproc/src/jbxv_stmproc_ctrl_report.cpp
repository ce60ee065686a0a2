// VSPC's passage of the codec's state reports to main control: the encoder report (0x2015) and
// the decoder report (0x2016) get the FEC words only the stream processing knows, the decoder
// format report (0x200e) is kept in the receive channel; periodic statistics of both go to the
// O&M log.
#include <cstdio>
#include <cstring>

#include "jbxv_secctrl.h"
#include "jbxv_stmproc_internal.h"
#include "stmproc_records.h"
#include "vyra_video_log.h"
#include "vyra_video_stmproc.h"

namespace {

// Codec numbers from these limits up are still served and forwarded, but get no snapshots and no
// snapshot lines, because the arrays below are indexed directly by codec number.
constexpr uint32_t kEncSnapshotEncs = 12u;
constexpr uint32_t kDecSnapshotDecs = 28u;
// The intervals from here to kDecTenMinutes count the status reports of one channel, not seconds.
// The log text calls 300 reports ten minutes, which fits one report every two seconds; at another
// pace the wording and the real span drift apart.
constexpr uint32_t kEncFirstSnap = 15u;
constexpr uint32_t kEncSecondSnap = 30u;
constexpr uint32_t kEncCycle = 45u;
constexpr uint32_t kDecSnapEvery = 15u;
constexpr uint32_t kDecLineEvery = 30u;
constexpr uint32_t kDecTenMinutes = 300u;
constexpr uint32_t kTimeText = 64u;
// Decode error counters in the report: SPS, PPS, slice header, missing reference, VPS, fatal,
// macroblock, slice, lost, I-frame request, other.
enum : uint32_t {
    kErrSps,
    kErrPps,
    kErrSliceHdr,
    kErrMissRef,
    kErrVps,
    kErrFatal,
    kErrMb,
    kErrSlice,
    kErrLost,
    kErrReqI,
    kErrOther,
    // Stands behind the eleven counters, so its value, 11, is their number. It sizes the
    // difference array and bounds the loop in JBXVStmProcRecordDecErr. A new counter belongs
    // before it, at the position it has in the report's errCnt.
    kErrFaultLine
};
// Histogram buckets of the report (>= 3000, 1000-2999, 650-999, 400-649, 200-399, 100-199,
// 50-99 ms) as the log names them: 50, 100, 200, 300, 500 ms and 1 s.
constexpr uint32_t kHistOfLine[6] = {6u, 5u, 4u, 3u, 2u, 1u};

// Holds values rather than references into the channel, because the line is written 30 reports
// after the first snapshot, when the channel and the codec's words have moved on.
struct EncSnapshot {
    uint32_t stmType, width, height, frameRate, bitRate, secCap, iReq, iEnc, gamut, rr, lost, frames;
    char time[kTimeText];
};
struct DecSnapshot {
    uint32_t stmType, width, height, viFr, voFr, vpFr, bitRate, secCap, iReq, iDec;
    // img comes from the output histogram and stm from the input one, both already in the order of
    // the log line: index 0 is the 50 ms column, index 5 the 1 s column.
    uint32_t img[6], stm[6];
    char time[kTimeText];
};

// The first index is the encoder number, the second the place in the cycle: 0 for the 15th report,
// 1 for the 30th. A decoder needs only one entry, as its line pairs the stored snapshot with the
// live report. Entries start zeroed and are overwritten, not cleared. Nothing here locks them, so
// reports of one codec must be handled one at a time.
EncSnapshot g_encSnap[kEncSnapshotEncs][2];
DecSnapshot g_decSnap[kDecSnapshotDecs];

// Returns the message's buffer, and does nothing for a type other than 1 or a zero address. Each
// report function calls it last and only after the send succeeded; when one of them returns 1, the
// buffer has not been returned here.
void GiveBack(const JbxvStmProcMsg *msg)
{
    if (msg->MsgType == 1u && msg->ulParam1 != 0u) {
        (void)JBXVStmProcAdaptRtnBuf(reinterpret_cast<void *>(msg->ulParam1), msg->ulParam2, msg->udwBufID);
    }
}

// The error text of a recovery-failure line.
const char *RecoverFailText()
{
    return "FEC recovery failed";
}

// The difference of two readings of a counter that only grows; a smaller new value means it
// wrapped (the log statistic counts one short of the modular difference then).
uint32_t CounterDiff(uint32_t last, uint32_t now)
{
    // With last = 0xFFFFFFFE and now = 1 the wrapped branch gives 1 + 1 = 2. Without a wrap, last
    // = 100 and now = 130 give 30, and equal readings give 0.
    return now >= last ? now - last : 0xFFFFFFFFu - last + now;
}

// Joins the channel's settings and I-frame request count with the codec's own measurements. RR is
// the codec's value, because JBXVStmProcReportEncStatue takes its snapshots before it puts the FEC
// total into udwRR.
EncSnapshot TakeEncSnapshot(const StmProcSendChn &c, const StmProcEncStatus &r)
{
    EncSnapshot s{};
    s.stmType = c.stEncConfig.udwStmType;
    s.width = r.udwWidth;
    s.height = r.udwHeight;
    s.frameRate = r.udwRealFrmRate;
    s.bitRate = r.udwRealBitRate;
    s.secCap = c.stEncConfig.udwSecCap;
    s.iReq = c.IRequestNum;
    s.iEnc = r.udwIEncNum;
    s.gamut = r.udwColorGamut;
    s.rr = r.udwRR;
    s.lost = r.udwLostRate;
    s.frames = r.udwFrameNum;
    // The time text is fixed now, so a line written many reports later still shows when each of
    // its parts was measured.
    JBXV_GetLogTime(s.time, kTimeText);
    return s;
}

// The decoder's counterpart of TakeEncSnapshot. Stream type and security setting are read from
// stDecConfig, a word array indexed by the kDecCfg constants, not from named fields.
DecSnapshot TakeDecSnapshot(const StmProcRecvChn &c, const StmProcDecStatus &r)
{
    DecSnapshot s{};
    s.stmType = c.stDecConfig[kDecCfgStmType];
    s.width = r.width;
    s.height = r.height;
    // The log names ViFR, VoFR and VpFR belong to these three report words in this order; swapping
    // them would mislabel the line without any error.
    s.viFr = r.stmFr[0];
    s.voFr = r.stmFr[1];
    s.vpFr = r.outFr;
    s.bitRate = r.bitRate;
    s.secCap = c.stDecConfig[kDecCfgSecCap];
    s.iReq = c.IRequestNum;
    s.iDec = r.decI;
    for (uint32_t i = 0; i < 6u; ++i) {
        // Turns the report's order, longest delay first, into the line's order, shortest first: i
        // = 0 reads bucket 6 (50-99 ms) and i = 5 reads bucket 1 (1000-2999 ms). Bucket 0, for
        // 3000 ms and more, is not copied.
        s.img[i] = r.outHist[kHistOfLine[i]];
        s.stm[i] = r.inHist[kHistOfLine[i]];
    }
    JBXV_GetLogTime(s.time, kTimeText);
    return s;
}

// The three-part line of an encoder's cycle: its two snapshots and the report that ends it.
void WriteEncCycleLine(uint32_t encNo, const EncSnapshot &a, const EncSnapshot &b, const EncSnapshot &cur)
{
    // The arguments match the format by position alone: the encoder number, then three groups of
    // twelve values in the same order. A field added to one group has to be added at the same
    // place in the other two and in the format, or the later values print under wrong names.
    VM_LOG_INFO("EncNo[%u] %s StmType[%u] [W,H]=[%u,%u] FR[%u] BR[%u] Sec[%u] IReq[%u] IEnc[%u] RR[%u] Lost[%u] "
                "FrNum[%u]    %s StmType[%u] [W,H]=[%u,%u] FR[%u] BR[%u] Sec[%u] IReq[%u] IEnc[%u] RR[%u] "
                "Lost[%u]  FrNum[%u]    %s StmType[%u] [W,H]=[%u,%u] FR[%u] BR[%u] Sec[%u] IReq[%u] IEnc[%u] "
                "RR[%u] Lost[%u]  FrNum[%u]",
                encNo, a.time, a.stmType, a.width, a.height, a.frameRate, a.bitRate, a.secCap, a.iReq, a.iEnc,
                a.rr, a.lost, a.frames, b.time, b.stmType, b.width, b.height, b.frameRate, b.bitRate, b.secCap,
                b.iReq, b.iEnc, b.rr, b.lost, b.frames, cur.time, cur.stmType, cur.width, cur.height,
                cur.frameRate, cur.bitRate, cur.secCap, cur.iReq, cur.iEnc, cur.rr, cur.lost, cur.frames);
}

// a is the snapshot stored 15 reports earlier and b the present one; they fill the first line. c
// and r feed the second line, which shows the current report alone.
void WriteDecLines(uint32_t decNo, const DecSnapshot &a, const DecSnapshot &b, const StmProcRecvChn &c,
                   const StmProcDecStatus &r)
{
    VM_LOG_INFO("DecNo[%u] %s StmType[%u] [W,H]=[%u,%u] ViFR[%u] VoFR[%u] VpFR[%u] BR[%u] Sec[%u] IReq[%u] IDec[%u] "
                "Time[Img-Stm]:50[%d-%d] 100[%d-%d] 200[%d-%d] 300[%d-%d] 500[%d-%d] 1s[%d-%d]    %s StmType[%u] "
                "[W,H]=[%u,%u] ViFR[%u] VoFR[%u] VpFR[%u] BR[%u] Sec[%u] IReq[%u] IDec[%u] Time[Img-Stm]:50[%d-%d] "
                "100[%d-%d] 200[%d-%d] 300[%d-%d] 500[%d-%d] 1s[%d-%d]",
                decNo, a.time, a.stmType, a.width, a.height, a.viFr, a.voFr, a.vpFr, a.bitRate, a.secCap, a.iReq,
                a.iDec, static_cast<int>(a.img[0]), static_cast<int>(a.stm[0]), static_cast<int>(a.img[1]),
                static_cast<int>(a.stm[1]), static_cast<int>(a.img[2]), static_cast<int>(a.stm[2]),
                static_cast<int>(a.img[3]), static_cast<int>(a.stm[3]), static_cast<int>(a.img[4]),
                static_cast<int>(a.stm[4]), static_cast<int>(a.img[5]), static_cast<int>(a.stm[5]), b.time,
                b.stmType, b.width, b.height, b.viFr, b.voFr, b.vpFr, b.bitRate, b.secCap, b.iReq, b.iDec,
                static_cast<int>(b.img[0]), static_cast<int>(b.stm[0]), static_cast<int>(b.img[1]),
                static_cast<int>(b.stm[1]), static_cast<int>(b.img[2]), static_cast<int>(b.stm[2]),
                static_cast<int>(b.img[3]), static_cast<int>(b.stm[3]), static_cast<int>(b.img[4]),
                static_cast<int>(b.stm[4]), static_cast<int>(b.img[5]), static_cast<int>(b.stm[5]));
    // The counts in the ErrType part come from the baseline that JBXVStmProcRecordDecErr last
    // stored, so they are totals up to that moment and stay the same until it stores again.
    const uint32_t *last = c.stDecErrLast;
    VM_LOG_INFO("DEBUG: DecNo[%u] ErrType[#%x] ErrCount[%u] ErrOneMin[%u] [A-R-E][%u-%u-%u] SecFail[%u] ErrI[%u] "
                "ErrP[%u] Over300ms[Img-Stm][%u-%u] ErrType[lost[%u]-sps[%u]-pps[%u]-sliceH[%u]-missRef[%u]-vps[%u]-"
                "Fatal[%u]-mb[%u]-slice[%u]-other[%u] NoDecDataCnt[%u]]",
                decNo, r.decErr, r.decErr2, r.errInOneMin, r.decAll, r.decOk, r.decErr, r.secRecoverFail, r.errI,
                r.errP, r.outSlow, r.inSlow, last[kErrLost], last[kErrSps], last[kErrPps], last[kErrSliceHdr],
                last[kErrMissRef], last[kErrVps], last[kErrFatal], last[kErrMb], last[kErrSlice], last[kErrOther],
                r.noDecode);
}

// Sends the record with a copy of the message, so whatever the send does to that copy, the
// caller's msg keeps the address, length and buffer number GiveBack needs. The callers take any
// result but 0 as failure.
uint32_t SendToApp(JbxvStmProcMsg *msg, const void *rec, uint32_t length)
{
    JbxvStmProcMsg out = *msg;
    return JBXVStmProcChnSendMsgToAPP(&out, 0u, rec, static_cast<int32_t>(length));
}

}  // namespace

// last is the baseline of the previous period and current the running totals. Both must have room
// for JBXV_STMPROC_DEC_ERR_NUM words, as the closing copy moves that many. A null argument makes
// the call do nothing.
void JBXVStmProcRecordDecErr(uint32_t decNo, uint32_t *last, const uint32_t *current, const StmProcRecvChn *recvChn)
{
    if (last == nullptr || current == nullptr || recvChn == nullptr) {
        return;
    }
    // A channel without a frame number logs nothing, yet its baseline still moves on below, so
    // errors counted in that time do not turn up in a later period's line.
    if (recvChn->stRunInfo.udwFrameNo != 0u) {
        uint32_t d[kErrFaultLine];
        for (uint32_t i = 0; i < kErrFaultLine; ++i) {
            d[i] = CounterDiff(last[i], current[i]);
        }
        SP_TRACE(JBXV_TRACE_INFO,
                 "last 10 minute, decoder[%d] fault:[SPS->%u][PPS->%u][SliceHdr->%u][MissRef->%u][VPS->%u]"
                 "[Fatal->%u][MB->%u][Slice->%u][Lost->%u][ReqI->%u][Other->%u]",
                 static_cast<int>(decNo), d[kErrSps], d[kErrPps], d[kErrSliceHdr], d[kErrMissRef], d[kErrVps],
                 d[kErrFatal], d[kErrMb], d[kErrSlice], d[kErrLost], d[kErrReqI], d[kErrOther]);
        VM_LOG_INFO("last 10 minute, decoder[%d] fault:[SPS->%u][PPS->%u][SliceHdr->%u][MissRef->%u][VPS->%u]"
                    "[Fatal->%u][MB->%u][Slice->%u][Lost->%u][ReqI->%u][Other->%u]",
                    static_cast<int>(decNo), d[kErrSps], d[kErrPps], d[kErrSliceHdr], d[kErrMissRef], d[kErrVps],
                    d[kErrFatal], d[kErrMb], d[kErrSlice], d[kErrLost], d[kErrReqI], d[kErrOther]);
    }
    // Has to come after the differences are taken; copied earlier, every one of them would be 0.
    std::memcpy(last, current, JBXV_STMPROC_DEC_ERR_NUM * sizeof(uint32_t));
}

// Runs once for each decoder report, so its pace is that of the reports and no timer drives it
// here. The record must already carry the FEC words, because WriteDecLines prints secRecoverFail
// from it.
void JBXVStmProcDecTimerTask(StmProcDecStatus *decStatus)
{
    if (decStatus == nullptr) {
        return;
    }
    StmProcRecvChn *c = JBXVStmProcGetOneRecvChnMgnt(decStatus->decNo);
    if (c == nullptr) {
        return;
    }
    const uint32_t decNo = decStatus->decNo;
    // Read before the flag is set further down. The first report of a channel thus makes the
    // recovery-failure check at once and sets its baseline, instead of waiting for report 300.
    const bool first = c->bRecoverFailLogged == 0u;
    c->udwDecReportTick += 1u;
    const uint32_t t = c->udwDecReportTick;
    if (decNo < kDecSnapshotDecs) {
        // 30 is tested before 15 because every multiple of 30 is one of 15 too. Snapshots are
        // therefore taken at 15, 45, 75 and lines written at 30, 60, 90, each with the snapshot
        // from 15 reports before.
        if (t % kDecLineEvery == 0u) {
            if (c->stRunInfo.udwFrameNo != 0u) {
                WriteDecLines(decNo, g_decSnap[decNo], TakeDecSnapshot(*c, *decStatus), *c, *decStatus);
            }
        } else if (t % kDecSnapEvery == 0u) {
            g_decSnap[decNo] = TakeDecSnapshot(*c, *decStatus);
        }
    }
    if (t % kDecTenMinutes == 0u || first) {
        // The counter is read once, so the difference and the new baseline rest on the same value
        // even if it rises in between.
        const uint32_t now = c->udwRecoverFailNum;
        const uint32_t diff = CounterDiff(c->udwLastRecoverFailNum, now);
        c->udwLastRecoverFailNum = now;
        c->udwRecoverFailDiff = diff;
        if (diff != 0u) {
            VM_LOG_ERR("The last ten minutes,after sec decoder[%d] recoverfail is [%u][%s]", static_cast<int>(decNo),
                       diff, RecoverFailText());
        }
        c->bRecoverFailLogged = 1u;
    }
    if (t % kDecTenMinutes == 0u) {
        // Follows the line output above, since at report 300 WriteDecLines still prints the old
        // baseline that this call replaces.
        JBXVStmProcRecordDecErr(decNo, c->stDecErrLast, decStatus->errCnt, c);
        // 300 is a multiple of 15 and 30, so restarting from 0 here cuts no shorter interval
        // short.
        c->udwDecReportTick = 0u;
    }
}

// Copies the codec's report, logs it, replaces the FEC and bit-rate words from the send channel
// and forwards the copy; the codec's buffer itself is not changed. A bad message, an encoder
// number without a channel or a failed send gives 1.
uint32_t JBXVStmProcReportEncStatue(JbxvStmProcMsg *msg)
{
    // The length test protects the copy below, which always reads a whole record. A longer buffer
    // passes, and its surplus is ignored.
    if (msg == nullptr || msg->ulParam1 == 0u || msg->ulParam2 < sizeof(StmProcEncStatus)) {
        VM_LOG_ERR("Got null msg pointer.\n");
        return 1u;
    }
    StmProcEncStatus rec;
    std::memcpy(&rec, reinterpret_cast<const void *>(msg->ulParam1), sizeof rec);
    StmProcSendChn *c = JBXVStmProcGetOneSendChnMgnt(rec.udwEncNo);
    if (c == nullptr) {
        VM_LOG_ERR("can't get a send channel mgnt. udwEncNo %d.\n", static_cast<int>(rec.udwEncNo));
        return 1u;
    }
    const StmProcSecCtrlEncMng &m = c->SecCtrlEncMng;
    // Counted before the send, so a report that main control does not get still advances the
    // statistics cycle.
    c->udwReportCnt += 1u;
    if (rec.udwEncNo < kEncSnapshotEncs) {
        EncSnapshot(&snap)[2] = g_encSnap[rec.udwEncNo];
        if (c->udwReportCnt == kEncFirstSnap) {
            snap[0] = TakeEncSnapshot(*c, rec);
        } else if (c->udwReportCnt == kEncSecondSnap) {
            snap[1] = TakeEncSnapshot(*c, rec);
        } else if (c->udwReportCnt >= kEncCycle) {
            // Report 45 closes the line and is not stored itself. With the count back at 0, the
            // next line is again built from reports 15, 30 and 45.
            WriteEncCycleLine(rec.udwEncNo, snap[0], snap[1], TakeEncSnapshot(*c, rec));
            c->udwReportCnt = 0u;
        }
    } else if (c->udwReportCnt >= kEncCycle) {
        // Encoders without a snapshot entry write no line, but their count restarts as well and
        // stays in the same range.
        c->udwReportCnt = 0u;
    }
    SP_TRACE(JBXV_TRACE_DEBUG, "EncNo %d, Pt %d, Fmt %d, ViFR %d, RFR %d, RBR %d, Wd %d, Ht %d, Gamut %d, RR %d",
             static_cast<int>(rec.udwEncNo), static_cast<int>(rec.udwEncProto), static_cast<int>(rec.udwEncFormat),
             static_cast<int>(rec.udwViFramRate), static_cast<int>(rec.udwRealFrmRate),
             static_cast<int>(rec.udwRealBitRate), static_cast<int>(rec.udwWidth), static_cast<int>(rec.udwHeight),
             static_cast<int>(rec.udwColorGamut), static_cast<int>(rec.udwRR));
    // From here on the codec's words are overwritten. The snapshots and the trace above show its
    // own RR, while main control receives the FEC total.
    rec.udwRR = m.TotalRednRate;
    rec.SecMaxTime = m.SecMaxTime;
    rec.SecMinTime = m.SecMinTime;
    rec.SecMeanTime = m.SecMeanTime;
    rec.SecCurTime = m.SecCurTime;
    rec.EncTotleSize = c->EncTotleSize;
    rec.RedBytesOut = m.SecRedBytes;
    rec.udwMaxBitRate = c->stEncConfig.udwMaxBitRate;
    rec.udwMinBitRate = c->stEncConfig.udwMinBitRate;
    rec.udwInitBitRate = c->stEncConfig.EncOrigBitRate;
    rec.secOverTimeCnt = m.secOverTimeCnt;
    SP_TRACE(JBXV_TRACE_DEBUG, "RedBytesOut[%llu] SecMaxTime[%u] SecMinTime[%u] SecCurTime[%u] secOverTimeCnt[%u]",
             static_cast<unsigned long long>(rec.RedBytesOut), rec.SecMaxTime, rec.SecMinTime, rec.SecCurTime,
             rec.secOverTimeCnt);
    if (SendToApp(msg, &rec, sizeof rec) != 0u) {
        VM_LOG_ERR("fail to send enc statue msg to APP, udwEncNo %d.\n", static_cast<int>(rec.udwEncNo));
        return 1u;
    }
    GiveBack(msg);
    return 0u;
}

// Takes the same path as the encoder report, except that the FEC words go in before the statistics
// run, as those print one of them. An unusable message returns 1 without a log line.
uint32_t JBXVStmProcReportDecStatue(JbxvStmProcMsg *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0u || msg->ulParam2 < sizeof(StmProcDecStatus)) {
        return 1u;
    }
    StmProcDecStatus rec;
    std::memcpy(&rec, reinterpret_cast<const void *>(msg->ulParam1), sizeof rec);
    StmProcRecvChn *c = JBXVStmProcGetOneRecvChnMgnt(rec.decNo);
    if (c == nullptr) {
        VM_LOG_ERR("can't get a send channel mgnt. udwDecNo %d.\n", static_cast<int>(rec.decNo));
        return 1u;
    }
    const StmProcSecCtrlDecMng &m = c->SecCtrlDecMng;
    rec.SecMaxTime = m.SecMaxTime;
    rec.SecMinTime = m.SecMinTime;
    rec.SecMeanTime = m.SecMeanTime;
    rec.SecCurTime = m.SecCurTime;
    rec.secRecvRed[0] = m.udwSecStat[0];
    rec.secRecvRed[1] = m.udwSecStat[1];
    rec.secRecvOverTime = 0u; // the receive side keeps no over-time count
    rec.secRecoverFail = c->udwRecoverFailNum;
    JBXVStmProcDecTimerTask(&rec);
    SP_TRACE(JBXV_TRACE_DEBUG,
             "udwDecNo %d, Pt %d, Fmt %d, ViFR %d, VoFR %d, VpFR %d, RBR %d, Wd %d, Ht %d, CD %d, CG %d, DR %d, "
             "Err %d, secRecoverFail %u!\n",
             static_cast<int>(rec.decNo), static_cast<int>(rec.proto), static_cast<int>(rec.cfgWord60),
             static_cast<int>(rec.stmFr[0]), static_cast<int>(rec.stmFr[1]), static_cast<int>(rec.outFr),
             static_cast<int>(rec.bitRate), static_cast<int>(rec.width), static_cast<int>(rec.height),
             static_cast<int>(rec.colorDepth), static_cast<int>(rec.colorGamut), static_cast<int>(rec.dynamicRange),
             static_cast<int>(rec.decErr), rec.secRecoverFail);
    if (SendToApp(msg, &rec, sizeof rec) != 0u) {
        VM_LOG_ERR("fail to send enc statue msg to APP, udwDecNo %d.\n", static_cast<int>(rec.decNo));
        return 1u;
    }
    GiveBack(msg);
    return 0u;
}

// The record is forwarded unchanged; this function's own part is to keep the image format and
// frame rate in the receive channel.
uint32_t JBXVStmProcReportDecFormat(JbxvStmProcMsg *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0u || msg->ulParam2 < sizeof(StmProcDecParam)) {
        VM_LOG_ERR("pstDecParams is NULL\n");
        return 1u;
    }
    StmProcDecParam rec;
    std::memcpy(&rec, reinterpret_cast<const void *>(msg->ulParam1), sizeof rec);
    SP_TRACE(JBXV_TRACE_DEBUG, "-----------------before JBXVStmProcReportDecFormat--------------------");
    SP_TRACE(JBXV_TRACE_DEBUG, "after JBXVStmProcReportDecFormat udwDecNo=%d", static_cast<int>(rec.udwDecNo));
    // This loop only traces. It shows the codec number of each receive channel, or -1 where there
    // is none, which helps when the lookup after it finds no match.
    for (uint32_t i = 0; i < JBXV_STMPROC_RECV_CHN_NUM; ++i) {
        const StmProcRecvChn *r = JBXVStmProcGetOneRecvChnMgntByIdx(i);
        SP_TRACE(JBXV_TRACE_DEBUG, "print_report_codecId, i=%d, chnNo=%d----------\n", static_cast<int>(i),
                 r != nullptr ? static_cast<int>(r->stChnPublic.udwChnCdcNo) : -1);
    }
    StmProcRecvChn *c = JBXVStmProcGetOneRecvChnMgnt(rec.udwDecNo);
    if (c == nullptr) {
        VM_LOG_ERR("can't get a send channel mgnt. udwDecNo %d.\n", static_cast<int>(rec.udwDecNo));
        return 1u;
    }
    // Stored before the send, so the channel knows the new format even when the send fails and the
    // function returns 1.
    c->udwCurDecFormat = rec.udwImgFormat;
    c->udwCurDecFrmRate = rec.udwDecFrameRate;
    SP_TRACE(JBXV_TRACE_INFO, "udwDecNo %d account new format %d, fr %d, Width %d, Height %d, ColorD %d, ColorG %d, "
             "DynamicR %d!\n",
             static_cast<int>(rec.udwDecNo), static_cast<int>(rec.udwImgFormat), static_cast<int>(rec.udwDecFrameRate),
             static_cast<int>(rec.udwImgWidth), static_cast<int>(rec.udwImgHeight),
             static_cast<int>(rec.imgColorDepth), static_cast<int>(rec.imgColorGamut),
             static_cast<int>(rec.imgDynamicRange));
    const uint32_t rc = SendToApp(msg, &rec, sizeof rec);
    SP_TRACE(JBXV_TRACE_DEBUG, "-----------------after JBXVStmProcReportDecFormat ulRet=%d--------------------",
             static_cast<int>(rc));
    if (rc != 0u) {
        SP_TRACE(JBXV_TRACE_ERROR, "fail to send new dec format to APP, udwDecNo %u", rec.udwDecNo);
        return 1u;
    }
    GiveBack(msg);
    SP_TRACE(JBXV_TRACE_DEBUG, "-----------------after JBXVStmProcReportDecFormat--------------------");
    return 0u;
}
