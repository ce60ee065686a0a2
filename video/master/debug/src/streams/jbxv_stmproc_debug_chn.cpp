// The chninfo command of the stream-processing family: the send and receive channel reports,
// the payload packer and unpacker reports, the run report with the receive time tables and the
// process-wide statistics; the label=value lines they are made of.
//
// Every report reads the live channel records as they are (each value once, whole); the packer
// and unpacker objects are only reached under their table's lock, the one the stream processing
// holds while it creates or deletes a channel, so an object cannot be freed during its call.
#include <cstdio>
#include <cstring>

#include "jbxv_stmproc_chn.h"
#include "jbxv_stmproc_debug_internal.h"
#include "jbxv_stmproc_debug_lines.h"
#include "jbxv_stmproc_internal.h"
#include "rfc3984.h"
#include "video_master_internal.h"
#include "vyra_video_stmproc.h"
#include "vyra_video_stmproc_debug.h"

// The position is the statistic's number: Statistics prints entry i beside JBXVStmProcGetStat(i),
// so the order here must follow the counters. The extra last entry is an end marker and is not
// printed.
const char *const g_stStatInfo[JBXV_STMPROC_STAT_NUM + 1u] = {
    "STMPROC_RECV_FULL_FRAME", "STMPROC_FIND_NALU_HEADER", "STMPROC_FIRST_NALU_HEADER", "STMPROC_SECOND_NALU_HEADER",
    "STMPROC_LAST_NALU_HEADER", "STMPROC_3984_PACK_PROC", "STMPROC_3984_CLOSE_PROC", "STMPROC_3984_FU_A",
    "STMPROC_3984_STAP_A", "STMPROC_3984_SINGLE_PACK", "STMPROC_FUA_SINGLE_PACK", "STMPROC_FUA_BUFF_ERROR",
    "STMPROC_SEND_FULL_RTP", "STMPROC_SEC_ENC_PROC", "STMPROC_SEC_ENC_RETBUF", "STMPROC_SEC_ENC_PACK",
    "STMPROC_RECV_RTP_PACK", "STMPROC_SEC_DEC_TIMES", "STMPROC_SEC_DEC_RTP", "STMPROC_UNPACK_RTP_PROC",
    "STMPROC_UNPACK_FU_A", "STMPROC_UNPACK_STAP_A", "STMPROC_UNPACK_OTHER_PACK", "STMPROC_UNPACK_SINGLE_PACK",
    "STMPROC_UNPACK_UNVALID_PACK", "STMPROC_UNPACK_TO_RAWSTM", "STMPROC_DEC_FULL_FRAME", "STMPROC_UNPACK_LONG_FRAME",
    "STMPROC_UNPACK_H265_FU_A", "STMPROC_UNPACK_H265_STAP_A", "STMPROC_UNPACK_PACSI", "STMPROC_UNPACK_H265_SEI",
    "STMPROC_DEBUG_STAT_BUTT"};

const char kJbxvSpDashes[] = "--------------------------------------------------------------------------\r\n";

// ---- Lines ------------------------------------------------------------------------------------

bool JbxvSpCtxSink::Put(const char *text)
{
    // The text goes through "%s", so a percent sign inside a finished line is printed and not
    // taken as a conversion.
    return JbxvDbgPrintHelp(ctx_, "%s", text) == 0;
}

bool JbxvSpBufSink::Put(const char *text)
{
    const int32_t room = len_ - used_;
    // One byte of room holds just the terminator, so the sink counts as full at 1 and not first at
    // 0.
    if (room <= 1) {
        VM_TRACE_ERR("%s is %d.", room == 1 ? "maxLenToWrite" : "bufferLen", room);
        return false;
    }
    const int n = std::snprintf(buf_ + used_, static_cast<size_t>(room), "%s", text);
    if (n < 0 || n > room - 1) {
        // Cuts the half-written text off again, so the buffer still ends after the last complete
        // piece and Used stays correct.
        buf_[used_] = '\0';
        VM_TRACE_ERR("%s is %d.", "tempStrLen", -1);
        return false;
    }
    used_ += n;
    return true;
}

// Writes to the calling thread's accumulator, which has one addressee: call
// JbxvStmProcDbgPrintStart before the first line and JbxvStmProcDbgPrintSend after the last.
bool JbxvSpAccSink::Put(const char *text)
{
    return JbxvStmProcDbgPrint("%s", text) == 0;
}

// Builds the whole line locally and hands it to the sink in one piece, so a sink does not get part
// of a line. A label is padded to 20 characters but not cut: value 7 with width 6 takes 20 + 1 + 6
// + 2 = 29 characters, and a longer label shifts the rest of the line.
bool JbxvSpLine(JbxvSpSink &sink, std::initializer_list<JbxvSpField> fields)
{
    // Five unsigned fields of ten digits with labels up to 20 characters need 5 * 33 = 165 bytes,
    // so the reports' usual rows fit with space to spare.
    char line[640];
    size_t used = 0u;
    for (const JbxvSpField &f : fields) {
        const size_t room = sizeof line - used;
        int n;
        switch (f.kind) {
        // Signed values travel in the unsigned member as bits and are turned back here: 4294967295
        // prints as -1.
        case JbxvSpField::kSigned:
            n = std::snprintf(line + used, room, "%-20s=%*d  ", f.label, f.width, static_cast<int32_t>(f.u));
            break;
        case JbxvSpField::kFloat:
            n = std::snprintf(line + used, room, "%-20s=%*.3f  ", f.label, f.width, static_cast<double>(f.f));
            break;
        case JbxvSpField::kNamed:
            n = std::snprintf(line + used, room, "%-20s=%*u(%s)  ", f.label, f.width, f.u, f.text);
            break;
        case JbxvSpField::kText:
            n = std::snprintf(line + used, room, "%-20s=%s  ", f.label, f.text);
            break;
        // Plain unsigned fields, and a kind without a case of its own, are printed as unsigned
        // numbers.
        default:
            n = std::snprintf(line + used, room, "%-20s=%*u  ", f.label, f.width, f.u);
            break;
        }
        // A cut field drops the line altogether; the sink is not called and the caller gets false.
        if (n < 0 || static_cast<size_t>(n) >= room) {
            return false;
        }
        used += static_cast<size_t>(n);
    }
    // Carriage return, line feed and terminator need three bytes. The copy below starts on the
    // terminator of the last field, so the line end joins without a gap.
    if (sizeof line - used < 3u) {
        return false;
    }
    std::memcpy(line + used, "\r\n", 3u);
    return sink.Put(line);
}

