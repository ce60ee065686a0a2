// The tndinfo command of the stream-processing family: the FEC encoder status of the send
// channels and the FEC decoder status of the receive channels, of the SEC1-3 coders or of the
// SEC6 coders, and the decoder's error-record and lost-packet views.
//
// A coder object of a live channel is only reached under its channel table's lock (the lock the
// stream processing deletes channels under), the SEC6 encoder status besides under the FEC lock,
// in that order. A channel's object is read as the kind of coder its own FEC mode says it is,
// whatever kind the report shows.
#include <cstdio>
#include <cstring>

#include "jbxv_secctrl.h"
#include "jbxv_stmproc_chn.h"
#include "jbxv_stmproc_debug_internal.h"
#include "jbxv_stmproc_debug_lines.h"
#include "jbxv_stmproc_internal.h"
#include "sec6_dec_adapt.h"
#include "sec6_enc_adapt.h"
#include "video_master_internal.h"
#include "vyra_video_stmproc_debug.h"
#include "vyra_video_videc.h"

namespace {

// The channel count is also the "all channels" argument: JBXVSecEncTndInfo takes any channel
// number at or above it as a request for every channel, so a single channel has to be
// range-checked before that call.
constexpr uint32_t kSendNum = JBXV_STMPROC_SEND_CHN_NUM;
constexpr uint32_t kRecvNum = JBXV_STMPROC_RECV_CHN_NUM;
// The channel's configured FEC mode that makes its handle a SEC6 adapter; the casts below rest on
// this comparison. It is a different numbering from the coder type in JBXVStmProcDbgSecModeToStr,
// where 5 reads "Sec3.0".
constexpr uint32_t kCapSec6 = 5u;
// The highest FEC mode the SEC1-3 decoder report shows.
constexpr uint32_t kLastSec123Mode = 3u;
constexpr char kDashes[] = "--------------------------------------------------------------------------\r\n";
constexpr char kUsage[] = "example:\r\njbxv tndinfo 0 <enum1>\r\njbxv tndinfo 1 <enum2>\r\n"
                          " >> <enum1> : [0~11 | null], enc channelNo, null means all\r\n"
                          " >> <enum2> : [0~49 | null], dec channelNo, null means all\r\n";

// One name of a matrix index. The index is stored rather than taken from the position because the
// tables have gaps: kTndNames has no 8 and kStndNames has no 12.
struct MatName {
    int32_t index;
    const char *name;
};
const MatName kTndNames[] = {{0, "TND_2_1"},  {1, "TND_6_4"},  {2, "TND_10_4"}, {3, "TND_15_5"}, {4, "TND_20_5"},
                             {5, "TND_24_6"}, {6, "TND_29_6"}, {7, "TND_34_6"}, {9, "TND_BUTT"}};
const MatName kStndNames[] = {{0, "STND_5_5"},   {1, "STND_7_7"},   {2, "STND_8_4"},   {3, "STND_9_6"},
                              {4, "STND_10_4"},  {5, "STND_11_4"},  {6, "STND_12_6"},  {7, "STND_15_5"},
                              {8, "STND_18_6"},  {9, "STND_19_5"},  {10, "STND_24_7"}, {11, "STND_26_6"},
                              {13, "STND_BUTT"}};

// Searches the table from the front and falls back to the text "NULL", so the result is never a
// null pointer and can go straight into a line. With kTndNames, 7 gives "TND_34_6" and 8, which
// has no entry, gives "NULL".
template <size_t N> const char *NameOf(const MatName (&table)[N], int32_t index)
{
    for (const MatName &m : table) {
        if (m.index == index) {
            return m.name;
        }
    }
    return "NULL";
}

// The mode decides what type pSecEncHandle points to, so read it under the same hold of the
// channel lock as the handle itself; otherwise the two may not belong together.
uint32_t EncMode(const StmProcSendChn &c)
{
    return c.stEncConfig.udwSecCap;
}
uint32_t DecMode(const StmProcRecvChn &c)
{
    return c.stDecConfig[kDecCfgSecCap];
}

// The report loops offer every channel number in turn, and this picks the ones wanted. With all at
// 0 and first at 3, only self 3 passes; with all nonzero, first no longer matters.
bool Shown(uint32_t first, uint32_t self, uint32_t all)
{
    return all != 0u || self == first;
}

// The version word's fields: R bits 0..3, B 4..7, D 8..12, SP 13..17.
void SendVersion(int32_t out, uint32_t cookie, const char *side, uint32_t v)
{
    (void)JbxvSpDbgReplyText(out, cookie, "%s Ver :R%03u-B%03u-D%03u-SP%03u\r\n", side, v & 0xFu, (v >> 4) & 0xFu,
                             (v >> 8) & 0x1Fu, (v >> 13) & 0x1Fu);
}

// Turns the outcome of a chain of puts into the length convention of the block functions: the
// number of characters used, or -1 when a put failed. A partly written block is therefore never
// reported with a usable length.
int32_t Finish(const JbxvSpBufSink &s, bool ok)
{
    if (!ok) {
        VM_TRACE_ERR("%s is %d.", "lStrLen", -1);
        return -1;
    }
    return s.Used();
}

// Writes the title line and a rule under it. The format must hold exactly one unsigned conversion,
// for value; the compiler cannot check that here, which is why the format warning is switched off
// around the call.
bool Begin(JbxvSpSink &s, const char *format, uint32_t value)
{
    // A longer title would be cut by snprintf to 127 characters, not overrun the array.
    char line[128];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    (void)std::snprintf(line, sizeof line, format, value);
#pragma GCC diagnostic pop
    return s.Put(line) && s.Put("\r\n") && s.Put(kDashes);
}

// Formats a status copy into the shared reply buffer and returns only its length. The text stays
// in that buffer for SendBlock, so it has to be sent before another block is built.
int32_t Sec6EncBlock(const sec6::TagJbxvSec6EncStatusParam &st)
{
    JbxvSpBufSink s(JbxvSpDbgReplyBuf(), kJbxvSpDbgReplyLen);
    constexpr int w = -10;
    // The chain runs left to right, so its order is the order of the output, and the first put
    // that fails skips all the later ones and leaves ok false.
    const bool ok =
        Begin(s, "^^^SEC6StatusInfo udwChanNo = %4u ^^^", st.udwChanNo) &&
        JbxvSpLine(s, {SpU("isInitalFlag", st.isInitalFlag, w), SpU("isOpenFlag", st.isOpenFlag, w),
                       SpU("prePktsDByts", st.prePktsDByts, w), SpU("prePktsCByts", st.prePktsCByts, w),
                       SpU("refType", st.refType, w)}) &&
        JbxvSpLine(s, {SpU("sliceCutFlag", st.sliceCutFlag, w), SpU("dataNum", st.dataNum, w),
                       SpU("chkNum", st.chkNum, w), SpU("cutLen", st.cutLen, w), SpU("isOdd", st.isOdd, w)}) &&
        JbxvSpLine(s, {SpU("multiFrm", st.multiFrm, w), SpU("preFrmDByts", st.preFrmDByts, w),
                       SpU("preFrmCByts", st.preFrmCByts, w), SpU("bytesListIdx", st.bytesListIdx, w),
                       SpU("sec6BufSnd", st.sec6BufSnd, w)}) &&
        JbxvSpLine(s, {SpU("curGrpPktCnt", st.curGrpPktCnt, w), SpU("nalRefIdc", st.nalRefIdc, w),
                       SpU("frmCnt", st.frmCnt, w), SpS("rtpBufPktNum", st.rtpBufPktNum, w),
                       SpU("isGroupEnd", st.isGroupEnd, w)}) &&
        JbxvSpLine(s, {SpU("lastGroupMark", st.lastGroupMark, w), SpU("isPreIdrFrame", st.isPreIdrFrame, w),
                       SpU("preMarker", st.preMarker, w), SpU("preTimeStamp", st.preTimeStamp, w),
                       SpU("lastChkNum", st.lastChkNum, w)}) &&
        JbxvSpLine(s, {SpU("lastDataNum", st.lastDataNum, w), SpU("frameCntFor", st.frameCntFor, w),
                       SpU("realChkPktNum", st.realChkPktNum, w), SpU("SecHpMode", JbxvStmProcSecHpMode(), w)}) &&
        s.Put(kDashes) && s.Put("\r\n");
    return Finish(s, ok);
}

}  // namespace

