/*
 * The library log "AudioApi.log", the posting of audio messages to the service and to the
 * layer task, and the time helpers of the library.
 */
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

#include "audio_api_internal.h"
#include "vyra_om_log_client.h"

// Builds audio requests, puts them on the bus and writes the library's log lines. AudApiMsg makes
// the record that AudApiPostPlain, AudApiPostData and AudApiSync pass to the layer code, while the
// AudApiAsynTransfer functions take a finished record, place it in a zeroed header, add the names
// and post it. Log text goes through AudioApiLog, which drops lines until AudioApiLogInit has
// stored a nonzero id. The log id and the tap, sleep and clock hooks are atomics shared by all
// callers, and a null hook leaves the built-in behaviour.
#define AUD_API_MODULE "audio_api_comm"

namespace {

std::atomic<uint16_t> g_audioApiLogId{0};
// Null means no hook. The users of these three load the pointer once into a local and test that
// copy, so a store of null from another thread cannot fall between the test and the call.
std::atomic<AudApiLogTap> g_logTap{nullptr};
std::atomic<AudApiSleepFn> g_sleep{nullptr};
std::atomic<AudApiClockFn> g_clock{nullptr};

/* The common message code's lines are this library's, under this module's name. */
void CommonLog(uint32_t level, uint32_t line, const char *format, ...) __attribute__((format(printf, 3, 4)));
// Formats here because AudioApiLog takes arguments, not a va_list. The finished text goes on
// through "%s", so a percent sign in it is not read as a conversion again. Overlong text is cut to
// the buffer.
void CommonLog(uint32_t level, uint32_t line, const char *format, ...)
{
    char text[AUDIO_API_LOG_LINE_LEN];
    va_list ap;
    va_start(ap, format);
    const int n = vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    if (n < 0) {
        return;
    }
    AudioApiLog(level, AUD_API_MODULE, line, "%s", text);
}

// Overwrites the type and both cpu ids, so a recvCpuId stored earlier by AudApiFillMsgRecvInfo
// does not reach OsMsgAsynSend.
uint32_t PostHeader(TagMsgBlock *header)
{
    header->msgType = AUD_MSG_TYPE_POSTED;
    header->sendCpuId = 0;
    header->recvCpuId = 0;
    return OsMsgAsynSend(header);
}

}  // namespace

uint8_t AudioApiMapLogLevel(uint32_t level)
{
    switch (level) {
        case AUD_LOG_INFO:
            return 3u;
        case AUD_LOG_WARN:
            return 2u;
        case AUD_LOG_ERROR:
            return 1u;
        default:
            return 4u;
    }
}

uint16_t AudioApiLogId(void)
{
    return g_audioApiLogId.load();
}

uint32_t AudioApiLogInit(void)
{
    AudSerSetLogFunc(CommonLog);
    CreateLogConfig config;
    memset(&config, 0, sizeof(config));
    config.maxSize = AUDIO_API_LOG_MAX_SIZE;
    config.fileNum = AUDIO_API_LOG_FILE_NUM;
    config.fileSize = AUDIO_API_LOG_FILE_SIZE;
    const int n = snprintf(config.name, sizeof(config.name), "%s", AUDIO_API_LOG_NAME);
    // snprintf returns the length it wanted, so a result equal to the buffer size already means a
    // cut name.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(config.name)) {
        AUD_API_LOG(AUD_LOG_ERROR, "AudioApiLogInit memcpy failed [%d]", n);
        return 1;
    }
    uint16_t id = 0;
    const uint32_t ret = VyraOmLogCreateLog(&config, &id);
    if (ret != 0u) {
        AUD_API_LOG(AUD_LOG_ERROR, "VyraOmLogCreateLog fail!!! ret[%u]", ret);
        return ret;
    }
    // Stored only after creation succeeded; a failed call leaves the earlier id, or 0, in place.
    g_audioApiLogId.store(id);
    return 0;
}

