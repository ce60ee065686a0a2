// The bridge to the audio engine: the library bound by name on the first call, ten forwarders
// with fixed results while a name is not bound, the set-up handshake and the engine's
// callbacks.
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>

#include "audio_service_internal.h"
#include "streams/audio_stream.h"
#include "vyra_om_log_client.h"
#include "vyra_os_file.h"

namespace {

// The name has no slash, so OpenEngine looks beside this library before it tries the loader's
// search path.
constexpr char kEngineLibrary[] = "libvyra_audio_engine.so";

// The compiler cannot check these types against the engine, because the symbols are looked up by
// name and cast. Each one has to match the engine's exported function exactly, or the call through
// it is undefined.
typedef void (*SetResourceFn)(const char *);
typedef int (*InitFn)(void);
typedef IAEStream *(*StreamOpenFn)(const IAEStreamAttr *);
typedef void (*StreamCloseFn)(IAEStream *);
typedef int32_t (*StreamWriteFn)(IAEStream *, const void *, uint32_t);
typedef int32_t (*StreamReadFn)(IAEStream *, void *, uint32_t);
typedef int32_t (*SubscribeFn)(IAEEventCallback, void *);
typedef int32_t (*SetLoggerFn)(IAELogCallback, void *);
typedef int32_t (*ControlFn)(IAEControlInfo *);
typedef int32_t (*DebugFn)(IAEDebugInfo *);

// The slots are written once by the loader and read by any thread afterwards.
struct Bridge {
    // Guards fileName and makes loading single-file; the forwarders read the slots without it.
    std::mutex loadMu;
    // Stored last, after all ten slots. A thread that sees it non-null with acquire order
    // therefore also sees the slots as the loader left them.
    std::atomic<void *> handle{nullptr};
    std::string fileName;
    std::atomic<SetResourceFn> setResource{nullptr};
    std::atomic<InitFn> init{nullptr};
    std::atomic<StreamOpenFn> streamOpen{nullptr};
    std::atomic<StreamCloseFn> streamClose{nullptr};
    std::atomic<StreamWriteFn> streamWrite{nullptr};
    std::atomic<StreamReadFn> streamRead{nullptr};
    std::atomic<SubscribeFn> subscribe{nullptr};
    std::atomic<SetLoggerFn> setLogger{nullptr};
    std::atomic<ControlFn> control{nullptr};
    std::atomic<DebugFn> debug{nullptr};
};

Bridge &B()
{
    // Allocated once and never deleted, so a call from an engine thread while the process is
    // exiting still finds the slots and the mutex alive.
    static Bridge *b = new Bridge;
    return *b;
}

std::atomic<int32_t> g_softType{0};
std::atomic<uint32_t> g_retryCount{0};

// Fn is deduced from the slot, so the cast cannot differ from the slot's own type. A lookup that
// gives null leaves the slot null, and the forwarder then gives its fixed result.
template <typename Fn>
void Bind(void *handle, std::atomic<Fn> &slot, const char *name)
{
    slot.store(reinterpret_cast<Fn>(OsDLibrarySym(handle, name)));
}

// The library beside this one first, then the loader's search path; a name with a folder is
// taken as it stands.
void *OpenEngine(const std::string &name)
{
    if (name.find('/') == std::string::npos) {
        char dir[PATH_MAX];
        // The address of this function tells which library's folder is wanted. With the folder
        // /opt/a the path tried is /opt/a/libvyra_audio_engine.so; if the folder or the open
        // fails, the bare name is tried below.
        if (OsDLibraryDir(reinterpret_cast<const void *>(&OpenEngine), dir, sizeof(dir)) == 0) {
            void *h = OsDLibraryOpen((std::string(dir) + "/" + name).c_str());
            if (h != nullptr) {
                return h;
            }
        }
    }
    return OsDLibraryOpen(name.c_str());
}

// Once a handle is held this costs one atomic read. After a failed load the handle stays null, so
// the next forwarder call takes the lock and tries again, and logs again if it fails.
void EnsureLoaded()
{
    if (B().handle.load(std::memory_order_acquire) == nullptr) {
        AudEngineBridgeLoad();
    }
}

}  // namespace

// Takes effect at the next load that finds no handle; a library already held is not replaced. Null
// and an empty name both select the default library.
void AudEngineBridgeSetLibrary(const char *fileName)
{
    std::lock_guard<std::mutex> lock(B().loadMu);
    B().fileName = fileName != nullptr ? fileName : "";
}