// Date and time parts are padded with zeros to a fixed width, for example 2024-03-05 07:08:09.010,
// so that times in a column line up.
bool JbxvSpTimeLine(JbxvSpSink &sink, const char *label, const JbxvSysTime &t)
{
    char line[128];
    (void)std::snprintf(line, sizeof line, "%-20s=%4u-%02u-%02u %02u:%02u:%02u.%03u\r\n", label,
                        static_cast<unsigned>(t.year), static_cast<unsigned>(t.month), static_cast<unsigned>(t.day),
                        static_cast<unsigned>(t.hour), static_cast<unsigned>(t.minute),
                        static_cast<unsigned>(t.second), static_cast<unsigned>(t.millisecond));
    return sink.Put(line);
}

// Sends what the context has gathered in the output buffer, then marks it empty so that the next
// lines start at the beginning. With nothing gathered no send takes place.
void JbxvSpCtxFlush(JbxvDbgOutCtx *ctx)
{
    if (ctx->used > 0) {
        JbxvDbgSend(ctx, JbxvDbgOutBuf());
    }
    ctx->used = 0;
}

namespace {

// An array and not a pointer, so that sizeof gives its length: 26 bytes with the terminator, of
// which 25 are sent.
constexpr char kNoInfo[] = "This channel has no info.";
constexpr uint32_t kSendNum = JBXV_STMPROC_SEND_CHN_NUM;
constexpr uint32_t kRecvNum = JBXV_STMPROC_RECV_CHN_NUM;
// The unpacker report covers the first receive channels only.
constexpr uint32_t kUnpackNum = 12u;

// The format must contain exactly one integer conversion, since one value is passed and the
// compiler's format check is switched off here. A title longer than 255 characters is cut without
// an error.
bool Title(JbxvSpSink &sink, const char *format, uint32_t value)
{
    char line[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    (void)std::snprintf(line, sizeof line, format, value);
#pragma GCC diagnostic pop
    return sink.Put(line);
}

// Guards the block printers, which can be called on their own with any pointer. The traced name is
// fixed and does not tell which block was asked for.
bool NullChn(const void *chn)
{
    if (chn == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pStmProcSendChn");
        return true;
    }
    return false;
}

// ---- Receive channel blocks -----------------------------------------------------------------

// The decoder configuration a receive channel keeps, by its words.
uint32_t Cfg(const StmProcRecvChn &c, uint32_t word)
{
    // The configuration is addressed by word number and not by member, so the kDecCfg constants
    // must agree with the layout the stream processing writes.
    return c.stDecConfig[word];
}

bool RecvPublicBlock(JbxvSpSink &s, const StmProcRecvChn &c, uint32_t index)
{
    const StmProcChnPublic &p = c.stChnPublic;
    // The chain stops at the first part the sink refuses. The result is carried in ok through the
    // following lines, so nothing is added after a missing part and the caller learns that the
    // block is incomplete.
    bool ok = Title(s, "^^^^VidStmProc Recv Channel, udwNO = %4u^^^^\r\n", index) && s.Put("stChnPublic info:\r\n") &&
              JbxvSpLine(s, {SpU("udwChnID", p.udwChnID, 4), SpU("udwChnCdcNo", p.udwChnCdcNo, 6),
                             SpU("udwChnType", p.udwChnType, 6), SpU("udwChnIsActive", p.udwChnIsActive, 3),
                             SpU("udwChnIsOk", p.udwChnIsOk, 6)}) &&
              s.Put("stDecConfig info:\r\n");
    // Words of the decoder configuration, in the record's order.
    ok = ok && JbxvSpLine(s, {SpU("udwDecNo", Cfg(c, kDecCfgDecNo), 4), SpU("udwStmType", Cfg(c, kDecCfgStmType), 6),
                              SpU("udwSendTaskID", Cfg(c, kDecCfgSendTaskId), 4)});
    ok = ok && JbxvSpLine(s, {SpU("h265DecProfile", Cfg(c, kDecCfgH265DecProfile), 4), SpU("udwH264DecLevel", Cfg(c, kDecCfgH264DecLevel), 6),
                              SpU("udwH264DecProfile", Cfg(c, kDecCfgH264DecProfile), 6), SpU("udwH264DecPT", Cfg(c, kDecCfgH264DecPT), 3),
                              SpU("udwH263DecPT", Cfg(c, kDecCfgH263DecPT), 6)});
    ok = ok && JbxvSpLine(s, {SpU("udwDecProto", Cfg(c, kDecCfgProto), 4), SpU("udwDecFormat", Cfg(c, kDecCfgDecFormat), 6),
                              SpU("udwDecVoFrameRate", Cfg(c, kDecCfgDecVoFrameRate), 6), SpU("udwDecViFrameRate", Cfg(c, kDecCfgDecViFrameRate), 3),
                              SpU("udwDecBitRate", Cfg(c, kDecCfgDecBitRate), 6)});
    ok = ok && JbxvSpLine(s, {SpU("udwRefFrameNum", Cfg(c, kDecCfgRefFrameNum), 4), SpU("udwDecImgWidth", Cfg(c, kDecCfgDecImgWidth), 6),
                              SpU("udwDecImgHeight", Cfg(c, kDecCfgDecImgHeight), 6), SpU("udwEnableDecDT", Cfg(c, kDecCfgEnableDecDT), 3),
                              SpU("udwDtSrcDecNo", Cfg(c, kDecCfgDtSrcDecNo), 6)});
    ok = ok && JbxvSpLine(s, {SpU("udwSecCap", Cfg(c, kDecCfgSecCap), 4), SpU("udwSecEnable", Cfg(c, kDecCfgSecEnable), 6),
                              SpU("udwRTPPacketMode", Cfg(c, kDecCfgRtpPacketMode), 6), SpU("udwDecTIP", Cfg(c, kDecCfgDecTIP), 3),
                              SpU("udwFreezeFlag", Cfg(c, kDecCfgFreezeFlag), 6)});
    // The lost rate is the one word of this configuration printed as signed, so a stored all-ones
    // pattern shows as -1.
    ok = ok && JbxvSpLine(s, {SpU("udwPrivate4CIF", Cfg(c, kDecCfgPrivate4CIF), 4), SpU("udwFreezeFrame", Cfg(c, kDecCfgFreezeFrame), 6),
                              SpU("udwFreezeStartTime", Cfg(c, kDecCfgFreezeStartTime), 6), SpU("udwConfType", Cfg(c, kDecCfgConfType), 3),
                              SpS("udwLostRate", Cfg(c, kDecCfgLostRate), 6)});
    ok = ok && JbxvSpLine(s, {SpU("bIsSTG", Cfg(c, kDecCfgIsSTG), 4), SpU("bIsRemoteLyncGw", Cfg(c, kDecCfgIsRemoteLyncGw), 6),
                              SpU("bIsSvc", Cfg(c, kDecCfgIsSvc), 6), SpU("eSvcResType", Cfg(c, kDecCfgSvcResType), 3),
                              SpU("udwOutputMode", Cfg(c, kDecCfgOutputMode), 6)});
    return ok && JbxvSpLine(s, {SpU("udwOsDecPort", Cfg(c, kDecCfgOsDecPort), 4), SpU("udwDecCpuId", Cfg(c, kDecCfgCpuId), 6)});
}

bool RecvStatusBlock(JbxvSpSink &s, const StmProcRecvChn &c)
{
    // The stLastIReqTime line here shows the channel's own member. RecvRunBlock prints a line with
    // the same label from stRecvLastIReqTime, so the two times in one report can differ.
    return JbxvSpLine(s, {SpU("udwEcFuADePacket", c.udwEcFuADePacket, 6), SpU("udwCurDecFormat", c.udwCurDecFormat, 6),
                          SpU("udwCurDecFrmRate", c.udwCurDecFrmRate, 6), SpU("IFrameNum", c.IFrameNum, 6),
                          SpU("IRequestNum", c.IRequestNum, 6), SpU("profileIdc", c.profileIdc, 6)}) &&
           JbxvSpTimeLine(s, "stLastIReqTime", c.stLastIReqTime);
}

bool RecvRawBlock(JbxvSpSink &s, const StmProcRecvChn &c)
{
    const StmProcRecvRawStmInfo &r = c.stRawStmInfo;
    return s.Put("---------------------------------stRawStmInfo :------------------------------\r\n") &&
           JbxvSpLine(s, {SpU("udwCurDataSize", r.udwCurDataSize, 6), SpU("udwCurDataBits", r.udwCurDataBits, 6),
                          SpU("udwWrBitOff", r.udwWrBitOff, 6), SpU("udwCurFrmTimeStamp", r.udwCurFrmTimeStamp, 6)}) &&
           JbxvSpLine(s, {SpU("udwCurFrmMark", r.udwCurFrmMark, 6), SpU("udwSeqNum", r.udwSeqNum, 6),
                          SpU("udwSndSeqNum", r.udwSndSeqNum, 6), SpU("udwFirstPkt", r.udwFirstPkt, 6)}) &&
           JbxvSpLine(s, {SpU("udwLastFlag", r.udwLastFlag, 6), SpU("udwLastByte", r.udwLastByte, 6),
                          SpU("udwDataSbit", r.udwDataSbit, 6), SpU("udwDataEbit", r.udwDataEbit, 6),
                          SpU("udwPreRtpNaluType", r.udwPreRtpNaluType, 6)}) &&
           JbxvSpLine(s, {SpU("DropStm", r.DropStm, 6), SpU("udwLostFrameNum", r.udwLostFrameNum, 6),
                          SpU("udwVpsLen", r.udwVpsLen, 6), SpU("udwSpsLen", r.udwSpsLen, 6),
                          SpU("udwPpsLen", r.udwPpsLen, 6)});
}

bool RecvRunBlock(JbxvSpSink &s, const StmProcRecvChn &c)
{
    // Mixes the run record with members of the channel itself: stLastIFTime and the sequence
    // numbers come from the record, the request and receive times and the parameter-set marks from
    // the channel. A change to either structure affects this block.
    const StmProcRecvRunInfo &r = c.stRunInfo;
    return s.Put("--------------------------------stRunInfo:----------------------------------\r\n") &&
           JbxvSpLine(s, {SpU("udwFirstRtp", r.udwFirstRtp, 6), SpU("udwPreRtpSeqNum", r.udwPreRtpSeqNum, 6),
                          SpU("udwLostPktNum", r.udwLostPktNum, 6), SpU("udwFrameNo", r.udwFrameNo, 6)}) &&
           JbxvSpLine(s, {SpU("udwChnPreRtpSeqNum", r.udwChnPreRtpSeqNum, 6),
                          SpU("udwChnLostPktNum", r.udwChnLostPktNum, 6), SpU("udwLyncUC264", r.udwLyncUC264, 6),
                          SpU("udwTID", r.udwTID, 6)}) &&
           JbxvSpTimeLine(s, "stLastIFTime", r.stLastIFTime) && JbxvSpTimeLine(s, "stLastIReqTime", c.stRecvLastIReqTime) &&
           JbxvSpTimeLine(s, "stLastRecvIFrameTime", c.stLastRecvIFrameTime) &&
           JbxvSpLine(s, {SpU("bHasSPS", c.bHasSPS, 6), SpU("bHasPPS", c.bHasPPS, 6),
                          SpU("bNeedReqIFrame", c.bNeedReqIFrame, 6), SpU("udwDiscardNum", c.udwDiscardNum, 6)});
}

bool RecvSecBlock(JbxvSpSink &s, const StmProcRecvChn &c)
{
    // The counters and times are printed as they stand while the channel may be decoding, so
    // related values such as the mean and the current time need not belong to the same moment.
    const StmProcSecCtrlDecMng &m = c.SecCtrlDecMng;
    return s.Put("--------------------------------SecCtrlDecMng:--------------------------------\r\n") &&
           JbxvSpLine(s, {SpU("udwSecOpenFlag", m.udwSecOpenFlag, 6), SpU("udwEcOutMode", m.udwEcOutMode, 6),
                          SpU("DecInitFlg", m.DecInitFlg, 6)}) &&
           JbxvSpLine(s, {SpU("SecGetBufCnt", m.SecGetBufCnt, 6), SpU("SecSndBufCnt", m.SecSndBufCnt, 6),
                          SpU("SecRTPCnt", m.SecRTPCnt, 6)}) &&
           JbxvSpLine(s, {SpU("SecTotilTime", m.SecTotilTime, 6), SpU("SecMaxTime", m.SecMaxTime, 6),
                          SpU("SecMinTime", m.SecMinTime, 6)}) &&
           JbxvSpLine(s, {SpU("SecMeanTime", m.SecMeanTime, 6), SpU("SecCurTime", m.SecCurTime, 6)});
}

// One active receive channel into the reply buffer and sent; false (nothing sent) when a part
// does not fit.
bool RecvChannel(int32_t out, uint32_t cookie, const StmProcRecvChn &c, uint32_t index)
{
    // The sink writes straight into the thread's reply buffer, so nothing called while the blocks
    // are built may use JbxvSpDbgReplyText, or the report would be overwritten.
    JbxvSpBufSink s(JbxvSpDbgReplyBuf(), kJbxvSpDbgReplyLen);
    // The order of the calls is the order of the printed blocks, and the first one that fails
    // skips the rest.
    const bool ok =
        Title(s, "\r\n-------------------------------------------VidStmProc Recv Channel: NO. %u"
                 "----------------------------------------------\r\n",
              index) &&
        RecvPublicBlock(s, c, index) && RecvStatusBlock(s, c) && RecvRawBlock(s, c) && RecvRunBlock(s, c) &&
        RecvSecBlock(s, c) && s.Put(kJbxvSpDashes);
    if (!ok) {
        return false;
    }
    // Used is the text length without the terminator, which is the length the send expects.
    JbxvSpDbgReplySend(out, cookie, s.Used());
    return true;
}

// ---- Packers and unpackers ------------------------------------------------------------------

void PackerReport(int32_t out, uint32_t cookie, uint32_t first, uint32_t last, bool send)
{
    // One context serves the whole range, so short channel reports can share a send. Its addressee
    // is fixed here, and the two zeros are the empty buffer and the send count.
    JbxvDbgOutCtx ctx{static_cast<uint32_t>(out), cookie, 0, 0u};
    JbxvSpCtxSink sink(&ctx);
    const char *kind = send ? "Pack" : "UnPack";
    // The loop takes its bounds as given and has no limit of its own; the chninfo command checks
    // the channel number against the table size before it gets here.
    for (uint32_t i = first; i <= last; ++i) {
        // The handle is read and used under the lock the stream processing deletes channels under.
        JbxvSpDbgChnLock hold(send ? JbxvSpDbgSendChnSem() : JbxvSpDbgRecvChnSem());
        void *h = nullptr;
        if (send) {
            const StmProcSendChn *c = JBXVStmProcGetOneSendChnMgntByIdx(i);
            // A missing channel record leaves no trace in the report, while an existing channel
            // without a packer gets a title and a line saying so.
            if (c == nullptr) {
                continue;
            }
            h = c->pRfc3984Handle;
        } else {
            const StmProcRecvChn *c = JBXVStmProcGetOneRecvChnMgntByIdx(i);
            if (c == nullptr) {
                continue;
            }
            h = c->pRfc3984Handle;
        }
        (void)Title(sink,
                    send ? "\n\n---------------VidStmProc 3984 Pack Channel: NO. %d-------------------\r\n"
                         : "\n\n-----------------------VidStmProc 3984 UnPack Channel: NO. %d"
                           "---------------------------\r\n",
                    i);
        auto *rfc = static_cast<Rfc3984Handle *>(h);
        char line[128];
        // The null test must come before the function table is looked at, because the table is
        // reached through the handle.
        if (rfc == nullptr) {
            (void)std::snprintf(line, sizeof line,
                                "\r\n-----------VidStmProc 3984 %s Channel pRfc3984Handle Null-----------\r\n", kind);
            (void)sink.Put(line);
            continue;
        }
        // The object exists but its control function cannot be called yet, so the report says that
        // the channel is not initialised.
        if (rfc->pFxns == nullptr || rfc->pFxns->Rfc3984Control == nullptr) {
            (void)std::snprintf(line, sizeof line,
                                "\r\n-----------------VidStmProc 3984 %s Channel Not Init----------------\r\n", kind);
            (void)sink.Put(line);
            continue;
        }
        Rfc3984ChnStatus st;
        // Cleared so that a status call that fails or fills in part of the record shows zeros and
        // not values left on the stack.
        std::memset(&st, 0, sizeof st);
        const int32_t ret = rfc->pFxns->Rfc3984Control(rfc, RFC3984_CMD_GET_STATUS, &st);
        // A failed call is logged, but the status lines are still printed and the next channel
        // follows.
        if (ret != 0) {
            JBXV_SP_DBG_LOG_ERR("Rfc3984Control error! ret[0x%x]\n", static_cast<unsigned>(ret));
        }
        // Takes the context and not the sink and makes a sink of its own; both append to the same
        // buffer, so the closing line still follows the status lines.
        JBXVRfc3984ChnSatusInfo(&st, &ctx);
        (void)sink.Put(send ? "\r\n---------------------------------------------------------------------------\r\n"
                            : "\r\n----------------------------------------------------------------------------------"
                              "------\r\n");
    }
    // Sends the lines still gathered after the last channel. The lock has been released by then,
    // as it lives inside the loop.
    JbxvSpCtxFlush(&ctx);
}

// ---- Run report ----------------------------------------------------------------------------

bool TimeTable(JbxvSpSink &s, const char *head, uint32_t index, const uint32_t (&t)[JBXV_STMPROC_RECV_TIME_NUM])
{
    char line[256];
    (void)std::snprintf(line, sizeof line,
                        "%s IDX TIME0  TIME1  TIME2  TIME3  TIME4  TIME5  TIME6  TIME7  TIME8  TIME9\r\n"
                        "       %3u %5u  %5u  %5u  %5u  %5u  %5u  %5u  %5u  %5u  %5u\r\n",
                        head, index, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9]);
    return s.Put(line);
}

}  // namespace

