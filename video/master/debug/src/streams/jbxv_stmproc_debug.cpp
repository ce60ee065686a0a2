// The stream-processing commands of the debug group that change a setting: sptask and its seven
// sub-commands, the discard and aux-stream frame-rate switches and the FEC matrix overrides; the
// reply accumulator and the single-text reply the family's commands answer through.
//
// The reply buffers and the accumulator belong to the calling thread: two shell threads cannot
// mix their replies, and one thread keeps the accumulator's output from one command to the next.
#include "vyra_video_stmproc_debug.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "jbxv_secctrl.h"
#include "jbxv_stmproc_chn.h"
#include "jbxv_stmproc_debug_internal.h"
#include "jbxv_stmproc_internal.h"
#include "rfc3984.h"
#include "sec6_trace.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_debug_cmd.h"
#include "vyra_video_stmproc.h"
#include "vyra_video_timer.h"
#include "vyra_video_videc.h"

// Names this unit in the operation log, for refused and successful commands alike.
const char *const kJbxvSpDbgSource = "jbxv_stmproc_debug";

// Labels by switch index for the sec replies. ShowFecFlags prints entries 0..3; the fifth is an
// end marker, so a new switch goes in before it and kFecFlagNum grows with it.
const char *const g_udwDbgFlageInfo[5] = {
    "VID_STMPROC_SEC_DBG_HIGH_LOST_RATE", "VID_STMPROC_SEC_DBG_OPEN_HP_MODE", "VID_STMPROC_SEC_DBG_SWITCH",
    "VID_STMPROC_PROCESS_TIME_RECORDER", "VID_STMPROC_SEC_DEBUG_FLAG_BUTT"};

