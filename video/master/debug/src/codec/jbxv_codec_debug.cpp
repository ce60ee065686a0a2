// The codec switches of the debug shell: the codec libraries' trace level, page detection on
// auxiliary streams, per-frame timing and the MJPEG quality factor.
//
// The page-detection switch is pushed into live encoder records that VCODEC encodes with: each
// record's field and the plug-in's update call are taken under that encoder channel's semaphore,
// which every thread may take.
#include "vyra_video_codec_debug.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "jbxv_codec_api_adapt.h"
#include "jbxv_codec_enc_records.h"
#include "jbxv_codec_uvc.h"
#include "jbxv_configset_common.h"
#include "jbxv_debug_fields.h"
#include "jbxv_debug_internal.h"
#include "video_codec_open_dynamic.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_debug_cmd.h"
#include "vyra_video_debug_switches.h"
#include "vyra_video_timer.h"

namespace {

const char *const kSource = "jbxv_codec_debug";
constexpr uint32_t kCodecTypes = 8u;
constexpr uint32_t kDotTraceType = 2u;
constexpr uint32_t kAuxStream1 = 1u;
constexpr uint32_t kAirAuxStream = 2u;
constexpr uint32_t kQfactorMin = 75u;
constexpr uint32_t kQfactorMax = 99u;

const char kTraceUsage[] = "example:\njbxv trace ERROR|WARNING|INFO|DEBUG|ALL|OFF\n";
const char kCodecTimeUsage[] = "example:\njbxv codectime on|off\n";

// The level to every library of one side that has a trace entry.
void SetSideTrace(uint32_t level, bool encoder)
{
    const VyraVideoDlopen *dl = GetDlHandle();
    if (dl == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "dlhandle");
        return;
    }
    for (uint32_t t = 0; t < kCodecTypes; ++t) {
        VideoCodecDynamicFun fun;
        const auto type = static_cast<VyraVideoCodecTypes>(t);
        const int got = encoder ? dl->UseEncDynamicFunction(type, &fun) : dl->UseDecDynamicFunction(type, &fun);
        if (got != 0 || fun.setDebugTrace == nullptr) {
            continue;
        }
        if (fun.setDebugTrace(static_cast<int>(level)) != 0) {
            VM_TRACE_ERR("%s", encoder ? "Set EncTraceLevel failed." : "Set DecTraceLevel failed.");
        } else {
            VM_TRACE_INFO("%s", encoder ? "Set EncTraceLevel success." : "Set DecTraceLevel success.");
        }
    }
}

struct TraceWord {
    const char *word;
    uint32_t level;
    const char *reply;
};
// Compared as typed: lower case is not a level word.
const TraceWord kTraceWords[] = {
    {"ERROR", 1u, "jbxv error codectrace on\n"},  {"ERR", 1u, "jbxv error codectrace on\n"},
    {"WARNING", 2u, "jbxv warning codectrace on\n"}, {"WARN", 2u, "jbxv warning codectrace on\n"},
    {"INFO", 3u, "jbxv info codectrace on\n"},    {"DEBUG", 4u, "jbxv debug codectrace on\n"},
    {"ALL", 3u, "jbxv all codectrace on\n"},      {"OFF", 0u, "jbxv codectrace OFF\n"},
};

// Whether the text is a whole decimal number 0 or 1; the value in *value.
bool ZeroOrOne(const char *text, uint32_t *value)
{
    const uint32_t v = JBXV_Char2Uint(text);
    if (v > 1u) {
        return false;
    }
    *value = v;
    return true;
}

