// The "Process" command group of the debug shell: trace switches, dumps of the engine's state
// and a few tuning values. Every handler validates its arguments before it acts, writes into
// the one shared output buffer and replies in pieces the shell can carry.
#include "mp_debug.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <strings.h>

#include "rtp_pool.h"
#include "stream/strm_bwdetect.h"
#include "stream/strm_crypto.h"
#include "stream/strm_model.h"
#include "stream/strm_record.h"
#include "stream/strm_strategy.h"
#include "stream/strm_task.h"
#include "stream/strm_trace.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_os_queue.h"
#include "vyra_rtp.h"
#include "vyra_rtp_com.h"
#include "vyra_rtp_transport.h"
#include "vyra_vidproc.h"

#define DBG_LOG(level, ...) MediaProLog((level), "MP", __FILE__, __LINE__, __VA_ARGS__)

namespace {

constexpr const char *kNoTask = "\r\n no running rtp task\r\n";
constexpr uint32_t kLogPrintLen = 256000;
constexpr uint32_t kTracePrintLen = 256;
constexpr uint32_t kAllInstancesLen = 204800;
constexpr uint32_t kInvalid = 0xFFFFFFFFu;

std::mutex g_outputLock; // the shell runs one command at a time; direct callers may not
char g_output[MP_DEBUG_OUTPUT_LEN];
std::atomic<MpDebugSendFunc> g_send{VyraOmSshSend};
std::atomic<bool (*)()> g_running{StrmTaskIsRunning};
std::mutex g_stateLock;
MpDebugTraceState g_trace{};
uint32_t g_mockLost[2] = {};

void Reply(uint32_t h1, uint32_t h2, const char *text, size_t len)
{
    const MpDebugSendFunc send = g_send.load();
    size_t at = 0;
    do {
        const size_t n = len - at < MP_DEBUG_REPLY_PIECE ? len - at : MP_DEBUG_REPLY_PIECE;
        send(h1, h2, text + at, static_cast<int32_t>(n));
        at += n;
    } while (at < len);
}

void ReplyText(uint32_t h1, uint32_t h2, const char *text)
{
    Reply(h1, h2, text, std::strlen(text));
}

bool Running()
{
    return g_running.load()();
}

// The output buffer, cleared, under its lock.
struct Output {
    Output() : guard(g_outputLock)
    {
        g_output[0] = '\0';
    }
    std::lock_guard<std::mutex> guard;
    char *text = g_output;
    uint32_t room = MP_DEBUG_OUTPUT_LEN;
};

// The format's text into the output buffer and to the shell; its length.
uint32_t ReplyFormat(uint32_t h1, uint32_t h2, const char *format, ...) __attribute__((format(printf, 3, 4)));
uint32_t ReplyFormat(uint32_t h1, uint32_t h2, const char *format, ...)
{
    Output out;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(out.text, out.room, format, args);
    va_end(args);
    const uint32_t len = n < 0 ? 0u : (static_cast<uint32_t>(n) < out.room ? static_cast<uint32_t>(n) : out.room - 1u);
    Reply(h1, h2, out.text, len);
    return len;
}

// A dump into the output buffer sent as it stands; 1 when it wrote nothing.
template <typename Dump>
int ReplyDump(uint32_t h1, uint32_t h2, Dump dump)
{
    Output out;
    const uint32_t n = dump(out.text, out.room);
    const size_t len = std::strlen(out.text);
    if (n == 0 || len == 0) {
        return 1;
    }
    Reply(h1, h2, out.text, len);
    return 0;
}

// The common rule: without the stream side only the refusal text goes back.
bool RefusedWithoutTask(uint32_t h1, uint32_t h2)
{
    if (Running()) {
        return false;
    }
    ReplyText(h1, h2, kNoTask);
    return true;
}

// Every trace of the engine through the shell's trace print, at most 255 characters.
void TracePrint(const char *format, ...)
{
    char text[kTracePrintLen];
    va_list args;
    va_start(args, format);
    (void)std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    VyraOmSshTracePrintf("%s", text);
}

int Trace(uint32_t argc, char **argv, uint32_t h1, uint32_t h2)
{
    if (argc != 1) {
        return 1;
    }
    VyraOmSshTraceSwitch(h1, 1);
    const char *what = argv[0];
    {
        std::lock_guard<std::mutex> guard(g_stateLock);
        g_trace.session = true;
        const char *const rtpModules[4] = {"comm", "rtp", "rtcp", "transport"};
        bool known = false;
        if (strcasecmp(what, "off") == 0 || strcasecmp(what, "all") == 0) {
            const bool on = strcasecmp(what, "all") == 0;
            g_trace.stream = on;
            g_trace.crypto = on;
            for (uint32_t &level : g_trace.rtpLevel) {
                level = on ? 4u : 0u;
            }
            g_trace.session = on;
            known = true;
        } else if (strcasecmp(what, "crypto") == 0) {
            g_trace.crypto = true;
            known = true;
        } else if (strcasecmp(what, "stream") == 0) {
            g_trace.stream = true;
            known = true;
        } else {
            for (uint32_t m = 0; m < 4; ++m) {
                if (strcasecmp(what, rtpModules[m]) == 0) {
                    g_trace.rtpLevel[m] = 4;
                    known = true;
                }
            }
        }
        if (!known) {
            DBG_LOG(MEDIAPRO_LOG_ERROR, "command executes failed: process trace.");
            return 1;
        }
        // The switches the traces themselves read.
        StrmTraceSetSwitch(STRM_TRACE_ALL, g_trace.stream);
        for (uint32_t m = 0; m < 4; ++m) {
            RtpComSetDebugSwitch(m, 4, g_trace.rtpLevel[m] != 0 ? 1 : 0);
        }
        if (!g_trace.session) {
            VyraOmSshTraceSwitch(h1, 0);
        }
    }
    DBG_LOG(MEDIAPRO_LOG_INFO, "command executes success: process trace %s.", what);
    ReplyText(h1, h2, "Success!!");
    return 0;
}

int StreamUser(uint32_t argc, char **argv, uint32_t h1, uint32_t h2)
{
    if (argc > 1) {
        return 1;
    }
    if (RefusedWithoutTask(h1, h2)) {
        return 0;
    }
    uint32_t id = 0;
    if (argc == 1 && !MpDebugDecimal(argv[0], &id)) {
        DBG_LOG(MEDIAPRO_LOG_ERROR, "ulStrmUserId is not digit!");
        return 1;
    }
    const uint32_t appId = argc == 1 ? id : STRM_APP_INVALID;
    return ReplyDump(h1, h2, [appId](char *text, uint32_t room) { return StrmPrintUser(appId, text, room); });
}

int ShowBuffer(uint32_t argc, char **argv, uint32_t h1, uint32_t h2)
{
    if (argc > 1) {
        return 1;
    }
    if (RefusedWithoutTask(h1, h2)) {
        return 0;
    }
    if (argc == 1) {
        // A hex id not read whole is -1, which names no queue: the queue service refuses it.
        const uint32_t queueId = MpDebugHex(argv[0]);
        bool refused = false;
        const int ret = ReplyDump(h1, h2, [queueId, &refused](char *text, uint32_t room) {
            const int n = OsShmAdvancedPrintBufferPool(queueId, text, room);
            refused = n < 0;
            return n > 0 ? static_cast<uint32_t>(n) : 0u;
        });
        if (refused) {
            ReplyText(h1, h2, kNoTask);
            return 0;
        }
        return ret;
    }
    return ReplyDump(h1, h2, [](char *text, uint32_t room) { return RtpPoolReport(text, room); });
}

int Session(uint32_t argc, char **argv, uint32_t h1, uint32_t h2)
{
    if (argc != 2) {
        return 1;
    }
    if (RefusedWithoutTask(h1, h2)) {
        return 0;
    }
    const char *const kinds[STRM_SESSION_NUM] = {"aud", "vid", "aux"};
    uint32_t mediaType = STRM_SESSION_NUM;
    for (uint32_t m = 0; m < STRM_SESSION_NUM; ++m) {
        if (strcasecmp(argv[0], kinds[m]) == 0) {
            mediaType = m;
        }
    }
    uint32_t userId = 0;
    if (mediaType == STRM_SESSION_NUM || !MpDebugDecimal(argv[1], &userId)) {
        return 1;
    }
    return ReplyDump(h1, h2, [userId, mediaType](char *text, uint32_t room) {
        return StrmPrintSession(userId, mediaType, text, room);
    });
}

int Network(uint32_t argc, char **, uint32_t h1, uint32_t h2)
{
    if (argc != 0) {
        return 1;
    }
    if (RefusedWithoutTask(h1, h2)) {
        return 0;
    }
    return ReplyDump(h1, h2, [](char *text, uint32_t room) { return TransportPrintNetwork(text, room); });
}

int Instance(uint32_t argc, char **argv, uint32_t h1, uint32_t h2)
{
    if (argc > 1) {
        return 1;
    }
    if (RefusedWithoutTask(h1, h2)) {
        return 0;
    }
    if (argc == 0) {
        return ReplyDump(h1, h2, [](char *text, uint32_t room) { return RtpComPrintList(text, room); });
    }
    const uint32_t id = MpDebugHex(argv[0]);
    if (id == 0) {
        // Every instance's detail is larger than the shared buffer.
        const std::unique_ptr<char[]> all(new char[kAllInstancesLen]);
        all[0] = '\0';
        const uint32_t n = RtpComPrintAll(all.get(), kAllInstancesLen);
        if (n == 0) {
            return 1;
        }
        Reply(h1, h2, all.get(), n);
        return 0;
    }
    return ReplyDump(h1, h2, [id](char *text, uint32_t room) { return RtpComPrintInstance(id, text, room); });
}

int GlobalInfo(uint32_t argc, char **, uint32_t h1, uint32_t h2)
{
    if (argc != 0) {
        return 1;
    }
    if (RefusedWithoutTask(h1, h2)) {
        return 0;
    }
    return ReplyDump(h1, h2, [](char *text, uint32_t room) { return StrmPrintGlobalInfo(text, room); });
}

int Crypto(uint32_t argc, char **argv, uint32_t h1, uint32_t h2)
{
    if (argc != 2) {
        return 1;
    }
    if (RefusedWithoutTask(h1, h2)) {
        return 0;
    }
    // Bad numbers go on as invalid values, so that the dump's own refusal text explains them.
    const uint32_t strmNo = MpDebugHex(argv[0]);
    uint32_t which = kInvalid;
    if (!MpDebugDecimal(argv[1], &which)) {
        which = kInvalid;
    }
    return ReplyDump(h1, h2, [strmNo, which](char *text, uint32_t room) {
        return StreamPrintStrmCrypto(strmNo, which, text, room);
    });
}

int ShowBufferRecord(uint32_t argc, char **argv, uint32_t h1, uint32_t h2)
{
    if (argc != 1) {
        return 1;
    }
    if (RefusedWithoutTask(h1, h2)) {
        return 0;
    }
    const uint32_t queueId = MpDebugHex(argv[0]);
    if (queueId == kInvalid) {
        return 1;
    }
    return ReplyDump(h1, h2, [queueId](char *text, uint32_t room) { return RtpQueueReport(queueId, text, room); });
}

int AutoInfo(uint32_t argc, char **argv, uint32_t h1, uint32_t h2)
{
    if (argc != 1) {
        return 1;
    }
    if (RefusedWithoutTask(h1, h2)) {
        return 0;
    }
    // Not a decimal number: user 0's view.
    uint32_t userId = 0;
    if (!MpDebugDecimal(argv[0], &userId)) {
        userId = 0;
    }
    return ReplyDump(h1, h2, [userId](char *text, uint32_t room) { return StrmBdDetectText(userId, text, room); });
}

int VidTestInfo(uint32_t argc, char **, uint32_t h1, uint32_t h2)
{
    if (argc != 0) {
        return 1;
    }
    return VidShowTestInfo(h1, h2) == 0 ? 0 : 1;
}

int FecLossRecord(uint32_t argc, char **, uint32_t h1, uint32_t h2)
{
    if (argc != 0) {
        return 1;
    }
    if (RefusedWithoutTask(h1, h2)) {
        return 0;
    }
    return ReplyDump(h1, h2, [](char *text, uint32_t room) { return StrgyFecRecordText(text, room); });
}

int LogPrint(uint32_t argc, char **argv, uint32_t h1, uint32_t h2)
{
    uint32_t order = 0;
    uint32_t count = 0;
    uint32_t type = 0;
    if (argc != 3 || !MpDebugDecimal(argv[0], &order) || !MpDebugDecimal(argv[1], &count) ||
        !MpDebugDecimal(argv[2], &type) || order > 1 || type > 1 || count < 1 || count > 1000) {
        return 1;
    }
    std::unique_ptr<char[]> lines(new char[kLogPrintLen]);
    lines[0] = '\0';
    const int32_t walk = order == 0 ? static_cast<int32_t>(count) : -static_cast<int32_t>(count);
    const int32_t n = PrintAllCommandLog(type, 0, walk, lines.get(), kLogPrintLen);
    (void)ReplyFormat(h1, h2, "print log %d lines\r\n", n);
    const size_t len = std::strlen(lines.get());
    if (len != 0) {
        Reply(h1, h2, lines.get(), len);
    }
    return 0;
}

// ---- cfg ----

int CfgFailed(const char *what)
{
    DBG_LOG(MEDIAPRO_LOG_ERROR, "Set %s failed!", what);
    return 1;
}

void CfgReplied(uint32_t len)
{
    DBG_LOG(MEDIAPRO_LOG_INFO, "%s successful!, ulLen %u", "cfg", len);
}

int Cfg(uint32_t argc, char **argv, uint32_t h1, uint32_t h2)
{
    if (argc != 2 && argc != 3) {
        return 1;
    }
    const char *sub = argv[0];
    uint32_t v = 0;
    uint32_t w = 0;
    if (strcasecmp(sub, "resendrate") == 0 && argc == 2) {
        if (!MpDebugDecimal(argv[1], &v) || v > 100) {
            return CfgFailed(sub);
        }
        RtpSetResendRateThreshold(v);
        CfgReplied(ReplyFormat(h1, h2, "Set %s = %u%%", sub, v));
        return 0;
    }
    // Both spellings of the rate mode are in use.
    if (strcasecmp(sub, "RateMode") == 0 && argc == 2) {
        static const char *const kModes[] = {"loose", "precise", "strict", "nolimit"};
        if (!MpDebugDecimal(argv[1], &v) || v > 3 || StrgySetRateLimitMode(v) != 0) {
            return CfgFailed(sub);
        }
        CfgReplied(ReplyFormat(h1, h2, "Set RateMode = %s ok", kModes[v]));
        return 0;
    }
    if (strcasecmp(sub, "mocklostrate") == 0 && argc == 3) {
        const char *mode = argv[1];
        const uint32_t kind = strcasecmp(mode, "uniform") == 0 ? 0u : strcasecmp(mode, "continuous") == 0 ? 1u : 2u;
        if (kind > 1) {
            return 1;
        }
        if (!MpDebugDecimal(argv[2], &v) || v > 50) {
            return CfgFailed(sub);
        }
        {
            std::lock_guard<std::mutex> guard(g_stateLock);
            g_mockLost[kind] = v;
        }
        CfgReplied(ReplyFormat(h1, h2, "Set %s %s = %lu%%", sub, mode, static_cast<unsigned long>(v)));
        return 0;
    }
    if (strcasecmp(sub, "rateUserDefine") == 0 && argc == 3) {
        if (!MpDebugDecimal(argv[1], &v) || !MpDebugDecimal(argv[2], &w)) {
            return CfgFailed(sub);
        }
        if (StrgySetRateMultipliers(w, v) != 0) {
            DBG_LOG(MEDIAPRO_LOG_ERROR, "Set rateUserDefine[%u][%u] failed!", v, w);
            return 1;
        }
        if (StrgySetRateLimitMode(4) != 0) {
            DBG_LOG(MEDIAPRO_LOG_ERROR, "Set rateUserDefine ratemode failed!");
            return 1;
        }
        DBG_LOG(MEDIAPRO_LOG_INFO, "Set rateUserDefine[%u][%u] success!", v, w);
        CfgReplied(ReplyFormat(h1, h2, "Set rateUserdefine [%u, %u] ok", w, v));
        return 0;
    }
    if (strcasecmp(sub, "jitterlen") == 0 && argc == 3) {
        if (RefusedWithoutTask(h1, h2)) {
            return 0;
        }
        const uint32_t id = MpDebugHex(argv[1]);
        if (id == kInvalid || !MpDebugDecimal(argv[2], &v) || v == 0) {
            return CfgFailed(sub);
        }
        if (RtpUpdateJitterBuffer(id, v) != 0) {
            return CfgFailed(sub);
        }
        CfgReplied(ReplyFormat(h1, h2, "Set 0x%lx %s = %lums", static_cast<unsigned long>(id), sub,
                               static_cast<unsigned long>(v)));
        return 0;
    }
    if (strcasecmp(sub, "dataDrop") == 0 && argc == 3) {
        if (RefusedWithoutTask(h1, h2)) {
            return 0;
        }
        const uint32_t strmNo = MpDebugHex(argv[1]);
        if (strmNo == kInvalid || !MpDebugDecimal(argv[2], &v) || v > 1) {
            return CfgFailed(sub);
        }
        bool set = false;
        {
            StrmLock guard;
            const int32_t userId = StrmGetUserIdOfStream(strmNo);
            StrmUser *user = userId > 0 ? StrmGetUser(static_cast<uint32_t>(userId)) : nullptr;
            for (uint32_t i = 0; user != nullptr && i < user->codecQueueCount && i < STRM_QUEUE_TABLE_SIZE; ++i) {
                if (user->codecQueues[i].strmNo == strmNo) {
                    user->codecQueues[i].dropFlag = v;
                    set = true;
                }
            }
        }
        if (!set) {
            return 1;
        }
        CfgReplied(ReplyFormat(h1, h2, "Set 0x%lx %s = %u", static_cast<unsigned long>(strmNo), sub, v));
        return 0;
    }
    DBG_LOG(MEDIAPRO_LOG_ERROR, "no matching args");
    return 1;
}

#define EXAMPLE_TRACE                                                                                                  \
    "Example:\r\ntrace <enable>\r\ntrace <module>\r\n   >> <enable> : [all|off]\r\n   >> <module> : "                  \
    "[rtp|rtcp|comm|transport|crypto|stream]\r\n"
#define EXAMPLE_CFG                                                                                                    \
    "Example:\r\ncfg resendrate <value0>\r\ncfg mocklostrate uniform <value1>\r\ncfg mocklostrate continuous "        \
    "<value1>\r\ncfg dataDrop <streamNo> <dropFlag>\r\ncfg jitterlen <id> <time>\r\ncfg rateMode <rateMode>\r\ncfg "   \
    "rateUserDefine <10msMultiplier> <1sMultiplier>\r\n   >> <value0> : [0~100]\r\n   >> <value1> : [0~50]\r\n   >> "  \
    "<id> : instance id\r\n   >> <strmno> : strmno get by streamuser\r\n   >> <dropFlag> : [0~1]\r\n   >> <time> : "   \
    "jitter buffer time, in milliseconds, must larger than 0\r\n   >> <rateMode> : "                                   \
    "sendRateMode,0:loose,1:precise,2:strict,3:nolimite\r\n   >> <10msMultiplier> : [100~2000]\r\n   >> "              \
    "<1sMultiplier> : [100~2000]\r\n"
#define EXAMPLE_LOGPRINT                                                                                               \
    "Example:\r\nlogPrint <printOrder> <logNum> <logType>\r\n   >> <printOrder> : [0|1], 0:forward, 1:backward\r\n   " \
    ">> <logNum> : [1~1000], number of log\r\n   >> <logType> : [0|1], 0:normal log, 1:params log\r\n"

constexpr uint32_t kLevel = 3;
const VyraOmSshCmdEntry kCommands[MP_DEBUG_COMMANDS] = {
    {kLevel, 0, "trace", "Open/Disable process trace message", EXAMPLE_TRACE, Trace, 3},
    {kLevel, 0, "streamuser", "Show stream  detail message",
     "Example:\r\nstreamuser\r\nstreamuser <strmUserId>\r\n   >> <strmUserId> : strm user Id\r\n", StreamUser, 3},
    {kLevel, 0, "showbuffer", "Show buffer manager detail message",
     "Example:\r\nshowbuffer\r\nshowbuffer <queueId>\r\n   >> <queueId> : queue Id\r\n", ShowBuffer, 3},
    {kLevel, 0, "session", "Show all instance detail message in session",
     "Example:\r\nsession <enum> <strmUserId>\r\n   >> <enum> : [aud | vid | aux]\r\n   >> <strmUserId> : strm user "
     "Id\r\n",
     Session, 3},
    {kLevel, 0, "network", "Show all running network instance id", "Example:\r\nnetwork\r\n", Network, 3},
    {kLevel, 0, "instance", "Show instance detail message",
     "Example:\r\ninstance\r\ninstance <id>\r\n    >> <id> : instance id\r\n", Instance, 3},
    {kLevel, 0, "globalinfo", "Show global rtp configure", "Example:\r\nglobalinfo\r\n", GlobalInfo, 3},
    {kLevel, 0, "crypto", "Show crypto detail message",
     "Example:\r\ncrypto <strmno> <enum>\r\n   >> <strmno> : strmno get by streamuser\r\n   >> <enum> : [0|1], 0: "
     "rtp, 1: rtcp\r\n",
     Crypto, 3},
    {kLevel, 0, "cfg", "Config module", EXAMPLE_CFG, Cfg, 3},
    {kLevel, 0, "showbufferRecord", "Show buffer record message",
     "Example:\r\nshowbufferRecord <queueId>\r\n   >> <queueId> : queue Id\r\n", ShowBufferRecord, 3},
    {kLevel, 0, "autoinfo", "Show all autoinfo detail message in session",
     "Example:\r\nautoinfo <strmUserId>\r\n   >> <strmUserId> : strm user Id\r\n", AutoInfo, 3},
    {1, 0, "vidtestinfo", "video test info", "example:\nvidtestinfo\n", VidTestInfo, 3},
    {kLevel, 0, "logPrint", "print log info", EXAMPLE_LOGPRINT, LogPrint, 3},
    {kLevel, 0, "fecLossRecord", "Show fec loss info", "Example:\r\nfecLossRecord\r\n", FecLossRecord, 3},
};

const VyraOmSshModule kModule = {"Process", "MediaProcess", "Process helps", MP_DEBUG_COMMANDS, {}};

} // namespace

