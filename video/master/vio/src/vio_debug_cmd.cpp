// The "vio" command group of the debug shell: the message record, the debug ring, the dot
// counters and the EPTZ window of the camera.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>
#include <thread>

#include "vio_debug.h"
#include "vio_internal.h"
#include "vio_output_engine.h"
#include "vio_seam.h"
#include "video_master_internal.h"
#include "vyra_om_ssh_client.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_log.h"
#include "vyra_video_task_msg.h"

namespace {

// Lies above every limit the commands test against, so one comparison with kMaxCount refuses a
// missing argument, a malformed one and a number that is too large.
constexpr uint32_t kNoNumber = 268435455u;
constexpr uint32_t kMaxCount = 1000u;

const char *const kShowUsage =
    "Example:\r\nvio show <enum> : [1|2|3|4|5|8|9|10|11|12|13|14|15|16]\r\nshow 1 :   basic state\r\nshow 2 :   vi "
    "info\r\nshow 3 :   enc info\r\nshow 4 :   dec info\r\nshow 5 :   capture connect info\r\nshow 8 :   in engine "
    "info\r\nshow 9 :   out engine info\r\nshow 10 :  link info\r\nshow 11 :  Stream info\r\nshow 12 :  test "
    "info\r\nshow 13 :  overlay info\r\nshow 14 :  DualViRectParam\r\nshow 15 :  mouseInfo\r\nshow 16 :  save 60 "
    "times mouse detail info\r\n";
const char *const kGetLastMsgUsage =
    "Example:\r\nvio GetLastMsg <enum> : [0~1000]\r\n0: print all msgs\r\n1~1000: how many msgs you want to print\r\n";
const char *const kInEngUsage = "Example:\n\rvio InEng get\r\n";
const char *const kOutEngUsage = "Example:\n\rvio OutEng get\r\n";
const char *const kLogPrintUsage =
    "Example:\r\nvio LogPrint <enum> : [0~1000]\r\n0: print all msgs\r\n1~1000: how many msgs you want to print\r\n";
const char *const kMsgContentUsage =
    "Example:\nvio MsgContent <enum>: [0~1000]\n0~1000: content index of msg you want to print. vio GetLastMsg will "
    "show content index in 'content' column\n";
const char *const kEptzUsage =
    "Example:\nvio eptz <enum1>\nvio eptz <enum1> <enum2>\nvio eptz <enum1> <enum3> <enum4> <enum5> <enum6>\n   >> "
    "<enum1> : [0|36] input port id\n   >> <enum2> : [0~7] eptz move type\n   >> <enum3> : [0~3840] eptz left "
    "point\n   >> <enum4> : [0~2160] eptz top point\n   >> <enum5> : [0~3840] eptz width\n   >> <enum6> : "
    "[0~2160] eptz height\n";

// One row per message id that has a printable name; MsgNameOf searches the rows in order and falls
// back to "Unknown", so an id without a row still lists properly.
struct MsgName {
    uint32_t id;
    const char *name;
};

const MsgName kMsgNames[] = {
    {0x4000, "OPEN_VI_PORT"},
    {0x4001, "CLOSE_VI_PORT"},
    {0x4002, "OPEN_DEC_PORT"},
    {0x4003, "CLOSE_DEC_PORT"},
    {0x4004, "PAUSE_DEC_PORT"},
    {0x4005, "SET_VI_PARAM"},
    {0x4007, "SET_VO_PARAM"},
    {0x4008, "SET_VO_SRC"},
    {0x4009, "SET_CAPTURE_CONNECT"},
    {0x400a, "SET_CAPTURE_DISCONNECT"},
    {0x400b, "SET_ENC_START"},
    {0x400c, "SET_MOUSE_STATE"},
    {0x400d, "SET_STM_IN"},
    {0x400f, "MSG_SET_ENC_FORMAT"},
    {0x4010, "DEC_REPORT_FORMAT"},
    {0x4011, "DEC_REPORT_FRAME"},
    {0x4012, "DEC_REPORT_MOVE_STATE"},
    {0x4013, "SET_LOGIC_TIMEOUT"},
    {0x4014, "VIO_E_MSG_DISCONNECT_ENC_ENGING"},
    {0x4015, "VIO_E_MSG_ENC_IS_UPDATED"},
    {0x4016, "VIO_SET_UVC_INIT"},
    {0x4017, "UVC_OPEN_UVC_PORT"},
    {0x4018, "UVC_SET_UVC_PARAM"},
    {0x4019, "UVC_SET_UVC_PARAM_EX"},
    {0x401a, "UVC_START_UVC_STM"},
    {0x401b, "UVC_STOP_UVC_STREAM"},
    {0x401c, "UVC_CLOSE_UVC_PORT"},
    {0x401d, "UVC_REQUST_I_FRAME"},
    {0x401e, "VIO_E_MSG_SET_DYNAMICWP_STM"},
    {0x401f, "VIO_E_MSG_UPDATE_MOUSE_INFO"},
    {0x4020, "VIO_E_MSG_SET_SHARE_SCREEN_INFO"},
    {0x4025, "LOCAL_MOUSE_START"},
    {0x4026, "LOCAL_MOUSE_STOP"},
    {0x4027, "VIO_E_MSG_REMOTE_MOUSE_CONNECT"},
    {0x4028, "VIO_E_MSG_REMOTE_MOUSE_DISCONNECT"},
    {0x4029, "SET_LOCAL_MOUSE_QUEHANDLE"},
    {0x402a, "VIO_E_MSG_EXECUTE_LOGIC"},
    {0x402b, "VIO_E_MSG_DELETE_MOUSE_QUEHANDLE"},
    {0x402c, "NORTH_ENC_PARAM"},
    {0x402d, "SET_LOCAL_LOOP_ENABLE"},
    {0x402e, "DELETE_ENCODER"},
    {0x402f, "SET_PRIVIEW_LIMIT"},
    {0xe001, "VIDEO_PROXY_WEBCAP_JPEG_PICTURE"},
};

const char *MsgNameOf(uint32_t id)
{
    for (const MsgName &m : kMsgNames) {
        if (m.id == id) {
            return m.name;
        }
    }
    return "Unknown";
}

const char *TaskNameOf(uint32_t idx)
{
    switch (idx) {
        case 1:
            return "VCTL";
        case 3:
            return "VIO";
        case 5:
            return "VSPC";
        case 17:
            return "SWHV";
        case 1002:
            return "Unknow";
        default:
            return "Unknown";
    }
}

// A decimal argument, or kNoNumber when it is missing or not a number (or out of range).
uint32_t Number(uint32_t argc, char **argv, uint32_t i)
{
    // Testing i against argc before argv[i] is read lets callers ask for optional arguments that
    // were not typed; they simply get kNoNumber.
    if (argv == nullptr || i >= argc || argv[i] == nullptr || argv[i][0] == '\0') {
        return kNoNumber;
    }
    // strtoul sets errno on overflow but does not clear it on success, so an old value would make
    // a good number look bad.
    errno = 0;
    char *end = nullptr;
    const unsigned long v = std::strtoul(argv[i], &end, 10);
    // strtoul accepts a minus sign and negates the result as unsigned, so a large negative number
    // could come back as a small positive one; the sign is refused for that reason. The test of
    // *end refuses trailing characters, as in "12a", and words with no digits at all.
    if (errno != 0 || *end != '\0' || argv[i][0] == '-' || v > kNoNumber) {
        return kNoNumber;
    }
    return static_cast<uint32_t>(v);
}

// Output of one command: formatted pieces sent to the shell connection in 9216-byte chunks.
class Out {
public:
    Out(uint32_t h1, uint32_t h2) : h1_(h1), h2_(h2) {}
    // Sends whatever is still buffered, so a command needs no closing Flush. The commands that
    // read the record or the ring create their Out before taking the lock, so this last piece goes
    // out after the lock is released.
    ~Out() { Flush(); }
    // The format attribute counts the hidden object pointer as argument 1, which is why the format
    // string is 2 and the values start at 3.
    void Printf(const char *fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        // One call yields at most 1023 characters and anything longer is cut, so long listings are
        // split over several calls.
        char piece[1024];
        va_list ap;
        va_start(ap, fmt);
        const int n = std::vsnprintf(piece, sizeof piece, fmt, ap);
        va_end(ap);
        if (n < 0) {
            VM_TRACE_ERR("%s is %d.", "strLen", n);
            return;
        }
        const size_t len = std::strlen(piece);
        // The comparison includes equality to keep a byte for the closing zero: with 8200 bytes
        // used, a piece of 1016 would reach 9216 and so forces a flush first. After a flush any
        // piece fits, since a piece is far smaller than the buffer.
        if (used_ + len >= VIO_DBG_OUT_LEN) {
            Flush();
        }
        std::memcpy(buf_ + used_, piece, len);
        used_ += len;
        buf_[used_] = '\0';
    }
    void Flush()
    {
        // Nothing is sent for an empty buffer, so calling this twice in a row, or destroying an
        // Out that was never written to, produces no output.
        if (used_ != 0u) {
            VyraVideoLogSshSend(h1_, h2_, buf_, static_cast<int32_t>(used_));
            used_ = 0u;
        }
    }

private:
    uint32_t h1_;
    uint32_t h2_;
    char buf_[VIO_DBG_OUT_LEN] = {};
    size_t used_ = 0u;
};

// The result is -1 whatever the text, so an error branch can send its message and fail in a single
// return statement. It is not meant for output of a command that succeeds.
int Send(uint32_t h1, uint32_t h2, const char *text)
{
    VyraVideoLogSshSend(h1, h2, text, static_cast<int32_t>(std::strlen(text)));
    return -1;
}

// Declared ahead because PrintMsgs needs it, while its definition follows the printers it
// dispatches to.
void PrintContentAt(const VioMsgRecord *rec, uint32_t index, Out &out);

// Carries the arguments through the void pointer of VioWithMsgRecord, whose callback is a plain
// function pointer and cannot capture them. An n of 0 asks for the whole list.
struct PrintMsgCtx {
    uint32_t n;
    Out *out;
};

// Runs as the callback of VioWithMsgRecord, so the record cannot change between the summary line
// and the last entry. Chunks that fill up on the way are sent while that lock is held.
void PrintMsgs(const VioMsgRecord *rec, void *p)
{
    auto *ctx = static_cast<PrintMsgCtx *>(p);
    Out &out = *ctx->out;
    if (rec == nullptr) {
        out.Printf("Err: msg record is empty\n");
        return;
    }
    // 0 becomes 1000, and the number is then cut to the messages recorded so far: with 12
    // recorded, both 0 and 50 print 12. This keeps the loop away from entries that were never
    // written.
    uint32_t k = ctx->n == 0u ? kMaxCount : ctx->n;
    if (k > rec->sum) {
        k = rec->sum;
    }
    out.Printf("SumCount is %u, now print %u msgs.\n", rec->sum, k);
    out.Printf(" No |  SrcTask |  DstTask |             Message ID          |  SubMsg  |  Param1  |  Param2  | "
               "content |      time  \n");
    // next is one past the newest entry, so the loop steps back before it reads. With next at 3
    // the order is 2, 1, 0, 999, 998; with next at 1000, not yet wrapped, it starts at 999.
    uint32_t idx = rec->next;
    for (uint32_t i = 0; i < k; ++i) {
        idx = idx == 0u ? VIO_MSG_RECORD_NUM - 1u : idx - 1u;
        const VioMsgEntry &e = rec->astMsgList[idx];
        const JBXV_S_MESSAGE &m = e.stMsg;
        // The first column counts down from the total: with 1200 recorded, 1000 lines run from
        // 1200 to 201. A message whose data was kept shows 0 as Param1 and its content index
        // instead of the address. A message without kept data has index -1, which prints as
        // 4294967295.
        out.Printf("%4u (%3u)%-6s (%3u)%-6s %-35s 0x%-6x 0x%-8llx 0x%-8x %4u  %4u-%02u-%02u %02u:%02u:%02u.%03u\n",
                   rec->sum - i, m.ulSenderTaskIndex, TaskNameOf(m.ulSenderTaskIndex), 3u, "VIO", MsgNameOf(m.usMsgID),
                   m.usSubMsgID, e.contentIndex >= 0 ? 0ull : static_cast<unsigned long long>(m.ulParam1),
                   m.ulParam2, static_cast<uint32_t>(e.contentIndex), e.time.year, e.time.month, e.time.day,
                   e.time.hour, e.time.minute, e.time.second, e.time.millisecond);
    }
    // The whole list also shows the newest 20 kept contents, newest first.
    if (ctx->n == 0u && rec->contentCount >= 20u) {
        // The test for at least 20 kept contents guarantees that each slot visited has been
        // filled. The walk wraps like the one above: from nextContent 5 it visits 4 down to 0,
        // then 999 down to 985.
        uint32_t at = rec->nextContent;
        for (uint32_t i = 0; i < 20u; ++i) {
            at = at == 0u ? VIO_MSG_RECORD_NUM - 1u : at - 1u;
            out.Printf("Msg[%d] print content begin! \n", static_cast<int>(at));
            PrintContentAt(rec, at, out);
            out.Printf("Msg[%d] print content end! \n", static_cast<int>(at));
        }
    }
}

struct LogCtx {
    uint32_t n;
    Out *out;
};

// Callback of VioWithLogRing; prints newest first. A null ring means the ring was never set up,
// which is reported to the shell instead of a listing.
void PrintLog(const VioLogEntry *ring, uint32_t index, uint32_t full, void *p)
{
    auto *ctx = static_cast<LogCtx *>(p);
    Out &out = *ctx->out;
    if (ring == nullptr) {
        out.Printf("g_ulVIOLogInitFlag err!\n");
        return;
    }
    out.Printf("print log %u/%u.\n", ctx->n, index);
    // For 0, a wrapped ring gives all 3000 slots and an unwrapped one the slots written so far.
    uint32_t lines = ctx->n == 0u ? (full != 0u ? VIO_LOG_RING_NUM : index) : ctx->n;
    // Before the first wrap only the slots below index hold lines, so a request for 100 with index
    // at 40 prints 40. After a wrap every slot is valid and the requested number stands.
    if (full == 0u && lines > index) {
        lines = index;
    }
    // Same backward walk as for messages: with index 5 in a full ring, ten lines come from slots 4
    // to 0 and then 2999 to 2995.
    uint32_t at = index;
    for (uint32_t i = 0; i < lines; ++i) {
        at = at == 0u ? VIO_LOG_RING_NUM - 1u : at - 1u;
        const VioLogEntry &e = ring[at];
        out.Printf("[%03u]: %-64s[%4u-%02u-%02u %02u:%02u:%02u.%03u][%04u]%-32s\n", at, e.text, e.time.year,
                   e.time.month, e.time.day, e.time.hour, e.time.minute, e.time.second, e.time.millisecond, e.line,
                   e.function);
    }
}

}  // namespace