// ---- Block printers ---------------------------------------------------------------------------

void JbxvStmProcPrintSendChnInfo(const StmProcSendChn *chn, JbxvDbgOutCtx *ctx)
{
    // The send blocks differ from the receive ones: they ignore the result of each line, so a line
    // that cannot be written is left out and the following ones are still tried.
    if (NullChn(chn)) {
        return;
    }
    JbxvSpCtxSink s(ctx);
    // References into the live record, not copies. A reconfiguration during the printing can show
    // old values in the first lines and new ones further down.
    const StmProcChnPublic &p = chn->stChnPublic;
    const StmProcEncConfig &e = chn->stEncConfig;
    (void)Title(s, "-------------------VidStmProc Send Channel, udwChnID =%2u-------------------\r\n", p.udwChnID);
    (void)JbxvSpLine(s, {SpU("udwChnCdcNo", p.udwChnCdcNo, 6), SpU("udwChnType", p.udwChnType, 6),
                         SpU("udwChnIsActive", p.udwChnIsActive, 6), SpU("udwChnIsOk", p.udwChnIsOk, 6),
                         SpU("udwEncNo", e.udwEncNo, 6)});
    (void)JbxvSpLine(s, {SpU("udwStmNo", e.udwStmNo, 6), SpU("udwSndStmNo", e.udwSndStmNo, 6),
                         SpU("udwStmType", e.udwStmType, 6), SpU("MaxSliceSize", e.udwMaxSliceSize, 6),
                         SpU("EncOrigBitRate", e.EncOrigBitRate, 6)});
    (void)JbxvSpLine(s, {SpU("udwViFramRate", e.udwViFramRate, 6), SpU("udwEncProto", e.udwEncProto, 6),
                         SpU("udwEncFormat", e.udwEncFormat, 6), SpU("udwEncFrmRate", e.udwEncFrmRate, 6),
                         SpU("udwEncBitRate", e.udwEncBitRate, 6)});
    (void)JbxvSpLine(s, {SpU("udwRefFrameNum", e.udwRefFrameNum, 6), SpU("udwImgWidth", e.udwImgWidth, 6),
                         SpU("udwImgHeight", e.udwImgHeight, 6), SpU("udwIFrameInterval", e.udwIFrameInterval, 6),
                         SpU("udwSecCap", e.udwSecCap, 6)});
    (void)JbxvSpLine(s, {SpU("udwLostRate", e.udwLostRate, 6), SpU("constLostNum", e.constLostNum, 6),
                         SpU("udwSecEnable", e.udwSecEnable, 6), SpU("RTPPacketMod", e.udwRTPPacketMode, 6),
                         SpU("udwRtpHeadCC", e.udwRtpHeadCC, 6)});
    (void)JbxvSpLine(s, {SpU("SendBlueFlag", e.udwSendBlueFlag, 6), SpU("IsPlasterIcon", e.udwIsPlasterIcon, 6),
                         SpU("bInEncryptConf", e.bInEncryptConf, 6), SpU("ClearOrSmooth", e.udwClearOrSmooth, 6),
                         SpU("udwInPicWidth", e.udwInPicWidth, 6)});
    (void)JbxvSpLine(s, {SpU("udwInPicHeight", e.udwInPicHeight, 6), SpU("udwCameraIdx", e.udwCameraIdx, 6),
                         SpU("udwPosX", e.udwPosX, 6), SpU("udwPosY", e.udwPosY, 6),
                         SpU("udwEffectiveW", e.udwEffectiveW, 6)});
    (void)JbxvSpLine(s, {SpU("udwEffectiveH", e.udwEffectiveH, 6), SpU("udwViContrast", e.udwViContrast, 6),
                         SpU("MultiSliceMode", e.udwMultiSliceMode, 6), SpU("FlowCtrlMode", e.FlowCtrlMode, 6),
                         SpU("udwCallBitRate", e.udwCallBitRate, 6)});
    (void)JbxvSpLine(s, {SpU("SuperDecodeMode", e.SuperDecodeMode, 6), SpU("bSupportHarq", e.bSupportHarq, 6),
                         SpU("bIsSTG", e.bIsSTG, 6), SpU("bInnerReCreate", e.bInnerReCreate, 6),
                         SpU("udwOSFrameRate", e.udwOSFrameRate, 6)});
    (void)JbxvSpLine(s, {SpU("udwMaxBitRate", e.udwMaxBitRate, 6), SpU("udwMinBitRate", e.udwMinBitRate, 6),
                         SpU("bOmxReCreate", e.bOmxReCreate, 6), SpU("bIsSvc", e.bIsSvc, 6),
                         SpS("eSvcResType", e.eSvcResType, 6)});
    (void)JbxvSpLine(s, {SpU("StmFrAdaptMode", __atomic_load_n(&g_JbxvStmFrAdaptMode, __ATOMIC_RELAXED), 6),
                         SpU("udwEncLinkNum", e.udwEncLinkNum, 6), SpU("udwEncCpuId", e.udwEncCpuId, 6),
                         SpS("encColorDepth", e.encColorDepth, 6)});
    (void)JbxvSpLine(s, {SpS("cfgColorGamut", e.cfgColorGamut, 6), SpS("encColorGamut", e.encColorGamut, 6),
                         SpS("dynamicRange", e.dynamicRange, 6)});
}