const VyraOmSshCmdEntry *MpDebugCommands()
{
    return kCommands;
}

const VyraOmSshModule *MpDebugModule()
{
    return &kModule;
}

VyraOmSshCmdHandler MpDebugHandler(const char *name)
{
    for (const VyraOmSshCmdEntry &c : kCommands) {
        if (name != nullptr && std::strcmp(c.cmdName, name) == 0) {
            return c.handler;
        }
    }
    return nullptr;
}

bool MpDebugDecimal(const char *text, uint32_t *value)
{
    if (text == nullptr || text[0] == '\0' || (text[0] == '0' && text[1] != '\0')) {
        return false;
    }
    uint64_t v = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
        v = v * 10u + static_cast<uint64_t>(*p - '0');
        if (v > 0xFFFFFFFFull) {
            return false;
        }
    }
    *value = static_cast<uint32_t>(v);
    return true;
}

uint32_t MpDebugHex(const char *text)
{
    if (text == nullptr || text[0] == '\0' || text[0] == '-') {
        return kInvalid;
    }
    char *end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, 16);
    if (end == nullptr || *end != '\0' || errno != 0 || v > 0xFFFFFFFFul) {
        return kInvalid;
    }
    return static_cast<uint32_t>(v);
}

MpDebugTraceState MpDebugTraceSwitches()
{
    std::lock_guard<std::mutex> guard(g_stateLock);
    return g_trace;
}