// Prints the counters of VIO_TestDotAdd, five to a line, through a small buffer of its own. The
// counters are read one at a time while other threads may be adding, so the listing is not a
// snapshot of a single moment.
int VIO_LogicCtrlDebugGetTestInfo(uint32_t h1, uint32_t h2)
{
    char buf[VIO_DBG_TEST_INFO_LEN];
    size_t used = 0u;
    auto flush = [&] {
        if (used != 0u) {
            VyraVideoLogSshSend(h1, h2, buf, static_cast<int32_t>(used));
            used = 0u;
        }
    };
    // Expects a text shorter than the whole buffer, since after a flush it is copied without
    // another test; the header and the 160-byte lines meet this. No closing zero is stored,
    // because flush passes the length.
    auto add = [&](const char *text) {
        const size_t len = std::strlen(text);
        if (used + len >= sizeof buf) {
            flush();
        }
        std::memcpy(buf + used, text, len);
        used += len;
    };
    add("Logic test info\r\n---------------------------------------------\r\n");
    // 200 counters in steps of five give 40 lines, the last covering 195 to 199. If VIO_DOT_NUM
    // stopped being a multiple of five, the surplus columns would show 0, as VioDotCount answers 0
    // beyond the end.
    for (uint32_t i = 0; i < VIO_DOT_NUM; i += 5u) {
        char line[160];
        (void)std::snprintf(line, sizeof line, "t[%3d]=%8u t[%3d]=%8u t[%3d]=%8u t[%3d]=%8u t[%3d]=%8u\r\n",
                            static_cast<int>(i), VioDotCount(i), static_cast<int>(i + 1u), VioDotCount(i + 1u),
                            static_cast<int>(i + 2u), VioDotCount(i + 2u), static_cast<int>(i + 3u),
                            VioDotCount(i + 3u), static_cast<int>(i + 4u), VioDotCount(i + 4u));
        add(line);
    }
    flush();
    return 0;
}