void AudEngineBridgeLoad(void)
{
    std::lock_guard<std::mutex> lock(B().loadMu);
    // Checked again under the lock, since two threads can both have seen null in EnsureLoaded and
    // the second must not load and bind anew.
    if (B().handle.load() != nullptr) {
        return;
    }
    const std::string name = B().fileName.empty() ? std::string(kEngineLibrary) : B().fileName;
    void *h = OpenEngine(name);
    if (h == nullptr) {
        const char *err = OsDLibraryError();
        AUD_LOGE("load lib %s, err:%s", name.c_str(), err != nullptr ? err : "");
        return;
    }
    // A missing name does not fail the load. The handle is stored all the same, so that name is
    // not looked up again and its forwarder keeps its fixed result.
    Bind(h, B().setResource, "VyraSetAudioResource");
    Bind(h, B().init, "VyraAudioInit");
    Bind(h, B().streamOpen, "IAEStreamOpen");
    Bind(h, B().streamClose, "IAEStreamClose");
    Bind(h, B().streamWrite, "IAEStreamWrite");
    Bind(h, B().streamRead, "IAEStreamRead");
    Bind(h, B().subscribe, "IAESubscribe");
    Bind(h, B().setLogger, "IAESetLogger");
    Bind(h, B().control, "IAEControl");
    Bind(h, B().debug, "IAEDebug");
    // The handle is kept for the life of the process.
    B().handle.store(h, std::memory_order_release);
}

// True means the library is open, not that all ten names were found.
bool AudEngineBridgeLoaded(void)
{
    return B().handle.load() != nullptr;
}

// Gives 0 whether or not the engine took the directory, so the result cannot be used to detect a
// missing engine.
int32_t AudEngineSetAudioResource(const char *dir)
{
    EnsureLoaded();
    SetResourceFn fn = B().setResource.load();
    if (fn == nullptr) {
        return 0;
    }
    fn(dir);
    return 0;
}

int AudEngineInit(void)
{
    EnsureLoaded();
    InitFn fn = B().init.load();
    return fn == nullptr ? -1 : fn();
}

IAEStream *AudEngineStreamOpen(const IAEStreamAttr *attr)
{
    EnsureLoaded();
    StreamOpenFn fn = B().streamOpen.load();
    return fn == nullptr ? nullptr : fn(attr);
}

// The engine's close returns nothing, so the 0 is made here and says nothing about the stream.
int32_t AudEngineStreamClose(IAEStream *stream)
{
    EnsureLoaded();
    StreamCloseFn fn = B().streamClose.load();
    if (fn != nullptr) {
        fn(stream);
    }
    return 0;
}

int32_t AudEngineStreamWrite(IAEStream *stream, const void *data, uint32_t length)
{
    EnsureLoaded();
    StreamWriteFn fn = B().streamWrite.load();
    return fn == nullptr ? -1 : fn(stream, data, length);
}

int32_t AudEngineStreamRead(IAEStream *stream, void *buffer, uint32_t bufferSize)
{
    EnsureLoaded();
    StreamReadFn fn = B().streamRead.load();
    return fn == nullptr ? -1 : fn(stream, buffer, bufferSize);
}

int32_t AudEngineSubscribe(IAEEventCallback callback, void *context)
{
    EnsureLoaded();
    SubscribeFn fn = B().subscribe.load();
    return fn == nullptr ? -1 : fn(callback, context);
}

int32_t AudEngineSetLogger(IAELogCallback callback, void *context)
{
    EnsureLoaded();
    SetLoggerFn fn = B().setLogger.load();
    return fn == nullptr ? -1 : fn(callback, context);
}

// The -1 of an unbound name differs from AUD_ENGINE_NOT_READY, so AudSetupEngine logs a missing
// engine as an error and not as waiting.
int32_t AudEngineControl(IAEControlInfo *info)
{
    EnsureLoaded();
    ControlFn fn = B().control.load();
    return fn == nullptr ? -1 : fn(info);
}

int32_t AudEngineDebug(IAEDebugInfo *info)
{
    EnsureLoaded();
    DebugFn fn = B().debug.load();
    return fn == nullptr ? -1 : fn(info);
}

// ---- Set-up ---------------------------------------------------------------------------------

int32_t AudGetSoftType(void)
{
    return g_softType.load();
}