void AudioApiLog(uint32_t level, const char *file, uint32_t line, const char *format, ...)
{
    char text[AUDIO_API_LOG_LINE_LEN];
    va_list ap;
    va_start(ap, format);
    const int n = vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    const uint16_t id = g_audioApiLogId.load();
    if (n < 0 || id == 0u) {
        return;
    }
    const uint8_t mapped = AudioApiMapLogLevel(level);
    const char *name = file != nullptr ? file : "";
    const AudApiLogTap tap = g_logTap.load();
    // Reached only with a nonzero log id, so the tap sees the lines that go on to the log, with
    // the mapped level.
    if (tap != nullptr) {
        tap(mapped, name, text);
    }
    VyraOmLogModuleLogRecord(mapped, id, name, static_cast<uint8_t>(strlen(name) % 256u), line, "%s", text);
}

void AudApiMsgDebug(const char *text)
{
    AUD_API_LOG(AUD_LOG_INFO, "AUDIO_OS_MSG_TRACE, %s", text != nullptr ? text : "");
}

uint32_t AudApiFillMsgRecvInfo(TagMsgBlock *header, uint32_t cpuId, const char *procName, uint32_t srcTaskId,
                               uint32_t dstTaskId)
{
    if (header == nullptr) {
        return 1;
    }
    header->recvCpuId = cpuId;
    if (!AudSerCopyName(header->sendTaskName, AudSerGetTaskName(srcTaskId)) ||
        !AudSerCopyName(header->recvProcName, procName) ||
        !AudSerCopyName(header->recvTaskName, AudSerGetTaskName(dstTaskId))) {
        AUD_API_LOG(AUD_LOG_ERROR, "Secure Function Check Failed  !. \r\n");
        return 1;
    }
    return 0;
}

void AudApiMessageToAudioMsg(const AudSerMsg *msg, TagMsgBlock *header, uint32_t dataFlag)
{
    if (msg == nullptr || header == nullptr) {
        return;
    }
    memset(header, 0, sizeof(*header));
    AudSerPlaceMsg(msg, header, AUD_MSG_TYPE_POSTED, dataFlag != 0u);
}

uint32_t AudApiTranComMsgToMsgBlock(uint32_t, const AudSerMsg *msg, TagMsgBlock *header, uint32_t msgType,
                                    uint32_t dataFlag)
{
    if (msg == nullptr || header == nullptr) {
        AUD_API_LOG(AUD_LOG_ERROR, "[AudioSerTranComMsgToMsgBlock] VOS_NULL_PTR");
        return 1;
    }
    // The header is not cleared here, unlike in AudApiMessageToAudioMsg, so fields that the
    // placement does not write keep the caller's values.
    AudSerPlaceMsg(msg, header, msgType, dataFlag != 0u);
    if (dataFlag == 0u) {
        /* This form writes the plain parameters sign-extended; readers take the low words only. */
        const int64_t p1 = static_cast<int32_t>(msg->sdwParam1);
        const int64_t p2 = msg->sdwParam2;
        // Upper halves of the two 64-bit parameters: -2 gives 0xFFFFFFFF here and 5 gives 0.
        header->params[AUD_MSG_PARAM1_INDEX + 1u] = static_cast<uint32_t>(static_cast<uint64_t>(p1) >> 32);
        header->params[AUD_MSG_PARAM2_INDEX + 1u] = static_cast<uint32_t>(static_cast<uint64_t>(p2) >> 32);
    }
    return 0;
}

uint32_t AudApiASynSendMsg(TagMsgBlock *header)
{
    if (header == nullptr) {
        return 1;
    }
    return PostHeader(header);
}

namespace {

uint32_t PostTo(uint32_t cpuId, const char *procName, uint32_t srcTaskId, uint32_t dstTaskId, const AudSerMsg *msg,
                uint32_t dataFlag)
{
    if (msg == nullptr) {
        return 1;
    }
    TagMsgBlock header;
    // Has to come before the names are filled in, because it zeroes the whole header.
    AudApiMessageToAudioMsg(msg, &header, dataFlag);
    (void)AudApiFillMsgRecvInfo(&header, cpuId, procName, srcTaskId, dstTaskId);
    return PostHeader(&header);
}

}  // namespace

uint32_t AudApiAsynTransferMasterMsg(uint32_t cpuId, uint32_t srcTaskId, uint32_t dstTaskId, const AudSerMsg *msg,
                                     uint32_t dataFlag)
{
    return PostTo(cpuId, AUD_SER_PROC_NAME, srcTaskId, dstTaskId, msg, dataFlag);
}