// argv[0] is the first argument, not the command's name. Listing 12 is produced in this file, the
// other accepted numbers are handed to VioLogicDebugListing, and its result becomes the command's
// result.
int VioMDebugGetShow(uint32_t argc, char **argv, uint32_t h1, uint32_t h2)
{
    if (argv == nullptr) {
        VM_TRACE_ERR("%s == (%s).", "pszArgv", "nullptr");
        return -1;
    }
    // Exactly one argument is accepted; any other count turns into kNoNumber and is refused by the
    // next test.
    const uint32_t n = argc == 1u ? Number(argc, argv, 0u) : kNoNumber;
    if (n > kMaxCount) {
        return Send(h1, h2, "Invalid input param.\r\n");
    }
    if (n == 12u) {
        return VIO_LogicCtrlDebugGetTestInfo(h1, h2);
    }
    // Numbers up to 1000 that have no listing get their own message: 0, 6, 7 and 17 to 1000. So 17
    // answers "show 17 err.", while 1001 has already been refused as invalid input.
    if (n == 0u || n > 16u || n == 6u || n == 7u) {
        char text[32];
        (void)std::snprintf(text, sizeof text, "show %d err.", static_cast<int>(n));
        return Send(h1, h2, text);
    }
    // The logic's listings belong to its dumps.
    return VioLogicDebugListing(n, h1, h2);
}

