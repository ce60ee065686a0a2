// The "jbxv" debug command group: its registration, the reply layer every handler answers
// through, the argument parser, the operation log, the commands logprint, show, show 12, traceon
// and traceoff, and the word table that binds the group's words to their handlers.
//
// The reply buffer belongs to the calling thread: two commands answered on two threads at once
// cannot mix their replies, and one shell thread sees exactly one buffer.
#include "vyra_video_debug_cmd.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "jbxv_debug_internal.h"
#include "jbxv_img.h"
#include "jbxv_stmproc_debug_internal.h"
#include "main_ctrl_internal.h"
#include "vyra_video_codec_debug.h"
#include "vyra_video_debug_dev.h"
#include "vyra_video_debug_testcase.h"
#include "vyra_video_main_ctrl_debug.h"
#include "video_master_internal.h"
#include "vyra_om_ssh_client.h"
#include "vyra_video_buffer.h"
#include "vyra_video_debug_log.h"
#include "vyra_video_msg_record.h"
#include "vyra_video_stm_capture.h"
#include "vyra_video_timer.h"

namespace {

// The line numbers the trace texts carry.
constexpr uint32_t kLineRegAlloc = 734u;
constexpr uint32_t kLinePrintHelpInvalid = 755u;

constexpr int32_t kBufLen = JBXV_DBG_OUT_BUF_LEN;
constexpr int32_t kFlushLen = JBXV_DBG_OUT_FLUSH_LEN;
constexpr uint32_t kLogPrintMax = JBXV_DEBUG_LOG_RECORD_NUM;
constexpr uint32_t kLinesPerPiece = 15u;
const char *const kCmdSource = "jbxv_debug_command";

// The group record the shell client receives: the client's module record.
using JbxvDbgGroupRecord = VyraOmSshModule;
static_assert(sizeof(JbxvDbgGroupRecord) == 764u, "group record");
static_assert(offsetof(JbxvDbgGroupRecord, szModuleHelp) == 56u, "group help text");
static_assert(offsetof(JbxvDbgGroupRecord, cmdCount) == 756u, "group word");

// The group registers no command record: the words are bound by the word table below.
const VyraOmSshCmdEntry kNoCommands[1] = {};

thread_local char t_outBuf[kBufLen];

// The main-control listings return nothing: the show table's entries for them answer 0.
int ShowEncStm(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    JBXV_DbgGetEncStmInfo(argc, argv, replyA, replyB);
    return 0;
}
int ShowEncPort(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    JBXV_DbgGetMcEncPortInfo(argc, argv, replyA, replyB);
    return 0;
}
int ShowDecStm(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    JBXV_DbgGetDecStmInfo(argc, argv, replyA, replyB);
    return 0;
}
int ShowDecPort(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    JBXV_DbgGetMcDecPortInfo(argc, argv, replyA, replyB);
    return 0;
}

struct ShowEntry {
    uint32_t id;
    JbxvDbgHandler handler;
    const char *help;
};
const ShowEntry kShowTable[] = {
    {0u, ShowEncStm, "0  get enc Stm info"},
    {1u, ShowEncPort, "1  get enc port info"},
    {2u, ShowDecStm, "2  get dec Stm info"},
    {3u, ShowDecPort, "3  get dec port info"},
    {4u, JBXV_DbgGetMouseManagerInfo, "4  get mouse manager Info"},
    {5u, JBXV_IMG_DbgShowEncInfo, "5  get img enc info"},
    {6u, JBXV_DbgShowCodecTestInfo, "6  get codec test info"},
    {7u, JBXV_DbgShowSubsysCheckInfo, "7  get subsys check info"},
    {8u, JBXV_DbgShowAirAuxInfo, "8  get air aux info"},
    {11u, JBXV_DbgShowMcTestInfo, "11 get mainctrl codec test info"},
    {12u, JBXV_DbgShowMsgInfo, "12 get queue msg buffs info"},
};

void SendText(uint32_t replyA, uint32_t replyB, const char *text)
{
    JBXV_DebugSendToClient(replyA, replyB, text, static_cast<int32_t>(std::strlen(text)));
}

// Sends what is accumulated, if anything, and starts the buffer again.
void Flush(JbxvDbgOutCtx *ctx)
{
    if (ctx->used > 0) {
        JbxvDbgSend(ctx, t_outBuf);
    }
    ctx->used = 0;
}

// One record of the ring as a logprint line, behind what is accumulated; false when it does
// not fit the room left.
bool AppendLogLine(JbxvDbgOutCtx *ctx, uint32_t index, const JbxvDebugLogRecord &r)
{
    const int32_t room = kBufLen - ctx->used;
    const int n = std::snprintf(t_outBuf + ctx->used, static_cast<size_t>(room),
                                "[%03u]: %-64s[%4u-%02u-%02u %02u:%02u:%02u.%03u][%04u]%-32s\n", index, r.text,
                                static_cast<unsigned>(r.time.year), static_cast<unsigned>(r.time.month),
                                static_cast<unsigned>(r.time.day), static_cast<unsigned>(r.time.hour),
                                static_cast<unsigned>(r.time.minute), static_cast<unsigned>(r.time.second),
                                static_cast<unsigned>(r.time.millisecond), r.line, r.function);
    if (n < 0 || n > room - 1) {
        t_outBuf[ctx->used] = '\0';
        return false;
    }
    ctx->used += n;
    return true;
}

// The listing itself, under the ring lock taken by the caller.
int LogPrintLocked(JbxvDbgOutCtx *ctx, uint32_t n, uint32_t next, uint32_t full)
{
    uint32_t count;
    if (full != 0u) {
        count = n >= 1u && n < kLogPrintMax ? n : kLogPrintMax;
    } else {
        count = n >= 1u && n < next ? n : next;
    }
    uint32_t index = next == 0u ? kLogPrintMax - 1u : next - 1u;
    for (uint32_t i = 0; i < count; ++i) {
        const JbxvDebugLogRecord &r = g_pJBXVLog[index];
        // A line that does not fit the room left goes into the next piece.
        if (!AppendLogLine(ctx, index, r)) {
            Flush(ctx);
            if (!AppendLogLine(ctx, index, r)) {
                VM_TRACE_ERR("%s is %d.", "tempStrLen", -1);
                return 1;
            }
        }
        if ((i + 1u) % kLinesPerPiece == 0u) {
            Flush(ctx);
        }
        index = index == 0u ? kLogPrintMax - 1u : index - 1u;
    }
    Flush(ctx);
    return 0;
}

}  // namespace