// One encoder channel's page-detection field and its plug-in update, under the channel's lock.
int PushPageDetect(uint32_t idx, uint32_t on)
{
    OsSem *sem = JBXV_CodecGetEncSemByIdx(idx);
    if (sem != nullptr) {
        JBXV_sm_p(sem);
    }
    JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(idx);
    int rc = 0;
    const uint32_t kind = rec != nullptr ? rec->encParams.encParam.streamKind : 0u;
    if (rec != nullptr && rec->created != 0u && (kind == kAuxStream1 || kind == kAirAuxStream)) {
        rec->encParams.encParam.pageDetectOn = on;
        VM_LOG_INFO("Aux stream[%u] enablePageDetect=%u", rec->encNo, on);
        rc = JBXV_CodeciMediaEncParamUpdate(idx);
        if (rc != 0) {
            VM_LOG_ERR("JBXV_CodeciMediaEncParamUpdate fail, ret[%d] encIdx[%u]", rc, idx);
        }
    }
    if (sem != nullptr) {
        JBXV_sm_v(sem);
    }
    return rc;
}

}  // namespace

// ---- Operations ------------------------------------------------------------------------------------

void SetEncDlopenTrace(uint32_t level)
{
    SetSideTrace(level, true);
}

void SetDecDlopenTrace(uint32_t level)
{
    SetSideTrace(level, false);
}

void GetDecDotTrace(char *buffer, uint32_t length)
{
    if (buffer == nullptr || length == 0u) {
        VM_TRACE_ERR("%s is NULL!", "buffer");
        return;
    }
    const VyraVideoDlopen *dl = GetDlHandle();
    if (dl == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "dlhandle");
        return;
    }
    VideoCodecDynamicFun fun;
    if (dl->UseDecDynamicFunction(static_cast<VyraVideoCodecTypes>(kDotTraceType), &fun) != 0 ||
        fun.getDot == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "getDotTrace");
        return;
    }
    int figure = 0;
    (void)fun.getDot(static_cast<int>(length), &figure);
    (void)std::snprintf(buffer, length, "%d", figure);
}

int JBXV_CodecSetAuxPageDetect(uint32_t enable)
{
    VM_LOG_INFO("JBXV_CodecSetAuxPageDetect, enable:%d", static_cast<int>(enable));
    if (enable == __atomic_load_n(&g_ulJbxvAuxPageDetect, __ATOMIC_RELAXED)) {
        return 0;
    }
    __atomic_store_n(&g_ulJbxvAuxPageDetect, enable, __ATOMIC_RELAXED);
    for (uint32_t idx = 0; idx < JBXV_ENC_NUM; ++idx) {
        const int rc = PushPageDetect(idx, enable);
        if (rc != 0) {
            return rc;
        }
    }
    VM_LOG_INFO("JBXV_CodecSetAuxPageDetect success");
    return 0;
}

// ---- Handlers ----------------------------------------------------------------------------------------

int SetCodecTraceLevel(char *buffer, char **argv, uint32_t replyA, uint32_t replyB)
{
    if (buffer == nullptr || argv == nullptr) {
        const char *what = buffer == nullptr ? "tmpOutputBuf" : "pszArgv";
        VM_TRACE_ERR("%s is NULL!", what);
        VM_LOG_ERR("%s is NULL!", what);
        return 1;
    }
    const TraceWord *found = nullptr;
    for (const TraceWord &w : kTraceWords) {
        if (argv[0] != nullptr && std::strcmp(argv[0], w.word) == 0) {
            found = &w;
            break;
        }
    }
    const char *text = found != nullptr ? found->reply : kTraceUsage;
    const int n = std::snprintf(buffer, JBXV_CODEC_TRACE_BUF_LEN, "%s", text);
    if (n < 0 || static_cast<uint32_t>(n) >= JBXV_CODEC_TRACE_BUF_LEN) {
        VM_TRACE_ERR("snprintf_s failed!");
        return 1;
    }
    if (found != nullptr) {
        SetEncDlopenTrace(found->level);
        SetDecDlopenTrace(found->level);
    }
    VyraVideoLogSshSend(replyA, replyB, buffer, n);
    return 0;
}

int JbxvDbgCodecTrace(uint32_t, char **argv, uint32_t replyA, uint32_t replyB)
{
    static thread_local char buffer[JBXV_CODEC_TRACE_BUF_LEN];
    return SetCodecTraceLevel(buffer, argv, replyA, replyB);
}

