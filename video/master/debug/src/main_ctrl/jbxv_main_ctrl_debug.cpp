// Main control's status commands of the debug shell: the video/switch adapter (commadpinfo), the
// sub-CPU checks (show 7), the air-aux transfer counters (show 8) and the memory allocator's
// reports (getMemInfo).
//
// The allocator hands its report over in pieces through a callback without a context: the reply
// words of the getMemInfo call in progress wait in one process-wide pair, so one debug command
// at a time may run it (the shell runs its handlers on one thread).
#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "conf_send_path.h"
#include "jbxv_debug_fields.h"
#include "jbxv_debug_internal.h"
#include "jbxv_main_ctrl_debug.h"
#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "vyra_os_mem.h"
#include "vyra_video_debug_cmd.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_main_ctrl_debug.h"
#include "vyra_video_timer.h"

uint32_t g_jbxvMemInfoReplyA = 0u;
uint32_t g_jbxvMemInfoReplyB = 0u;

namespace {

const char *const kSource = "jbxv_main_ctrl_debug";
constexpr uint32_t kSubsysRows = 7u;
constexpr uint32_t kFreeCpu = 0xFFFFFFFFu;

int32_t g_bufLen = JBXV_DBG_OUT_BUF_LEN;

// Appends to the whole-reply text; false (traced) when the room is gone.
bool Append(char *buf, int32_t room, int32_t *used, const char *format, ...) __attribute__((format(printf, 4, 5)));
bool Append(char *buf, int32_t room, int32_t *used, const char *format, ...)
{
    const int32_t left = room - *used;
    if (left <= 1) {
        VM_TRACE_ERR("%s is %u.", "bufferLen", static_cast<uint32_t>(left));
        return false;
    }
    va_list ap;
    va_start(ap, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::vsnprintf(buf + *used, static_cast<size_t>(left), format, ap);
#pragma GCC diagnostic pop
    va_end(ap);
    if (n < 0 || n >= left) {
        buf[*used] = '\0';
        VM_TRACE_ERR("%s is %d.", "tempStrLen", n);
        return false;
    }
    *used += n;
    return true;
}

void JbxvPrintMallocMemInfo(const char *text, uint32_t length)
{
    if (text == nullptr) {
        VM_TRACE_ERR("buff is null");
        return;
    }
    JBXV_DebugSendToClient(__atomic_load_n(&g_jbxvMemInfoReplyA, __ATOMIC_RELAXED),
                           __atomic_load_n(&g_jbxvMemInfoReplyB, __ATOMIC_RELAXED), text,
                           static_cast<int32_t>(length));
}

}  // namespace

void JbxvMainCtrlDebugSeamSetBufLen(int32_t len)
{
    g_bufLen = len != 0 ? len : JBXV_DBG_OUT_BUF_LEN;
}

// ---- commadpinfo ---------------------------------------------------------------------------------

void JBXV_CommAdpInfoPrint(JbxvDbgOutCtx *ctx)
{
    JbxvCommAdpView v;
    JbxvCommAdpGetView(&v);
    (void)JbxvDbgPrintHelp(ctx, "Swh2VidFuncNum: %u\n", v.swh2VidCount);
    for (int n = 0; n < static_cast<int>(kJbxvSwh2VidNum); ++n) {
        (void)JbxvDbgPrintHelp(ctx, "Q%d: vidID: %d\n", n, n);
    }
    (void)JbxvDbgPrintHelp(ctx, "Vid2SwhFuncNum: %u\n", v.vid2SwhCount);
    // The adapter keeps no count of failed test sends: shown as 0.
    (void)JbxvDbgPrintHelp(ctx, "g_udwVidBuffExceptionNum: %u g_udwVidTestSendToSwhErr1 = %u\n", v.bufferExceptions, 0u);
    for (uint32_t i = 0; i < kJbxvVid2SwhNum; ++i) {
        const JbxvCommAdpQueueView &q = v.queues[i];
        (void)JbxvDbgPrintHelp(ctx, "Q%d: Name: %s\tChnNo: %u\tOk: %u\tFail: %u\r\n    PsosQID: %u\n",
                               static_cast<int>(i), q.name, q.chnNo, q.ok, q.fail, q.psosQid);
    }
    (void)JbxvDbgPrintHelp(ctx, "ReadyStm: \n");
    for (uint32_t i = 0; i < kJbxvVid2SwhNum; ++i) {
        (void)JbxvDbgPrintHelp(ctx, "ReadyStm(%u),OutChnNo(%u):head=%u,tail=%u,count=%u \r\n", i, v.queues[i].chnNo,
                               v.rings[i].head, v.rings[i].tail, v.rings[i].count);
    }
}

int JBXV_DbgGetCommAdpInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    JbxvDbgOutCtx ctx{replyA, replyB, 0, 0u};
    const char *word = argc == 1u && argv != nullptr ? argv[0] : nullptr;
    if (word != nullptr && strcasecmp(word, "GET") == 0) {
        JBXV_CommAdpInfoPrint(&ctx);
        jbxv_dbg::Flush(&ctx);
        return 0;
    }
    if (word != nullptr && strcasecmp(word, "CLEAR") == 0) {
        JbxvCommAdpClearQueueCounters();
        (void)JbxvDbgPrintHelp(&ctx, "Clear commadpinfo success\n");
        jbxv_dbg::Flush(&ctx);
        JbxvDbgOperLog(1, kSource, "jbxv commadpinfo %s", word);
        return 0;
    }
    (void)JbxvDbgPrintHelp(&ctx, "example:\njbxv commadpinfo get|clear\n");
    jbxv_dbg::Flush(&ctx);
    JbxvDbgOperLog(0, kSource, "jbxv commadpinfo");
    return 1;
}