namespace {

constexpr int32_t kAccLen = JBXV_SP_DBG_BUF_LEN;
constexpr int32_t kAccFlush = JBXV_SP_DBG_FLUSH_LEN;
// The trace level of the bit-rate line.
constexpr uint32_t kBitrateTraceLevel = 5u;
// Besides counting the switches, this is the first value that asks for a listing: "sptask sec 4"
// shows the switches, while 0..3 pick one to set.
constexpr uint32_t kFecFlagNum = 4u;

// Text waiting to be sent, and its addressee. The fill counts characters without the terminator
// and stays within 0..kAccLen; out and cookie are set by JbxvStmProcDbgPrintStart and used by the
// flushes that happen in the middle of a report.
struct Accumulator {
    char buf[kAccLen];
    int32_t fill;
    int32_t out;
    uint32_t cookie;
};
thread_local Accumulator t_acc{{}, 0, 0, 0u};
// One buffer serves all direct replies of a thread, including the channel reports that reach it
// through JbxvSpDbgReplyBuf, so a reply must be sent before the next one is formatted.
thread_local char t_reply[kJbxvSpDbgReplyLen];

// True once the text has reached the flush mark. JbxvStmProcDbgPrint tests it before and after
// adding text, which keeps space free for the next line.
bool Held(const Accumulator &a)
{
    return a.fill >= kAccFlush && a.fill <= kAccLen;
}

// Sends to the addressee passed in, which need not be the one stored in the accumulator. The fill
// returns to 0 in either case, so the same text cannot go out twice; an empty accumulator sends
// nothing.
void AccSend(Accumulator &a, int32_t out, uint32_t cookie)
{
    if (a.fill > 0) {
        VyraVideoLogSshSend(static_cast<uint32_t>(out), cookie, a.buf, a.fill);
    }
    a.fill = 0;
}

struct SubCommand {
    uint32_t number;
    const char *word;
    JbxvStmProcDbgHandler handler;
};
// The last row has no handler: its number is what an unknown word maps to, so typing DBG_BUTT is
// refused just like a misspelt word.
const SubCommand kSubCommands[] = {
    {JBXV_SP_DBG_SPTRACE, "SPTRACE", JBXVStmProcDbgSetTraceLevel},
    {JBXV_SP_DBG_RTPELEVEL, "RTPELEVEL", JBXVStmProcDbgSetRtpPackTraceLevel},
    {JBXV_SP_DBG_RTPDLEVEL, "RTPDLEVEL", JBXVStmProcDbgSetRtpUnPackTraceLevel},
    {JBXV_SP_DBG_BITRATE, "BITRATE", JBXVStmProcDbgSetBitrate},
    {JBXV_SP_DBG_SEC, "SEC", JBXVStmProcDbgSetSec},
    {JBXV_SP_DBG_SEC3, "SEC3", JBXVStmProcDbgSetSec3},
    {JBXV_SP_DBG_SEC6, "SEC6", JBXVStmProcDbgSetSec6},
    {JBXV_SP_DBG_BUTT, "DBG_BUTT", nullptr},
};

// Relaxed order keeps the word whole for threads reading it concurrently, but orders nothing else:
// a reader that sees the new value may not assume that other stores are visible too.
uint32_t Store(uint32_t *word, uint32_t value)
{
    __atomic_store_n(word, value, __ATOMIC_RELAXED);
    return value;
}
uint32_t Load(const uint32_t *word)
{
    return __atomic_load_n(word, __ATOMIC_RELAXED);
}

// The sptask value at position i (after the sub-command word).
uint32_t Value(char **argv, int i)
{
    return argv != nullptr ? JbxvSpDbgArg(argv[i]) : kJbxvSpDbgBadArg;
}

// The level lines shared by the SEC1-3 and SEC6 replies (1..4).
const char *const kLevelLines[] = {nullptr, "open error trace.\r\n", "open warning trace.\r\n", "open info trace.\r\n",
                                   "open debug trace.\r\n"};

// The common refusal: an operation log entry with result 0 and return value 1. The client gets no
// reply text from here.
int Failed(const char *text)
{
    JbxvDbgOperLog(0, kJbxvSpDbgSource, "%s", text);
    return 1;
}

// The debug level of the payload packers of send channels 0..11 (send) or the unpackers of
// receive channels 0..11 (receive), each under its table's lock so the channel cannot be deleted
// between the handle's read and the call.
void SetPackerLevel(bool send, uint32_t level)
{
    for (uint32_t i = 0; i < JBXV_STMPROC_SEND_CHN_NUM; ++i) {
        // Taken anew in each pass and released at its end, also by the continue below, so the
        // stream processing can get the lock between two channels.
        JbxvSpDbgChnLock hold(send ? JbxvSpDbgSendChnSem() : JbxvSpDbgRecvChnSem());
        void *h = nullptr;
        if (send) {
            const StmProcSendChn *c = JBXVStmProcGetOneSendChnMgntByIdx(i);
            h = c != nullptr ? c->pRfc3984Handle : nullptr;
        } else {
            const StmProcRecvChn *c = JBXVStmProcGetOneRecvChnMgntByIdx(i);
            h = c != nullptr ? c->pRfc3984Handle : nullptr;
        }
        auto *rfc = static_cast<Rfc3984Handle *>(h);
        // A channel without a packer object, or with one whose function table is not filled in, is
        // passed over without a message.
        if (rfc == nullptr || rfc->pFxns == nullptr || rfc->pFxns->Rfc3984Control == nullptr) {
            continue;
        }
        Rfc3984ChnParam p;
        // Fields other than DebugLevel reach the control call as zero instead of as stack
        // contents.
        std::memset(&p, 0, sizeof p);
        p.DebugLevel = level;
        // An error is logged and the loop goes on, so one failing channel does not keep the level
        // from the rest.
        const int32_t ret = rfc->pFxns->Rfc3984Control(rfc, RFC3984_CMD_SET_DEBUG_LEVEL, &p);
        if (ret != 0) {
            JBXV_SP_DBG_LOG_ERR("Rfc3984Control error! ret[0x%x]\n", static_cast<unsigned>(ret));
        }
    }
}

int SetPacker(int argc, char **argv, int32_t out, uint32_t cookie, bool send)
{
    const char *word = send ? "rtpelevel" : "rtpdlevel";
    // The count includes the sub-command word: "rtpelevel 2" arrives as argc 2 with the level at
    // position 1.
    const uint32_t level = argc == 2 ? Value(argv, 1) : kJbxvSpDbgBadArg;
    // One test refuses a level above 3, a wrong count and an unreadable word, because
    // kJbxvSpDbgBadArg lies above the range. A typed -1 becomes 4294967295 and fails here as well.
    if (level > 3u) {
        JbxvDbgOperLog(0, kJbxvSpDbgSource, "jbxv sptask %s", word);
        return 1;
    }
    SetPackerLevel(send, level);
    JbxvStmProcDbgPrintStart(out, cookie);
    (void)JbxvStmProcDbgPrint("%s", send ? "set rtp pack level succ\r\n" : "set rtp unpack level succ\r\n");
    JbxvStmProcDbgPrintSend(out, cookie);
    JbxvDbgOperLog(1, kJbxvSpDbgSource, "jbxv sptask %s %d", word, static_cast<int>(level));
    return 0;
}

// The four FEC debug switches, one line each, into the reply buffer and sent together.
bool ShowFecFlags(int32_t out, uint32_t cookie)
{
    const uint32_t *flags = JBXV_GetDbgFlage();
    int32_t used = 0;
    for (uint32_t i = 0; i < kFecFlagNum; ++i) {
        // With values below 100 a line takes 46 characters (40 for the label, 3 for the equals
        // sign and its spaces, 2 digits, 1 line end), so used runs 0, 46, 92, 138, 184.
        const int32_t room = kJbxvSpDbgReplyLen - used;
        const int n = std::snprintf(t_reply + used, static_cast<size_t>(room), "%40s = %2u\n", g_udwDbgFlageInfo[i],
                                    Load(&flags[i]));
        // snprintf returns the length it wanted, so n equal to room already means a cut line. The
        // listing is then given up whole and nothing is sent.
        if (n < 0 || n >= room) {
            VM_TRACE_ERR("%s is %d.", "tempStrLen", n);
            return false;
        }
        used += n;
    }
    JbxvSpDbgReplySend(out, cookie, used);
    return true;
}

// sptask sec3 and sec6: a trace level 0..4 and its reply line.
int SetCoderLevel(int argc, char **argv, int32_t out, uint32_t cookie, bool sec6)
{
    const char *word = sec6 ? "sec6" : "sec3";
    // The SEC1-3 form ignores words after the level; the SEC6 form takes exactly one.
    const bool countOk = sec6 ? argc == 2 : argc >= 2;
    const uint32_t level = countOk ? Value(argv, 1) : kJbxvSpDbgBadArg;
    if (level > 4u) {
        JbxvDbgOperLog(0, kJbxvSpDbgSource, "jbxv sptask %s", word);
        return 1;
    }
    // The level is set before the reply is formatted, so it stays in force even if the reply
    // cannot be sent.
    if (sec6) {
        sec6::SEC6_SetDebugLevel(static_cast<int32_t>(level));
    } else {
        (void)EcSetSecTracLevel(level);
    }
    // Level 0 needs its own branch because kLevelLines[0] is a null pointer; levels 1..4 index the
    // table directly.
    if (level == 0u) {
        (void)JbxvSpDbgReplyText(out, cookie, sec6 ? "close stmproc trace %u\r\n" : "close sec3 trace %u\r\n", 0u);
    } else {
        (void)JbxvSpDbgReplyText(out, cookie, "%s", kLevelLines[level]);
    }
    JbxvDbgOperLog(1, kJbxvSpDbgSource, "jbxv sptask %s %u", word, level);
    return 0;
}

// setdiscardflag and setAuxFRflag: one value 0 or 1 into the word.
int SetSwitch(int argc, char **argv, int32_t out, uint32_t cookie, uint32_t *word, const char *command,
              const char *reply)
{
    // These commands have no sub-command word, so the value is argv[0] and argc is 1, unlike in
    // the sptask handlers.
    const uint32_t v = argv != nullptr && argc == 1 ? JbxvSpDbgArg(argv[0]) : kJbxvSpDbgBadArg;
    if (v > 1u) {
        JbxvDbgOperLog(0, kJbxvSpDbgSource, "jbxv %s", command);
        return 1;
    }
    Store(word, v);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    (void)JbxvSpDbgReplyText(out, cookie, reply, v);
#pragma GCC diagnostic pop
    JbxvDbgOperLog(1, kJbxvSpDbgSource, "jbxv %s %2u", command, v);
    return 0;
}

int GetSwitch(int argc, int32_t out, uint32_t cookie, const uint32_t *word, const char *reply)
{
    // The getters take no arguments. A surplus one is refused without an operation log entry.
    if (argc != 0) {
        return 1;
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    (void)JbxvSpDbgReplyText(out, cookie, reply, Load(word));
#pragma GCC diagnostic pop
    return 0;
}

}  // namespace

// ---- What the family's units share -------------------------------------------------------------

uint32_t JbxvSpDbgArg(const char *word)
{
    if (word == nullptr || word[0] == '\0') {
        return kJbxvSpDbgBadArg;
    }
    // strtol sets errno on overflow but does not clear it on success; a leftover ERANGE would make
    // a good number look bad.
    errno = 0;
    char *end = nullptr;
    const long v = std::strtol(word, &end, 10);
    // Refuses a word without digits ("abc"), trailing characters ("12x") and values outside 32
    // bits. The explicit limits matter where long has 64 bits and strtol accepts more.
    if (end == word || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
        return kJbxvSpDbgBadArg;
    }
    // Negative numbers pass as their bit pattern, "-1" as 4294967295, so callers have to check the
    // upper end of their range.
    return static_cast<uint32_t>(static_cast<int32_t>(v));
}

// The buffer holds kJbxvSpDbgReplyLen bytes and belongs to the calling thread; fill it and call
// JbxvSpDbgReplySend on that same thread. A JbxvSpDbgReplyText call in between overwrites it.
char *JbxvSpDbgReplyBuf()
{
    return t_reply;
}

// Sends the first len bytes of the thread's reply buffer; the terminator is not counted. Zero or a
// negative length sends nothing.
void JbxvSpDbgReplySend(int32_t out, uint32_t cookie, int32_t len)
{
    if (len > 0) {
        JBXV_DebugSendToClient(static_cast<uint32_t>(out), cookie, t_reply, len);
    }
}

// All or nothing: text that does not fit is dropped, the buffer emptied and false returned. The
// arguments must not point into the reply buffer, since vsnprintf writes there while reading them.
bool JbxvSpDbgReplyText(int32_t out, uint32_t cookie, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::vsnprintf(t_reply, static_cast<size_t>(kJbxvSpDbgReplyLen), format, ap);
#pragma GCC diagnostic pop
    va_end(ap);
    if (n < 0 || n >= kJbxvSpDbgReplyLen) {
        t_reply[0] = '\0';
        return false;
    }
    JbxvSpDbgReplySend(out, cookie, n);
    return true;
}

// Throws waiting text away without sending it, and only for the calling thread.
void JbxvSpDbgSeamResetAccumulator()
{
    t_acc.fill = 0;
    t_acc.out = 0;
    t_acc.cookie = 0u;
}

// Holds a channel table's semaphore for the life of the object, so an early return or continue in
// the guarded block still releases it.
JbxvSpDbgChnLock::JbxvSpDbgChnLock(OsSem *sem) : sem_(sem)
{
    JBXV_sm_p(sem_);
}

JbxvSpDbgChnLock::~JbxvSpDbgChnLock()
{
    JBXV_sm_v(sem_);
}

OsSem *JbxvSpDbgSendChnSem()
{
    return &g_stmProcEncStmSem;
}

OsSem *JbxvSpDbgRecvChnSem()
{
    return &g_stmProcStmSem;
}

// ---- Accumulator -------------------------------------------------------------------------------

void JbxvStmProcDbgPrintStart(int32_t out, uint32_t cookie)
{
    Accumulator &a = t_acc;
    // This has to come before the new addressee is stored, or the old text would go to the wrong
    // client. Text left under a negative out is discarded by the reset below.
    if (a.fill > 0 && a.out >= 0) {
        // Text another command left for its output goes there before this one takes over.
        VyraVideoLogSshSend(static_cast<uint32_t>(a.out), a.cookie, a.buf, a.fill);
        JBXV_SP_DBG_LOG_ERR("DbgPrint rob old[%d] new[%d] \n", static_cast<int>(a.out), static_cast<int>(out));
    }
    a.out = out;
    a.cookie = cookie;
    a.fill = 0;
}

int JbxvStmProcDbgPrint(const char *format, ...)
{
    Accumulator &a = t_acc;
    if (format == nullptr || a.fill < 0) {
        JBXV_SP_DBG_LOG_ERR("JbxvStmProcDbgPrint input is invalid!");
        return 1;
    }
    // After this the fill is below the flush mark, so more than kAccLen - kAccFlush bytes are free
    // for the new text.
    if (Held(a)) {
        AccSend(a, a.out, a.cookie);
    }
    const int32_t room = kAccLen - a.fill;
    va_list ap;
    va_start(ap, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::vsnprintf(a.buf + a.fill, static_cast<size_t>(room), format, ap);
#pragma GCC diagnostic pop
    va_end(ap);
    // The new text is taken back whole by restoring the terminator at the old end. Text added
    // earlier stays and goes out with the next send.
    if (n < 0 || n > room - 1) {
        a.buf[a.fill] = '\0';
        JBXV_SP_DBG_LOG_ERR("JbxvStmProcDbgPrint vsnprintf_s err!");
        return 1;
    }
    // The terminator is left out of the fill, so the next call writes over it and the pieces join
    // up.
    a.fill += n;
    if (Held(a)) {
        AccSend(a, a.out, a.cookie);
    }
    return 0;
}

// Sends what is left below the flush mark. The addressee comes from the arguments, so pass the
// same pair as to JbxvStmProcDbgPrintStart, or the end of a long report goes elsewhere than its
// beginning.
void JbxvStmProcDbgPrintSend(int32_t out, uint32_t cookie)
{
    AccSend(t_acc, out, cookie);
}

// ---- sptask --------------------------------------------------------------------------------------

uint32_t JBXVStmProcDbgName2Num(const char *word)
{
    // The comparison ignores case, so "sptrace" and "SPTRACE" give the same number. Null and
    // unknown words give JBXV_SP_DBG_BUTT.
    if (word == nullptr) {
        JBXV_SP_DBG_LOG_ERR("Name is null!");
        return JBXV_SP_DBG_BUTT;
    }
    for (const SubCommand &s : kSubCommands) {
        if (strcasecmp(s.word, word) == 0) {
            return s.number;
        }
    }
    return JBXV_SP_DBG_BUTT;
}

// Passes the level on without a range check and returns 0 whatever the library answers; the limit
// of 4 is applied in SetCoderLevel, which calls the library itself.
uint32_t JBXVSetSec3DebugLevel(uint32_t level)
{
    (void)EcSetSecTracLevel(level);
    return 0u;
}

int JBXVStmProcDbgProctask(int argc, char **argv, int32_t out, uint32_t cookie)
{
    if (argv == nullptr || argc <= 0) {
        return Failed("jbxv sptask");
    }
    const uint32_t n = JBXVStmProcDbgName2Num(argv[0]);
    for (const SubCommand &s : kSubCommands) {
        if (s.number == n && s.handler != nullptr) {
            // The handler gets the arguments unshifted, with the sub-command word at position 0,
            // so its first value is at position 1.
            return s.handler(argc, argv, out, cookie);
        }
    }
    return Failed("jbxv sptask");
}

int JBXVStmProcDbgSetTraceLevel(int argc, char **argv, int32_t out, uint32_t cookie)
{
    // Text held for another output goes out even when the level is refused.
    JbxvStmProcDbgPrintStart(out, cookie);
    const uint32_t level = argc == 2 ? Value(argv, 1) : kJbxvSpDbgBadArg;
    // Accepted levels are bit sets: 1 error, 2 warning, 4 info, 8 special. The lower three build
    // on each other, so 3 and 7 pass and 2 or 5 do not; 8 may stand alone. Level 7 prints the
    // error, warning and info lines.
    if (level != 0u && level != 1u && level != 3u && level != 7u && level != 8u && level != 15u) {
        return Failed("jbxv sptask sptrace.");
    }
    Store(&g_udwSpTraceLevel, level);
    if (level == 0u) {
        (void)JbxvStmProcDbgPrint("close stmproc trace %d\r\n", 0);
    }
    if ((level & 1u) != 0u) {
        (void)JbxvStmProcDbgPrint("open error trace.\r\n");
    }
    if ((level & 2u) != 0u) {
        (void)JbxvStmProcDbgPrint("open warning trace.\r\n");
    }
    if ((level & 4u) != 0u) {
        (void)JbxvStmProcDbgPrint("open info trace.\r\n");
    }
    if ((level & 8u) != 0u) {
        (void)JbxvStmProcDbgPrint("open special trace.\r\n");
    }
    if (level == 15u) {
        (void)JbxvStmProcDbgPrint("open all trace.\r\n");
    }
    JbxvStmProcDbgPrintSend(out, cookie);
    JbxvDbgOperLog(1, kJbxvSpDbgSource, "jbxv sptask sptrace %u.", level);
    return 0;
}

int JBXVStmProcDbgSetRtpPackTraceLevel(int argc, char **argv, int32_t out, uint32_t cookie)
{
    return SetPacker(argc, argv, out, cookie, true);
}

int JBXVStmProcDbgSetRtpUnPackTraceLevel(int argc, char **argv, int32_t out, uint32_t cookie)
{
    return SetPacker(argc, argv, out, cookie, false);
}

int JBXVStmProcDbgSetBitrate(int argc, char **argv, int32_t out, uint32_t cookie)
{
    const uint32_t chn = argc == 3 ? Value(argv, 1) : kJbxvSpDbgBadArg;
    const uint32_t percent = argc == 3 ? Value(argv, 2) : kJbxvSpDbgBadArg;
    // The index is checked before the lookup, so a wrong count or unreadable word ends as a null
    // channel and takes the same refusal.
    StmProcSendChn *c = chn < JBXV_STMPROC_SEND_CHN_NUM ? JBXVStmProcGetOneSendChnMgntByIdx(chn) : nullptr;
    if (c == nullptr || percent > 100u) {
        return Failed("jbxv sptask bitrate");
    }
    {
        // The report writes the channel's rates as the stream processing's own handlers do, under
        // the lock they hold for it.
        JbxvSpDbgChnLock hold(JbxvSpDbgSendChnSem());
        // Read once, so the calculation and the trace line use the same rate. For example, 2000 at
        // 50 percent gives 100000 / 100 = 1000; fractions are cut off.
        const uint32_t configured = Load(&c->stEncConfig.udwEncBitRate);
        // In 64 bits: a configured rate above 42 million would wrap the 32-bit product.
        const auto real = static_cast<uint32_t>(static_cast<uint64_t>(configured) * percent / 100u);
        Store(&c->EncRealBitRate, real);
        VM_TRACE(kBitrateTraceLevel, "cfg udwEncBitRate     %u, set udwEncRealBitRate %u\n", configured, real);
        // The report follows the store of the new rate. A failure is traced, and the command still
        // answers that the rate was set.
        if (JBXVSecReportBitandFrmRate(c, 1u, 1u) != 0u) {
            VM_TRACE_ERR("JBXVSecReportBitandFrmRate error");
        }
    }
    // The lock is already released here, so a slow client connection does not hold up the stream
    // processing.
    JbxvStmProcDbgPrintStart(out, cookie);
    (void)JbxvStmProcDbgPrint("set bitrate chnNo[%u] succ.\r\n", chn);
    JbxvStmProcDbgPrintSend(out, cookie);
    JbxvDbgOperLog(1, kJbxvSpDbgSource, "jbxv sptask bitrate %u, %u", chn, percent);
    return 0;
}

int JBXVStmProcDbgSetSec(int argc, char **argv, int32_t out, uint32_t cookie)
{
    // "sec 4" and "sec 4 1" both just list the switches; the extra value is not looked at. "sec 2
    // 1" sets switch 2.
    const uint32_t first = argc == 2 || argc == 3 ? Value(argv, 1) : kJbxvSpDbgBadArg;
    if (first == kFecFlagNum) {
        if (!ShowFecFlags(out, cookie)) {
            return 1;
        }
        JbxvDbgOperLog(1, kJbxvSpDbgSource, "jbxv sptask sec %u", kFecFlagNum);
        return 0;
    }
    const uint32_t value = argc == 3 ? Value(argv, 2) : kJbxvSpDbgBadArg;
    if (first >= kFecFlagNum || value > 1u) {
        return Failed("jbxv sptask sec");
    }
    // Reached with first in 0..3 and value 0 or 1, which keeps the index inside the switches that
    // are listed.
    Store(&JBXV_GetDbgFlage()[first], value);
    if (!ShowFecFlags(out, cookie)) {
        return 1;
    }
    JbxvDbgOperLog(1, kJbxvSpDbgSource, "jbxv sptask sec %u %u", first, value);
    return 0;
}

int JBXVStmProcDbgSetSec3(int argc, char **argv, int32_t out, uint32_t cookie)
{
    return SetCoderLevel(argc, argv, out, cookie, false);
}

int JBXVStmProcDbgSetSec6(int argc, char **argv, int32_t out, uint32_t cookie)
{
    return SetCoderLevel(argc, argv, out, cookie, true);
}

// ---- The switches and the FEC matrix ------------------------------------------------------------

int JBXV_DbgSetDiscardFlagInfo(int argc, char **argv, int32_t out, uint32_t cookie)
{
    return SetSwitch(argc, argv, out, cookie, &g_ulJbxvDisOneStream, "setdiscardflag",
                     "Set Discard Incomplete Streamg Flag ulJbxvDisOneStream = %2u(0-close;1-open) \r\n");
}

int JBXV_DbgGetDiscardFlagInfo(int argc, char **, int32_t out, uint32_t cookie)
{
    return GetSwitch(argc, out, cookie, &g_ulJbxvDisOneStream,
                     "Get Discard Incomplete Streamg Flag ulJbxvDisOneStream = %2u(0-close;1-open) \r\n");
}

int JBXV_DbgSetAuxStreamFRModeInfo(int argc, char **argv, int32_t out, uint32_t cookie)
{
    return SetSwitch(argc, argv, out, cookie, &g_bAuxStmFrTabMode, "setAuxFRflag",
                     "Set Aux Strem FRTable Flag g_bAuxStmFrTabMode = %2u(0-highFr;1-defaultFr) \r\n");
}

int JBXV_DbgGetAuxStreamFRModeInfo(int argc, char **, int32_t out, uint32_t cookie)
{
    return GetSwitch(argc, out, cookie, &g_bAuxStmFrTabMode,
                     "Get Aux Strem FRTable Flag g_bAuxStmFrTabMode = %2u(0-highFr;1-defaultFr) \r\n");
}

int JBXV_DbgSetSec36DataCheckNum(int argc, char **argv, int32_t out, uint32_t cookie)
{
    // Starting from the bad value lets a wrong argument count fail in the range check below.
    uint32_t v[3] = {kJbxvSpDbgBadArg, kJbxvSpDbgBadArg, kJbxvSpDbgBadArg};
    if (argv != nullptr && argc == 3) {
        for (int i = 0; i < 3; ++i) {
            v[i] = JbxvSpDbgArg(argv[i]);
        }
    }
    // All three values are checked before the first store, so a refused command leaves the whole
    // matrix setting as it was.
    if (v[0] > 100u || v[1] > 100u || v[2] > 100u) {
        return Failed("jbxv setSecMatrix");
    }
    Store(&g_sec36DataNum, v[0]);
    Store(&g_sec36CheckNum, v[1]);
    Store(&g_sec36RntRate, v[2]);
    (void)JbxvSpDbgReplyText(out, cookie,
                             "Set sec6 data number g_sec36DataNum = %2u g_sec36CheckNum = %2u g_sec36RntRate = %2u\r\n",
                             v[0], v[1], v[2]);
    JbxvDbgOperLog(1, kJbxvSpDbgSource, "jbxv setSecMatrix %2u %2u %2u", v[0], v[1], v[2]);
    return 0;
}