// Works on a status copy, so no channel lock is needed while the text is built. The SecHpMode
// value is the exception: it is not part of the status but is asked for at the time of printing.
int32_t JbxvSpDbgSec123EncBlock(const EcEncStatus &st)
{
    JbxvSpBufSink s(JbxvSpDbgReplyBuf(), kJbxvSpDbgReplyLen);
    // Redundancy in ten-thousandths: check bytes over all bytes (0 when not positive).
    const int64_t sum = static_cast<int64_t>(st.sdwPrePktsDByts) + st.sdwPrePktsCByts;
    // With 9000 data bytes and 1000 check bytes this is 1000 * 10000 / 10000 = 1000, shown as
    // 0.1000. The product is formed in 64 bits because 32 signed bits would overflow from 214749
    // check bytes on. A zeroed status has sum 0 and skips the division.
    int64_t red = sum != 0 ? static_cast<int64_t>(st.sdwPrePktsCByts) * 10000 / sum : 0;
    red = red > 0 ? red : 0;
    // Large enough for any int: two characters of prefix, at most eleven for the number and the
    // terminator.
    char redText[24];
    (void)std::snprintf(redText, sizeof redText, "0.%4d", static_cast<int>(red));
    const char *type = JBXVStmProcDbgSecModeToStr(st.ucEcType);
    constexpr int w = 8;
    // The rows are told apart by position alone: 0 is printed as Lpf, 1 as Mpf, 2 as Spf and 3 as
    // Npf. A change in the order of the rows must be carried over to the labels below.
    const EcEncRsRefRow *rs = st.astRsRef;
    const bool ok =
        Begin(s, "^^^EncTndStatusInfo udwChanNo = %4u ^^^", st.udwChanNo) && s.Put("Config Param: \r\n") &&
        JbxvSpLine(s, {SpU("udwOpenFlag", st.udwOpenFlag, w), SpU("udwVidPtl", st.udwVidPtl, w),
                       SpU("udwH263Plus", st.udwH263Plus, w), SpU("TraceLevel", st.TraceLevel, w)}) &&
        JbxvSpLine(s, {SpU("udwTndSkipGroup", st.udwTndSkipGroup, w), SpN("ucEcType", st.ucEcType, type, w),
                       SpN("eTndMatIdx", st.eTndMatIdx, NameOf(kTndNames, st.eTndMatIdx), w),
                       SpU("uwStrmPktIdx", st.uwStrmPktIdx, w)}) &&
        JbxvSpLine(s, {SpU("uwSliceCutFlag", st.uwSliceCutFlag, w), SpU("udwVidBand", st.udwVidBand, w),
                       SpU("udwEncOutType", st.udwEncOutType, w), SpU("udwIsSvc", st.udwIsSvc, w)}) &&
        JbxvSpLine(s, {SpU("uwSliceLen", st.uwSliceLen, w), SpU("uwMultiFrm", st.uwMultiFrm, w),
                       SpN("ucStndMatIdx", st.ucStndMatIdx, NameOf(kStndNames, st.ucStndMatIdx), w),
                       SpU("ucStndMatSat", st.ucStndMatSat, w)}) &&
        s.Put("Status Info:\r\n") &&
        JbxvSpLine(s, {SpU("udwStndBufGet", st.udwStndBufGet, w), SpU("udwStndBufSnd", st.udwStndBufSnd, w),
                       SpU("udwH264TndBufGet", st.udwH264TndBufGet, w)}) &&
        JbxvSpLine(s, {SpU("udwH264TndBufSnd", st.udwH264TndBufSnd, w), SpU("udwH263TndBufGet", st.udwH263TndBufGet, w),
                       SpU("udwH263TndBufSnd", st.udwH263TndBufSnd, w),
                       SpS("sdwPrePktsDByts", static_cast<uint32_t>(st.sdwPrePktsDByts), w)}) &&
        JbxvSpLine(s, {SpS("sdwPrePktsCByts", static_cast<uint32_t>(st.sdwPrePktsCByts), w),
                       SpT("udwRedundancy", redText), SpU("udwLstPktNum", st.udwLstPktNum, w)}) &&
        JbxvSpLine(s, {SpU("udwRsBufGet", st.udwRsBufGet, w), SpU("udwRsBufSnd", st.udwRsBufSnd, w)}) &&
        JbxvSpLine(s, {SpU("uwRSDataNum", st.uwRSDataNum, w), SpU("uwRSChkNum", st.uwRSChkNum, w)}) &&
        JbxvSpLine(s, {SpU("udwLpfDataNum", rs[0].udwDataNum, w), SpU("udwLpfChkNum", rs[0].udwChkNum, w),
                       SpU("udwLpfCutLen", rs[0].udwCutLen, w)}) &&
        JbxvSpLine(s, {SpU("udwMpfDataNum", rs[1].udwDataNum, w), SpU("udwMpfChkNum", rs[1].udwChkNum, w),
                       SpU("udwMpfCutLen", rs[1].udwCutLen, w)}) &&
        JbxvSpLine(s, {SpU("udwSpfDataNum", rs[2].udwDataNum, w), SpU("udwSpfChkNum", rs[2].udwChkNum, w),
                       SpU("udwSpfCutLen", rs[2].udwCutLen, w)}) &&
        JbxvSpLine(s, {SpU("udwNpfDataNum", rs[3].udwDataNum, w), SpU("udwNpfChkNum", rs[3].udwChkNum, w),
                       SpU("udwNpfCutLen", rs[3].udwCutLen, w)}) &&
        JbxvSpLine(s, {SpU("udwPreRefType", st.udwPreRefType, w), SpU("udwIsOdd", st.udwIsOdd, w),
                       SpU("g_udwSecHpMode", JbxvStmProcSecHpMode(), w)}) &&
        s.Put(kDashes);
    return Finish(s, ok);
}