// Prints the newest n recorded messages, or the whole list for 0. A missing, malformed or too
// large number is only traced and returns -1, with nothing sent to the shell.
int VioDbgPrintMsg(uint32_t argc, char **argv, uint32_t h1, uint32_t h2)
{
    if (argv == nullptr) {
        VM_TRACE_ERR("%s == (%s).", "pszArgv", "nullptr");
        return -1;
    }
    const uint32_t n = Number(argc, argv, 0u);
    if (n > kMaxCount) {
        VM_TRACE_ERR("msg num more than 1000");
        return -1;
    }
    Out out(h1, h2);
    PrintMsgCtx ctx{n, &out};
    VioWithMsgRecord(PrintMsgs, &ctx);
    return 0;
}

// Works like the message listing but reads the debug ring. Since the ring holds 3000 lines and the
// largest number accepted is 1000, only 0 can list a full ring completely.
int VioDbgVidLogPrint(uint32_t argc, char **argv, uint32_t h1, uint32_t h2)
{
    if (argv == nullptr) {
        VM_TRACE_ERR("%s == (%s).", "pszArgv", "nullptr");
        return -1;
    }
    const uint32_t n = Number(argc, argv, 0u);
    if (n > kMaxCount) {
        return Send(h1, h2, "Err: msg record is empty\n");
    }
    Out out(h1, h2);
    LogCtx ctx{n, &out};
    VioWithLogRing(PrintLog, &ctx);
    return 0;
}

// The number of arguments selects the action: one reads the window, two move it, five or more set
// it, and three or four are refused. The port must be 0 or 36 in all forms. Each action reports
// its result to the shell as well as in the log.
int VioDbgSetEptzParam(uint32_t argc, char **argv, uint32_t h1, uint32_t h2)
{
    if (argv == nullptr) {
        VM_TRACE_ERR("%s == (%s).", "pszArgv", "nullptr");
        return -1;
    }
    const uint32_t port = Number(argc, argv, 0u);
    // Every failing branch ends here, so each failure leaves the same log line and returns -1.
    auto failed = [] {
        VM_LOG_ERR("Command executed failed: vio eptz");
        return -1;
    };
    if (argc == 0u || (port != 0u && port != 36u)) {
        return failed();
    }
    char text[128];
    if (argc == 1u) {
        uint32_t rect[4] = {};
        uint32_t roiNum = 0u;
        // A successful call is not enough: the region count must also lie within 1 to 15. Both
        // results start at zero, so a failed call that fills in nothing prints four zeros and logs
        // the count as invalid.
        const bool ok = VioDbgEptzGetRect(port, rect, &roiNum) == 0 && roiNum >= 1u && roiNum <= 15u;
        if (!ok && (roiNum < 1u || roiNum > 15u)) {
            VM_LOG_ERR("roiNum[%u] invalid", roiNum);
        }
        (void)std::snprintf(text, sizeof text, ok ? "EptzGetRect Succ:[%u] [%u] [%u] [%u] \n"
                                                  : "EptzGetRect Fail:[%u] [%u] [%u] [%u] \n",
                            rect[0], rect[1], rect[2], rect[3]);
        VyraVideoLogSshSend(h1, h2, text, static_cast<int32_t>(std::strlen(text)));
        if (!ok) {
            return failed();
        }
        VM_LOG_INFO("Command executed successfully: vio eptz %u", port);
        return 0;
    }
    if (argc == 2u) {
        // Whether the move type is acceptable is decided by VioDbgEptzMove; a word that is not a
        // number reaches it as kNoNumber.
        const uint32_t move = Number(argc, argv, 1u);
        const bool ok = VioDbgEptzMove(port, move) == 0;
        (void)std::snprintf(text, sizeof text, ok ? "EptzMove SUCC:[%u]! \n" : "EptzMove FAIL:[%u]! \n", move);
        VyraVideoLogSshSend(h1, h2, text, static_cast<int32_t>(std::strlen(text)));
        if (!ok) {
            return failed();
        }
        VM_LOG_INFO("Command executed successfully: vio eptz %u %d", port, static_cast<int>(move));
        return 0;
    }
    if (argc < 5u) {
        (void)Send(h1, h2, "Eptz input param num err ! \n");
        return failed();
    }
    // v[0] repeats the port, v[1] to v[4] are the window and v[5] to v[8] are optional extras
    // passed on as v + 5. With five arguments typed, the four extras all hold kNoNumber.
    uint32_t v[9];
    for (uint32_t i = 0; i < 9u; ++i) {
        v[i] = Number(argc, argv, i);
    }
    const uint32_t left = v[1], top = v[2], width = v[3], height = v[4];
    // These limits also catch a malformed window value, because kNoNumber is larger than both 3840
    // and 2160. The window is then not set, but the values still appear in the failure text.
    bool ok = left <= 3840u && width <= 3840u && top <= 2160u && height <= 2160u;
    if (ok) {
        ok = VioDbgEptzSetRect(port, left, top, width, height, v + 5) == 0;
    }
    (void)std::snprintf(text, sizeof text, ok ? "SetEptzRect Succ:[%u] [%u] [%u] [%u] \n"
                                              : "SetEptzRect Fail:[%u] [%u] [%u] [%u] \n",
                        left, top, width, height);
    VyraVideoLogSshSend(h1, h2, text, static_cast<int32_t>(std::strlen(text)));
    if (!ok) {
        return failed();
    }
    VM_LOG_INFO("Command executed successfully: vio eptz %u %u %u %u %u", port, left, top, width, height);
    return 0;
}

