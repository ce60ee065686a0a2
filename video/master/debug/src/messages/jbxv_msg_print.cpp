// The debug shell's printers of the message rings: "lastmsg" (the task messages main control and
// the conference media control handled) and "northmsg" (the client requests main control
// received). Each record is copied under its ring's lock before it is formatted.
#include <cstdio>
#include <cstring>
#include <string>

#include "jbxv_msg_names.h"
#include "jbxv_msg_print_internal.h"
#include "jbxv_msg_record_internal.h"
#include "video_master_internal.h"
#include "vyra_video_debug_cmd.h"

namespace {

// The line numbers the trace texts carry.
constexpr uint32_t kLinePrintNumNull = 218u;
constexpr uint32_t kLineLastmsgNull = 415u;
constexpr uint32_t kLineNorthmsgNull = 507u;

constexpr uint32_t kRecordsPerPiece = 15u;
constexpr uint32_t kSkipSender = 1002u;
constexpr uint32_t kSkipMsgId = 9999u;

void TraceAndLogNull(const char *func, uint32_t line, const char *name)
{
    JBXV_Trace(JBXV_GetVideoTracLevel(), JBXV_TRACE_ERROR, "JBXV", func, line, "%s is NULL!", name);
    VyraOmLogModuleLogRecord(JBXV_TRACE_ERROR, VyraVideoGetPrivateLogId(VYRA_VIDEO_PRIVATE_LOG_VIDEO), "jbxv_debug",
                             10u, line, "%s is NULL!", name);
}

void SendText(uint32_t replyA, uint32_t replyB, const char *text)
{
    JBXV_DebugSendToClient(replyA, replyB, text, static_cast<int32_t>(std::strlen(text)));
}

void Flush(JbxvDbgOutCtx *ctx)
{
    if (ctx->used > 0) {
        JbxvDbgSend(ctx, JbxvDbgOutBuf());
    }
    ctx->used = 0;
}

// One record as a row behind what is accumulated; false when it does not fit.
bool AppendRow(JbxvDbgOutCtx *ctx, uint32_t index, const JbxvMsgRecord &r, const char *markerGap)
{
    const JBXV_S_MESSAGE &m = r.message;
    uint8_t p1[4] = {0u, 0u, 0u, 0u};
    if (m.ulParam2 == 0u) {
        // Param1's first four bytes in memory (its low word on this machine).
        std::memcpy(p1, &m.ulParam1, sizeof p1);
    }
    char *buf = JbxvDbgOutBuf();
    const int32_t room = JBXV_DBG_OUT_BUF_LEN - ctx->used;
    const int n = std::snprintf(
        buf + ctx->used, static_cast<size_t>(room),
        "%4u (%3u)%-6s(%3u)%-6s(%5u) %-40s %04x %02x-%02x-%02x-%02x %02x-%02x-%02x-%02x %4u%s%4u-%02u-%02u "
        "%02u:%02u:%02u.%03u\n",
        index, m.ulSenderTaskIndex, JBXV_GetTaskNameByTaskIndex(m.ulSenderTaskIndex), r.receiver,
        JBXV_GetTaskNameByTaskIndex(r.receiver), static_cast<unsigned>(m.usMsgID), JBXV_GetMsgNameByMsgId(m.usMsgID),
        static_cast<unsigned>(m.usSubMsgID), p1[0], p1[1], p1[2], p1[3], 0u, 0u, 0u, 0u,
        static_cast<uint32_t>(r.marker), markerGap, static_cast<unsigned>(r.time.year),
        static_cast<unsigned>(r.time.month), static_cast<unsigned>(r.time.day), static_cast<unsigned>(r.time.hour),
        static_cast<unsigned>(r.time.minute), static_cast<unsigned>(r.time.second),
        static_cast<unsigned>(r.time.millisecond));
    if (n < 0 || n > room - 1) {
        buf[ctx->used] = '\0';
        return false;
    }
    ctx->used += n;
    return true;
}

}  // namespace

bool JbxvMsgPrintArg(uint32_t argc, char **argv, uint32_t max, uint32_t *n)
{
    if (argc != 1u) {
        return false;
    }
    *n = JBXV_Char2Uint(argv[0]);
    return *n <= max;
}