namespace {

// The index in the title is the channel number the report asked for, while udwChanNo in the first
// line comes from the decoder's status. For a channel without a decoder the status is all zero,
// and the title alone tells which channel it is.
int32_t Sec123DecBlock(const EcDecStatus &st, uint32_t index)
{
    JbxvSpBufSink s(JbxvSpDbgReplyBuf(), kJbxvSpDbgReplyLen);
    constexpr int w = 8;
    const bool ok =
        Begin(s, "^^^^DecTndStatusInfo(%u)^^^^", index) && s.Put("Config Param: \r\n") &&
        JbxvSpLine(s, {SpU("udwChanNo", st.udwChanNo, w), SpU("udwOpenFlag", st.udwOpenFlag, w),
                       SpU("udwVidPtl", st.udwVidPtl, w), SpU("udwH263Plus", st.udwH263Plus, w)}) &&
        JbxvSpLine(s, {SpU("udwEcOutMode", st.udwEcOutMode, w), SpU("udwIsFUAProc", st.udwIsFUAProc, w),
                       SpU("udwIsSvc", st.udwIsSvc, w), SpU("TraceLevel", st.TraceLevel, w)}) &&
        JbxvSpLine(s, {SpN("uwEcType", st.uwEcType, JBXVStmProcDbgSecModeToStr(st.uwEcType), w)}) &&
        s.Put("Status Info:\r\n") && JbxvSpLine(s, {SpU("uwEcHdPktCnt", st.uwEcHdPktCnt, w)}) &&
        JbxvSpLine(s, {SpU("udwLstPktNum", st.udwLstPktNum, w), SpU("udwTndDataPktCnt", st.udwTndDataPktCnt, w),
                       SpU("udwTndRtpPktCnt", st.udwTndRtpPktCnt, w), SpU("udwStndBufGet", st.udwStndBufGet, w)}) &&
        JbxvSpLine(s, {SpU("udwStndBufSnd", st.udwStndBufSnd, w), SpU("udwH264TndBufGet", st.udwH264TndBufGet, w),
                       SpU("udwH264TndBufSnd", st.udwH264TndBufSnd, w), SpU("udwH264HdBufGet", st.udwH264HdBufGet, w)}) &&
        JbxvSpLine(s, {SpU("udwH264HdBufSnd", st.udwH264HdBufSnd, w), SpU("udwH263TndBufGet", st.udwH263TndBufGet, w),
                       SpU("udwH263TndBufSnd", st.udwH263TndBufSnd, w), SpU("udwH263HdBufGet", st.udwH263HdBufGet, w)}) &&
        JbxvSpLine(s, {SpU("udwH263HdBufSnd", st.udwH263HdBufSnd, w), SpU("udwTotalBufGet", st.udwTotalBufGet, w),
                       SpU("udwOtherBufSnd", st.udwOtherBufSnd, w),
                       SpS("sdwCurTotalPkts", static_cast<uint32_t>(st.sdwCurTotalPkts), w)}) &&
        JbxvSpLine(s, {SpU("udwH263RecFail", st.udwH263RecFail, w), SpU("udwH264RecFail", st.udwH264RecFail, w),
                       SpU("udwStndRecFail", st.udwStndRecFail, w),
                       SpU("sdwRecPreLostFlag", static_cast<uint32_t>(st.sdwRecPreLostFlag), w)}) &&
        JbxvSpLine(s, {SpU("udwRsBufGet", st.udwRsBufGet, w), SpU("udwRsBufSnd", st.udwRsBufSnd, w),
                       SpU("udwRsBufRtn", st.udwRsBufRtn, w), SpU("udwRSRecoverFail", st.udwRSRecoverFail, w)}) &&
        JbxvSpLine(s, {SpU("udwRsGroupErr", st.udwRsGroupErr, w)}) && s.Put(kDashes);
    return Finish(s, ok);
}

// The output has two parts, and chanNo and protocol appear in both under the same label: first
// from the status's own fields, then from mgntChanNo and mgntProtocol. A difference between the
// two lines is thus a difference in the data.
int32_t Sec6DecBlock(const sec6::TagJbxvSec6StatusInfo &st, uint32_t index)
{
    JbxvSpBufSink s(JbxvSpDbgReplyBuf(), kJbxvSpDbgReplyLen);
    constexpr int w = 8;
    uint32_t tsNow = 0u;
    // Takes the first four bytes of sec7Tail in the host's byte order; copying them avoids reading
    // the field through a pointer of another type or alignment.
    std::memcpy(&tsNow, st.sec7Tail, sizeof tsNow);
    // The sec7Head and sec7Mid values get their meaning in the output only from their position:
    // Head 0 to 3 are WindowSize, ReturnShift, OriginalCount and RecoveryCount, Mid 0 to 3 the two
    // maxima and the two received counts. Any reordering of those arrays has to be followed here.
    const bool ok =
        Begin(s, "^^^^Sec6DecTndStatusInfo(%u)^^^^", index) && s.Put("Create Param: \r\n") &&
        JbxvSpLine(s, {SpU("chanNo", st.chanNo, w), SpU("protocol", st.protocol, w),
                       SpU("WindowSize", st.sec7Head[0], w), SpU("ReturnShift", st.sec7Head[1], w),
                       SpU("OriginalCount", st.sec7Head[2], w)}) &&
        JbxvSpLine(s, {SpU("RecoveryCount", st.sec7Head[3], w), SpU("BlockBytes", st.BB, w),
                       SpU("MAXRecoveryCount", st.sec7Mid[0], w), SpU("MAXOriginalCount", st.sec7Mid[1], w),
                       SpU("uiRecvcheckPktNum", st.sec7Mid[2], w)}) &&
        JbxvSpLine(s, {SpU("uiRecvdataPktNum", st.sec7Mid[3], w), SpU("TSnow", tsNow, w)}) &&
        s.Put("Config Param: \r\n") &&
        JbxvSpLine(s, {SpU("recoverFail", static_cast<uint32_t>(st.recoverFailNum), w),
                       SpU("isInitialed", static_cast<uint32_t>(st.chanInitFlag), w), SpU("chanNo", st.mgntChanNo, w),
                       SpU("protocol", st.mgntProtocol, w), SpU("upreRecSeqNum", st.preSn, w)}) &&
        JbxvSpLine(s, {SpU("preSendSeq", st.preSendSeq, w), SpU("preSendRealSeq", st.preRealSeq, w),
                       SpU("nextSendRealSeq", st.nextSendRealSeq, w), SpU("windowSize", st.windowSize, w),
                       SpU("lastSn", st.lastSn, w)}) &&
        JbxvSpLine(s, {SpU("writeIdx", static_cast<uint32_t>(st.writeIdx), w),
                       SpS("lastChkPosition", static_cast<uint32_t>(st.lastChkPosition), w),
                       SpS("preDecGroupNo", static_cast<uint32_t>(st.preDecGroupNo), w),
                       SpU("sendIndex", static_cast<uint32_t>(st.sendIdx), w),
                       SpS("HeaderIdx", static_cast<uint32_t>(st.cacheHeaderIdx), w)}) &&
        JbxvSpLine(s, {SpU("FailToReset", static_cast<uint32_t>(st.FailToReset), w)}) && s.Put(kDashes);
    return Finish(s, ok);
}

// Sends whatever the shared reply buffer holds, so it belongs directly after the block function
// that returned len.
void SendBlock(int32_t out, uint32_t cookie, int32_t len)
{
    // A length of -1 is refused here with the send's own trace.
    JBXV_DebugSendToClient(static_cast<uint32_t>(out), cookie, JbxvSpDbgReplyBuf(), len);
}

// ---- Decoder views ------------------------------------------------------------------------------

}  // namespace