namespace {

// Common body of the two engine commands, which differ only in the listing function they pass. The
// single argument must be "get" in any letter case; a listing that returns nonzero is reported to
// the shell as a failure.
int InOutEng(uint32_t argc, char **argv, uint32_t h1, uint32_t h2, int32_t (*listing)(uint32_t, uint32_t))
{
    if (argv == nullptr) {
        VM_TRACE_ERR("%s == (%s).", "pszArgv", "nullptr");
        return -1;
    }
    // The null test has to stand before strcasecmp, which needs a valid string.
    if (argc != 1u || argv[0] == nullptr || strcasecmp(argv[0], "get") != 0) {
        return Send(h1, h2, "Invalid input param.");
    }
    if (listing(h1, h2) != 0) {
        return Send(h1, h2, "Get Eng info fail.");
    }
    return 0;
}

int VioMDebugGetInEngInfo(uint32_t argc, char **argv, uint32_t h1, uint32_t h2)
{
    return InOutEng(argc, argv, h1, h2, VIO_InEngCtrlDebugList);
}

int VioMDebugGetOutEngInfo(uint32_t argc, char **argv, uint32_t h1, uint32_t h2)
{
    return InOutEng(argc, argv, h1, h2, VIO_OutEngCtrlDebugList);
}

struct ContentCtx {
    uint32_t index;
    Out *out;
};

// Serves the connect, disconnect and stream-in messages, which carry the same request structure.
// The bytes are copied into a local one because a raw byte array gives no guarantee of that
// structure's alignment.
void PrintConnect(Out &out, const uint8_t *d)
{
    VIO_S_CAPTURE_CONNECT c;
    std::memcpy(&c, d, sizeof c);
    out.Printf("udwViPort     = %u\nhEncHandle    = %u\nucStreamType  = %u\n", c.udwViPort, c.hEncHandle,
               c.ucStreamType);
}

// Checks only that the record exists; the index was already limited by the command that set up the
// context.
void PrintContent(const VioMsgRecord *rec, void *p)
{
    auto *ctx = static_cast<ContentCtx *>(p);
    if (rec == nullptr) {
        ctx->out->Printf("Err: msg record is empty\n");
        return;
    }
    PrintContentAt(rec, ctx->index, *ctx->out);
}

}  // namespace