uint32_t AudApiAsynTransferLayerMsg(uint32_t cpuId, const char *procName, uint32_t srcTaskId, const AudSerMsg *msg,
                                    uint32_t dataFlag)
{
    return PostTo(cpuId, procName, srcTaskId, TASKIDX_AUDLAYER, msg, dataFlag);
}

uint32_t AudApiGetLocalCpuId(void)
{
    return 0;
}

uint32_t AudGetCurTimes(void)
{
    const AudApiClockFn clock = g_clock.load();
    if (clock != nullptr) {
        return clock();
    }
    struct timeval tv;
    (void)gettimeofday(&tv, nullptr);
    // Microseconds, computed in 64 bits and cut once at the end: 5000 s is 5000000000 and comes
    // back as 705032704. The value wraps about every 71.6 minutes, so only differences over
    // shorter spans mean anything.
    return static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 1000000u + static_cast<uint64_t>(tv.tv_usec));
}

void AudApiSleepMs(uint32_t ms)
{
    const AudApiSleepFn fn = g_sleep.load();
    if (fn != nullptr) {
        fn(ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void AudApiSeamSetLogTap(AudApiLogTap tap)
{
    g_logTap.store(tap);
}

void AudApiSeamSetSleep(AudApiSleepFn fn)
{
    g_sleep.store(fn);
}

void AudApiSeamSetClock(AudApiClockFn fn)
{
    g_clock.store(fn);
}

AudSerMsg AudApiMsg(uint16_t id, uint16_t sub, intptr_t p1, int32_t p2)
{
    AudSerMsg m;
    // Clears udwForm too, so the record carries neither AUD_MSG_FORM value and counts as built in
    // the process.
    memset(&m, 0, sizeof(m));
    m.udwTaskID = TASKIDX_API;
    m.uwMsgID = id;
    m.uwSubMsgID = sub;
    m.sdwParam1 = p1;
    m.sdwParam2 = p2;
    return m;
}

uint32_t AudApiPostPlain(uint16_t id, uint32_t p1, uint32_t p2, uint16_t sub)
{
    // The casts keep the low 32 bits: port 0xBB000001 becomes a negative sdwParam1 with the same
    // low word.
    const AudSerMsg m = AudApiMsg(id, sub, static_cast<int32_t>(p1), static_cast<int32_t>(p2));
    return AudLayerTransferMsg2Master(&m);
}

uint32_t AudApiPostData(uint16_t id, const void *data, uint32_t len, uint16_t sub)
{
    // The record holds the address, not the bytes, so data must stay valid at least until the
    // transfer call returns.
    const AudSerMsg m = AudApiMsg(id, sub, reinterpret_cast<intptr_t>(data), static_cast<int32_t>(len));
    return AudLayerTransferDataMsg2Master(&m);
}

uint32_t AudApiSync(uint16_t id, uint32_t p1, uint32_t p2, void *reply, uint32_t len, uint16_t sub)
{
    const AudSerMsg m = AudApiMsg(id, sub, static_cast<int32_t>(p1), static_cast<int32_t>(p2));
    return AudLayerGetSyncMsgRespData(&m, reply, len);
}

namespace {
constexpr uint32_t kTopIn = 0xAAu;
constexpr uint32_t kTopOut = 0xBBu;
// Bits 0..15 are the index and bits 16..23 are not looked at: 0xBB000027 has index 39 and passes,
// 0xBB000028 has 40 and fails.
bool ChannelIndex(uint32_t port)
{
    const uint32_t index = port & 0xFFFFu;
    return index >= 1u && index <= 39u;
}
}  // namespace

bool AudIsRcvChannel(uint32_t port)
{
    return (port >> 24) == kTopIn && ChannelIndex(port);
}

bool AudIsSendChannel(uint32_t port)
{
    return port == 1u || ((port >> 24) == kTopOut && ChannelIndex(port));
}

bool AudIsInputPort(uint32_t port)
{
    // Tests the top byte alone, so 0xAA000000 is an input port here but no receive channel for
    // AudIsRcvChannel.
    return (port >> 24) == kTopIn;
}

bool AudIsOutputPort(uint32_t port)
{
    return port == 0u || port == 1u || (port >> 24) == kTopOut;
}