// Prints the record from the caller's copy and touches no channel, so it needs no lock.
void JbxvSpDbgErrorRecordView(int32_t out, uint32_t cookie, const EcDecStatus &st)
{
    // The print calls below carry neither out nor cookie; only the start and send calls name the
    // client, so they have to enclose all the prints.
    JbxvStmProcDbgPrintStart(out, cookie);
    (void)JbxvStmProcDbgPrint("udwErrRecord[%d]: ", VIDEC_DEC_ERR_RECORDS);
    for (int j = 0; j < VIDEC_DEC_ERR_RECORDS; ++j) {
        // A new line begins at every twelfth entry and is labelled with the index of its first
        // one: 0, 12, 24 and so on.
        if (j % 12 == 0) {
            (void)JbxvStmProcDbgPrint("\n%3d:", j);
        }
        (void)JbxvStmProcDbgPrint("%5d ", st.udwErrRecord[j]);
    }
    (void)JbxvStmProcDbgPrint("\r\n---------------------------------------------------------------------------\r\n");
    JbxvStmProcDbgPrintSend(out, cookie);
}

namespace {

using LostMatrix = uint32_t[VIDEC_DEC_LOST_ROWS][VIDEC_DEC_LOST_ROWS];

// Cell [r][c] as the view names it (1-based) of the stored matrix.
uint32_t Cell(const LostMatrix &m, uint32_t r, uint32_t c)
{
    // Both numbers start at 1. A 0 would wrap around in the unsigned subtraction and index far
    // outside the matrix.
    return m[r - 1u][c - 1u];
}

// Prints rows 1 to 8 in full, then only columns 1, 2, 3 and 9 of row 9. The matrix must therefore
// have at least nine rows and columns.
void LostMatrixRows(const LostMatrix &m, bool wideFourth)
{
    // The two formats differ only in the blanks before the fourth cell. They must keep the same
    // twelve conversions, since one argument list serves both.
    const char *row = wideFourth ? "[%u][%u]=%6u  [%u][%u]=%6u  [%u][%u]=%6u  [%u][%u]=%6u.\r\n"
                                 : "[%u][%u]=%6u  [%u][%u]=%6u  [%u][%u]=%6u [%u][%u]=%6u.\r\n";
    for (uint32_t r = 1; r <= 8u; ++r) {
        // The column takes the values 1 and 5, so each row is printed as two lines, cells 1 to 4
        // and cells 5 to 8, each followed by a rule.
        for (uint32_t c = 1; c <= 5u; c += 4u) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            (void)JbxvStmProcDbgPrint(row, r, c, Cell(m, r, c), r, c + 1u, Cell(m, r, c + 1u), r, c + 2u,
                                      Cell(m, r, c + 2u), r, c + 3u, Cell(m, r, c + 3u));
#pragma GCC diagnostic pop
            (void)JbxvStmProcDbgPrint("%s", kDashes);
        }
    }
    (void)JbxvStmProcDbgPrint("[9][1]=%6u  [9][2]=%6u  [9][3]=%6u [9][9]=%6u.\r\n", Cell(m, 9u, 1u), Cell(m, 9u, 2u),
                              Cell(m, 9u, 3u), Cell(m, 9u, 9u));
    (void)JbxvStmProcDbgPrint("%s", kDashes);
}

}  // namespace