uint32_t MpDebugMockLostRate(uint32_t kind)
{
    std::lock_guard<std::mutex> guard(g_stateLock);
    return kind < 2 ? g_mockLost[kind] : 0u;
}

void MpDebugSetSendForTest(MpDebugSendFunc send)
{
    g_send.store(send != nullptr ? send : VyraOmSshSend);
}

void MpDebugSetRunningForTest(bool (*running)())
{
    g_running.store(running != nullptr ? running : StrmTaskIsRunning);
}

void MpDebugResetForTest()
{
    std::lock_guard<std::mutex> guard(g_stateLock);
    g_trace = MpDebugTraceState{};
    StrmTraceSetSwitch(STRM_TRACE_ALL, false);
    for (uint32_t m = 0; m < 4; ++m) {
        RtpComSetDebugSwitch(m, 4, 0);
    }
    g_mockLost[0] = 0;
    g_mockLost[1] = 0;
}

extern "C" uint32_t MediaProcessOmSshInit(const char *procName)
{
    if (VyraOmSshInit(procName, 1) != 0) {
        DBG_LOG(MEDIAPRO_LOG_ERROR, "OmSshInit failed type:[%d]!", 1);
        return 1;
    }
    // The engine's traces reach the shell through one print function.
    RtpComSetPrintFunc(TracePrint);
    StrmTraceSetPrintFunc(TracePrint);
    VyraOmSshRegisterCmd(kCommands, &kModule, MP_DEBUG_COMMANDS, 1);
    DBG_LOG(MEDIAPRO_LOG_INFO, "MediaProcess om ssh module init succeed!");
    return 0;
}