void JbxvStmProcPrintSendChnEncCap(const StmProcSendChn *chn, JbxvDbgOutCtx *ctx)
{
    if (NullChn(chn)) {
        return;
    }
    JbxvSpCtxSink s(ctx);
    // The capabilities are nested in the encoder configuration printed by
    // JbxvStmProcPrintSendChnInfo; they have their own block and heading.
    const StmProcEncCap &c = chn->stEncConfig.stEncCap;
    (void)s.Put("-------------------stEncCap: -------------------------------------------------\r\n");
    (void)JbxvSpLine(s, {SpU("udwMBTYPE", c.udwMBTYPE, 6), SpU("udwEnableCABAC", c.udwEnableCABAC, 6),
                         SpU("udwEnableTrans8x8Mode", c.udwEnableTrans8x8Mode, 6),
                         SpU("udwH264EncLevel", c.udwH264EncLevel, 6)});
    (void)JbxvSpLine(s, {SpU("udwH264EncProfile", c.udwH264EncProfile, 6), SpU("udwH264EncPT", c.udwH264EncPT, 6),
                         SpU("udwH263EncPT", c.udwH263EncPT, 6), SpU("h265EncProfile", c.h265EncProfile, 6)});
}

void JbxvStmProcPrintSendChnSecCtrlEncMng(const StmProcSendChn *chn, JbxvDbgOutCtx *ctx)
{
    if (NullChn(chn)) {
        return;
    }
    JbxvSpCtxSink s(ctx);
    // Most values come from this control record, but the EncReal, EncReport and EncAirAux ones are
    // read from the channel. EncRealBitRate is the word that "sptask bitrate" changes, so this
    // block shows the effect of that command.
    const StmProcSecCtrlEncMng &m = chn->SecCtrlEncMng;
    (void)s.Put("-------------------SecCtrlEncMng :----------------------------------------\r\n");
    (void)JbxvSpLine(s, {SpS("eVidSecType", m.eVidSecType, 8), SpU("SecOpenFlag", m.SecOpenFlag, 8),
                         SpU("LostLevel", m.LostLevel, 8), SpU("EncInitFlg", m.EncInitFlg, 8)});
    (void)JbxvSpLine(s, {SpU("SecGetBufCnt", m.SecGetBufCnt, 8), SpU("SecSndBufCnt", m.SecSndBufCnt, 8),
                         SpU("LostRateZero", m.LostRateZero, 8), SpU("EncRealViFrmRate", chn->EncRealViFrmRate, 8)});
    (void)s.Put("\r\n");
    (void)JbxvSpLine(s, {SpU("EncRealFrmRate", chn->EncRealFrmRate, 8), SpU("EncRealBitRate", chn->EncRealBitRate, 8),
                         SpU("EncFrmRateInit", chn->EncFrmRateInit, 8),
                         SpU("LostRateAboveThree", m.LostRateAboveThree, 8)});
    (void)s.Put("\r\n");
    // The stream processing keeps no process-wide slice-mode switch: always 0.
    (void)JbxvSpLine(s, {SpU("EncRealMaxSliceSize", chn->EncRealMaxSliceSize, 8),
                         SpU("g_bStmProcSecSetSliceModeFlag", 0u, 8)});
    (void)JbxvSpLine(s, {SpU("EncReportBitrate", chn->EncReportBitrate, 8),
                         SpU("EncAirAuxBitrate", chn->EncAirAuxBitrate, 8), SpU("SecProcessCnt", m.SecProcessCnt, 8),
                         SpU("SecTotilTime", m.SecTotilTime, 8)});
    (void)JbxvSpLine(s, {SpU("SecMaxTime", m.SecMaxTime, 8), SpU("SecMinTime", m.SecMinTime, 8),
                         SpU("SecMeanTime", m.SecMeanTime, 8), SpU("SecCurTime", m.SecCurTime, 8)});
    (void)JbxvSpLine(s, {SpU("SecRedBytes", m.SecRedBytes, 8), SpU("DynRsDataNum", m.DynRsDataNum, 8),
                         SpU("FrmDataNum", m.FrmDataNum, 8), SpS("GroupDataCnt", m.GroupDataCnt, 8)});
    (void)JbxvSpLine(s, {SpU("MultiFrm", m.MultiFrm, 8), SpU("GroupFrmCnt", m.GroupFrmCnt, 8),
                         SpU("AveBytes", m.AveBytes, 8), SpU("bStartUpdate", m.bStartUpdate, 8)});
    (void)JbxvSpLine(s, {SpS("CycleHisBuff", static_cast<uint32_t>(m.CycleHisBuff), 8),
                         SpS("CycleTarBuff", static_cast<uint32_t>(m.CycleTarBuff), 8), SpU("CycleInS", m.CycleInS, 8),
                         SpU("CurCntInS", m.CurCntInS, 8)});
    (void)JbxvSpLine(s, {SpF("fAllowBandRate", m.fAllowBandRate, 8), SpF("fLastBandRate", m.fLastBandRate, 8),
                         SpF("fMaxBandRate", m.fMaxBandRate, 8),
                         SpS("DynRednRate", static_cast<uint32_t>(m.DynRednRate), 8)});
    (void)JbxvSpLine(s, {SpU("TotalRednRate", m.TotalRednRate, 8), SpU("NewRednRate", m.NewRednRate, 8)});
}