// Shows both loss matrices of a status copy, each with a total of lost packets worked out from its
// cells. The "after" total uses only the first matrix, the "before" total draws on both.
void JbxvSpDbgLostPacketView(int32_t out, uint32_t cookie, const EcDecStatus &st)
{
    const LostMatrix &m1 = st.udwPktLostInfo;
    const LostMatrix &m2 = st.udwPrePktLostInfo;
    JbxvStmProcDbgPrintStart(out, cookie);
    (void)JbxvStmProcDbgPrint("\r\nuEcDecStatus.udwPktLostInfo.[Lost Pkt Num per Group][continue lost pkt Num]\r\n%s",
                              kDashes);
    LostMatrixRows(m1, false);
    uint32_t after = 0u;
    // The "before" total starts with cell [9][2] of both matrices, added as plain counts without a
    // weight; the "after" total takes nothing from row 9.
    uint32_t before = Cell(m1, 9u, 2u) + Cell(m2, 9u, 2u);
    // Each row number weights the count in its first column; the other columns do not enter the
    // totals. With [1][1]=4, [2][1]=3, [8][1]=1 and the rest 0 in the first matrix, after becomes
    // 4 + 6 + 8 = 18.
    for (uint32_t n = 1; n <= 8u; ++n) {
        after += n * Cell(m1, n, 1u);
        before += n * Cell(m2, n, 1u);
    }
    (void)JbxvStmProcDbgPrint("%sLostRkt totalnum after tnd = %u\r\n%s", kDashes, after, kDashes);
    (void)JbxvStmProcDbgPrint(
        "\r\nuEcDecStatus.udwPrePktLostInfo.[Lost Pkt Num per Group][continue lost pkt Num]\r\n%s", kDashes);
    LostMatrixRows(m2, true);
    (void)JbxvStmProcDbgPrint("%sLostRkt totalnum before tnd= %u\r\n%s", kDashes, before, kDashes);
    JbxvStmProcDbgPrintSend(out, cookie);
}