// ---- Registration ------------------------------------------------------------------------------

void JBXV_RegDebugFun(void)
{
    auto *record = static_cast<JbxvDbgGroupRecord *>(std::calloc(1u, sizeof(JbxvDbgGroupRecord)));
    if (record == nullptr) {
        JBXV_Trace(JBXV_GetVideoTracLevel(), JBXV_TRACE_ERROR, "JBXV", "JBXV_RegDebugFun", kLineRegAlloc, "%s",
                   "Call JBXV_MALLOC to alloc Mem fail!");
        return;
    }
    std::memcpy(record->szModuleName, "jbxv", sizeof "jbxv");
    std::memcpy(record->szModuleHelp, "jbxv debug", sizeof "jbxv debug");
    record->cmdCount = 1u;
    const VyraOmSshCmdEntry *table = nullptr;
    uint32_t count = 0u;
    JBXV_DEBUG_GetCommands(&table, &count);
    (void)VyraVideoLogSshRegisterCmd(table, record, count, 1u);
    JBXV_Print("JBXV", "JBXV_RegDebugFun finish");
    std::free(record);
}

void JBXV_DEBUG_GetCommands(const VyraOmSshCmdEntry **table, uint32_t *count)
{
    if (table == nullptr || count == nullptr) {
        return;
    }
    *table = kNoCommands;
    *count = 0u;
}

void JbxvSshServerStart(void)
{
    // No shell server runs on this platform.
}

// ---- Reply layer -------------------------------------------------------------------------------

char *JbxvDbgOutBuf(void)
{
    return t_outBuf;
}