void JbxvStmProcPrintSendChnRawStmInfo(const StmProcSendChn *chn, JbxvDbgOutCtx *ctx)
{
    if (NullChn(chn)) {
        return;
    }
    JbxvSpCtxSink s(ctx);
    // EncTotleSize at the end of the block belongs to the channel and not to the raw stream
    // record, although it is printed under that heading.
    const StmProcSendRawStmInfo &r = chn->stRawStmInfo;
    (void)s.Put("-------------------stRawStmInfo:-------------------------------------------\r\n");
    (void)JbxvSpLine(s, {SpU("CurDataSize", r.CurDataSize, 6), SpU("CurDataBits", r.CurDataBits, 6),
                         SpU("WrBitOff", r.WrBitOff, 6), SpU("CurFrmTimeStamp", r.CurFrmTimeStamp, 6)});
    (void)JbxvSpLine(s, {SpU("CurFrmMark", r.CurFrmMark, 6), SpU("SeqNum", r.SeqNum, 6),
                         SpU("SndSeqNum", r.SndSeqNum, 6), SpU("H263MaxPktLen", r.H263MaxPktLen, 6),
                         SpU("PreRtpNaluType", r.PreRtpNaluType, 6)});
    (void)JbxvSpLine(s, {SpU("EncTotleSize", chn->EncTotleSize, 6)});
}