// Returns a fixed string for every input, so callers can print the result without a null test.
const char *JBXVStmProcDbgSecModeToStr(uint32_t type)
{
    // Only the low byte counts: 0x0105 is reduced to 5 and gives "Sec3.0", while 0 or 6 gives
    // "Unknow".
    switch (type & 0xFFu) {
    case 3u:
        return "Sec1.0";
    case 4u:
        return "Sec2.0";
    case 5u:
        return "Sec3.0";
    default:
        return "Unknow";
    }
}

void JBXVSecDbgShowGetTndErr(int32_t out, uint32_t cookie)
{
    (void)JbxvSpDbgReplyText(out, cookie, "%s", kUsage);
}

// ---- Blocks -------------------------------------------------------------------------------------

int32_t JBXVSec6EncTndInfo(uint32_t first, uint32_t self, uint32_t all)
{
    // The block functions share one convention: 0 means there is nothing to show for this channel,
    // -1 a failure, and a positive value the length of the text waiting in the reply buffer.
    if (!Shown(first, self, all)) {
        return 0;
    }
    sec6::TagJbxvSec6EncStatusParam st;
    // Zeroed up front so that fields the status call leaves untouched print as 0 and not as stack
    // contents.
    std::memset(&st, 0, sizeof st);
    {
        // The lock covers only the lookup and the copying of the status. The formatting works on
        // st after the block has closed, so stream processing is not held up by it; c and enc must
        // not be used past that point.
        JbxvSpDbgChnLock hold(JbxvSpDbgSendChnSem());
        const StmProcSendChn *c = JBXVStmProcGetOneSendChnMgntByIdx(self);
        if (c == nullptr) {
            VM_TRACE_ERR("VidSecEncTndInfo: err chn %d, pStmProcSendChn is Null!", static_cast<int>(self));
            return 0;
        }
        // Only a channel in SEC6 mode holds a SEC6 encoder in its handle.
        auto *enc = EncMode(*c) == kCapSec6 ? static_cast<sec6::JbxvSec6EncAdapt *>(c->SecCtrlEncMng.pSecEncHandle)
                                            : nullptr;
        // Unlike the other block functions, which print a zeroed status when there is no matching
        // coder, this one fails. In a report on all channels, each channel that is not in SEC6
        // mode ends up here.
        if (enc == nullptr) {
            VM_TRACE_ERR("VidSecEncTndInfo: sec6EncHandle is null!");
            return -1;
        }
        // Declared after hold, so it is released before the channel lock when the scope ends.
        StmProcSecLock fec;
        (void)enc->GetSec6Status(&st);
    }
    return Sec6EncBlock(st);
}

// Takes a status copy under the channel lock and formats it afterwards. A channel that exists but
// has no SEC1-3 encoder still yields a block, filled with zeros.
int32_t JBXVSec123EncTndInfo(uint32_t first, uint32_t self, uint32_t all)
{
    if (!Shown(first, self, all)) {
        return 0;
    }
    EcEncStatus st;
    std::memset(&st, 0, sizeof st);
    {
        JbxvSpDbgChnLock hold(JbxvSpDbgSendChnSem());
        const StmProcSendChn *c = JBXVStmProcGetOneSendChnMgntByIdx(self);
        if (c == nullptr) {
            VM_TRACE_ERR("VidSecEncTndInfo: err chn %d, pStmProcSendChn is Null!", static_cast<int>(self));
            return 0;
        }
        // The handle of a SEC6 channel points to a different kind of object and must not reach
        // VidEcEncControl, so it is treated here as if there were no encoder.
        void *h = EncMode(*c) != kCapSec6 ? c->SecCtrlEncMng.pSecEncHandle : nullptr;
        if (h != nullptr) {
            const int32_t rc = VidEcEncControl(h, ECENC_GET_STATUS, &st);
            if (rc != 0) {
                VM_TRACE_ERR("VidSecEncTndInfo: err ECENC_GET_STATUS=%d!", static_cast<int>(rc));
                return -1;
            }
        }
    }
    return JbxvSpDbgSec123EncBlock(st);
}