int JbxvDbgPrintHelp(JbxvDbgOutCtx *ctx, const char *format, ...)
{
    if (ctx == nullptr || format == nullptr || ctx->used < 0 || ctx->used >= kBufLen) {
        JBXV_Trace(JBXV_GetVideoTracLevel(), JBXV_TRACE_ERROR, "JBXV", "JbxvDbgPrintHelp", kLinePrintHelpInvalid,
                   "%s", "jbxvDbgOut input is invalid!");
        return 1;
    }
    if (ctx->used >= kFlushLen) {
        Flush(ctx);
    }
    const int32_t room = kBufLen - ctx->used;
    va_list ap;
    va_start(ap, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::vsnprintf(t_outBuf + ctx->used, static_cast<size_t>(room), format, ap);
#pragma GCC diagnostic pop
    va_end(ap);
    if (n < 0 || n > room - 1) {
        // What was accumulated stays; the text that did not fit is not kept.
        t_outBuf[ctx->used] = '\0';
        return 1;
    }
    ctx->used += n;
    if (ctx->used >= kFlushLen) {
        Flush(ctx);
    }
    return 0;
}

void JbxvDbgSend(JbxvDbgOutCtx *ctx, const char *text)
{
    if (ctx == nullptr) {
        return;
    }
    JBXV_DebugSendToClient(ctx->replyA, ctx->replyB, text, ctx->used);
    ctx->sends += 1u;
}

void JbxvDbgVidPrintShowHelp(uint32_t replyA, uint32_t replyB)
{
    JbxvDbgOutCtx ctx{replyA, replyB, 0, 0u};
    (void)JbxvDbgPrintHelp(&ctx, "%s\n%s\n", "example:", "show 1|2 ..");
    for (const ShowEntry &e : kShowTable) {
        (void)JbxvDbgPrintHelp(&ctx, "%s\n", e.help);
    }
    Flush(&ctx);
}

uint32_t JBXV_Char2Uint(const char *text)
{
    if (text == nullptr || text[0] == '\0') {
        return JBXV_CHAR2UINT_INVALID;
    }
    uint64_t value = 0u;
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return JBXV_CHAR2UINT_INVALID;
        }
        value = value * 10u + static_cast<uint64_t>(*p - '0');
        if (value > UINT32_MAX) {
            return JBXV_CHAR2UINT_INVALID;
        }
    }
    return static_cast<uint32_t>(value);
}

namespace {

void OperLogV(uint8_t level, int ok, const char *source, const char *format, va_list ap)
{
    if (source == nullptr || format == nullptr) {
        return;
    }
    char text[512];
    const int head = std::snprintf(text, sizeof text, "%s",
                                   ok != 0 ? "Command executed successfully: " : "Command executed failed: ");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::vsnprintf(text + head, sizeof text - static_cast<size_t>(head), format, ap);
#pragma GCC diagnostic pop
    if (n < 0 || static_cast<size_t>(n) >= sizeof text - static_cast<size_t>(head)) {
        return;
    }
    const auto len = static_cast<uint8_t>(std::strlen(source));
    VyraOmLogGeneralLogRecord(level, VYRA_OM_LOG_TYPE_OPERATION, source, len, __LINE__, "%s", text);
    VyraOmLogModuleLogRecord(level, VyraVideoGetPrivateLogId(VYRA_VIDEO_PRIVATE_LOG_VIDEO), source, len, __LINE__,
                             "%s", text);
    // The tests watch both records through the library's tap.
    if (VyraOmLogTap tap = VideoMasterLogTap(); tap != nullptr) {
        tap(level, text);
        tap(level, text);
    }
}

}  // namespace

void JbxvDbgOperLog(int ok, const char *source, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    OperLogV(ok != 0 ? 3u : 1u, ok, source, format, ap);
    va_end(ap);
}

void JbxvDbgOperLogAt(uint8_t level, int ok, const char *source, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    OperLogV(level, ok, source, format, ap);
    va_end(ap);
}

// ---- logprint ----------------------------------------------------------------------------------

