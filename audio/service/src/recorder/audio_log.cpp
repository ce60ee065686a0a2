// The service log "Audio.log", the debug trace with its four level switches, and the posting
// wrappers of the service.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "audio_service_internal.h"
#include "vyra_om_log_client.h"
#include "vyra_om_ssh_client.h"

namespace {

// Turns service messages into text lines and sends them to the debug trace and, once AudioLogInit
// has created the log, to log records as well. AudioSerLog formats once, then passes the text
// through the trace switch and splits it into chunks for the log. The AudioTraceInfoPrintf
// functions reach the trace only. The id, switches, fault counter and tap are atomics, so threads
// can log while another changes them. The posting functions at the end share none of this state.
std::atomic<uint16_t> g_logId{0};
// Indexed by trace level, not log level; all four start switched on.
std::atomic<uint32_t> g_traceOn[4] = {{1u}, {1u}, {1u}, {1u}};
std::atomic<uint32_t> g_faultReports{0};
std::atomic<AudSvcTraceTap> g_traceTap{nullptr};

// Includes the terminator, so a line holds at most 1023 characters.
constexpr uint32_t kLineLen = 1024u;
const char *const kLevelNames[] = {"ERROR", "WARN", "INFO", "HIDL"};

// Log level 0..3 to the trace level and the log record level.
uint32_t TraceLevelOf(uint32_t level)
{
    // Log levels run opposite to trace levels: log level 3 becomes trace level 0, named "ERROR",
    // and log levels 0 and 1 both become 2, "INFO". A level above 3 is treated like 0.
    static const uint32_t kMap[] = {2u, 2u, 1u, 0u};
    return level <= 3u ? kMap[level] : 2u;
}
uint8_t RecordLevelOf(uint32_t level)
{
    static const uint8_t kMap[] = {4u, 3u, 2u, 1u};
    return level <= 3u ? kMap[level] : 4u;
}

void TraceV(uint32_t level, const char *file, uint32_t line, const char *format, va_list args)
{
    // The level is checked first, which keeps the switch lookup inside its four entries.
    if (level > 3u || file == nullptr || format == nullptr || g_traceOn[level].load() == 0u) {
        return;
    }
    AudioTracePrintf("Audio", level, file, line, format, args);
}

// The attribute lets the compiler check the arguments from the fifth against the format in the
// fourth. It stands on a separate declaration because GCC doesn't accept it in this place on a
// definition.
void TraceFormatted(uint32_t level, const char *file, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
void TraceFormatted(uint32_t level, const char *file, uint32_t line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    TraceV(level, file, line, format, args);
    va_end(args);
}

// The text is already formatted, so it goes in as an argument; used as a format, a percent sign in
// it would read arguments that don't exist.
void TraceText(uint32_t level, const char *file, uint32_t line, const char *text)
{
    TraceFormatted(level, file, line, "%s", text);
}

}  // namespace

void AudioTracePrintf(const char *module, uint32_t level, const char *file, uint32_t line, const char *format,
                      va_list args)
{
    if (module == nullptr || file == nullptr || format == nullptr) {
        return;
    }
    char *text = static_cast<char *>(AudioMemCalloc(kLineLen, __FILE__, __LINE__));
    if (text == nullptr) {
        return;
    }
    const char *fileName = AudioGetFileName(file);
    // Gives a prefix such as "[ERROR][a.cpp:12][Audio]", with the message following directly.
    int n = snprintf(text, kLineLen, "[%s][%s:%d][%s]", level < 4u ? kLevelNames[level] : "unknown",
                     fileName != nullptr ? fileName : "", static_cast<int>(line), module);
    // snprintf returns the length it wanted, which can exceed the buffer. A prefix of 24 leaves
    // 1000 bytes for the message; one of 1023 or more leaves no room, and the cut prefix is
    // printed alone.
    if (n >= 0 && static_cast<uint32_t>(n) < kLineLen - 1u) {
        (void)vsnprintf(text + n, kLineLen - static_cast<uint32_t>(n), format, args);
    }
    VyraOmSshTracePrintf("%s", text);
    // Loaded once, so a tap removed between the test and the call can't lead to a null call. The
    // tap must copy the text if it keeps it, since the buffer is freed below.
    AudSvcTraceTap tap = g_traceTap.load();
    if (tap != nullptr) {
        tap(text);
    }
    AudioMemFree(text, __FILE__, __LINE__);
}

void AudSvcSetTraceTap(AudSvcTraceTap tap)
{
    g_traceTap.store(tap);
}

int32_t AudioLogInit(void)
{
    uint32_t ret = VyraOmLogClientInit("Audio", 5u);
    if (ret != 0u) {
        AUD_TRACE(0u, "[%s] AudioServerVyraOmLogClientInit fail!!! ret[%u]", "AudioLogInit", ret);
        return static_cast<int32_t>(ret);
    }
    AUD_TRACE(2u, "[%s] AudioServer VyraOmLogClientInit success!!! ret[%u]", "AudioLogInit", ret);
    CreateLogConfig config;
    memset(&config, 0, sizeof(config));
    config.maxSize = 512u;
    config.fileNum = 6u;
    config.fileSize = 0x500000u;
    static const char kName[] = "Audio.log";
    // The copy includes the terminator, so the name field must have room for it.
    static_assert(sizeof(kName) <= sizeof(config.name), "log name fits");
    memcpy(config.name, kName, sizeof(kName));
    uint16_t id = 0;
    ret = VyraOmLogCreateLog(&config, &id);
    if (ret != 0u) {
        AUD_TRACE(0u, "[%s] VyraOmLogCreateLog fail!!! ret[%u]", "AudioLogInit", ret);
        return static_cast<int32_t>(ret);
    }
    // Stored only after the log exists. A failure above leaves the id unchanged, and while it is 0
    // AudioSerLog writes to the trace alone.
    g_logId.store(id);
    AUD_LOGI("Audio Log Init OK.");
    return 0;
}

uint16_t AudSvcLogId(void)
{
    return g_logId.load();
}

void AudioSerLog(uint32_t level, const char *file, uint32_t line, const char *format, ...)
{
    if (format == nullptr) {
        return;
    }
    char *text = static_cast<char *>(AudioMemCalloc(kLineLen, __FILE__, __LINE__));
    if (text == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(text, kLineLen, format, args);
    va_end(args);
    if (n < 0) {
        AudioMemFree(text, __FILE__, __LINE__);
        return;
    }
    // A null file would make the trace drop the line, so it becomes empty text.
    const char *src = file != nullptr ? file : "";
    TraceText(TraceLevelOf(level), src, line, text);
    const uint16_t id = g_logId.load();
    // The trace switches have no effect on records: a level switched off in the trace is still
    // logged.
    if (id != 0u) {
        const char *fileName = AudioGetFileName(src);
        if (fileName == nullptr) {
            fileName = "";
        }
        // The record call takes the length as one byte, so it is capped at 255 to keep the cast
        // from wrapping.
        const size_t fileLen = strnlen(fileName, 255u);
        const size_t total = strlen(text);
        // A text one character longer than AUD_LOG_CHUNK gives two records, the second with a
        // single character. Empty text gives none.
        for (size_t at = 0; at < total; at += AUD_LOG_CHUNK) {
            char chunk[AUD_LOG_CHUNK + 1u];
            const size_t len = total - at < AUD_LOG_CHUNK ? total - at : AUD_LOG_CHUNK;
            memcpy(chunk, text + at, len);
            chunk[len] = '\0';
            VyraOmLogModuleLogRecord(RecordLevelOf(level), id, fileName, static_cast<uint8_t>(fileLen), line, "%s",
                                     chunk);
        }
    }
    AudioMemFree(text, __FILE__, __LINE__);
}

// Takes a trace level directly, without the mapping AudioSerLog applies.
void AudioTraceInfoPrintf(uint32_t level, const char *file, uint32_t line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    TraceV(level, file, line, format, args);
    va_end(args);
}

void AudioTraceInfoPrintfEx(uint32_t errorCode, const char *file, uint32_t line, const char *format, ...)
{
    // Codes 10001 to 19999, both ends included, are counted and reported even when the trace is
    // switched off. The line itself is traced at level 0 whatever the code.
    if (errorCode >= 10001u && errorCode <= 19999u) {
        g_faultReports.fetch_add(1u);
        (void)AudSerReportErrorToLoomer();
    }
    va_list args;
    va_start(args, format);
    TraceV(0u, file, line, format, args);
    va_end(args);
}

uint32_t AudSvcFaultReports(void)
{
    return g_faultReports.load();
}

uint32_t AudioGetTraceOn(uint32_t level)
{
    return level <= 3u ? g_traceOn[level].load() : 0u;
}

void AudioSetTraceOn(uint32_t level, uint32_t on)
{
    if (level <= 3u) {
        g_traceOn[level].store(on);
    }
}

// The buffer must hold 32 bytes. "mic" and 2 give "mic_2" and return 0; a 30-character name with
// index 2 needs 32 characters plus the terminator, so it is cut and returns -1.
int32_t AudFormatNameIndex(char *buffer, const char *name, int32_t index)
{
    if (buffer == nullptr || name == nullptr) {
        return -1;
    }
    const int n = snprintf(buffer, 32u, "%s_%d", name, static_cast<int>(index));
    return (n < 0 || n >= 32) ? -1 : 0;
}

// Posts with cpu 0; AudLayerAsynTransferMasterMsg does the same with a cpu chosen by the caller.
uint32_t AudioSerTransferMsg(uint32_t srcTask, uint32_t dstTask, AudSerMsg *msg, uint32_t dataFlag)
{
    if (msg == nullptr) {
        AUD_TRACE(0u, "[%s] Check pointer Failed ! %s is NULL ~!", "AudioSerTransferMsg", "msgPtr");
        return AUD_SER_ERR_NULL;
    }
    return AudSerAsynTransferMasterMsg(0u, srcTask, dstTask, msg, dataFlag);
}

uint32_t AudPostApiMsgToCtrl(uint16_t msgId, int32_t param1, int32_t param2)
{
    AudSerMsg m;
    // Clears the fields not set below, so no stack contents travel with the message.
    memset(&m, 0, sizeof(m));
    m.uwMsgID = msgId;
    m.sdwParam1 = param1;
    m.sdwParam2 = param2;
    return AudioSerTransferMsg(TASKIDX_API, TASKIDX_AUDIOCTRL, &m, 0u);
}

uint32_t AudLayerAsynTransferMasterMsg(uint32_t cpu, uint32_t srcTask, uint32_t dstTask, AudSerMsg *msg,
                                       uint32_t dataFlag)
{
    if (msg == nullptr) {
        AUD_TRACE(0u, "[%s] Check pointer Failed ! %s is NULL ~!", "AudLayerAsynTransferMasterMsg", "msgPtr");
        return AUD_SER_ERR_NULL;
    }
    return AudSerAsynTransferMasterMsg(cpu, srcTask, dstTask, msg, dataFlag);
}