// A channel without a SEC6 decoder gives a zeroed block, not an error; only a channel that is not
// shown or does not exist gives 0.
int32_t JBXVSec6DecTndInfo(uint32_t first, uint32_t self, uint32_t all)
{
    if (!Shown(first, self, all)) {
        return 0;
    }
    sec6::TagJbxvSec6StatusInfo st;
    std::memset(&st, 0, sizeof st);
    {
        JbxvSpDbgChnLock hold(JbxvSpDbgRecvChnSem());
        const StmProcRecvChn *c = JBXVStmProcGetOneRecvChnMgntByIdx(self);
        if (c == nullptr) {
            VM_TRACE_ERR("VidSecDecTndInfo: udwChnId %d, pStmProcRecvChn is null!", static_cast<int>(self));
            return 0;
        }
        auto *dec = DecMode(*c) == kCapSec6 ? static_cast<sec6::JbxvSec6DecAdapt *>(c->SecCtrlDecMng.pSecDecHandle)
                                            : nullptr;
        if (dec != nullptr) {
            (void)dec->Sec6DecGetStatus(&st);
        }
    }
    return Sec6DecBlock(st, self);
}

// The status goes into the caller's record as well as into the text, because the error-record and
// lost-packet views are printed from that record after this function has returned.
int32_t JBXVSec123DecTndInfo(EcDecStatus *rec, uint32_t first, uint32_t self, uint32_t all)
{
    if (rec == nullptr) {
        JBXV_SP_DBG_LOG_ERR("EcDecStatus is null!");
        return 0;
    }
    // Cleared even for a channel that is then skipped, so no values of an earlier channel remain.
    // The caller must therefore use the record before it calls this again for the next channel.
    std::memset(rec, 0, sizeof *rec);
    if (!Shown(first, self, all)) {
        return 0;
    }
    {
        JbxvSpDbgChnLock hold(JbxvSpDbgRecvChnSem());
        const StmProcRecvChn *c = JBXVStmProcGetOneRecvChnMgntByIdx(self);
        if (c == nullptr) {
            VM_TRACE_ERR("VidSecDecTndInfo: udwChnId %d, pStmProcRecvChn is null!", static_cast<int>(self));
            return 0;
        }
        // Leaves out every mode above 3, SEC6 included, without an error. The encoder side is
        // looser: there a channel in mode 4 still has its handle queried.
        if (DecMode(*c) > kLastSec123Mode) {
            return 0;
        }
        if (c->SecCtrlDecMng.pSecDecHandle != nullptr) {
            const int32_t rc = VidEcDecControl(c->SecCtrlDecMng.pSecDecHandle, ECDEC_GET_STATUS, rec);
            if (rc != 0) {
                VM_TRACE_ERR("VidSecDecTndInfo: err ECDEC_GET_STATUS=%d!\r\n", static_cast<int>(rc));
                return -1;
            }
        }
    }
    // The text is built even when the caller goes on to print a view; the length then serves only
    // as the sign that there is something to show.
    return Sec123DecBlock(*rec, self);
}

// ---- Reports ------------------------------------------------------------------------------------

int JBXVSecEncTndInfo(int32_t out, uint32_t cookie, uint32_t chn, uint8_t *shown)
{
    // A number past the last channel selects all of them, and channel 0 then stands in as the
    // first channel for the checks below.
    const uint32_t all = chn >= kSendNum ? 1u : 0u;
    const uint32_t first = all != 0u ? 0u : chn;
    uint8_t dummy = 0u;
    // Lets the rest of the function set the flag without testing for a null shown. The flag is
    // only ever raised here, so the caller has to start it at 0.
    uint8_t &any = shown != nullptr ? *shown : dummy;
    // The first channel's mode fixes the kind of report for all channels; the block functions then
    // check each channel's own mode before they touch its handle.
    bool sec6 = false;
    {
        // This scope closes before the loop because each block function takes the same lock for
        // itself.
        JbxvSpDbgChnLock hold(JbxvSpDbgSendChnSem());
        const StmProcSendChn *c = JBXVStmProcGetOneSendChnMgntByIdx(first);
        // If the first channel is missing the whole report ends, even when all channels were asked
        // for.
        if (c == nullptr) {
            VM_TRACE(5u, "VidSecEncTndInfo: pStmProcSendChn is null!");
            return 1;
        }
        sec6 = EncMode(*c) == kCapSec6;
        if (!sec6 && c->SecCtrlEncMng.pSecEncHandle != nullptr) {
            uint32_t version = 0u;
            const int32_t rc = VidEcEncControl(c->SecCtrlEncMng.pSecEncHandle, ECENC_GET_VERSION, &version);
            if (rc != 0) {
                VM_TRACE_ERR("VidSecEncTndInfo: err ECENC_GET_VERSION=%d!", static_cast<int>(rc));
                return 1;
            }
            // A version word of 0x2543, for example, is sent as "Enc Ver :R003-B004-D005-SP001".
            SendVersion(out, cookie, "Enc", version);
            any = 1u;
        }
    }
    for (uint32_t i = 0; i < kSendNum; ++i) {
        const int32_t len = sec6 ? JBXVSec6EncTndInfo(first, i, all) : JBXVSec123EncTndInfo(first, i, all);
        // A length of -1 also counts as shown and goes to SendBlock, which refuses it; the loop
        // then carries on with the next channel and the report still returns 0.
        if (len != 0) {
            any = 1u;
            SendBlock(out, cookie, len);
        }
    }
    return 0;
}