void JbxvStmProcPrintSendChnH263(const StmProcSendChn *chn, JbxvDbgOutCtx *ctx)
{
    if (NullChn(chn)) {
        return;
    }
    JbxvSpCtxSink s(ctx);
    // Reads the same raw stream record as the block before it. The block is printed for any active
    // channel, whatever protocol it is configured for.
    const StmProcSendRawStmInfo &r = chn->stRawStmInfo;
    (void)s.Put("-------------------H263 info:------------------------------------------------\r\n");
    (void)JbxvSpLine(s, {SpU("FirstPkt", r.FirstPkt, 6), SpU("LastFlag", r.LastFlag, 6), SpU("LastByte", r.LastByte, 6),
                         SpU("DataSbit", r.DataSbit, 3), SpU("DataEbit", r.DataEbit, 3)});
}

void JBXVRfc3984ChnSatusInfo(const struct Rfc3984ChnStatus *st, JbxvDbgOutCtx *ctx)
{
    // A null status is skipped without a trace, unlike a null channel in the printers above.
    if (st == nullptr) {
        return;
    }
    // Several labels differ from the member names: udwFuLostPktCnt shows udwFuBrokenNum,
    // udwNoSupportCnt shows udwDiscardNum and udwOpenFlag shows udwChnSwitch. Search by member and
    // not by label when following a value back to its counter.
    JbxvSpCtxSink s(ctx);
    (void)JbxvSpLine(s, {SpU("udwChnNO", st->udwChn, 8), SpU("udwOpenFlag", st->udwChnSwitch, 8),
                         SpU("eChnType", st->eChnType, 8), SpU("DebugLevel", st->DebugLevel, 8)});
    (void)JbxvSpLine(s, {SpU("udwInBufCnt", st->udwGetBufNum, 8), SpU("udwOutBufCnt", st->udwRtnBufNum, 8),
                         SpU("udwFuMergeCnt", st->udwFuCopyNum, 8), SpU("udwStapPktCnt", st->udwStapSplitNum, 8)});
    (void)JbxvSpLine(s, {SpU("udwFuLostPktCnt", st->udwFuBrokenNum, 8), SpU("udwNoSupportCnt", st->udwDiscardNum, 8),
                         SpU("RecvLostPktCnt", st->udwLostPktNum, 8), SpU("udwPacsiPktCnt", st->udwPacsiNum, 8)});
    (void)JbxvSpLine(s, {SpU("eInType", st->eInType, 8), SpU("udwPayloadType", st->udwPayload, 8),
                         SpU("udwPackFrmRate", st->udwPackFrmRate, 8), SpU("udwMaxPackSize", st->udwMaxPackSize, 8)});
}