int JbxvDbgVidLogPrint(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    if (argv == nullptr) {
        return 1;
    }
    const uint32_t sampled = JBXV_GetVidLogCount();
    const uint32_t n = argc == 1u ? JBXV_Char2Uint(argv[0]) : JBXV_CHAR2UINT_INVALID;
    if (n > kLogPrintMax) {
        SendText(replyA, replyB,
                 "example:\njbxv logprint <enum>\r\n >> <enum> : [0~4000], 0:print all, 1~4000:msg number\r\n");
        return 0;
    }
    if (JBXV_GetLogInitFlag() != 1u) {
        SendText(replyA, replyB, "g_ulInitFlag err!\n");
        return 0;
    }
    // Every writer of the ring waits while it is listed.
    JBXV_sm_p(&g_stJBXVDbLogSem);
    if (g_pJBXVLog == nullptr) {
        JBXV_sm_v(&g_stJBXVDbLogSem);
        SendText(replyA, replyB, "Err: msg record is empty\n");
        return 0;
    }
    char head[64];
    (void)std::snprintf(head, sizeof head, "print log %u/%u.\n", n, sampled);
    SendText(replyA, replyB, head);
    JbxvDbgOutCtx ctx{replyA, replyB, 0, 0u};
    const int ret = LogPrintLocked(&ctx, n, JBXV_GetVidLogCount(), JBXV_IsVidLogFull());
    JBXV_sm_v(&g_stJBXVDbLogSem);
    return ret;
}

// ---- show --------------------------------------------------------------------------------------

int JBXV_DbgShow(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    if (argc != 1u || argv == nullptr) {
        JbxvDbgVidPrintShowHelp(replyA, replyB);
        return 0;
    }
    const uint32_t id = JBXV_Char2Uint(argv[0]);
    for (const ShowEntry &e : kShowTable) {
        if (e.id == id) {
            (void)e.handler(1u, argv, replyA, replyB);
            return 0;
        }
    }
    JbxvDbgVidPrintShowHelp(replyA, replyB);
    return 0;
}

int JBXV_DbgShowMsgInfo(uint32_t argc, char **, uint32_t replyA, uint32_t replyB)
{
    if (argc != 1u) {
        JbxvDbgVidPrintShowHelp(replyA, replyB);
    }
    JbxvDbgOutCtx ctx{replyA, replyB, 0, 0u};
    for (uint32_t i = 0; i < VYRA_VIDEO_QUEUE_NUM; ++i) {
        VyraVideoQueueMsgInfo info;
        if (!VyraVideoQueueMsgGetInfo(i, &info)) {
            continue;
        }
        (void)JbxvDbgPrintHelp(&ctx, "g_astNewMsgBuffs[%3u] first=%8u last=%8u totle=%8u szName=%s size=%u\r\n", i,
                               info.first, info.last, info.total, info.name, info.size);
    }
    Flush(&ctx);
    return 0;
}

// ---- traceon / traceoff ------------------------------------------------------------------------

namespace {

int TraceSwitch(uint32_t argc, uint32_t replyA, uint32_t replyB, uint32_t on)
{
    const char *word = on != 0u ? "traceon" : "traceoff";
    if (argc != 0u) {
        SendText(replyA, replyB, "please input correct params\n");
        JbxvDbgOperLog(0, kCmdSource, "jbxv %s", word);
        return 0;
    }
    (void)VyraVideoLogSshTraceSwitch(replyA, on);
    SendText(replyA, replyB, on != 0u ? "jbxv trace on ok\n" : "jbxv trace off ok\n");
    JbxvDbgOperLog(1, kCmdSource, "jbxv %s", word);
    return 0;
}

}  // namespace

int JbxvTraceOn(uint32_t argc, char **, uint32_t replyA, uint32_t replyB)
{
    return TraceSwitch(argc, replyA, replyB, 1u);
}

int JbxvTraceOff(uint32_t argc, char **, uint32_t replyA, uint32_t replyB)
{
    return TraceSwitch(argc, replyA, replyB, 0u);
}

// ---- The word table ----------------------------------------------------------------------------