void JbxvMsgPrintRing(const JbxvMsgRingReader &reader, uint32_t n, uint32_t replyA, uint32_t replyB)
{
    uint32_t next = 0u;
    uint32_t full = 0u;
    if (!reader.read(0u, nullptr, &next, &full)) {
        SendText(replyA, replyB, "Err: msg record is empty\n");
        return;
    }
    char head[128];
    (void)std::snprintf(head, sizeof head, "want to get the number is  %u; all the number is  %u \n", n, next);
    const std::string first = std::string(head) +
                              " ID | SrcTask | DstTask |      Message ID                              |SubMsg|   "
                              "Param1    |    Param2   |content|      time\n" +
                              std::string(130u, '-') + "\n";
    SendText(replyA, replyB, first.c_str());
    uint32_t count;
    if (full != 0u) {
        count = n == 0u ? JBXV_MSG_RECORD_NUM : n;
    } else {
        if (next == 0u) {
            return;
        }
        count = n >= 1u && n <= next ? n : next;
    }
    uint32_t index = next == 0u ? JBXV_MSG_RECORD_NUM - 1u : next - 1u;
    JbxvDbgOutCtx ctx{replyA, replyB, 0, 0u};
    for (uint32_t i = 0; i < count; ++i) {
        JbxvMsgRecord r;
        if (reader.read(index, &r, nullptr, nullptr) &&
            !(reader.skipIdle && r.message.ulSenderTaskIndex == kSkipSender && r.message.usMsgID == kSkipMsgId)) {
            if (!AppendRow(&ctx, index, r, reader.markerGap)) {
                JBXV_Trace(JBXV_GetVideoTracLevel(), JBXV_TRACE_ERROR, "JBXV", reader.contentFunc, __LINE__,
                           "%s is %d.", "tempStrLen", -1);
                break;
            }
        }
        if ((i + 1u) % kRecordsPerPiece == 0u) {
            Flush(&ctx);
        }
        index = index == 0u ? JBXV_MSG_RECORD_NUM - 1u : index - 1u;
    }
    Flush(&ctx);
}

namespace {

// A print's one argument, a null argument list traced and logged under the handler's name.
bool CheckedArg(uint32_t argc, char **argv, uint32_t max, const char *func, uint32_t line, uint32_t *n)
{
    if (argv == nullptr) {
        TraceAndLogNull(func, line, "pszArgv");
        return false;
    }
    return JbxvMsgPrintArg(argc, argv, max, n);
}

}  // namespace

uint32_t JbxvDbgVidGetMsgPrintNum(uint32_t requested, uint32_t writeIndex, uint32_t *start)
{
    if (start == nullptr) {
        TraceAndLogNull("JbxvDbgVidGetMsgPrintNum", kLinePrintNumNull, "recordNo");
        return 0u;
    }
    uint32_t full = 0u;
    (void)JbxvMsgRecordRead(0u, nullptr, nullptr, &full);
    if (full == 0u) {
        if (writeIndex == 0u) {
            return 0u;
        }
        return requested >= 1u && requested < writeIndex ? requested : writeIndex;
    }
    if (writeIndex == 0u) {
        *start = JBXV_MSG_RECORD_NUM - 1u;
    }
    return requested >= 1u && requested <= JBXV_MSG_RECORD_NUM - 1u ? requested : JBXV_MSG_RECORD_NUM;
}

int JbxvDbgVidGetLastmsg(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    uint32_t n = 0u;
    if (!CheckedArg(argc, argv, JBXV_MSG_RECORD_NUM, "JbxvDbgVidGetLastmsg", kLineLastmsgNull, &n)) {
        return 1;
    }
    const JbxvMsgRingReader reader{JbxvMsgRecordRead, "  ", "DbgVidGetLastmsgPrintContent", true};
    JbxvMsgPrintRing(reader, n, replyA, replyB);
    return 0;
}

int JbxvDbgPrintNorthMsg(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    uint32_t n = 0u;
    if (!CheckedArg(argc, argv, JBXV_NORTH_MSG_RECORD_NUM, "JbxvDbgPrintNorthMsg", kLineNorthmsgNull, &n)) {
        return 1;
    }
    JbxvDbgOutCtx ctx{replyA, replyB, 0, 0u};
    (void)JbxvDbgPrintHelp(&ctx, "%s",
                           "No  |  msgID                                   |           time           |     param1     "
                           "|    param2    |    subMsgId\n");
    const uint32_t valid = JbxvNorthMsgRecordValid();
    const uint32_t count = n == 0u || n > valid ? valid : n;
    for (uint32_t age = 0; age < count; ++age) {
        JbxvNorthMsgRecordEntry e;
        if (!JbxvNorthMsgRecordRead(age, &e)) {
            break;
        }
        const char *name = JbxvNorthMsgName(e.header.msgId);
        (void)JbxvDbgPrintHelp(&ctx, "%4u   %2u %36s   %02d-%02d %02d:%02d:%02d:%03u        %6u          %6u         %6u\n",
                               count - age, static_cast<unsigned>(e.header.msgId), name != nullptr ? name : "unknowname",
                               e.time.month, e.time.day, e.time.hour, e.time.minute, e.time.second,
                               static_cast<unsigned>(e.time.millisecond), e.header.ulParam1, e.header.ulParam2,
                               static_cast<unsigned>(e.header.uwSubMsgID));
    }
    Flush(&ctx);
    return 0;
}