// ---- Reports ----------------------------------------------------------------------------------

uint32_t JBXVStmProcSendChnInfo(int32_t out, uint32_t cookie, uint32_t chn, uint32_t all)
{
    JbxvDbgOutCtx ctx{static_cast<uint32_t>(out), cookie, 0, 0u};
    JbxvSpCtxSink sink(&ctx);
    // A non-zero all replaces the range and chn is then ignored; otherwise first and last are the
    // same and the loop runs once.
    const uint32_t first = all != 0u ? 0u : chn;
    const uint32_t last = all != 0u ? kSendNum - 1u : chn;
    // The second condition covers direct callers: a channel number beyond the table gives no pass
    // at all, and the reply is then the line that there is no information.
    for (uint32_t i = first; i <= last && i < kSendNum; ++i) {
        const StmProcSendChn *c = JBXVStmProcGetOneSendChnMgntByIdx(i);
        if (c == nullptr) {
            VM_TRACE(5u, "JBXVStmProcSendChnInfo: err chn %d, pStmProcSendChn is Null!", static_cast<int>(i));
            continue;
        }
        // Taken once, so the value tested is also the value printed in the line for an inactive
        // channel. Anything but 1 counts as inactive.
        const uint32_t active = c->stChnPublic.udwChnIsActive;
        if (active != 1u) {
            char line[160];
            (void)std::snprintf(line, sizeof line,
                                "\r\n-------------------VidStmProc Send Channel: NO. %2u-------------------------\r\n"
                                "ChnID[%u]   IsActive[%u]\r\n",
                                i, c->stChnPublic.udwChnID, active);
            (void)sink.Put(line);
            continue;
        }
        // The five blocks share the context, so their order here is the order in the reply.
        JbxvStmProcPrintSendChnInfo(c, &ctx);
        JbxvStmProcPrintSendChnEncCap(c, &ctx);
        JbxvStmProcPrintSendChnSecCtrlEncMng(c, &ctx);
        JbxvStmProcPrintSendChnRawStmInfo(c, &ctx);
        JbxvStmProcPrintSendChnH263(c, &ctx);
        char line[64];
        (void)std::snprintf(line, sizeof line, "IFrameReqNum =%8u \r\n", c->IRequestNum);
        (void)sink.Put(line);
        (void)sink.Put(kJbxvSpDashes);
        // Sends after each active channel, which also takes along the lines of inactive channels
        // gathered before it.
        JbxvSpCtxFlush(&ctx);
    }
    // Tests whether the context has sent anything, not whether text is waiting. With channel 3
    // alone active, its flush has already carried the lines for 0..2, and the lines from 4 on go
    // out with the final flush.
    if (ctx.sends == 0u) {
        // Lines of inactive channels alone are not worth a reply.
        JBXV_DebugSendToClient(static_cast<uint32_t>(out), cookie, kNoInfo, static_cast<int32_t>(sizeof kNoInfo - 1u));
        // Drops the gathered lines of inactive channels, which the reply above stands in for.
        ctx.used = 0;
        return 0u;
    }
    JbxvSpCtxFlush(&ctx);
    return 0u;
}

// Works without a gathering context: each channel is a reply of its own, the inactive ones
// included, so the client gets many small sends when all channels are asked for.
uint32_t JBXVStmProcRecvChnInfo(int32_t out, uint32_t cookie, uint32_t chn, uint32_t all)
{
    const uint32_t first = all != 0u ? 0u : chn;
    const uint32_t last = all != 0u ? kRecvNum - 1u : chn;
    for (uint32_t i = first; i <= last && i < kRecvNum; ++i) {
        const StmProcRecvChn *c = JBXVStmProcGetOneRecvChnMgntByIdx(i);
        if (c == nullptr) {
            VM_TRACE(5u, "JBXVStmProcRecvChnInfo: err chn %d, pStmProcRecvChn is Null!", static_cast<int>(i));
            continue;
        }
        const uint32_t active = c->stChnPublic.udwChnIsActive;
        if (active != 1u) {
            (void)JbxvSpDbgReplyText(out, cookie,
                                     "\r\n-------------------VidStmProc Recv Channel: NO. %2u-------------------------\r\n"
                                     "ChnID[%u]   IsActive[%u]\r\n",
                                     i, c->stChnPublic.udwChnID, active);
            continue;
        }
        // A report that does not fit ends the command with 1. Channels before it have already been
        // sent and are not taken back, and the later ones are not tried.
        if (!RecvChannel(out, cookie, *c, i)) {
            return 1u;
        }
    }
    return 0u;
}

uint32_t JBXVStmProcRfc3984PackInfo(int32_t out, uint32_t cookie, uint32_t chn, uint32_t all)
{
    // The range is inclusive at both ends, hence the table size minus one for all channels and chn
    // twice for a single one. The result is 0 even if a packer's status call failed; that shows up
    // in the log.
    PackerReport(out, cookie, all != 0u ? 0u : chn, all != 0u ? kSendNum - 1u : chn, true);
    return 0u;
}