int JBXVSecDecTndInfo(int32_t out, uint32_t cookie, uint32_t chn, uint32_t errRecordView, uint32_t lostInfoView)
{
    const uint32_t all = chn >= kRecvNum ? 1u : 0u;
    const uint32_t first = all != 0u ? 0u : chn;
    // One record serves the whole loop. Only JBXVSec123DecTndInfo writes to it, once per channel.
    EcDecStatus rec;
    std::memset(&rec, 0, sizeof rec);
    bool sec6 = false;
    {
        JbxvSpDbgChnLock hold(JbxvSpDbgRecvChnSem());
        const StmProcRecvChn *c = JBXVStmProcGetOneRecvChnMgntByIdx(first);
        if (c == nullptr) {
            VM_TRACE_ERR("VidSecDecTndInfo: udwChnNo %d, pStmProcRecvChn is null!", static_cast<int>(first));
            return 1;
        }
        // As on the send side, the first channel alone decides between the SEC6 and the SEC1-3
        // report.
        sec6 = DecMode(*c) == kCapSec6;
        if (!sec6 && c->SecCtrlDecMng.pSecDecHandle != nullptr) {
            uint32_t version = 0u;
            const int32_t rc = VidEcDecControl(c->SecCtrlDecMng.pSecDecHandle, ECDEC_GET_VERSION, &version);
            if (rc != 0) {
                VM_TRACE_ERR("VidSecDecTndInfo: err ECENC_GET_VERSION=%d!", static_cast<int>(rc));
                return 1;
            }
            SendVersion(out, cookie, "Dec", version);
        }
    }
    for (uint32_t i = 0; i < kRecvNum; ++i) {
        const int32_t len = sec6 ? JBXVSec6DecTndInfo(first, i, all) : JBXVSec123DecTndInfo(&rec, first, i, all);
        if (len == 0) {
            continue;
        }
        // A failure ends the report here, so later channels are not shown; the encoder report
        // keeps going in the same case.
        if (len < 0) {
            VM_TRACE_ERR("VidSecEncTndInfo: print fial!");
            return 1;
        }
        // The error-record view wins when both flags are 1, and a flag counts only when it is
        // exactly 1. A view replaces the status block and is not sent in addition to it.
        if (errRecordView == 1u) {
            JbxvSpDbgErrorRecordView(out, cookie, rec);
        } else if (lostInfoView == 1u) {
            JbxvSpDbgLostPacketView(out, cookie, rec);
        } else {
            SendBlock(out, cookie, len);
        }
    }
    return 0;
}

// The first argument picks the side, 0 for encoders and 1 for decoders, and the optional second
// one the channel.
int JBXVStmProcDbgGetTndInfo(int argc, char **argv, int32_t out, uint32_t cookie)
{
    if (argv == nullptr) {
        return 1;
    }
    // Has to come before argv[0] and argv[1] are read. A wrong number of arguments is answered
    // with the usage text and counts as handled, so the result is 0.
    if (argc != 1 && argc != 2) {
        JBXVSecDbgShowGetTndErr(out, cookie);
        return 0;
    }
    const uint32_t side = JbxvSpDbgArg(argv[0]);
    const bool one = argc == 1;
    // Without a second argument the 0 is only a filler; both sides test one first and ask for all
    // channels.
    const uint32_t chn = one ? 0u : JbxvSpDbgArg(argv[1]);
    if (side == 1u) {
        if (one) {
            return JBXVSecDecTndInfo(out, cookie, kRecvNum, 0u, 0u);
        }
        // The range check cannot be left to the report function, which would take kRecvNum or more
        // as a request for all channels.
        return chn < kRecvNum ? JBXVSecDecTndInfo(out, cookie, chn, 0u, 0u) : 1;
    }
    if (side == 0u) {
        uint8_t shown = 0u;
        // Stays 1 when the channel number is out of range, since no report is run then.
        int ret = 1;
        if (one) {
            ret = JBXVSecEncTndInfo(out, cookie, kSendNum, &shown);
        } else if (chn < kSendNum) {
            ret = JBXVSecEncTndInfo(out, cookie, chn, &shown);
        }
        // Reached with nothing shown when the first channel is missing, when its version query
        // fails, when no block came out, or when the channel number was out of range. The client
        // then still gets a line of text.
        if (shown == 0u) {
            JbxvDbgOutCtx ctx{static_cast<uint32_t>(out), cookie, 0, 0u};
            (void)JbxvDbgPrintHelp(&ctx, "%s", one ? "SECStatusInfo:" : "This channel has no info.");
            JbxvSpCtxFlush(&ctx);
        }
        return ret;
    }
    // An unknown side gets the same usage text as a wrong argument count, but is returned as a
    // failure.
    JBXVSecDbgShowGetTndErr(out, cookie);
    return 1;
}