int JBXV_DbgAuxPageDetect(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    if (argv != nullptr && argc == 1u && argv[0] != nullptr && strcasecmp(argv[0], "GET") == 0) {
        jbxv_dbg::Replyf(replyA, replyB, "lStrLen", "g_ulJbxvAuxPageDetect = %u\n",
                         __atomic_load_n(&g_ulJbxvAuxPageDetect, __ATOMIC_RELAXED));
        JbxvDbgOperLog(1, kSource, "jbxv auxpagedetect get");
        return 0;
    }
    if (argv == nullptr || argc != 2u || argv[0] == nullptr || strcasecmp(argv[0], "SET") != 0) {
        JbxvDbgOperLog(0, kSource, "jbxv auxpagedetect");
        return 1;
    }
    uint32_t value = 0u;
    if (!ZeroOrOne(argv[1], &value)) {
        JbxvDbgOperLog(0, kSource, "jbxv auxpagedetect set");
        return 1;
    }
    if (JBXV_CodecSetAuxPageDetect(value) != 0) {
        JbxvDbgOperLog(0, kSource, "jbxv auxpagedetect");
        return 1;
    }
    const uint32_t now = __atomic_load_n(&g_ulJbxvAuxPageDetect, __ATOMIC_RELAXED);
    const int ret = VyraVideoConfigStringSet(JBXV_AUX_PAGE_DETECT_KEY, static_cast<int32_t>(now));
    if (ret != 0) {
        VyraOmLogGeneralLogRecord(1u, VYRA_OM_LOG_TYPE_OPERATION, kSource, static_cast<uint8_t>(std::strlen(kSource)),
                                  __LINE__, "VyraVideoConfigStringSet fail, ret[%d] val[%d]", ret,
                                  static_cast<int>(now));
        VM_LOG_ERR("VyraVideoConfigStringSet fail, ret[%d] val[%d]", ret, static_cast<int>(now));
    }
    jbxv_dbg::Replyf(replyA, replyB, "lStrLen", "set g_ulJbxvAuxPageDetect to %u\n", now);
    JbxvDbgOperLog(1, kSource, "jbxv auxpagedetect set %d", static_cast<int>(value));
    return 0;
}

int JBXV_DbgSetCodecTimeFlag(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    const char *word = argv != nullptr && argc == 1u ? argv[0] : nullptr;
    if (word != nullptr && (strcasecmp(word, "ON") == 0 || strcasecmp(word, "OFF") == 0)) {
        const bool on = strcasecmp(word, "ON") == 0;
        __atomic_store_n(&g_bCodecRunTime, on ? 1u : 0u, __ATOMIC_RELAXED);
        jbxv_dbg::Replyf(replyA, replyB, "lStrLen", "%s", on ? "jbxv codec time on\n" : "jbxv codec time off\n");
        JbxvDbgOperLog(1, kSource, "%s", on ? "jbxv codectime on" : "jbxv codectime off");
        return 0;
    }
    jbxv_dbg::Replyf(replyA, replyB, "lStrLen", "%s", kCodecTimeUsage);
    JbxvDbgOperLog(0, kSource, "jbxv codectime");
    return 0;
}

int JbxvDbgSetMjpegQfactor(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    const uint32_t q = argv != nullptr && argc == 1u ? JBXV_Char2Uint(argv[0]) : JBXV_CHAR2UINT_INVALID;
    if (q < kQfactorMin || q > kQfactorMax) {
        jbxv_dbg::Replyf(replyA, replyB, "lStrLen", "%s",
                         "input error. example:\njbxv setMjpegQfactor <enum>: [75~99], qfactor\r\n");
        JbxvDbgOperLog(0, kSource, "jbxv setMjpegQfactor");
        return 0;
    }
    JbxvSetMjpegQfactor(q);
    jbxv_dbg::Replyf(replyA, replyB, "lStrLen", "jbxv set next mjpeg qfactor to %u\r\n", q);
    JbxvDbgOperLog(1, kSource, "jbxv setMjpegQfactor %u", q);
    return 0;
}