void OnIAESoftTypeReport(void *context, uint32_t value1, uint32_t value2, const void *data, uint32_t dataLen)
{
    (void)context;
    (void)value1;
    (void)value2;
    if (data == nullptr) {
        AUD_LOGE("IAEControl GetSoftType fail, data is null");
        return;
    }
    // Up to four bytes are accepted; with five the report is dropped and the earlier value stays.
    if (dataLen > sizeof(int32_t)) {
        AUD_LOGE("GetSoftType memcpy_s fail, ret[%d], dataLen[%d]", 34, static_cast<int>(dataLen));
        return;
    }
    // Zeroed first because a shorter report fills just the leading bytes. On a little-endian
    // machine a single byte 3 gives the value 3.
    int32_t value = 0;
    memcpy(&value, data, dataLen);
    g_softType.store(value);
    AUD_LOGI("IAEControl GetSoftType OK, g_SoftType[%d]", static_cast<int>(value));
}

// The value itself arrives through OnIAESoftTypeReport; ret is just the result of the command.
// Until a report is stored, AudGetSoftType goes on giving the previous value, 0 at first.
void AudioInitSoftType(void)
{
    IAEControlInfo info;
    memset(&info, 0, sizeof(info));
    info.cmd = AUD_ENGINE_CMD_GET_SOFTTYPE;
    info.resultCallback = OnIAESoftTypeReport;
    const int32_t ret = AudEngineControl(&info);
    AUD_LOGI("IAEControl GetSoftType, ret:0x%x", static_cast<unsigned>(ret));
}

uint32_t AudSvcSetupRetryCount(void)
{
    return g_retryCount.load();
}

void AudSetupEngine(void)
{
    AUD_LOGI("setup vyra audio engine start");
    // Blocks the calling thread for at most 20 waits of 500 ms, about 10 seconds, and then goes on
    // even if the engine never answered ready. The index counts waits, so 4 stands for about 2
    // seconds.
    for (uint32_t attempt = 0; attempt < AUD_ENGINE_READY_TRIES; ++attempt) {
        IAEControlInfo info;
        memset(&info, 0, sizeof(info));
        info.cmd = AUD_ENGINE_CMD_CHECK_READY;
        const int32_t ret = AudEngineControl(&info);
        if (ret == 0) {
            AUD_LOGI("engine service ready, waitSeconds:%d", static_cast<int>(attempt));
            break;
        }
        if (ret == AUD_ENGINE_NOT_READY) {
            AUD_LOGI("waiting engine service ready, waitSeconds:%d", static_cast<int>(attempt));
        } else {
            AUD_LOGE("waiting engine service ready error[0x%x], waitSeconds:%d", static_cast<unsigned>(ret),
                     static_cast<int>(attempt));
        }
        AudSvcSleepMs(AUD_ENGINE_READY_WAIT_MS);
    }
    const int32_t subscribed = AudEngineSubscribe(OnIAEEvent, nullptr);
    AUD_LOGI("IAESubscribe ret: %d", static_cast<int>(subscribed));
    const int32_t logger = AudEngineSetLogger(OnIAELog, nullptr);
    AUD_LOGI("IAESetLogger ret: %d", static_cast<int>(logger));
    AudioInitSoftType();
    AudInitOutPutModeInfo();
    const int32_t applied = AudioApplyLastConfig();
    AUD_LOGI("Audio Apply Last om config finished. ret: %d", static_cast<int>(applied));
    // Compares whatever has been reported so far; a type still at 0 counts as not 3.
    if (g_softType.load() != 3) {
        AudioLoadOpsPlugStatus();
    }
    // The outcome of the ready loop is not part of this test. One failure among the three is
    // enough to repeat the whole set-up, including the steps that succeeded.
    if (subscribed != 0 || logger != 0 || applied != 0) {
        AUD_LOGE("set iae failed, go to retry");
        AUD_TRACE(2u, "[%s] enter", "AudRetrySetupEngine");
        // fetch_add gives the count before the addition, hence the + 1. The trace below then
        // appears on retries 10, 20 and so on, which keeps a long outage from flooding it.
        const uint32_t count = g_retryCount.fetch_add(1u) + 1u;
        AudSvcSleepMs(AUD_ENGINE_RETRY_WAIT_MS);
        AudSerMsg msg;
        memset(&msg, 0, sizeof(msg));
        msg.uwMsgID = AUD_SER_MSG_RETRY_SETUP_ENGINE;
        // The retry is posted as a message instead of looping here, so the control task gets back
        // to its queue between attempts.
        const uint32_t ret = AudioSerTransferMsg(TASKIDX_AUDIOCTRL, TASKIDX_AUDIOCTRL, &msg, 1u);
        if (count % 10u == 0u) {
            AUD_TRACE(0u, "[%s] AudRetrySetupEngine send msg:%d, try: %d", "AudRetrySetupEngine",
                      static_cast<int>(ret), static_cast<int>(count));
        }
        return;
    }
    AUD_LOGI("setup iae succes");
    AudioStreamEngineDied();
}