namespace {

const JbxvDbgWord kWords[] = {
    {"logprint", JbxvDbgVidLogPrint},
    {"show", JBXV_DbgShow},
    {"traceon", JbxvTraceOn},
    {"traceoff", JbxvTraceOff},
    // The video trace level ("jbxv trace error|warning|info|debug|all|off").
    {"trace", JBXVSetTraceLevel},
    {"queue", JBXV_dbgVidGetQueInfo},
    {"lastmsg", JbxvDbgVidGetLastmsg},
    {"northmsg", JbxvDbgPrintNorthMsg},
    // The codec task's message ring (no word of its own in the group list).
    {"codecmsg", JBXV_DbgPrintCodecMsg},
    {"stmout", JbxvDbgVidstmout},
    // The stream-processing settings (their handlers take a signed count and output).
    {"sptask", JbxvSpDbgWord<JBXVStmProcDbgProctask>},
    {"setdiscardflag", JbxvSpDbgWord<JBXV_DbgSetDiscardFlagInfo>},
    {"getdiscardflag", JbxvSpDbgWord<JBXV_DbgGetDiscardFlagInfo>},
    {"setAuxFRflag", JbxvSpDbgWord<JBXV_DbgSetAuxStreamFRModeInfo>},
    {"getAuxFRflag", JbxvSpDbgWord<JBXV_DbgGetAuxStreamFRModeInfo>},
    {"setSecMatrix", JbxvSpDbgWord<JBXV_DbgSetSec36DataCheckNum>},
    {"chninfo", JbxvSpDbgWord<JBXVStmProcDbgGetChnInfo>},
    {"tndinfo", JbxvSpDbgWord<JBXVStmProcDbgGetTndInfo>},
    {"spprintmsg", JbxvSpDbgWord<JBXVStmProcDbgPrintMsg>},
    {"spmsgcontent", JbxvSpDbgWord<JBXVStmProcDbgPrintMsgContent>},
    // ---- Codec, main-control, device-manager and test commands ----
    // The codec libraries' trace level: "trace" above is the video log's own.
    {"codectrace", JbxvDbgCodecTrace},
    {"auxpagedetect", JBXV_DbgAuxPageDetect},
    {"codectime", JBXV_DbgSetCodecTimeFlag},
    {"setMjpegQfactor", JbxvDbgSetMjpegQfactor},
    {"codecruninfo", JBXV_DbgShowCodecRunInfo},
    {"getUvcStmInfo", JbxvDbugGetUvcStmInfo},
    {"codecinfo", JbxvDbgShowCodecsStaticInfo},
    {"encparams", JbxvDbgShowEncoderParams},
    {"decparams", JbxvDbgShowDecoderParams},
    {"encrcinfo", JBXV_DbgShowEncRCInfo},
    {"uvcruninfo", JbxvDbgUvcRunInfo},
    {"commadpinfo", JBXV_DbgGetCommAdpInfo},
    {"hdmioutcap", JbxvDbgHdmiOutCapability},
    {"getMemInfo", JbxvDebugGetMemInfo},
    {"dumpproc", JbxvDumpProc},
    {"extvp", JbxvExtvpInfo},
    {"setui", JbxvSetUi},
    {"setVideoProxyLoglevel", JbxvSetVideoProxyLogLevel},
    {"getNameplateInfo", JbxvGetNameplateInfo},
    {"getPcieOutInfo", JbxvGetPcieOutInfo},
    {"getInnerCameraStmInfo", JbxvGetInnerCameraStmInfo},
    {"catVpInfo", JbxvGetVpInfo},
    {"getDecOutputMode", JbxvGetDecOutputMode},
    {"setDecOutputMode", JbxvSetDecOutputMode},
    {"H264CifEnable", JbxvDbgH264CifEnable},
    {"decTimingIFrameReq", JbxvDbgDecTimingIFrameReq},
    {"InterlaceOutFlag", JbxvInterlaceOutFlag},
    {"uvcReqIFrame", JbxvDbgUvcReqIFrame},
    {"test", JBXV_DbgTest},
    // ---- end of codec, main-control, device-manager and test commands ----
};

}  // namespace

const JbxvDbgWord *JbxvDbgWords(size_t *count)
{
    if (count != nullptr) {
        *count = sizeof kWords / sizeof kWords[0];
    }
    return kWords;
}

int JbxvDbgDispatch(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    if (argc == 0u || argv == nullptr || argv[0] == nullptr) {
        return 1;
    }
    for (const JbxvDbgWord &w : kWords) {
        if (std::strcmp(w.word, argv[0]) == 0) {
            return w.handler(argc - 1u, argv + 1, replyA, replyB);
        }
    }
    return 1;
}