namespace {

// Reads a structure from recorded bytes by copying, which avoids alignment and aliasing trouble. T
// must be trivially copyable and, for recorded content, no larger than VIO_MSG_CONTENT_LEN, as
// nothing here tests the size.
template <typename T>
T ContentAs(const uint8_t *data)
{
    T v;
    std::memcpy(&v, data, sizeof v);
    return v;
}

// The offset is in bytes, not words, and the value is taken in the machine's own byte order.
// Callers must keep offset + 4 within the data.
uint32_t WordAt(const uint8_t *data, size_t offset)
{
    uint32_t w;
    std::memcpy(&w, data + offset, sizeof w);
    return w;
}

// Labels and values are paired by position alone. The format check covers types and number of
// arguments, not whether a value stands beside its own label, so a field must be added at the same
// place in both lists. The same holds for the printers below.
void PrintInputSet(Out &out, const uint8_t *d)
{
    const auto v = ContentAs<VIO_S_VI_PORT_PARAM>(d);
    out.Printf("ucVideoPixel  = %u\nucFrameRate   = %u\nucInPortMode  = %u\nuwRotationType= %u\nuwWidth       = "
               "%u\nuwHeight      = %u\nbInterleave   = %u\nudwColorDepth = %u\nenPortStatus  = %u\nudwColorSpace = "
               "%u\nbMirror       = %u\ncolorGamut    = %u\ndynamicRange  = %u\n",
               v.ucVideoPixel, v.ucFrameRate, v.ucInPortMode, v.uwRotationType, v.uwWidth, v.uwHeight, v.bInterleave,
               v.udwColorDepth, v.enPortStatus, v.udwColorSpace, v.bMirror, v.colorGamut, v.dynamicRange);
}

void PrintOutputSet(Out &out, const uint8_t *d)
{
    const auto v = ContentAs<VIO_S_VO_PORT_PARAM>(d);
    out.Printf("isMainOutPort = %u\nbEnable       = %u\nucFormat      = %u\nucFramerate   = %u\nuwAdaptMode   = "
               "%u\nudwPortMode   = %u\nbIsPlug       = %u\nbFollowOut    = %u\nbInterleave   = %u\nudwColorDepth = "
               "%u\nulFollowVo    = %u\nlLayerStack   = %d\nudwWidth      = %u\nudwHeight     = %u\nportStatus    = "
               "%u\ncolorSpace    = %u\ncolorGamut    = %u\ndynamicRange  = %u\n",
               v.isMainOutPort, v.bEnable, v.ucFormat, v.ucFramerate, v.uwAdaptMode, v.udwPortMode, v.bIsPlug,
               v.bFollowOut, v.bInterleave, v.udwColorDepth, v.ulFollowVo, v.lLayerStack, v.udwWidth, v.udwHeight,
               v.portStatus, v.colorSpace, v.colorGamut, v.dynamicRange);
}

void PrintVoMultipic(Out &out, const uint8_t *d)
{
    // This is the size of the structure as built here, not the length the message carried.
    out.Printf("udwMsgLen     = %u\n", static_cast<uint32_t>(sizeof(VIO_S_VO_MULTIPIC)));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The layout head, word by word from bMpSrcSetByMC to udwOutMode.
    static const struct {
        // The offsets are written out by hand, so they must follow any change to the head of
        // VIO_S_VO_MULTIPIC; udwMPicNum at 16, for example, is the fifth 32-bit word. The word at
        // offset 8 is not printed.
        const char *name;
        size_t offset;
    } kHead[] = {{"bMpSrcSetByMC", 0u},      {"bUIPort", 4u},           {"udwMPicMode", 12u},
                 {"udwMPicNum", 16u},        {"udwSubPicMode", 20u},    {"udwIsRealTime", 24u},
                 {"udwEdgeFlg", 28u},        {"udwOnlyModifyEdge", 32u}, {"udwAddEdgeSubImgNo", 36u},
                 {"udwAdpMode", 40u},        {"udwOutMode", 44u}};
    for (const auto &h : kHead) {
        out.Printf("%-18s= %u\n", h.name, WordAt(d, h.offset));
    }
    // The count comes from the message itself, so it is capped to keep the loop inside astSource.
    const uint32_t num = std::min<uint32_t>(WordAt(d, offsetof(VIO_S_VO_MULTIPIC, udwSubPicNum)), VIO_MP_SOURCE_MAX);
    for (uint32_t i = 0u; i < num; ++i) {
        // Entry i starts i whole structures past astSource, and is copied out before its fields
        // are read.
        const auto src =
            ContentAs<VIO_S_MP_SOURCE>(d + offsetof(VIO_S_VO_MULTIPIC, astSource) + i * sizeof(VIO_S_MP_SOURCE));
        const VIO_S_BASE_PIC_INFO &b = src.stBasePicInfo;
        out.Printf("astMpSource[%u]: MainOrAuxFlag[%u] mouseIndepFlag[%u] ucDecFlag[%u] CapHandle[%u] oriHandle[%u] "
                   "DX[%u] DY[%u] DZ[%u] destWidth[%u] destHeight[%u] ColorSpace[%u] BX[%u] BY[%u] BZ[%u] BWidth[%u] "
                   "BHeight[%u] isSurface[%u] surfaceId[%u]\n",
                   i, src.udwMainOrAux, src.mouseIndepFlag, b.ucDecFlag, b.CapHandle, b.oriHandle, b.DX, b.DY, b.DZ,
                   b.destWidth, b.destHeight, b.ColorSpace, b.BX, b.BY, b.BZ, b.BWidth, b.BHeight, b.isSurface,
                   b.surfaceId);
    }
}

// A dual-input rectangle request: rectangle mode, sub-picture mode, then per picture the capture
// handle and the base-picture flag.
void PrintDualViSet(Out &out, const uint8_t *d)
{
    const uint32_t rectMode = WordAt(d, 0u);
    const uint32_t subPicMode = WordAt(d, 4u);
    out.Printf("udwRectMode   = %u\nudwSubPicMode = %u\n", rectMode, subPicMode);
    // The rectangle mode determines how many pictures follow, but no more than two are printed.
    const uint32_t n = std::min<uint32_t>(VIO_PicCalcGetSubNumBySplitMode(rectMode), 2u);
    for (uint32_t i = 0; i < n; ++i) {
        // Each picture takes eight bytes after the two mode words: picture 0 is read at 8 and 12,
        // picture 1 at 16 and 20.
        out.Printf("[%u] udwCapHandle = %u bBasePicInput = %u\n", i, WordAt(d, 8u + 8u * i), WordAt(d, 12u + 8u * i));
    }
}

// A loop outside a conference: four bytes, then five words.
void PrintLoopUnconf(Out &out, const uint8_t *d)
{
    // The four bytes fill the first word, so the five words start at offset 4 and the last one at
    // 20, 24 bytes in all.
    out.Printf("ucLoopEnable  = %u\nucVidPro      = %u\nucVidProfile  = %u\nucFrameRate   = %u\nudwBandwidth  = "
               "%u\nudwCapHandle  = %u\nudwVoPort     = %u\nencStrmNo     = %u\ndecStrmNo     = %u\n",
               d[0], d[1], d[2], d[3], WordAt(d, 4u), WordAt(d, 8u), WordAt(d, 12u), WordAt(d, 16u), WordAt(d, 20u));
}

void PrintDecReportFmt(Out &out, const uint8_t *d)
{
    const auto f = ContentAs<VIO_S_DEC_FORMAT_INFO>(d);
    out.Printf("udwStreamNo   = %u\nudwWidth      = %u\nudwHeight     = %u\nudwFrameRate  = %u\ncolorDepth    = "
               "%u\ncolorGamut    = %u\ndynamicRange  = %u\n",
               f.udwStreamNo, f.udwWidth, f.udwHeight, f.udwFrameRate, f.colorDepth, f.colorGamut, f.dynamicRange);
}

void PrintSetEncFormat(Out &out, const uint8_t *d)
{
    const auto f = ContentAs<VIO_S_ENC_FORMAT_INFO>(d);
    out.Printf("udwWidth      = %u\nudwHeight     = %u\nudwFrameRate  = %u\nudwEncPortNo  = %u\nbUpdateEnc    = "
               "%u\ncolorDepth    = %u\ncolorGamut    = %u\ndynamicRange  = %u\n",
               f.udwWidth, f.udwHeight, f.udwFrameRate, f.udwEncNo, f.bUpdateEnc, f.colorDepth, f.colorGamut,
               f.dynamicRange);
}

void PrintUvcParam(Out &out, const uint8_t *d)
{
    const auto u = ContentAs<VIO_S_UVC_PARAM>(d);
    out.Printf("isEnabled     = %u\nisNeedUpdate  = %u\nuvcStmNo      = %u\noutEngNo      = %u\noutImgNo      = "
               "%u\ncpuId         = %u\nresolFormat   = %u\n",
               u.isEnabled, u.isNeedUpdate, u.uvcStmNo, u.outEngNo, u.outImgNo, u.cpuId, u.resolFormat);
}

// Starts from the same outer structure as PrintUvcParam, then reads the extended encoder settings
// out of its extParam field. Both types must therefore stay in step with the sender of the
// message.
void PrintUvcExParam(Out &out, const uint8_t *d)
{
    const auto u = ContentAs<VIO_S_UVC_PARAM>(d);
    const auto x = ContentAs<VyraVideoEncParamEx>(u.extParam);
    out.Printf("uvcStmNo      = %u\noutEngNo      = %u\noutImgNo      = %u\nadaptMode     = %u\nlineBdw       = "
               "%u\nrtpFlowCtrlMode = %u\nrcMode        = %u\nenSkipFrame   = %u\nenSurperFr    = %u\nenAuxDelay    = "
               "%u\n",
               u.uvcStmNo, u.outEngNo, u.outImgNo, x.adaptMode, x.lineBdw, x.FlowCtrlMode, x.rcMode, x.SkipFrame,
               x.enSurperFr, x.enAuxDelay);
}

// Values 0 to 3 index the table; the bound keeps any larger value from a message from reading past
// it and prints "UNKNOWN".
const char *SecTypeName(uint32_t secType)
{
    static const char *const kNames[] = {"SEC2", "SEC3", "SEC6", "BUTT"};
    return secType < 4u ? kNames[secType] : "UNKNOWN";
}

// dtFmtCap is printed as one 64-bit hex number from two halves, high half first: high 1 and low 2
// give 0x0000000100000002.
void PrintEncParam(Out &out, const uint8_t *d)
{
    const auto e = ContentAs<VyraVideoEncParam>(d);
    out.Printf("Enc Param From North:\ncodecType     = %u\npayloadType   = %u\nwidth         = %u\nheight        = "
               "%u\nframerate     = %u\nbitrate       = %u\nisSvc         = %u\nsecType       = %u(%s)\nstrmType      = "
               "%u\neffectPriority= %u\nisDtFmtCfg    = %u\ndtFmtCap      = 0x%08x%08x\n",
               e.codecType, e.payloadType, e.width, e.height, e.frameRate, e.bitRate, e.isSvc, e.secType,
               SecTypeName(e.secType), e.stmType, e.effect, e.isDtFmtCfg, e.dtFmtCapHigh, e.dtFmtCap);
    // The codec decides the last line: 0 and 1 add the profile, 4 and 5 print only the H265 label,
    // and other values are reported as invalid.
    switch (e.codecType) {
        case 0u:
        case 1u:
            out.Printf("H264 profile  = %d\n", e.profile);
            return;
        case 4u:
        case 5u:
            out.Printf("H265\n");
            return;
        default:
            out.Printf("\ncodecType[%d] is invalid\n", static_cast<int>(e.codecType));
            return;
    }
}

// The message id stored with the content selects the structure to read it as, so the id and the
// data must come from the same message. An unused slot has id 0 and prints nothing. The index must
// be below VIO_MSG_RECORD_NUM.
void PrintContentAt(const VioMsgRecord *rec, uint32_t index, Out &out)
{
    const VioMsgContent &c = rec->contents[index];
    switch (c.msgId) {
        case 0x4005:
            PrintInputSet(out, c.data);
            return;
        case 0x4006:
            PrintDualViSet(out, c.data);
            return;
        case 0x4007:
            PrintOutputSet(out, c.data);
            return;
        case 0x4008:
            PrintVoMultipic(out, c.data);
            return;
        case 0x4009:
        case 0x400a:
        case 0x400d:
            PrintConnect(out, c.data);
            return;
        case 0x400e:
            PrintLoopUnconf(out, c.data);
            return;
        case 0x400f:
            PrintSetEncFormat(out, c.data);
            return;
        case 0x4010:
            PrintDecReportFmt(out, c.data);
            return;
        case 0x401e:
            // The two names lie in consecutive fields of VIO_WALLPAPER_PATH_LEN bytes. The
            // precision of 255 ends the output even if a name has no closing zero.
            out.Printf("leftFilename  = %.255s\nrightFileName = %.255s\n", reinterpret_cast<const char *>(c.data),
                       reinterpret_cast<const char *>(c.data) + VIO_WALLPAPER_PATH_LEN);
            return;
        case 0x4018:
            PrintUvcParam(out, c.data);
            return;
        case 0x4019:
            PrintUvcExParam(out, c.data);
            return;
        case 0x402c:
            PrintEncParam(out, c.data);
            return;
        default:
            return;
    }
}

// Builds a table row in which the name doubles as the help text. The name is copied, but usage is
// kept as a pointer, so it must outlive the table; the string constants above do.
VyraOmSshCmdEntry Command(const char *name, const char *usage, VyraOmSshCmdHandler handler)
{
    VyraOmSshCmdEntry e;
    std::memset(&e, 0, sizeof e);
    (void)std::snprintf(e.cmdName, sizeof e.cmdName, "%s", name);
    (void)std::snprintf(e.cmdHelp, sizeof e.cmdHelp, "%s", name);
    e.example = usage;
    e.handler = handler;
    e.paramMax = 3u;
    return e;
}

// Kept in static storage because VIO_DEBUG_GetCommands hands out its address.
VyraOmSshCmdEntry g_commands[7];
// Stays 0 until the table has been filled, so a reader that asks too early sees an empty list.
uint32_t g_commandCount = 0u;

}  // namespace

