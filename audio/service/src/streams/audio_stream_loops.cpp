// The data thread of a started stream task: it opens the queue and the engine stream, sends the
// stream's options and capabilities, and moves audio between them until the task is stopped
// (conference and RTCP data both ways, paced speech synthesis in, speech recognition out).
#include <chrono>
#include <cstring>
#include <ctime>
#include <sched.h>
#include <unistd.h>

#include "audio_stream.h"
#include "vyra_os_thread.h"
#include "vyra_os_trace.h"

namespace {

void RealSleep(uint32_t us)
{
    (void)usleep(us);
}

uint64_t RealClock()
{
    struct timespec ts;
    (void)clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

std::atomic<AudStreamSleepFunc> g_sleep{nullptr};
std::atomic<AudStreamClockFunc> g_clock{nullptr};
std::atomic<uint8_t> g_stopTts{0};

// The pause between two packets of a loop: a sleep of no length, after which the loop runs again
// at once, as a thread waking from a sleep does. A yield instead put the loop behind every busy
// thread of its processor after each packet: on a loaded machine it then moved fewer packets a
// second than the other side made, and the rest were dropped.
void SleepZero()
{
    (void)usleep(0);
}

uint32_t Word(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

// An engine write took the whole block: the engine answers 0 for a block it passed on, or the
// length it accepted.
bool EngineTookAll(int32_t ret, uint32_t len)
{
    return ret == 0 || (ret > 0 && static_cast<uint32_t>(ret) == len);
}

void OkLog(const char *text, AudioStreamTask *t, uint32_t len)
{
    const uint32_t n = t->cnt.writeOk.load();
    if (AudStreamProCntLog(n, 20u)) {
        AUD_LOGI("%s: chnl[%d] type[%s] usage[%s] direct[%s] dataProOk[%d] Len[%d]", text,
                 static_cast<int>(t->channel), AudSerGetStreamTypeName(t->queKind), AudGetStreamUsageName(t->usage),
                 AudSerGetStreamDirectName(t->direct), static_cast<int>(n), static_cast<int>(len));
    }
}

void TimeoutLog(const char *text, AudioStreamTask *t)
{
    const uint32_t n = t->cnt.dataTimeoutCnt.load();
    if (AudStreamProCntLog(n, 20u)) {
        AUD_LOGI("%s: chnl[%d] type[%s] usage[%s] direct[%s] dataTimeoutCnt[%d]", text, static_cast<int>(t->channel),
                 AudSerGetStreamTypeName(t->queKind), AudGetStreamUsageName(t->usage),
                 AudSerGetStreamDirectName(t->direct), static_cast<int>(n));
    }
}

IAEStreamAttr EngineAttr(AudioStreamTask *t)
{
    std::lock_guard<std::mutex> lock(t->mu);
    return t->iaeAttr;
}

// The four options of an rtp stream, posted to the control task which hands them on.
void SendOptions(AudioStreamTask *t)
{
    if (t->queKind != 0u) {
        return;
    }
    struct Opt {
        uint16_t id;
        uint32_t value;
    };
    const Opt opts[] = {{AUD_SER_MSG_VOLUME_ENABLE, t->volumeEnable.load()},
                        {AUD_SER_MSG_SET_NETATE_MIN_RATE, t->minRate.load()},
                        {AUD_SER_MSG_DOA_ENABLE, t->doaEnable.load()},
                        {AUD_SER_MSG_SER_SET_STREAM_HEAD_TYPE, t->headType.load()}};
    uint32_t ret[4];
    for (size_t i = 0; i < 4; ++i) {
        AudSerMsg m;
        memset(&m, 0, sizeof(m));
        m.uwMsgID = opts[i].id;
        m.sdwParam1 = static_cast<int32_t>(t->portId);
        m.sdwParam2 = static_cast<int32_t>(opts[i].value);
        ret[i] = AudioSerTransferMsg(TASKIDX_API, TASKIDX_AUDIOCTRL, &m, 0u);
    }
    AUD_LOGI("[%s] Stream [0x%x] Volume Enable[%d], ret = %d", "AudioStreamVolumeEnable", t->portId,
             static_cast<int>(opts[0].value), static_cast<int>(ret[0]));
    AUD_LOGI("[%s] Stream [0x%x] Set NetAte MinRate[%d], ret = %d", "AudioStreamSetNetAteMinRate", t->portId,
             static_cast<int>(opts[1].value), static_cast<int>(ret[1]));
    AUD_LOGI("[%s] Stream [0x%x] doaEnable[%d], ret = %d", "AudioStreamDoaFlagEnable", t->portId,
             static_cast<int>(opts[2].value), static_cast<int>(ret[2]));
    AUD_LOGI("Stream [0x%x] headType[%d], ret = %d", t->portId, static_cast<int>(opts[3].value),
             static_cast<int>(ret[3]));
}

bool Running(AudioStreamTask *t)
{
    return t->taskRunning.load(std::memory_order_acquire) != 0u;
}

// The start of every round: count it and reopen the engine stream when the engine restarted.
void RoundStart(AudioStreamTask *t)
{
    t->cnt.runTimes.fetch_add(1u);
    if (t->reopen.load() != 0u) {
        AudioStreamReopenEngine(t);
    }
}

// The start of a loop round; false (after the gate's nap) while the gate is closed.
bool GateRound(AudioStreamTask *t, uint32_t napUs)
{
    RoundStart(t);
    if (!AudStreamGateOpen(t)) {
        AudStreamSleepUs(napUs);
        return false;
    }
    return true;
}

void CountRead(AudioStreamTask *t)
{
    t->cnt.readOk.fetch_add(1u);
    t->cnt.pktRecv.fetch_add(1u);
}

void CountWrite(AudioStreamTask *t, const char *text, uint32_t len)
{
    t->cnt.writeOk.fetch_add(1u);
    t->cnt.pktSend.fetch_add(1u);
    OkLog(text, t, len);
}

uint64_t Notices(AudioStreamTask *t)
{
    std::lock_guard<std::mutex> lock(t->dataMu);
    return t->dataNotices;
}

// A loop's wait without data until *idle reaches limitUs, ended early by a notice of data after
// `seen` (or by the stop); the time waited is added to *idle. A wait seam replaces the wait with
// a sleep of its whole length.
void IdleWait(AudioStreamTask *t, uint64_t seen, uint32_t *idle, uint32_t limitUs = AUD_STREAM_IDLE_TIMEOUT_US)
{
    const uint32_t left = limitUs > *idle ? limitUs - *idle : 0u;
    if (g_sleep.load() != nullptr) {
        AudStreamSleepUs(left);
        *idle += left;
        return;
    }
    const uint64_t from = AudStreamNowUs();
    {
        std::unique_lock<std::mutex> lock(t->dataMu);
        (void)t->dataCv.wait_for(lock, std::chrono::microseconds(left),
                                 [t, seen] { return t->dataNotices != seen || !Running(t); });
    }
    const uint64_t waited = AudStreamNowUs() - from;
    *idle += waited < left ? static_cast<uint32_t>(waited) : left;
}

// An out loop's round without data: the idle wait, then a time-out counted for each 50 ms it
// has been idle (its line thinned), as if the loop had woken for each; what is left of the last
// 50 ms counts on. The engine caches what its switch hands over and says so, so the loop wakes
// for a packet instead of looking every 5 ms; nor does it wake for a time-out in the gap between
// a still share's bursts of silence, which come further apart than one. The count comes before
// the next read, which clears the idle time when it finds data.
void CountIdleTimeouts(AudioStreamTask *t, const char *text, uint32_t *idle)
{
    while (*idle >= AUD_STREAM_IDLE_TIMEOUT_US) {
        t->cnt.dataTimeoutCnt.fetch_add(1u);
        TimeoutLog(text, t);
        *idle -= AUD_STREAM_IDLE_TIMEOUT_US;
    }
}

void IdleOut(AudioStreamTask *t, uint64_t seen, uint32_t *idle)
{
    IdleWait(t, seen, idle, AUD_STREAM_IDLE_WAIT_US);
    CountIdleTimeouts(t, "audioserver send timeout", idle);
}

// The in records whose loops sleep until their queue is written: the queue's writers in this
// process tell every write (OsQueueAddWrittenWake), and a write into a listed queue wakes its
// record. A loop that finds no place, or a process where the notice could not be added, naps as
// the loop always did.
struct QueueListener {
    std::atomic<AudioStreamTask *> task{nullptr};
    std::atomic<uint32_t> queId{0};
};
constexpr size_t kQueueListeners = 16;
QueueListener g_listeners[kQueueListeners];
std::atomic<int> g_queueNotice{0};  // 0 not tried, 1 added, -1 refused
std::mutex g_queueNoticeMu;

void OnQueueWritten(uint32_t queId)
{
    for (QueueListener &l : g_listeners) {
        if (l.queId.load(std::memory_order_acquire) == queId) {
            AudioStreamTask *t = l.task.load(std::memory_order_acquire);
            if (t != nullptr) {
                AudioStreamWakeLoop(t);
            }
        }
    }
}

bool QueueNoticeAdded()
{
    if (g_queueNotice.load(std::memory_order_acquire) == 0) {
        std::lock_guard<std::mutex> lock(g_queueNoticeMu);
        if (g_queueNotice.load() == 0) {
            g_queueNotice.store(OsQueueAddWrittenWake(OnQueueWritten) == 0 ? 1 : -1, std::memory_order_release);
        }
    }
    return g_queueNotice.load(std::memory_order_acquire) == 1;
}

// The listener place of the record's queue for the life of its loop; null without one.
QueueListener *Listen(AudioStreamTask *t)
{
    AudOsStream *os = t->osStream.load();
    if (os == nullptr || os->queId == 0u || !QueueNoticeAdded()) {
        return nullptr;
    }
    for (QueueListener &l : g_listeners) {
        AudioStreamTask *none = nullptr;
        if (l.task.compare_exchange_strong(none, t, std::memory_order_acq_rel)) {
            l.queId.store(os->queId, std::memory_order_release);
            return &l;
        }
    }
    return nullptr;
}

void StopListening(QueueListener *l)
{
    if (l != nullptr) {
        l->queId.store(0u, std::memory_order_release);
        l->task.store(nullptr, std::memory_order_release);
    }
}

}  // namespace

void AudStreamSetTimeSeam(AudStreamSleepFunc sleep, AudStreamClockFunc clock)
{
    g_sleep.store(sleep);
    g_clock.store(clock);
}

void AudStreamSleepUs(uint32_t us)
{
    AudStreamSleepFunc fn = g_sleep.load();
    (fn != nullptr ? fn : RealSleep)(us);
}

uint64_t AudStreamNowUs(void)
{
    AudStreamClockFunc fn = g_clock.load();
    return (fn != nullptr ? fn : RealClock)();
}

bool AudStreamGateOpen(AudioStreamTask *t)
{
    return t->used.load() != 0u && t->valid.load() != 0u && t->enable.load() != 0u && t->activated.load() != 0u &&
           t->closed.load() == 0u;
}

bool AudStreamSpeechRecordOk(const uint8_t *record, uint64_t total)
{
    // In 64 bits: a length word near 2^32 must not wrap into a match.
    return record != nullptr && total >= AUD_STREAM_SPEECH_HEAD &&
           static_cast<uint64_t>(Word(record + 4)) == total - AUD_STREAM_SPEECH_HEAD;
}

void AudSerStopTTS(void)
{
    g_stopTts.store(1);
    AUD_LOGI("AudSerStopTTS");
}

int32_t AudioStreamOpen(AudioStreamTask *t)
{
    if (t == nullptr) {
        AUD_LOGE("[%s] task null", "AudioStreamOpen");
        return -1;
    }
    if (AudioStreamOpenOs(t) != 0) {
        AUD_LOGE("create OsStream for streamtask[%s] failed", t->name);
        return -1;
    }
    if (AudioStreamOpenEngine(t) != 0) {
        return -1;
    }
    t->closed.store(0);
    t->valid.store(1, std::memory_order_release);
    AudStreamNotifyState(t);
    SendOptions(t);
    return 0;
}

int32_t AudioStreamOpenOs(AudioStreamTask *t)
{
    if (t->osStream.load() != nullptr) {
        return 0;
    }
    AudOsStreamAttr attr;
    {
        std::lock_guard<std::mutex> lock(t->mu);
        attr = t->osAttr;
    }
    AudOsStream *s = AudOsStreamOpen(&attr);
    if (s == nullptr) {
        return -1;
    }
    t->osStream.store(s);
    return 0;
}

int32_t AudioStreamOpenEngine(AudioStreamTask *t)
{
    if (t->iaeStream.load() != nullptr) {
        return 0;
    }
    const IAEStreamAttr attr = EngineAttr(t);
    IAEStream *e = AudEngineStreamOpen(&attr);
    if (e == nullptr) {
        AUD_LOGE("create IAEStream for streamtask[%s] failed", t->name);
        return -1;
    }
    t->iaeStream.store(e);
    return 0;
}

void AudioStreamCloseEngine(AudioStreamTask *t)
{
    for (std::atomic<IAEStream *> *slot : {&t->iaeStream, &t->retiredIae}) {
        IAEStream *e = slot->exchange(nullptr);
        if (e != nullptr) {
            (void)AudEngineStreamClose(e);
        }
    }
    t->reopenPosted.store(0);
}

// On the data thread: it lets go of its engine stream and asks the control task, whose requests
// the engine takes, to close and reopen it; until then the loop moves nothing to or from it.
void AudioStreamReopenEngine(AudioStreamTask *t)
{
    if (t->reopenPosted.load() != 0u) {
        return;
    }
    IAEStream *old = t->iaeStream.load();
    if (old == nullptr) {
        // Every round asks again while the flag stays: the line is thinned.
        if (AudStreamProCntLog(t->cnt.runTimes.load(), 20u)) {
            AUD_LOGI("hidl stream %d is null, noneed to reopen", static_cast<int>(EngineAttr(t).track));
        }
        return;
    }
    AUD_LOGI("[%s] reopen steamtask[%s channel:%d]", "AudioStreamReopenEngine", t->name, static_cast<int>(t->channel));
    t->retiredIae.store(t->iaeStream.exchange(nullptr));
    t->reopenPosted.store(1);
    AudSerMsg m;
    memset(&m, 0, sizeof(m));
    m.uwMsgID = AUD_SVC_MSG_STREAM_REOPEN;
    m.sdwParam1 = static_cast<int32_t>(AudStreamTaskIndex(t));
    const uint32_t ret = AudioSerTransferMsg(TASKIDX_AUDIOCTRL, TASKIDX_AUDIOCTRL, &m, 0u);
    if (ret != 0u) {
        AUD_LOGE("AudioSerTransferMsg send msg failed: 0x%x", ret);
        // Not asked: the stream is handed back and the next round asks again.
        t->iaeStream.store(t->retiredIae.exchange(nullptr));
        t->reopenPosted.store(0);
    }
}

void AudMsgProStreamReopen(TagMsgBlock *msg)
{
    AudSerMsg m;
    memset(&m, 0, sizeof(m));
    if (AudSerParseOsMsgBlock(msg, &m) != 0u) {
        return;
    }
    AudioStreamTask *t = AudStreamTaskAt(static_cast<uint32_t>(m.sdwParam1));
    // A request that outlived its record's stream (stopped, deleted, claimed again) is stale.
    if (t == nullptr || t->reopenPosted.load() == 0u) {
        return;
    }
    IAEStream *old = t->retiredIae.exchange(nullptr);
    if (old != nullptr) {
        (void)AudEngineStreamClose(old);
    }
    const IAEStreamAttr attr = EngineAttr(t);
    IAEStream *e = AudEngineStreamOpen(&attr);
    if (e == nullptr) {
        // The record stays without an engine stream and marked; a later restart tries again.
        AUD_LOGE("open iae stream failed");
        t->reopenPosted.store(0);
        return;
    }
    t->iaeStream.store(e);
    t->reopen.store(0);
    t->reopenPosted.store(0);
    t->cnt.reopenCnt.fetch_add(1u);
    SendOptions(t);
    AUD_LOGI("reopen steamtask[%s channel:%d] ok", t->name, static_cast<int>(t->channel));
}

void AudioStreamDataProCommonIndata(AudioStreamTask *t)
{
    uint8_t buf[AUD_STREAM_COMMON_BUF];
    uint32_t idle = 0;
    QueueListener *listener = Listen(t);
    while (Running(t)) {
        if (!GateRound(t, 10000u)) {
            continue;
        }
        const uint64_t seen = Notices(t);
        const int32_t n = AudOsStreamRead(t->osStream.load(), buf, sizeof(buf));
        if (n > 0) {
            CountRead(t);
            if (t->queKind == 0u) {
                OsTraceNoteRtp(OS_TRACE_AUDIO_TAKEN, buf, static_cast<uint32_t>(n));
            }
            const int32_t w = AudEngineStreamWrite(t->iaeStream.load(), buf, static_cast<uint32_t>(n));
            if (EngineTookAll(w, static_cast<uint32_t>(n))) {
                CountWrite(t, "audioserver receive ok", static_cast<uint32_t>(n));
            }
            SleepZero();
            idle = 0;
            continue;
        }
        const uint32_t nap = AudStreamProtocol(t) == AUD_PROTOCOL_PCM ? 5000u : 10000u;
        if (idle >= AUD_STREAM_IDLE_TIMEOUT_US) {
            // A long wait passed several time-outs: each is counted (and its line thinned) as if
            // the loop had woken for it.
            do {
                t->cnt.dataTimeoutCnt.fetch_add(1u);
                TimeoutLog("audioserver receive timeout", t);
                idle -= AUD_STREAM_IDLE_TIMEOUT_US;
            } while (listener != nullptr && idle >= AUD_STREAM_IDLE_TIMEOUT_US);
            idle = (listener != nullptr) ? idle : 0u;
        }
        if (listener != nullptr) {
            // Counted before the next read, which clears the idle time when it finds data.
            IdleWait(t, seen, &idle, AUD_STREAM_IDLE_WAIT_US);
            CountIdleTimeouts(t, "audioserver receive timeout", &idle);
            continue;
        }
        AudStreamSleepUs(nap);
        idle += nap;
    }
    StopListening(listener);
    (void)AudioClearOSBuffQ(t);
}

uint32_t AudioClearOSBuffQ(AudioStreamTask *t)
{
    uint32_t queId;
    {
        std::lock_guard<std::mutex> lock(t->mu);
        queId = t->osAttr.extQueId;
    }
    if (queId == 0u) {
        AUD_LOGI("AudioClearOSBuffQ queId[0x%x]", queId);
        return 0;
    }
    uint32_t freed = 0;
    if (AudOsStreamServiceIsInited() != 0u) {
        QueueBuffer *buf = nullptr;
        while (OsShmAdvancedReadBulkQueue(queId, 0u, &buf, 1u) == 1u && buf != nullptr) {
            const int ret = OsShmAdvancedMemFreeBuffer(buf);
            if (ret != 0) {
                AUD_LOGE("OsShmAdvancedMemFreeBuffer Failed, ret[0x%x], queId[0x%x]", static_cast<unsigned>(ret),
                         queId);
            }
            ++freed;
            buf = nullptr;
        }
    }
    AUD_LOGI("AudioClearOSBuffQ queId[0x%x] freeTimes[%d] portId[0x%x]", queId, static_cast<int>(freed), t->portId);
    return freed;
}

bool AudTTSDataWritePro(AudioStreamTask *t, const uint8_t *record, uint32_t total)
{
    const uint8_t *data = record + AUD_STREAM_SPEECH_HEAD;
    uint32_t left = total - AUD_STREAM_SPEECH_HEAD;
    int64_t allowance = AUD_STREAM_TTS_ALLOWANCE_US;
    int64_t debt = 0;
    uint64_t prev = AudStreamNowUs();
    while (left > 0u) {
        if (g_stopTts.load() != 0u || !Running(t)) {
            g_stopTts.store(0);
            return false;
        }
        const uint32_t chunk = left < AUD_STREAM_TTS_CHUNK ? left : AUD_STREAM_TTS_CHUNK;
        const int32_t w = AudEngineStreamWrite(t->iaeStream.load(), data, chunk);
        if (!EngineTookAll(w, chunk)) {
            AudStreamSleepUs(5000u);
            continue;
        }
        data += chunk;
        left -= chunk;
        CountWrite(t, "audioserver receive ok", left);
        // The time since the previous step's measurement includes that step's sleep: the
        // chunks settle at one per 5 ms after the first one's 8 ms.
        const uint64_t now = AudStreamNowUs();
        const int64_t elapsed = static_cast<int64_t>(now - prev) + debt;
        prev = now;
        if (allowance - elapsed >= 0) {
            AudStreamSleepUs(static_cast<uint32_t>(allowance - elapsed));
        }
        const int64_t budget = allowance + AUD_STREAM_TTS_STEP_US;
        const int64_t used = budget < elapsed ? budget : elapsed;
        allowance = budget - used;
        debt = elapsed - used;
    }
    if (record[8] != 0u) {
        const uint8_t zero[4] = {0, 0, 0, 0};
        AudioNotifyEvent(AUD_LAYER_EVENT_TTS_END, zero, static_cast<int32_t>(sizeof(zero)));
        AUD_LOGI("tts end");
    }
    return true;
}

void AudioStreamDataProTTSIndata(AudioStreamTask *t)
{
    auto *buf = static_cast<uint8_t *>(AudioMemMalloc(AUD_STREAM_TTS_BUF, __FILE__, __LINE__));
    if (buf == nullptr) {
        return;
    }
    uint32_t idle = 0;
    while (Running(t)) {
        if (!GateRound(t, 5000u)) {
            continue;
        }
        const int32_t n = AudOsStreamRead(t->osStream.load(), buf, AUD_STREAM_TTS_BUF);
        if (n <= 0) {
            if (idle < AUD_STREAM_IDLE_TIMEOUT_US) {
                AudStreamSleepUs(5000u);
                idle += 5000u;
            } else {
                t->cnt.dataTimeoutCnt.fetch_add(1u);
                TimeoutLog("audioserver receive timeout", t);
                AudStreamSleepUs(5000u);
                idle = 5000u;
            }
            continue;
        }
        if (static_cast<uint32_t>(n) >= AUD_STREAM_SPEECH_HEAD) {
            CountRead(t);
            if (!AudStreamSpeechRecordOk(buf, static_cast<uint64_t>(n))) {
                AUD_LOGE("[%s] tts len error, ttslen:%d, len:%d", "AudTTSDataWritePro",
                         static_cast<int>(Word(buf + 4)), static_cast<int>(n));
            } else {
                (void)AudTTSDataWritePro(t, buf, static_cast<uint32_t>(n));
            }
        }
        SleepZero();
        idle = 0;
    }
    g_stopTts.store(0);
    AudioMemFree(buf, __FILE__, __LINE__);
}

// The packets the engine holds are taken in one run and handed to the queue in one write: the
// engine hands over the packets of a step together (two 20 ms packets per 40 ms step of the
// share's sound), and a write each woke the send thread, which took the processor from this loop
// at once, once per packet; a sleep between two reads woke this loop once more per packet. An
// empty read ends the run, and the loop then waits for the engine's notice.
void AudioStreamProCommonOutData(AudioStreamTask *t)
{
    auto *run = static_cast<uint8_t *>(AudioMemMalloc(AUD_STREAM_OUT_RUN * AUD_STREAM_COMMON_BUF, __FILE__, __LINE__));
    if (run == nullptr) {
        AUD_LOGE("[%s] no buffer for stream[%s]", "AudioStreamProCommonOutData", t->name);
        return;
    }
    const uint8_t *packets[AUD_STREAM_OUT_RUN];
    int32_t lens[AUD_STREAM_OUT_RUN];
    uint32_t idle = 0;
    while (Running(t)) {
        if (!GateRound(t, 10000u)) {
            continue;
        }
        const uint64_t seen = Notices(t);
        uint32_t got = 0;
        while (got < AUD_STREAM_OUT_RUN) {
            uint8_t *buf = run + got * AUD_STREAM_COMMON_BUF;
            const int32_t n = AudEngineStreamRead(t->iaeStream.load(), buf, AUD_STREAM_COMMON_BUF);
            if (n <= 0) {
                break;
            }
            CountRead(t);
            packets[got] = buf;
            lens[got] = n;
            ++got;
        }
        if (got > 0u) {
            const uint32_t written = AudOsStreamWriteRun(t->osStream.load(), packets, lens, got);
            for (uint32_t i = 0; i < written; ++i) {
                CountWrite(t, "audioserver send ok", static_cast<uint32_t>(lens[i]));
            }
            idle = 0;
            continue;
        }
        IdleOut(t, seen, &idle);
    }
    AudioMemFree(run, __FILE__, __LINE__);
}

uint32_t AudASRDataWritePro(AudioStreamTask *t, const uint8_t *record, uint32_t total)
{
    uint8_t chunk[AUD_STREAM_SPEECH_HEAD + AUD_STREAM_ASR_CHUNK];
    AudOsStream *os = t->osStream.load();
    uint32_t left = total - AUD_STREAM_SPEECH_HEAD;
    if (left == 0u || os == nullptr) {
        return 0;
    }
    const uint8_t *data = record + AUD_STREAM_SPEECH_HEAD;
    uint32_t written = 0;
    while (left > 0u) {
        const uint32_t n = left < AUD_STREAM_ASR_CHUNK ? left : AUD_STREAM_ASR_CHUNK;
        memcpy(chunk, record, AUD_STREAM_SPEECH_HEAD);
        memcpy(chunk + 4, &n, sizeof(n));
        memcpy(chunk + AUD_STREAM_SPEECH_HEAD, data, n);
        const int32_t need = static_cast<int32_t>(n + AUD_STREAM_SPEECH_HEAD);
        const int32_t got = AudOsStreamWrite(os, chunk, need);
        if (got != need) {
            AUD_LOGE("AudOsStreamWrite failed! need:%d, actual:%d", static_cast<int>(need), static_cast<int>(got));
            break;
        }
        CountWrite(t, "audioserver send ok (reuse head, 40ms/320B)", n);
        ++written;
        data += n;
        left -= n;
    }
    return written;
}

void AudioStreamProAsrData(AudioStreamTask *t)
{
    AUD_LOGI("AudioStreamProAsrData");
    auto *buf = static_cast<uint8_t *>(AudioMemMalloc(AUD_STREAM_ASR_BUF, __FILE__, __LINE__));
    if (buf == nullptr) {
        return;
    }
    uint32_t idle = 0;
    while (Running(t)) {
        if (!GateRound(t, 10000u)) {
            continue;
        }
        const uint64_t seen = Notices(t);
        const int32_t n = AudEngineStreamRead(t->iaeStream.load(), buf, AUD_STREAM_ASR_BUF);
        if (n <= 0) {
            IdleOut(t, seen, &idle);
            continue;
        }
        if (!AudStreamSpeechRecordOk(buf, static_cast<uint64_t>(n))) {
            AUD_LOGE("AudASR len error, asr len:%d, len:%d",
                     static_cast<uint32_t>(n) >= 8u ? static_cast<int>(Word(buf + 4)) : -1, static_cast<int>(n));
            continue;
        }
        CountRead(t);
        (void)AudASRDataWritePro(t, buf, static_cast<uint32_t>(n));
        SleepZero();
        idle = 0;
    }
    AudioMemFree(buf, __FILE__, __LINE__);
}

void AudioStreamDataTransIn(AudioStreamTask *t)
{
    if (t->headType.load() == 2u) {
        AudioStreamDataProTTSIndata(t);
    } else {
        AudioStreamDataProCommonIndata(t);
    }
}

void AudioStreamDataTransOut(AudioStreamTask *t)
{
    if (t->headType.load() == 1u) {
        AudioStreamProAsrData(t);
    } else {
        AudioStreamProCommonOutData(t);
    }
}

void AudioStreamWakeLoop(AudioStreamTask *t)
{
    {
        std::lock_guard<std::mutex> lock(t->dataMu);
        ++t->dataNotices;
    }
    t->dataCv.notify_all();
}

void AudioStreamOutDataCallback(const void *data, uint32_t len, void *userData)
{
    auto *t = static_cast<AudioStreamTask *>(userData);
    if (t == nullptr) {
        AUD_LOGE("call conf out channel callback, userData null, no stream task");
        return;
    }
    if (data == nullptr && len == 0u) {
        AudioStreamWakeLoop(t);
        return;
    }
    AudOsStream *os = t->osStream.load();
    if (os == nullptr) {
        AUD_LOGE("call conf out channel callback, streamTask->osStream is null");
        return;
    }
    t->cnt.runTimes.fetch_add(1u);
    CountRead(t);
    if (data != nullptr && len > 0u && len <= 0x7FFFFFFFu && AudStreamGateOpen(t) &&
        AudOsStreamWrite(os, data, static_cast<int32_t>(len)) == static_cast<int32_t>(len)) {
        CountWrite(t, "audioserver send ok", len);
    }
}

void *AudioStreamTaskRun(void *arg)
{
    auto *t = static_cast<AudioStreamTask *>(arg);
    if (t == nullptr) {
        AUD_LOGE("[%s] arg for streamtask null", "AudioStreamTaskRun");
        return nullptr;
    }
    if (AudioStreamOpen(t) != 0) {
        AUD_LOGE("open que for stream[%s] failed, ret:%d", t->name, -1);
        t->openFailed.store(1);
        AudStreamNotifyState(t);
        return nullptr;
    }
    AudioSendRecCodecCap(t);
    t->taskRunning.store(1, std::memory_order_release);
    AudStreamNotifyState(t);
    AudioStreamTraceStremTask(t, "task running");
    char threadName[16];
    snprintf(threadName, sizeof(threadName), "%.15s", t->name);
    (void)pthread_setname_np(pthread_self(), threadName);
    if (t->direct == 1u) {
        AudioStreamDataTransOut(t);
    } else {
        AudioStreamDataTransIn(t);
    }
    AUD_LOGI("[%s] audio stream[%s] task stop", "AudioStreamTaskRun", t->name);
    // The closing trace reads the stream's OS stream, which the deleting thread frees as soon as
    // it sees closed: the trace comes first and closed is this thread's last word on the record.
    AudioStreamTraceStremTask(t, "task run close");
    if (t->enable.load() != 0u) {
        t->cnt.pktRecv.store(0);
        t->cnt.pktSend.store(0);
        t->volumeEnable.store(0);
        t->doaEnable.store(0);
        AUD_LOGI("streamtask[%s] set closed[%u]", t->name, 1u);
        t->closed.store(1, std::memory_order_release);
    } else {
        AUD_LOGE("close streatask[%s] failed", t->name);
    }
    AudStreamNotifyState(t);
    return nullptr;
}