// ---- hdmioutcap ----------------------------------------------------------------------------------

int JbxvDbgHdmiOutCapability(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    uint32_t open = 0u;
    if (argc != 1u || argv == nullptr || !jbxv_dbg::Digits(argv[0], 1u, &open)) {
        JbxvDbgOperLog(0, kSource, "jbxv hdmioutcap");
        return 1;
    }
    VideoOpenHdmiOutCapability(open);
    jbxv_dbg::Replyf(replyA, replyB, "strLen", "%s", open != 0u ? "hdmiout 4k60 open\n" : "hdmiout 4k60 close\n");
    JbxvDbgOperLog(1, kSource, "jbxv hdmioutcap %u", open);
    return 0;
}

// ---- getMemInfo ----------------------------------------------------------------------------------

int JbxvDebugGetMemInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    const char *refusal = nullptr;
    uint32_t which = JBXV_CHAR2UINT_INVALID;
    if (argc != 1u) {
        refusal = "argc != DBG_PARAM_COUNT_1";
    } else if (argv == nullptr) {
        refusal = "pszArgv is null";
    } else if ((which = JBXV_Char2Uint(argv[0])) > 2u) {
        refusal = "Char2Uint failed";
    }
    if (refusal != nullptr) {
        JBXV_Trace(JBXV_GetVideoTracLevel(), JBXV_TRACE_ERROR, "JBXV", "JbxvGetMallocMemInfo", __LINE__, "%s", refusal);
        JbxvDbgOperLog(0, kSource, "jbxv getMemInfo");
        return 1;
    }
    __atomic_store_n(&g_jbxvMemInfoReplyA, replyA, __ATOMIC_RELAXED);
    __atomic_store_n(&g_jbxvMemInfoReplyB, replyB, __ATOMIC_RELAXED);
    int32_t rc = 0;
    switch (which) {
    case 0u:
        rc = OsMemGetMemRec(0u, 0u, nullptr, JbxvPrintMallocMemInfo);
        break;
    case 1u:
        rc = OsMemGetMemStatus(JbxvPrintMallocMemInfo);
        break;
    default:
        rc = OsMemGetMemScan(JbxvPrintMallocMemInfo);
        break;
    }
    if (rc != 0) {
        VM_TRACE_ERR("osv show mem[%u] ret[%d] not ok", which, static_cast<int>(rc));
        JbxvDbgOperLog(0, kSource, "jbxv getMemInfo");
        return 1;
    }
    JbxvDbgOperLog(1, kSource, "jbxv getMemInfo");
    return 0;
}

// ---- show 7 and show 8 ---------------------------------------------------------------------------

int JBXV_DbgShowSubsysCheckInfo(uint32_t, char **, uint32_t replyA, uint32_t replyB)
{
    const int32_t room = g_bufLen > JBXV_DBG_OUT_BUF_LEN ? JBXV_DBG_OUT_BUF_LEN : g_bufLen;
    if (room <= 0) {
        VM_TRACE_ERR("%s is %u.", "s_ulBufLen", static_cast<uint32_t>(room));
        return 0;
    }
    char *buf = JbxvDbgOutBuf();
    int32_t used = 0;
    if (!Append(buf, room, &used, "%s",
                "-------Subsys Check info------\nIdx  Alive  CpuID  State  Started    CheckCnt    NewTime    LastTime\n")) {
        return 0;
    }
    for (uint32_t i = 0; i < kSubsysRows; ++i) {
        const JbxvSubsysCheck *r = JBXV_GetSubsysCheckPtr(i);
        // A free record ends the list.
        if (r == nullptr || r->CpuID == kFreeCpu) {
            break;
        }
        if (!Append(buf, room, &used, "%3u  %5u  %5u  %5u  %7u  %10u  %10u  %10u\n", i, r->Alive, r->CpuID, r->State,
                    r->Started, r->CheckCnt, r->NewTime, r->LastTime)) {
            return 0;
        }
    }
    JBXV_DebugSendToClient(replyA, replyB, buf, used);
    return 0;
}