// ---- Callbacks from the engine's threads ------------------------------------------------------

uint32_t AudPostIaeEventCopy(const AudIaeEventCopy *copy)
{
    AudSerMsg msg;
    memset(&msg, 0, sizeof(msg));
    msg.uwMsgID = AUD_SER_MSG_IAE_EVENT;
    // OnIAEEvent passes the address of a local variable, so the transfer has to take the
    // sizeof(*copy) bytes before it returns. The data block inside is passed on by pointer and not
    // duplicated here.
    msg.sdwParam1 = reinterpret_cast<intptr_t>(copy);
    msg.sdwParam2 = static_cast<int32_t>(sizeof(*copy));
    return AudioSerTransferMsg(TASKIDX_AUDIOCTRL, TASKIDX_AUDIOCTRL, &msg, 1u);
}

// The event is copied, data included, so that the control task does not depend on the engine's
// memory after the callback returns. If the block cannot be allocated, the event is dropped.
void OnIAEEvent(const IAEEvent *event, void *context)
{
    (void)context;
    if (event == nullptr) {
        return;
    }
    AudIaeEventCopy copy;
    memset(&copy, 0, sizeof(copy));
    copy.type = event->type;
    copy.subType = event->subType;
    copy.arg1 = event->arg1;
    copy.arg2 = event->arg2;
    if (event->data != nullptr && event->dataLen > 0u) {
        void *data = AudioMemMalloc(event->dataLen, __FILE__, __LINE__);
        if (data == nullptr) {
            return;
        }
        memcpy(data, event->data, event->dataLen);
        copy.data = data;
        copy.dataLen = event->dataLen;
    }
    const uint32_t ret = AudPostIaeEventCopy(&copy);
    if (ret != 0u) {
        AUD_TRACE(0u, "[%s] OnIAEEvent send msg failed: 0x%x", "OnIAEEvent", ret);
        // The message did not take over the data block, so it still belongs to this function and
        // would leak if not freed here.
        AudioMemFree(copy.data, __FILE__, __LINE__);
    }
}

uint32_t AudSvcEngineLogLevel(uint32_t engineLevel)
{
    // Engine levels 0 and 1 become 3, 2 stays 2, 3 becomes 1, and 4 or more becomes 0. The result
    // must stay within 0 to 3, because OnIAELog uses it unchecked as an index into two four-entry
    // tables.
    static const uint32_t kMap[] = {3u, 3u, 2u, 1u, 0u};
    return engineLevel <= 4u ? kMap[engineLevel] : 0u;
}

int32_t OnIAELog(const char *category, uint32_t level, const char *text, void *context)
{
    (void)context;
    if (category == nullptr || text == nullptr) {
        return 0;
    }
    const uint32_t svcLevel = AudSvcEngineLogLevel(level);
    // Trace levels run the other way from service levels: engine level 1 becomes service level 3
    // and trace level 0, while service levels 0 and 1 share trace level 2.
    static const uint32_t kTrace[] = {2u, 2u, 1u, 0u};
    if (strcmp(category, IAE_LOG_CATEGORY_DEBUG) == 0) {
        // The engine's text goes in as an argument and never as the format, so a percent sign in
        // it is printed as it stands. Debug lines go to the service log alone, without a trace
        // line.
        AudioSerLog(svcLevel, "A", 1u, "%s", text);
    } else if (strcmp(category, IAE_LOG_CATEGORY_OPER) == 0) {
        // Operation lines are both recorded and traced. The record level is 4 minus the service
        // level, so service level 3 is recorded as 1.
        static const uint8_t kRecord[] = {4u, 3u, 2u, 1u};
        VyraOmLogGeneralLogRecord(kRecord[svcLevel], 0u, __FILE__, static_cast<uint8_t>(sizeof(__FILE__) - 1u),
                                  static_cast<uint32_t>(__LINE__), "%s", text);
        AUD_TRACE(kTrace[svcLevel], "#%s# %s", category, text);
    } else {
        AUD_TRACE(kTrace[svcLevel], "#%s# %s", category, text);
    }
    return 0;
}