uint32_t JBXVStmProcRfc3984UnPackInfo(int32_t out, uint32_t cookie, uint32_t chn, uint32_t all)
{
    // For all channels the range ends at kUnpackNum - 1 = 11 and not at the end of the receive
    // table.
    PackerReport(out, cookie, all != 0u ? 0u : chn, all != 0u ? kUnpackNum - 1u : chn, false);
    return 0u;
}

uint32_t JBXVStmProcRecvRunInfo(int32_t out, uint32_t cookie, uint32_t chn, uint32_t all)
{
    // Must come before the first line: it sends text left by another command to its own client and
    // sets the addressee for the flushes that happen while a long report is written.
    JbxvStmProcDbgPrintStart(out, cookie);
    JbxvSpAccSink s;
    const uint32_t first = all != 0u ? 0u : chn;
    const uint32_t last = all != 0u ? kRecvNum - 1u : chn;
    for (uint32_t i = first; i <= last && i < kRecvNum; ++i) {
        const StmProcRecvChn *c = JBXVStmProcGetOneRecvChnMgntByIdx(i);
        if (c == nullptr) {
            continue;
        }
        // The channel's active mark is not looked at, so a table is printed for any record that
        // exists, even if its channel is stopped.
        const StmProcRecvCount &rc = c->stRecvCount;
        (void)Title(s, "\r\n------------------VidStmProc Recv Channel: NO. %2d------------------------\r\n", i);
        (void)TimeTable(s, "RtpNum", rc.udwPktTimeIdx, rc.audwPktTime);
        (void)TimeTable(s, "FrmNum", rc.udwFrmTimeIdx, rc.audwFrmTime);
        (void)s.Put(kJbxvSpDashes);
    }
    // Sends the part below the flush mark; without it the end of the report would wait in the
    // accumulator until the thread's next command.
    JbxvStmProcDbgPrintSend(out, cookie);
    return 0u;
}

uint32_t JBXVStmProcSendRunInfo(int32_t out, uint32_t cookie, uint32_t chn, uint32_t all)
{
    JbxvDbgOutCtx ctx{static_cast<uint32_t>(out), cookie, 0, 0u};
    JbxvSpCtxSink s(&ctx);
    const uint32_t first = all != 0u ? 0u : chn;
    const uint32_t last = all != 0u ? kSendNum - 1u : chn;
    for (uint32_t i = first; i <= last && i < kSendNum; ++i) {
        // Used as a test for existence. The send side has no time tables here, so an existing
        // channel gives a title and a dashed line and nothing in between.
        if (JBXVStmProcGetOneSendChnMgntByIdx(i) == nullptr) {
            continue;
        }
        (void)Title(s, "-------------------VidStmProc Send Channel: NO. %2d-------------------------\r\n", i);
        (void)s.Put(kJbxvSpDashes);
    }
    JbxvSpCtxFlush(&ctx);
    return 0u;
}

namespace {

int Statistics(int32_t out, uint32_t cookie)
{
    char *buf = JbxvSpDbgReplyBuf();
    int32_t used = 0;
    // Stops early when fewer than two bytes are left, as not even one character and a terminator
    // would fit; what has been gathered so far is then sent.
    for (uint32_t i = 0; i < JBXV_STMPROC_STAT_NUM && kJbxvSpDbgReplyLen - used >= 2; ++i) {
        const int32_t room = kJbxvSpDbgReplyLen - used;
        // A value below one million makes a line of 30 + 3 + 6 + 1 = 40 characters, so the space
        // needed is about 40 bytes for each statistic.
        const int n = std::snprintf(buf + used, static_cast<size_t>(room), "%30s = %6u\n", g_stStatInfo[i],
                                    JBXVStmProcGetStat(i));
        // A cut line gives up the whole reply: the function returns before the send, and the
        // client gets none of the lines already formatted.
        if (n < 0 || n >= room) {
            VM_TRACE_ERR("%s is %d.", "tempStrLen", n);
            return 1;
        }
        used += n;
    }
    JbxvSpDbgReplySend(out, cookie, used);
    return 0;
}

}  // namespace

int JBXVStmProcDbgGetChnInfo(int argc, char **argv, int32_t out, uint32_t cookie)
{
    // The first argument picks the report and an optional second one the channel: "0" reports all
    // send channels, "1 5" receive channel 5. A refused call returns 1 without a reply or an
    // operation log entry.
    if (argv == nullptr || (argc != 1 && argc != 2)) {
        return 1;
    }
    // An unreadable word gives kJbxvSpDbgBadArg, which matches no case and ends in the default.
    const uint32_t kind = JbxvSpDbgArg(argv[0]);
    const bool all = argc == 1;
    // Channel 0 stands in when all are wanted, so the range checks below pass; the reports ignore
    // it because all is set. An unreadable channel is too large for the checks and is refused.
    const uint32_t chn = all ? 0u : JbxvSpDbgArg(argv[1]);
    switch (kind) {
    case 0u:
        return chn < kSendNum ? static_cast<int>(JBXVStmProcSendChnInfo(out, cookie, chn, all ? 1u : 0u)) : 1;
    case 1u:
        return chn < kRecvNum ? static_cast<int>(JBXVStmProcRecvChnInfo(out, cookie, chn, all ? 1u : 0u)) : 1;
    case 2u:
        return chn < kSendNum ? static_cast<int>(JBXVStmProcRfc3984PackInfo(out, cookie, chn, all ? 1u : 0u)) : 1;
    case 3u:
        // The limit is that of the report, 12, so channel 12 is refused here even where the
        // receive reports accept it.
        return chn < kUnpackNum ? static_cast<int>(JBXVStmProcRfc3984UnPackInfo(out, cookie, chn, all ? 1u : 0u)) : 1;
    case 4u:
        // Checked against the receive table first, because the run report begins with the receive
        // part and a channel outside it has nothing to show.
        if (chn >= kRecvNum) {
            return 1;
        }
        (void)JBXVStmProcRecvRunInfo(out, cookie, chn, all ? 1u : 0u);
        // A receive channel beyond the send table has no send part.
        if (all || chn < kSendNum) {
            (void)JBXVStmProcSendRunInfo(out, cookie, chn, all ? 1u : 0u);
        }
        // The two parts go out separately, the receive part through the accumulator and the send
        // part through a context, and their results do not change the return value.
        return 0;
    case 5u:
        // The statistics belong to the whole process, so giving a channel number with this report
        // is an error.
        return all ? Statistics(out, cookie) : 1;
    default:
        return 1;
    }
}