int JBXV_DbgShowAirAuxInfo(uint32_t, char **, uint32_t replyA, uint32_t replyB)
{
    const int32_t room = g_bufLen > JBXV_DBG_OUT_BUF_LEN ? JBXV_DBG_OUT_BUF_LEN : g_bufLen;
    if (room <= 0) {
        VM_TRACE_ERR("%s is %u.", "s_ulBufLen", static_cast<uint32_t>(room));
        return 0;
    }
    const JbxvAirAuxTransInfo *a = JbxvAirAuxTrans();
    const auto get = [](const uint32_t &w) { return __atomic_load_n(&w, __ATOMIC_RELAXED); };
    // The transfer record keeps its ports, protocol and channels; the counters it does not keep
    // by name show as 0.
    struct Row {
        const char *name;
        uint32_t value;
    };
    const Row dec[] = {{"bDecSend", get(a->bDecSend)}, {"decActiveTime", get(a->word1)},
                       {"udwDecPort", get(a->ulDecPort)}, {"udwDecProto", get(a->ulProto)},
                       {"udwSrcChnNo", get(a->ulSrcChnNo)}, {"udwSrcStmNo", get(a->ulSrcStmNo)},
                       {"udwAirAuxDecFromKXUP", 0u}, {"udwAirAux2Dec_OK", 0u}, {"udwAirAux2Dec_Fail", 0u},
                       {"udwAirAuxRTPDecFromKXUP", 0u}, {"udwAirAuxRTP2Dec_OK", 0u}, {"udwAirAuxRTP2Dec_Fail", 0u},
                       {"lostPktNum", 0u}};
    const Row pack[] = {{"airAuxRawPack_In", 0u},   {"airAuxRawPack_Ok", 0u},    {"airAuxRawPack_Fail", 0u},
                        {"airAuxGetRtpBuf_Ok", 0u}, {"airAuxGetRtpBuf_Fail", 0u}, {"airAuxRetRtpBuf_Ok", 0u},
                        {"airAuxRetRtpBuf_Fail", 0u}, {"airAuxPackRtp_Ok", 0u},  {"airAuxPackRtp_Fail", 0u},
                        {"airAuxSendRtp_Ok", 0u},   {"airAuxSendRtp_Fail", 0u},  {"airAuxPackRtpSN", 0u}};
    const uint32_t rtpEnc = 0u, markEnc = 0u, encOk = 0u, encFail = 0u;
    const Row enc[] = {{"bEncSend", 0u}, {"encActiveTime", 0u}, {"udwEncPort", get(a->tail[0])},
                       {"udwEncProto", 0u}, {"udwDstChnNo", get(a->tail[1])}, {"udwDstStmNo", get(a->tail[2])},
                       {"isIFrameSendToEnc", 0u}, {"udwAirAuxEncFromKXUP", 0u}, {"udwAirAux2Enc_OK", encOk},
                       {"udwAirAux2Enc_Fail", encFail}, {"discardRawStmNum", 0u}, {"udwAirAuxRTPEncFromKXUP", rtpEnc},
                       {"udwAirAuxMarkEncFromKXUP", markEnc}, {"udwAirAuxRTP2Enc_OK", 0u},
                       {"udwAirAuxRTP2Enc_Fail", 0u}, {"discardRTPStmNum", 0u}, {"lastRequestItime", 0u}};
    const Row banner[] = {{"theAirAuxRTPEncFromKXUP", rtpEnc}, {"theAirAuxMarkEncFromKXUP", markEnc},
                          {"theAirAux2EncOK", encOk}, {"theAirAux2EncFail", encFail}};
    char *buf = JbxvDbgOutBuf();
    int32_t used = 0;
    const auto rows = [&](const Row *list, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            if (!Append(buf, room, &used, "%s = [%u]\r\n", list[i].name, list[i].value)) {
                return false;
            }
        }
        return true;
    };
    const bool ok = rows(dec, sizeof dec / sizeof dec[0]) && Append(buf, room, &used, "\r\n") &&
                    rows(pack, sizeof pack / sizeof pack[0]) && Append(buf, room, &used, "\r\n") &&
                    rows(enc, sizeof enc / sizeof enc[0]) &&
                    Append(buf, room, &used, "*********Corvalink Enc Info*********\r\n") &&
                    rows(banner, sizeof banner / sizeof banner[0]) &&
                    Append(buf, room, &used, "*************Corvalink Enc Info End************\r\n");
    if (!ok) {
        return 0;
    }
    JBXV_DebugSendToClient(replyA, replyB, buf, used);
    return 0;
}