// Prints one kept content by the index that GetLastMsg shows in its content column. A slot that
// has not been used yet is no error: the command prints nothing and returns 0.
int VyraVideoDebugPrintMsgContent(uint32_t argc, char **argv, uint32_t h1, uint32_t h2)
{
    if (argv == nullptr) {
        VM_TRACE_ERR("%s == (%s).", "pszArgv", "nullptr");
        return -1;
    }
    const uint32_t i = Number(argc, argv, 0u);
    // Slots run from 0 to 999, so 1000 is refused here although the two listing commands accept it
    // as a number of lines. kNoNumber fails the same test.
    if (i >= VIO_MSG_RECORD_NUM) {
        return Send(h1, h2, "Invalid input param.\r\n");
    }
    Out out(h1, h2);
    ContentCtx ctx{i, &out};
    VioWithMsgRecord(PrintContent, &ctx);
    return 0;
}

// With either pointer null, neither output is written. The table belongs to this file and must not
// be freed by the caller.
void VIO_DEBUG_GetCommands(const VyraOmSshCmdEntry **cmds, uint32_t *count)
{
    if (cmds == nullptr || count == nullptr) {
        return;
    }
    *cmds = g_commands;
    *count = g_commandCount;
}

void VIO_RegDebugFun(void)
{
    // A test of the service's start stands its own double in for the whole registration.
    if (VideoVioSeamTable().regDebugFun != nullptr) {
        // Returns before the table is filled, so after this path alone VIO_DEBUG_GetCommands still
        // reports 0 commands.
        VideoVioSeamTable().regDebugFun();
        return;
    }
    static std::once_flag once;
    // The rows are filled in once, but the registration below runs on each call with the same
    // table.
    std::call_once(once, [] {
        g_commands[0] = Command("show", kShowUsage, VioMDebugGetShow);
        g_commands[1] = Command("GetLastMsg", kGetLastMsgUsage, VioDbgPrintMsg);
        g_commands[2] = Command("InEng", kInEngUsage, VioMDebugGetInEngInfo);
        g_commands[3] = Command("OutEng", kOutEngUsage, VioMDebugGetOutEngInfo);
        g_commands[4] = Command("LogPrint", kLogPrintUsage, VioDbgVidLogPrint);
        g_commands[5] = Command("MsgContent", kMsgContentUsage, VyraVideoDebugPrintMsgContent);
        g_commands[6] = Command("eptz", kEptzUsage, VioDbgSetEptzParam);
        // Must match the number of rows filled above and the size of g_commands; it also goes into
        // the module and the registration call.
        g_commandCount = 7u;
    });
    // Zeroed on allocation, so fields that are not set below are 0. The block is needed just for
    // the registration call and is freed at the end of this function.
    auto *module = static_cast<VyraOmSshModule *>(std::calloc(1u, sizeof(VyraOmSshModule)));
    if (module == nullptr) {
        VM_TRACE_ERR("Malloc Mem Err!");
        return;
    }
    (void)std::snprintf(module->szModuleName, sizeof module->szModuleName, "%s", "vio");
    (void)std::snprintf(module->szModuleHelp, sizeof module->szModuleHelp, "%s", "vio help");
    module->cmdCount = g_commandCount;
    (void)VyraVideoLogSshRegisterCmd(g_commands, module, g_commandCount, 1u);
    VM_TRACE_INFO("VIO_RegDebugFun finish");
    std::free(module);
}

namespace {

constexpr uint16_t kMsgSlaveDisplayParam = 0xa004;
// The same pool number must be used to take the buffer, ask its heap size, label the message and
// give the buffer back.
constexpr uint32_t kSlaveDisplayPool = 15u;

// What the slave CPU's configuration task receives: the output port, then the caller's record.
struct SlaveDisplayBody {
    uint32_t voPort;
    VioSlaveDisplayParam param;
};
// Four bytes of port plus eight of parameters. A change to VioSlaveDisplayParam that alters its
// size stops the build here instead of silently changing what is sent.
static_assert(sizeof(SlaveDisplayBody) == 12, "the slave's display parameter record");

}  // namespace

// Returns 0 when the message was sent or there is no slave CPU to send it to, and 1 on failure.
// Once the buffer has been taken, each failing path gives it back; after a successful send it is
// left alone, as the message refers to it.
uint32_t VioDbgSetSlaveDisplayParam(uint32_t port, const VioSlaveDisplayParam *param)
{
    if (param == nullptr) {
        VM_TRACE_ERR("param == nullptr.");
        return 1u;
    }
    const uint32_t slave = VyraVideoGetSlaveCpuId();
    // A slave id of 0 means there is nobody to configure, which counts as success.
    if (slave == 0u) {
        return 0u;
    }
    const SlaveDisplayBody body{port, *param};
    auto *buffer = static_cast<uint8_t *>(
        JBXV_GetBuffer_FuncLine(kSlaveDisplayPool, sizeof body, __func__, static_cast<uint32_t>(__LINE__)));
    if (buffer == nullptr) {
        VM_TRACE_ERR("JBXV_GET_BUFFER == nullptr.");
        return 1u;
    }
    const uint32_t heapLen = JBXV_GetHeapSizeByBuffType(kSlaveDisplayPool);
    // The buffer is already held at this point, so it has to be returned before leaving.
    if (heapLen == 0u) {
        VM_TRACE_ERR("invalid heapLen[%u]", heapLen);
        (void)JBXV_ReturnBuffer_FuncLine(buffer, sizeof body, kSlaveDisplayPool, __func__,
                                         static_cast<uint32_t>(__LINE__));
        return 1u;
    }
    std::memset(buffer, 0, sizeof body);
    std::memcpy(buffer, &body, sizeof body);
    TagJbxvSmsg req{};
    req.ulWithData = 1u;
    req.ulBuffType = kSlaveDisplayPool;
    req.usMsgID = kMsgSlaveDisplayParam;
    // The port is cut to 16 bits here; the full value travels in the body's voPort.
    req.usSubMsgID = static_cast<uint16_t>(port);
    req.ulParam1 = reinterpret_cast<uintptr_t>(buffer);
    req.ulParam2 = sizeof body;
    const int ret = JBXV_SendMsg(JBXV_GetLocalCpuId(), TASKIDX_VIO, slave, TASKIDX_VLKSCFG, req);
    // A message that was not sent leaves the buffer with this function, so it is returned here
    // before the error is reported.
    if (ret != 0) {
        (void)JBXV_ReturnBuffer_FuncLine(buffer, sizeof body, kSlaveDisplayPool, __func__,
                                         static_cast<uint32_t>(__LINE__));
        VM_LOG_ERR("JBXV_SendMsg fail. voPort[%u], ret[%d]", port, ret);
        return 1u;
    }
    VM_LOG_INFO("JBXV_SendMsg success. voPort[%u]", port);
    return 0u;
}
