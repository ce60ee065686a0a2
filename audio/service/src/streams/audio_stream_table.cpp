// The stream-task table: one fixed slot per (kind, usage, direction, channel), claimed for a
// new channel, started and stopped, given its queue and codec through the control commands,
// and deleted again.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>

#include "audio_stream.h"

namespace {

// Channels built per usage. Slot strides by AUD_STREAM_CHANNELS for every usage, so no count here
// may exceed that, or the highest channels would land on the slots of the next direction.
constexpr uint32_t kUsageCount[AUD_STREAM_USAGES] = {AUD_STREAM_CHANNELS, AUD_STREAM_AI_CHANNELS,
                                                     AUD_STREAM_CHANNELS};
constexpr uint32_t kFirstChannel[AUD_STREAM_USAGES] = {1u, 0u, 1u};
constexpr const char *kUsageShort[AUD_STREAM_USAGES] = {"conf", "ai", "rtcp"};

// Queue attributes by direction and entry (usage for rtp records, 2 for rtcp records).
const AudOsStreamAttrEntry kOsAttr[AUD_STREAM_DIRECTS][3] = {
    {{1u, 3u, 2u, "que_conf_dec"}, {1u, 3u, 2u, "que_assistant_in"}, {1u, 3u, 2u, "que_rtcp_recv"}},
    {{0u, 3u, 4u, "que_conf_enc"}, {1u, 3u, 2u, "que_assistant_out"}, {0u, 3u, 2u, "que_rtcp_send"}},
};
// Engine stream type by entry: rtp, vad, rtcp.
constexpr uint32_t kIaeType[3] = {1u, 2u, 4u};

std::mutex g_buildMu;
std::atomic<bool> g_built{false};

AudioStreamTask *Table()
{
    // The local static is allocated once, on first use, even with several threads calling, and is
    // not freed. Record pointers held by detached stream threads therefore stay usable until the
    // process ends.
    static AudioStreamTask *t =
        new AudioStreamTask[AUD_STREAM_KINDS * AUD_STREAM_USAGES * AUD_STREAM_DIRECTS * AUD_STREAM_CHANNELS];
    return t;
}

AudioStreamTask *Slot(uint32_t kind, uint32_t usage, uint32_t direct, uint32_t channel)
{
    // There is no range check here; callers check first. With 3 usages, 2 directions and N
    // channels, kind 1, usage 0, direction 1, channel 4 is slot ((1 * 3 + 0) * 2 + 1) * N + 4 = 7N
    // + 4.
    return &Table()[((kind * AUD_STREAM_USAGES + usage) * AUD_STREAM_DIRECTS + direct) * AUD_STREAM_CHANNELS +
                    channel];
}

// Takes mu itself, so a caller that already holds it must clear the array directly, as
// AudioStreamCreate does.
void ClearCaps(AudioStreamTask *t)
{
    std::lock_guard<std::mutex> lock(t->mu);
    memset(t->caps, 0, sizeof(t->caps));
}

// Puts a record in its idle state and derives its attributes from the identity fields, so
// BuildRecord must have run first. entry picks the column of kOsAttr and the element of kIaeType;
// it is not range-checked and must be 0 to 2.
int32_t TaskCfg(AudioStreamTask *t, uint32_t entry)
{
    std::lock_guard<std::mutex> lock(t->mu);
    memset(&t->osAttr, 0, sizeof(t->osAttr));
    memset(&t->iaeAttr, 0, sizeof(t->iaeAttr));
    t->used.store(0);
    t->valid.store(0);
    // A slot starts as closed, which lets AudioStreamDelete skip the thread stop for a channel
    // that was created but not started.
    t->closed.store(1);
    t->activated.store(0);
    t->enable.store(1);
    t->volumeEnable.store(0);
    t->minRate.store(0);
    t->doaEnable.store(0);
    t->headType.store(0);
    t->iaeAttr.protocol = AUD_PROTOCOL_NONE;
    // The name uses the record's own direction: the RTP record of a conference receive channel is
    // "conf_in_rtp", and the RTCP record built with it is "conf_out_rtcp". A name that does not
    // fit is cut and still terminated.
    const int n = snprintf(t->name, sizeof(t->name), "%s_%s_%s", kUsageShort[t->usage],
                           AudSerGetStreamDirectName(t->direct), AudSerGetStreamTypeName(t->queKind));
    if (n < 0) {
        AUD_LOGE("[%s] set stream task name failed", "AudioStreamTaskCfg");
    }
    t->dataDrive = 1;
    if (t->direct >= AUD_STREAM_DIRECTS) {
        AUD_LOGE("unknow direct[%u] for '%s' steam task", t->direct, t->name);
        return -1;
    }
    if (AudioStreamSetOsStreamAttr(&t->osAttr, &kOsAttr[t->direct][entry]) != 0) {
        AUD_LOGE("set '%s' steam task in channel os que attr failed", t->name);
        return -1;
    }
    t->iaeAttr.type = kIaeType[entry];
    t->iaeAttr.direct = t->direct;
    t->iaeAttr.serviceCallback =
        t->direct == 1u ? reinterpret_cast<void *>(&AudioStreamOutDataCallback) : nullptr;
    t->iaeAttr.serviceUserData = t;
    t->iaeAttr.channel = t->channel;
    AUD_TRACE(2u, "[%s] init stream task %s", "AudioStreamTaskCfg", t->name);
    return 0;
}

void BuildRecord(AudioStreamTask *t, uint32_t kind, uint32_t usage, uint32_t direct, uint32_t channel,
                 uint32_t portId)
{
    t->queKind = kind;
    t->usage = usage;
    t->direct = direct;
    t->channel = channel;
    t->portId = portId;
    t->gain.store(50u);
    t->connectPort.store(AUD_STREAM_NO_PORT);
    ClearCaps(t);
}

// Turns a port into a channel index. The channel is the low 16 bits, tested against the count of
// the given usage. *channel is written only when the result is true.
bool PortInRange(uint32_t usage, uint32_t portId, uint32_t *channel)
{
    if (usage >= AUD_STREAM_USAGES || !AudStreamPortValid(portId)) {
        return false;
    }
    const uint32_t c = portId & 0xFFFFu;
    if (c >= kUsageCount[usage]) {
        return false;
    }
    *channel = c;
    return true;
}

// Waits until pred holds or the bound passes; the record's state changes wake it.
template <typename Pred>
bool WaitState(AudioStreamTask *t, uint32_t boundMs, Pred pred)
{
    std::unique_lock<std::mutex> lock(t->stateMu);
    return t->stateCv.wait_for(lock, std::chrono::milliseconds(boundMs), pred);
}

int32_t CheckStatusAndAttr(AudioStreamTask *t)
{
    const uint32_t head = t->headType.load();
    // Head types 1 and 2 skip every attribute check below, so such a stream can start without
    // codec values.
    if (head == 1u || head == 2u) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(t->mu);
    if (!AudOsStreamAttributeIsValid(&t->osAttr)) {
        AUD_LOGE("invalid os stream attr");
        return -1;
    }
    const IAEStreamAttr &a = t->iaeAttr;
    // These are the types kIaeType hands out. AudioStreamSetStreamType accepts 0 to 6, so a type
    // such as 3 can be stored and is turned down only here, at start.
    if (a.type != 1u && a.type != 2u && a.type != 4u) {
        AUD_LOGE("invalid iae stream type:0x%x", a.type);
        return -1;
    }
    if (a.direct > 1u) {
        AUD_LOGE("invalid iae stream direct:0x%x", a.direct);
        return -1;
    }
    // Codec values matter for type 1 alone. The signed casts reject zero as well as values from
    // 0x80000000 up. A record still holding TaskCfg's zeros fails on the sample rate, so an RTP
    // stream needs its codec set before it starts.
    if (a.type == 1u && (a.protocol > AUD_PROTOCOL_PCM || static_cast<int32_t>(a.sampleFreq) <= 0 ||
                         static_cast<int32_t>(a.channels) <= 0 || static_cast<int32_t>(a.rate) <= 0)) {
        AUD_LOGE("invalid iae stream codec info[protocol:%d sampleFreq:%d channels:%d rate:%d]",
                 static_cast<int>(a.protocol), static_cast<int>(a.sampleFreq), static_cast<int>(a.channels),
                 static_cast<int>(a.rate));
        return -1;
    }
    return 0;
}

uint32_t CmdSetCodecAttr(AudioStreamTask *t, const AudStreamCodecAttr *in)
{
    // Works on a copy, so the substitutions below do not show up in the caller's structure.
    // reportProtocol keeps what the client asked for, while iaeAttr.protocol gets what the engine
    // is to run.
    AudStreamCodecAttr c = *in;
    std::lock_guard<std::mutex> lock(t->mu);
    t->iaeAttr.track = t->usage == 1u ? c.peerTrack : t->portId;
    t->iaeAttr.channel = t->channel;
    t->reportProtocol = c.protocol;
    uint8_t substituted = 0;
    // Some pairs of protocol and rate run under another protocol number. Asked for 13 at 32000,
    // the record ends with reportProtocol 13, iaeAttr.protocol 15 and protocolTrans 1, and
    // ProtocolTrans answers 13. Protocol 13 at 48000 is left alone, with protocolTrans 0.
    if (c.protocol == 2u && c.rate == 56000u) {
        c.protocol = 3u;
        substituted = 1;
    } else if (c.protocol == 2u && c.rate == 64000u) {
        c.protocol = 4u;
        substituted = 1;
    } else if (c.protocol == 13u && c.rate == 24000u) {
        c.protocol = 14u;
        substituted = 1;
    } else if (c.protocol == 13u && c.rate == 32000u) {
        c.protocol = 15u;
        substituted = 1;
    } else if (c.protocol == AUD_PROTOCOL_PCM) {
        c.payloadType = 116u;
        c.redPT = 127u;
        c.rate = 64000u;
    }
    // Other protocols are forced to one channel, whatever the client asked for. The test sees the
    // number after substitution.
    if (c.protocol != AUD_PROTOCOL_AACLD && c.protocol != AUD_PROTOCOL_PCM) {
        c.channels = 1u;
    }
    t->protocolTrans.store(substituted);
    const int32_t ret = AudioStreamSetCodecAttr(&t->iaeAttr, &c);
    if (ret != 0) {
        AUD_LOGE("[%s] set codec attr for streamtask[%s] failed, ret:%d, usage[%s]:%u, direct[%s]:%u, portId[0x%x]",
                 "AudioCmdProStreamSetIaeCodecAttr", t->name, static_cast<int>(ret), AudGetStreamUsageName(t->usage),
                 t->usage, AudSerGetStreamDirectName(t->direct), t->direct, t->portId);
        return static_cast<uint32_t>(-1);
    }
    // These live in atomics outside iaeAttr, so AudioStreamSetCodecAttr does not store them.
    // headType later steers CheckStatusAndAttr and the activation in command 0, so command 4 must
    // come before those to influence them.
    t->minRate.store(c.minRate);
    t->volumeEnable.store(c.volumeEnable);
    t->doaEnable.store(c.doaEnable);
    t->headType.store(c.headType);
    return 0;
}

}  // namespace

// Checks the form only. 0xAA00FFFF passes here, and PortInRange then rejects it if its channel is
// not below the usage's count.
bool AudStreamPortValid(uint32_t portId)
{
    const uint32_t top = portId >> 24;
    return portId < 2u || top == 0xAAu || top == 0xBBu;
}

void AudStreamNotifyState(AudioStreamTask *task)
{
    {
        // Nothing changes under the lock, but taking it matters: a waiter in WaitState holds
        // stateMu from testing its predicate until it sleeps. Without this, a notify could fall in
        // between and be lost, and the waiter would sit out its time limit. The new state must be
        // stored before this function is called.
        std::lock_guard<std::mutex> lock(task->stateMu);
    }
    task->stateCv.notify_all();
}

// After the first success this returns at once. On failure g_built stays false, so the next call
// builds the records again from the start.
int32_t AudioStreamAllInit(void)
{
    std::lock_guard<std::mutex> lock(g_buildMu);
    if (g_built.load()) {
        return 0;
    }
    for (uint32_t usage = 0; usage < 2u; ++usage) {
        for (uint32_t d = 0; d < AUD_STREAM_DIRECTS; ++d) {
            for (uint32_t c = 0; c < kUsageCount[usage]; ++c) {
                const uint32_t port = c | (d == 0u ? AUD_STREAM_IN_PORT : AUD_STREAM_OUT_PORT);
                AudioStreamTask *rtp = Slot(0u, usage, d, c);
                BuildRecord(rtp, 0u, usage, d, c, port);
                // The RTCP partner carries the same port but the opposite direction. For usage 0,
                // d 0, channel 3, the RTP record is slot (0, 0, 0, 3), the RTCP record is slot (1,
                // 0, 1, 3), and both hold AUD_STREAM_IN_PORT | 3. AudioGetRtcpStreamTask flips the
                // direction the same way.
                AudioStreamTask *rtcp = Slot(1u, usage, 1u - d, c);
                BuildRecord(rtcp, 1u, usage, 1u - d, c, port);
                if (TaskCfg(rtp, usage) != 0 || TaskCfg(rtcp, 2u) != 0) {
                    AUD_LOGE("stream init failed, usage:%u, direct:%u, ret:%d", usage, d, -1);
                    return -1;
                }
                rtp->built = true;
                rtcp->built = true;
            }
        }
    }
    g_built.store(true);
    return 0;
}

int32_t AudioStreamTaskInit(void)
{
    return AudOsStreamInit() == 0 ? 0 : -1;
}

int32_t AudioStreamTaskDeinit(void)
{
    return AudOsStreamDeInit() == 0 ? 0 : -1;
}

// Null means a bad usage, direction or port. A free slot is returned like a claimed one, so
// callers have to look at used themselves. The port's top byte is not compared with direct; direct
// alone picks the side.
AudioStreamTask *AudioGetStreamTask(uint32_t usage, uint32_t direct, uint32_t portId)
{
    uint32_t c = 0;
    if (direct >= AUD_STREAM_DIRECTS || !PortInRange(usage, portId, &c)) {
        return nullptr;
    }
    return Slot(0u, usage, direct, c);
}

// direct is the direction of the RTP stream that the RTCP record belongs to, not the record's own.
AudioStreamTask *AudioGetRtcpStreamTask(uint32_t usage, uint32_t direct, uint32_t portId)
{
    uint32_t c = 0;
    if (direct >= AUD_STREAM_DIRECTS || !PortInRange(usage, portId, &c)) {
        return nullptr;
    }
    return Slot(1u, usage, 1u - direct, c);
}

AudioStreamTask *AudioGetSpeficTypeStreamTask(uint32_t usage, uint32_t direct, uint32_t portId, uint32_t queType)
{
    if (queType > 1u) {
        AUD_LOGE("invalid queType:%u", queType);
        return nullptr;
    }
    return queType == 0u ? AudioGetStreamTask(usage, direct, portId) : AudioGetRtcpStreamTask(usage, direct, portId);
}

// Takes the lowest free channel and claims its RTP and RTCP records together; the returned port
// addresses both. The free test and the claim are separate steps with no lock around them, so
// creates must not run at the same time.
uint32_t AudioStreamCreate(uint32_t usage, uint32_t direct)
{
    if (usage >= AUD_STREAM_USAGES || direct >= AUD_STREAM_DIRECTS) {
        AUD_LOGE("invalid stream, usage: %d, direct: %d", static_cast<int>(usage), static_cast<int>(direct));
        return AUD_STREAM_NO_PORT;
    }
    AUD_LOGI("[%s] start create stream, usage[%s]:%u, direct[%s]:%u", "AudioStreamCreate",
             AudGetStreamUsageName(usage), usage, AudSerGetStreamDirectName(direct), direct);
    if (AudioStreamAllInit() != 0) {
        AUD_LOGE("stremtask init failed");
        return AUD_STREAM_NO_PORT;
    }
    for (uint32_t c = kFirstChannel[usage]; c < kUsageCount[usage]; ++c) {
        AudioStreamTask *rtp = Slot(0u, usage, direct, c);
        AudioStreamTask *rtcp = Slot(1u, usage, 1u - direct, c);
        // Usage 2's slots are never prepared: nothing is handed out there.
        if (!rtp->built || !rtcp->built || !AudStreamPortValid(rtp->portId) || rtp->used.load() != 0u) {
            continue;
        }
        for (AudioStreamTask *t : {rtp, rtcp}) {
            {
                std::lock_guard<std::mutex> lock(t->mu);
                t->osAttr.extQueId = 0;
                // Wipes the members from track up to, but not including, serviceCallback, so the
                // callback set by TaskCfg survives from one use of the slot to the next. The range
                // follows the member order of IAEStreamAttr: moving or adding a member changes
                // what is reset.
                const size_t from = offsetof(IAEStreamAttr, track);
                const size_t upTo = offsetof(IAEStreamAttr, serviceCallback);
                memset(reinterpret_cast<uint8_t *>(&t->iaeAttr) + from, 0, upTo - from);
                memset(t->caps, 0, sizeof(t->caps));
                t->iaeAttr.protocol = AUD_PROTOCOL_NONE;
            }
            t->headType.store(0);
            t->protocolTrans.store(0);
            t->gain.store(50u);
            // AudioStreamDelete leaves enable at 0, and command 2 refuses to activate a stream in
            // that state, so reuse has to set it again.
            t->enable.store(1);
            // Stored last with release order, so a thread that reads this 1 also sees the fields
            // reset above.
            t->used.store(1, std::memory_order_release);
        }
        AUD_LOGI("create stream success, portId[0x%x idx:%d], usage[%s]:%u, direct[%s]:%u", rtp->portId,
                 static_cast<int>(c), AudGetStreamUsageName(usage), usage, AudSerGetStreamDirectName(direct), direct);
        return rtp->portId;
    }
    AUD_LOGE("create stream failed, usage[%s]:%u, direct[%s]:%u", AudGetStreamUsageName(usage), usage,
             AudSerGetStreamDirectName(direct), direct);
    return AUD_STREAM_NO_PORT;
}

// Stops the thread, closes the queue, closes the engine stream, and frees the slot last. A failure
// in the first two steps returns with used still 1, so the delete can be called again.
uint32_t AudioStreamDelete(AudioStreamTask *task)
{
    if (task == nullptr || task->used.load() == 0u) {
        AUD_LOGE("streamtask[%s] not inused", task != nullptr ? task->name : "");
        return AUD_STREAM_ERR_UNUSED;
    }
    if (task->closed.load() == 0u) {
        const uint32_t ret = AudioStreamTaskStop(task);
        if (ret != 0u) {
            AUD_LOGE("streamtask stop failed ret:%d", static_cast<int>(ret));
            return ret;
        }
        if (task->closed.load() == 0u) {
            AUD_LOGE("streamtask in running[taskRunning:%u, isClosed:%u], can not destroy", task->taskRunning.load(),
                     task->closed.load());
            return static_cast<uint32_t>(-1);
        }
    }
    AudOsStream *os = task->osStream.load();
    if (os != nullptr) {
        AUD_LOGI("[%s] destroy osStrem for streamtask[%s]", "AudioStreamDelete", task->name);
        const int32_t ret = AudOsStreamClose(os);
        if (ret != 0) {
            AUD_LOGE("destroy osStrem for streamtask[%s] failed, ret:0x%x", task->name, static_cast<unsigned>(ret));
            return static_cast<uint32_t>(ret);
        }
        // Cleared only after the close succeeded. A failed close keeps the pointer for another
        // attempt, and AudStreamAnyOsStreamOpen goes on counting it, which holds back the release
        // of the old queue map.
        task->osStream.store(nullptr);
        {
            std::lock_guard<std::mutex> lock(task->mu);
            task->osAttr.extQueId = 0;
        }
        AudOsStreamDetachIfIdle();
    }
    AudioStreamCloseEngine(task);
    task->valid.store(0);
    task->closed.store(1);
    task->activated.store(0);
    task->enable.store(0);
    task->protocolTrans.store(0);
    task->volumeEnable.store(0);
    task->minRate.store(0);
    task->doaEnable.store(0);
    task->headType.store(0);
    ClearCaps(task);
    // This has to be the last step: AudioStreamCreate may take the slot as soon as used reads 0,
    // and a reset after that could wipe the new owner's settings.
    task->used.store(0, std::memory_order_release);
    return 0;
}

// Returns 0 only once the stream thread is in its loop with valid set. It needs a claimed slot
// with no running thread. The order is fixed: check the attributes, open the engine stream, clear
// the flags, create the thread, wait for it.
uint32_t AudioStreamTaskStart(AudioStreamTask *task)
{
    if (task == nullptr) {
        return AUD_STREAM_ERR_UNUSED;
    }
    if (task->used.load() == 0u || task->taskRunning.load() != 0u) {
        AUD_LOGE("start streamtask[%s,%#x] failed, inused[%d] inRun[%d]", task->name, task->portId,
                 task->used.load(), task->taskRunning.load());
        return AUD_STREAM_ERR_UNUSED;
    }
    AudStreamCounters &c = task->cnt;
    for (std::atomic<uint32_t> *p : {&c.runTimes, &c.readOk, &c.writeOk, &c.pktRecv, &c.pktSend, &c.reopenCnt,
                                     &c.dataTimeoutCnt}) {
        p->store(0);
    }
    c.tracePeriod.store(1000u);
    if (task->usage == 2u) {
        (void)AudioStreamOpenOs(task);
    }
    AudioStreamTraceStremTask(task, "start streamtask at begin");
    if (CheckStatusAndAttr(task) != 0) {
        AUD_LOGE("check status&attr for stream[%s,%#x] failed", task->name, task->portId);
        return static_cast<uint32_t>(-1);
    }
    if (task->queKind == 0u) {
        AudSerSetCodecReportInfo(task);
    }
    // The engine takes stream requests from the service's bus tasks only: the engine stream is
    // opened here, on the control task, and the data thread finds it open.
    IAEStream *retired = task->retiredIae.exchange(nullptr);
    // The exchange took the pointer out of the record, so this call alone owns the retired stream
    // and closes it once, before the new one is opened.
    if (retired != nullptr) {
        (void)AudEngineStreamClose(retired);
    }
    task->reopenPosted.store(0);
    if (AudioStreamOpenEngine(task) != 0) {
        AUD_LOGE("open que for stream[%s, %#x] failed, ret:%d", task->name, task->portId, -1);
        return static_cast<uint32_t>(-1);
    }
    AUD_LOGI("to create steamtask[%s, %#x] thread", task->name, task->portId);
    // Cleared before the thread exists, because the wait below expects the thread to change them.
    // A leftover openFailed of 1 from an earlier start would end that wait at once.
    task->taskRunning.store(0);
    task->reopen.store(0);
    task->valid.store(0);
    task->openFailed.store(0);
    pthread_t th;
    const int ret = pthread_create(&th, nullptr, AudioStreamTaskRun, task);
    if (ret != 0) {
        AUD_LOGE("crate thread for steamtask[%s] failed, ret:%d", task->name, ret);
        return static_cast<uint32_t>(-1);
    }
    task->thread = th;
    // A detached thread cannot be joined, so AudioStreamTaskStop waits for closed instead.
    const int det = pthread_detach(th);
    if (det != 0) {
        AUD_LOGE("OsPthreadDetach fail, return ret[%d]", det);
    }
    // Until the thread is in its loop: a stop that came before it would find nothing running.
    if (!WaitState(task, 5000u,
                   [task] { return task->taskRunning.load() != 0u || task->openFailed.load() != 0u; }) ||
        task->valid.load() == 0u || task->taskRunning.load() == 0u) {
        // Reached after 5000 ms without an answer, or earlier when openFailed is set or the thread
        // runs without valid. The logged 5000000 is the same limit in microseconds and must change
        // along with it.
        AUD_LOGE("wait for stream being opened failed,stremtask[%s] portId:0x%x waitUs[%d]", task->name,
                 task->portId, 5000000);
        return static_cast<uint32_t>(-1);
    }
    AUD_LOGI("start stremtask[%s] portId:0x%x chnl:%d usage[%s]:%u direct[%s]:%u success", task->name, task->portId,
             static_cast<int>(task->channel), AudGetStreamUsageName(task->usage), task->usage,
             AudSerGetStreamDirectName(task->direct), task->direct);
    return 0;
}

uint32_t AudioStreamTaskStop(AudioStreamTask *task)
{
    if (task == nullptr || task->used.load() == 0u) {
        AUD_LOGE("stop streamtask[%s] failed, not inused", task != nullptr ? task->name : "");
        return AUD_STREAM_ERR_UNUSED;
    }
    if (task->taskRunning.load() == 0u) {
        AUD_LOGE("streamtask[%s] not in running", task->name);
        return static_cast<uint32_t>(-1);
    }
    AUD_LOGI("stop thread for stremtask[%s,%#x]", task->name, task->portId);
    // The flag is lowered before the wake, so a loop that wakes finds it already 0. In the other
    // order the loop could go back to waiting with the stop unseen.
    task->taskRunning.store(0, std::memory_order_release);
    AudioStreamWakeLoop(task);
    // 100 looks of 5 ms: the thread sets closed as its last act.
    if (!WaitState(task, 500u, [task] { return task->closed.load() != 0u; })) {
        // After a timeout taskRunning stays 0, so another stop returns -1 at once.
        // AudioStreamDelete gets past its own stop step when closed has been set.
        AUD_LOGE("wait steamtask[%s] thread stop failed, waitUs[%d]", task->name, 500000);
        AUD_LOGE("steamtask[%s] thread stop failed", task->name);
        return static_cast<uint32_t>(-1);
    }
    return 0;
}

// The command fixes the type behind arg: 0 and 3 read a uint32_t queue id, 1 writes one back, 2
// reads a uint8_t, and 4 reads an AudStreamCodecAttr. Nothing checks this, so the caller has to
// match them.
uint32_t AudioStreamTaskCtrl(AudioStreamTask *task, uint32_t cmd, void *arg)
{
    if (task == nullptr || arg == nullptr) {
        AUD_LOGE("task_is_null[%u] or data_is_null[%u] for cmd[%d]", task == nullptr ? 1u : 0u,
                 arg == nullptr ? 1u : 0u, static_cast<int>(cmd));
        return AUD_STREAM_ERR_ARG;
    }
    if (task->used.load() == 0u) {
        AUD_LOGE("ctrl cmd[0x%x] for streamtask[%s] failed, not inused", cmd, task->name);
        return AUD_STREAM_ERR_UNUSED;
    }
    uint32_t ret = 0;
    switch (cmd) {
        case 0u: {
            const uint32_t queId = *static_cast<const uint32_t *>(arg);
            {
                std::lock_guard<std::mutex> lock(task->mu);
                task->osAttr.extQueId = queId;
            }
            const uint32_t head = task->headType.load();
            // Giving the queue id can also activate the stream. A conference receive stream with
            // head type 1 meets none of these conditions and waits for command 2, while the same
            // stream with head type 0 is activated here.
            if ((task->usage == 2u && task->direct == 0u) || (task->usage == 0u && task->direct == 1u) ||
                head == 0u || head == 2u) {
                task->activated.store(1);
            }
            break;
        }
        case 1u: {
            if (AudioStreamOpenOs(task) != 0) {
                AUD_LOGE("create stream for streamtask[%s] failed", task->name);
                ret = static_cast<uint32_t>(-1);
                break;
            }
            const uint32_t id = AudOsStreamGetId(task->osStream.load());
            *static_cast<uint32_t *>(arg) = id;
            AUD_LOGI("get streamtask[%s] queid[0x%x], usage[%s]:%u, direct[%s]:%u", task->name, id,
                     AudGetStreamUsageName(task->usage), task->usage, AudSerGetStreamDirectName(task->direct),
                     task->direct);
            break;
        }
        case 2u: {
            const uint8_t on = *static_cast<const uint8_t *>(arg);
            if (task->enable.load() != 0u) {
                task->activated.store(on);
                AUD_LOGI("[%s] streamtask[%s] set activated[%u]", "AudioStreamActivate", task->name, on);
            } else {
                AUD_LOGE("AudioStreamIsDestroyed, return");
                AUD_LOGE("activate[%u] streamtask[%s] failed, ret:0x%x, usage[%s]:%u, direct[%s]:%u", on, task->name,
                         static_cast<unsigned>(-1), AudGetStreamUsageName(task->usage), task->usage,
                         AudSerGetStreamDirectName(task->direct), task->direct);
                ret = static_cast<uint32_t>(-1);
            }
            break;
        }
        case 3u: {
            const uint32_t queId = *static_cast<const uint32_t *>(arg);
            // This command only lowers enable; the queue stays open until AudioStreamDelete closes
            // it. From then on command 2 is refused and a second command 3 fails. The queue id
            // passed in is used only for the log.
            if (task->osStream.load() == nullptr) {
                ret = static_cast<uint32_t>(-1);
            } else if (task->enable.load() != 0u) {
                task->enable.store(0);
                AUD_LOGI("[%s] streamtask[%s] set enable[%u]", "AudioStreamDestroy", task->name, 0u);
            } else {
                AUD_LOGE("streamtask[%s] destroy failed, ret:0x%x, queId[0x%x], usage[%s]:%u, direct[%s]:%u",
                         task->name, static_cast<unsigned>(-1), queId, AudGetStreamUsageName(task->usage), task->usage,
                         AudSerGetStreamDirectName(task->direct), task->direct);
                ret = static_cast<uint32_t>(-1);
            }
            break;
        }
        case 4u:
            ret = CmdSetCodecAttr(task, static_cast<const AudStreamCodecAttr *>(arg));
            if (ret != 0u) {
                AUD_LOGE("set codec attr for streamtask[%s] failed, ret:%d, usage[%s]:%u, direct[%s]:%u, "
                         "portId[0x%x]",
                         task->name, static_cast<int>(ret), AudGetStreamUsageName(task->usage), task->usage,
                         AudSerGetStreamDirectName(task->direct), task->direct, task->portId);
            }
            break;
        default:
            AUD_LOGE("unkonw ctrl cmd[0x%x] for streamtask[%s]", cmd, task->name);
            return AUD_STREAM_ERR_CMD;
    }
    if (ret != 0u) {
        AUD_LOGE("ctrl cmd[0x%x] for streamtask[%s] failed", cmd, task->name);
    }
    return ret;
}

bool AudioCheckStreamTaskWithQue(AudioStreamTask *task, uint32_t queId)
{
    if (task == nullptr) {
        return false;
    }
    AudOsStream *os = task->osStream.load();
    // The id of an open queue decides; the configured extQueId counts only while no queue is open.
    // It is 0 until one is set, so asking for 0 matches such a slot.
    if (os != nullptr) {
        return os->queId == queId;
    }
    std::lock_guard<std::mutex> lock(task->mu);
    return task->osAttr.extQueId == queId;
}

uint32_t AudioStreamSetStreamType(AudioStreamTask *task, uint32_t type)
{
    if (task == nullptr) {
        return AUD_STREAM_ERR_TYPE;
    }
    if (type > 6u) {
        return AUD_STREAM_ERR_ARG;
    }
    std::lock_guard<std::mutex> lock(task->mu);
    task->iaeAttr.type = type;
    return 0;
}

// Takes no lock, so whoever passes a record's iaeAttr must hold its mu, as CmdSetCodecAttr does.
// type, direct, track and channel are left as they are.
int32_t AudioStreamSetCodecAttr(IAEStreamAttr *attr, const AudStreamCodecAttr *codec)
{
    if (attr == nullptr || codec == nullptr) {
        return -1;
    }
    attr->protocol = codec->protocol;
    attr->redPT = codec->redPT;
    attr->payloadType = codec->payloadType;
    attr->sampleFreq = codec->sampleFreq;
    attr->channels = codec->channels;
    attr->rate = codec->rate;
    attr->fecFlag = codec->fecFlag;
    attr->netateEnable = codec->netateEnable;
    attr->aacld[0] = codec->aacldSubFrameNum;
    attr->aacld[1] = codec->aacldPktMode;
    attr->aacld[2] = codec->aacldLatmBand;
    attr->aacld[3] = codec->aacldBitRate;
    attr->aacld[4] = codec->aacldWinType;
    attr->g7221CCode = codec->g7221CCode;
    // The Opus clock the client asks for goes to the engine with the rest of the codec.
    attr->opusTimestamp = codec->opusTimestamp;
    if (attr->type == 1u) {
        AUD_LOGI("set codec attribute[Type[%s][%d],direct[%s][%d], codec:%s redPT:%d pt:%d sample:%d chnl:%u rate:%d "
                 "fecFlag:%d netate:%d aacld{SubFrameNum:%u PktMode:%u LatmBand:%u BR:%u WinType:%u} g7221CCode:%u "
                 "opusTimestamp:%u headType:%d]",
                 AudGetArrStreamTypeName(attr->type), static_cast<int>(attr->type),
                 AudSerGetStreamDirectName(attr->direct), static_cast<int>(attr->direct),
                 AudSerGetProtocolName(attr->protocol), static_cast<int>(attr->redPT),
                 static_cast<int>(attr->payloadType), static_cast<int>(attr->sampleFreq), attr->channels,
                 static_cast<int>(attr->rate), static_cast<int>(attr->fecFlag), static_cast<int>(attr->netateEnable),
                 attr->aacld[0], attr->aacld[1], attr->aacld[2], attr->aacld[3], attr->aacld[4], attr->g7221CCode,
                 codec->opusTimestamp, static_cast<int>(codec->headType));
    }
    return 0;
}

uint32_t AudioSetStreamCodecParams(AudioStreamTask *task, const AudRcvCodecCapBlock *block)
{
    if (task == nullptr || block == nullptr) {
        AUD_LOGE("task_is_null[%u] or data_is_null[%u]", task == nullptr ? 1u : 0u, block == nullptr ? 1u : 0u);
        return AUD_STREAM_ERR_ARG;
    }
    if (task->used.load() == 0u) {
        return AUD_STREAM_ERR_UNUSED;
    }
    std::lock_guard<std::mutex> lock(task->mu);
    // Two capabilities count as the same when their first AUD_STREAM_CAP_CMP_LEN bytes match; the
    // one stored first stays. This search runs before the insert, so a repeat returns 0 even with
    // a full table, where a new capability gets -1.
    for (const AudRcvCodecCapEntry &e : task->caps) {
        if (e.inUse != 0u && memcmp(e.cap, block->cap, AUD_STREAM_CAP_CMP_LEN) == 0) {
            return 0;
        }
    }
    for (AudRcvCodecCapEntry &e : task->caps) {
        if (e.inUse == 0u) {
            memcpy(e.cap, block->cap, sizeof(e.cap));
            e.inUse = 1u;
            return 0;
        }
    }
    return static_cast<uint32_t>(-1);
}

uint32_t AudioSetEncStreamGain(AudioStreamTask *task, uint32_t gain)
{
    if (task == nullptr) {
        AUD_LOGE("task_is_null[%u]", 1u);
        return AUD_STREAM_ERR_ARG;
    }
    if (task->used.load() == 0u) {
        AUD_LOGE("streamtask[%s] failed, not inused", task->name);
        return AUD_STREAM_ERR_UNUSED;
    }
    task->gain.store(gain);
    return 0;
}

void AudSetConnectPort(uint32_t portA, uint32_t portB, uint32_t clear)
{
    uint32_t port;
    uint32_t other;
    // With two good ports portA wins. (0xAA000002, 0xBB000003, 0) stores 0xBB000003 in the receive
    // record of channel 2; a non-zero clear stores AUD_STREAM_NO_PORT there instead.
    if (AudStreamPortValid(portA)) {
        port = portA;
        other = portB;
    } else if (AudStreamPortValid(portB)) {
        port = portB;
        other = portA;
    } else {
        return;
    }
    AudioStreamTask *t = AudioGetStreamTask(0u, 0u, port);
    if (t != nullptr) {
        t->connectPort.store(clear != 0u ? AUD_STREAM_NO_PORT : other);
    }
}

void AudSerResetStreamInfo(uint32_t portId, uint32_t direct, uint32_t usage, const AudStreamCodecReport *report)
{
    static const uint32_t kRates[8] = {8000u, 16000u, 22050u, 32000u, 44100u, 48000u, 0u, 0u};
    if (report == nullptr || direct > 1u || usage > 2u) {
        return;
    }
    AudioStreamTask *t = AudioGetStreamTask(usage, direct, portId);
    if (t == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(t->mu);
    // A substituted stream may be reported under either number. With 13 asked for and 15 running,
    // a report of 13 or 15 changes nothing; only a third protocol overwrites the settings.
    if (report->protocol == t->reportProtocol || report->protocol == t->iaeAttr.protocol) {
        return;
    }
    t->reportProtocol = report->protocol;
    t->iaeAttr.protocol = report->protocol;
    t->iaeAttr.payloadType = report->payloadType;
    t->iaeAttr.channels = report->channels;
    t->iaeAttr.rate = report->rateKbps * 1000u;
    // Index 3 gives 32000, 6 and 7 give 0, and an index above 7 leaves the earlier rate in place.
    if (report->sampleRateIdx <= 7u) {
        t->iaeAttr.sampleFreq = kRates[report->sampleRateIdx];
    }
}

namespace {
// On a bad port or channel *protocol keeps the value the caller put there. Otherwise it becomes
// the client's protocol when command 4 substituted one, and the engine's protocol when not.
void ProtocolTrans(uint32_t direct, uint32_t portId, uint32_t *protocol)
{
    if (protocol == nullptr || !AudStreamPortValid(portId) || (portId & 0xFFFFu) >= AUD_STREAM_CHANNELS) {
        return;
    }
    AudioStreamTask *t = AudioGetStreamTask(0u, direct, portId);
    if (t == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(t->mu);
    *protocol = t->protocolTrans.load() != 0u ? t->reportProtocol : t->iaeAttr.protocol;
}
}  // namespace

void AudDecProtocolTrans(uint32_t portId, uint32_t *protocol)
{
    ProtocolTrans(0u, portId, protocol);
}

void AudEncProtocolTrans(uint32_t portId, uint32_t *protocol)
{
    ProtocolTrans(1u, portId, protocol);
}

void AudSerSetCodecReportInfo(AudioStreamTask *task)
{
    if (task == nullptr || task->queKind != 0u) {
        return;
    }
    uint32_t protocol;
    {
        // The protocol is copied so that mu is free during the call below. It is the one the
        // engine runs, after any substitution.
        std::lock_guard<std::mutex> lock(task->mu);
        protocol = task->iaeAttr.protocol;
    }
    (void)AudioSetCodecReportInfo(task->portId, task->direct, task->channel, protocol);
}

uint32_t AudStreamTaskIndex(const AudioStreamTask *task)
{
    // task must point into the table, as subtracting any other pointer is undefined.
    // AudStreamTaskAt is the inverse and returns null for an index past the end.
    return static_cast<uint32_t>(task - Table());
}

AudioStreamTask *AudStreamTaskAt(uint32_t index)
{
    const uint32_t n = AUD_STREAM_KINDS * AUD_STREAM_USAGES * AUD_STREAM_DIRECTS * AUD_STREAM_CHANNELS;
    return index < n ? &Table()[index] : nullptr;
}

bool AudStreamAnyOsStreamOpen(void)
{
    const uint32_t n = AUD_STREAM_KINDS * AUD_STREAM_USAGES * AUD_STREAM_DIRECTS * AUD_STREAM_CHANNELS;
    for (uint32_t i = 0; i < n; ++i) {
        // Covers RTCP and assistant slots too, and does not ask whether a slot is in use, since
        // the open queue is what counts. The deinit timer relies on this, as its own loop sees
        // only conference RTP slots.
        if (Table()[i].osStream.load() != nullptr) {
            return true;
        }
    }
    return false;
}

uint32_t AudGetHeadType(AudioStreamTask *task)
{
    return task != nullptr ? task->headType.load() : 0u;
}

uint32_t AudStreamProtocol(AudioStreamTask *task)
{
    std::lock_guard<std::mutex> lock(task->mu);
    return task->iaeAttr.protocol;
}

void AudioStreamEngineDied(void)
{
    AUD_LOGI("engine died");
    if (!g_built.load()) {
        return;
    }
    for (uint32_t usage = 0; usage < AUD_STREAM_USAGES; ++usage) {
        for (uint32_t d = 0; d < AUD_STREAM_DIRECTS; ++d) {
            for (uint32_t c = 0; c < kUsageCount[usage]; ++c) {
                // Marks RTP records whether in use or not; the engine stream is not touched here.
                // A mark on an idle slot does not carry over, because AudioStreamTaskStart clears
                // reopen before it creates the thread.
                Slot(0u, usage, d, c)->reopen.store(1);
                AUD_TRACE(2u, "[%s] mark to reopen task usage: %s, direct: %s, idx: %d", "OnAudioStreamEngineDied",
                          AudGetStreamUsageName(usage), AudSerGetStreamDirectName(d), static_cast<int>(c));
            }
        }
    }
}

uint32_t AudioStreamUsingInfo(char *buffer, uint32_t size)
{
    if (buffer == nullptr || size == 0u || AudioStreamAllInit() != 0) {
        return 0;
    }
    size_t off = 0;
    auto put = [&](int n) {
        if (n > 0) {
            // snprintf returns the length it wanted, so off may run past size, and later writes
            // test off < size first to keep size - off from wrapping. With size 100, off 90 and an
            // 80-character line, off becomes 170, the terminator sits at index 99, and the
            // function returns 99.
            off += static_cast<size_t>(n);
        }
    };
    for (uint32_t kind = 0; kind < AUD_STREAM_KINDS && off < size; ++kind) {
        put(snprintf(buffer + off, size - off, "%-6s %-15s %-10s %-10s %-10s %-10s %-10s \n",
                     kind == 0u ? "[rtp]" : "[rtcp]", "usage", "channel", "direct", "inUse", "direct", "inUse"));
        for (uint32_t usage = 0; usage < 2u; ++usage) {
            for (uint32_t c = kFirstChannel[usage]; c < kUsageCount[usage] && off < size; ++c) {
                put(snprintf(buffer + off, size - off, "%-6s %-15s %-10d %-10s %-10d %-10s %-10d \n", " ",
                             usage == 0u ? "conf" : "assistant", static_cast<int>(c), "in",
                             Slot(kind, usage, 0u, c)->used.load(), "out", Slot(kind, usage, 1u, c)->used.load()));
            }
        }
        if (off < size) {
            put(snprintf(buffer + off, size - off, "\n"));
        }
    }
    return off < size ? static_cast<uint32_t>(off) : size - 1u;
}

uint32_t AudioStreamDetailedInfo(char *buffer, uint32_t size, uint32_t usage, uint32_t direct, uint32_t channel,
                                 uint32_t rtp)
{
    if (buffer == nullptr || size == 0u || usage >= AUD_STREAM_USAGES || direct >= AUD_STREAM_DIRECTS ||
        channel >= AUD_STREAM_CHANNELS || AudioStreamAllInit() != 0) {
        return 0;
    }
    AudioStreamTask *t = Slot(rtp != 0u ? 0u : 1u, usage, direct, channel);
    AudOsStreamAttr os;
    IAEStreamAttr iae;
    uint32_t reportProtocol;
    {
        // The plain attributes are copied in one go under mu, so callers must not hold it. The
        // atomics are read one by one later, so a dump of a running stream can mix values from
        // slightly different moments.
        std::lock_guard<std::mutex> lock(t->mu);
        os = t->osAttr;
        iae = t->iaeAttr;
        reportProtocol = t->reportProtocol;
    }
    std::string out;
    char line[1024];
    auto put = [&](int n) {
        if (n > 0) {
            out.append(line, static_cast<size_t>(n) < sizeof(line) ? static_cast<size_t>(n) : sizeof(line) - 1u);
        }
    };
    put(snprintf(line, sizeof(line),
                 "usage [%u:conf %u:assistant %u:conf_rtcp] direct [%d:in %d:out] dataDrive [%d:callback %d:loop]\n", 0u,
                 1u, 2u, 0, 1, 0, 1));
    put(snprintf(line, sizeof(line), "initOsShmQueue[%u]\n", AudOsStreamServiceIsInited()));
    put(snprintf(line, sizeof(line), "name:%-16s channel:%-4d port:0x%-8x usage:%-4u direct:%-4u dataDrive:%u\n",
                 t->name, static_cast<int>(t->channel), t->portId, t->usage, t->direct, t->dataDrive));
    put(snprintf(line, sizeof(line),
                 "used:%-4u isValid:%-4u taskRunning:%-4u enable:%-4u isActivated:%-4u isClosed:%u\n",
                 t->used.load(), t->valid.load(), t->taskRunning.load(), t->enable.load(), t->activated.load(),
                 t->closed.load()));
    put(snprintf(line, sizeof(line), "os attr[isOwner:%d  extQueId:0x%x  queType:0x%x  count:%d  queName:%s] \n",
                 os.isOwner, os.extQueId, os.queType, static_cast<int>(os.count), os.queName));
    put(snprintf(line, sizeof(line),
                 "iae attr[type:%d  direct:%d  track:%d  protocol:%d  redPT:%d  payloadType:%d  sampleFreq:%d  "
                 "channels:%d  rate:%d  fecFlag:%d  netateEnable:%d volumeEnable:%d gain:%d minRate:%d] "
                 "reportProtocol[%d] protocolTrans[%u] doaEnable:%d\n",
                 static_cast<int>(iae.type), static_cast<int>(iae.direct), static_cast<int>(iae.track),
                 static_cast<int>(iae.protocol), static_cast<int>(iae.redPT), static_cast<int>(iae.payloadType),
                 static_cast<int>(iae.sampleFreq), static_cast<int>(iae.channels), static_cast<int>(iae.rate),
                 static_cast<int>(iae.fecFlag), static_cast<int>(iae.netateEnable),
                 static_cast<int>(t->volumeEnable.load()), static_cast<int>(t->gain.load()),
                 static_cast<int>(t->minRate.load()), static_cast<int>(reportProtocol), t->protocolTrans.load(),
                 static_cast<int>(t->doaEnable.load())));
    if (AudOsStream *s = t->osStream.load()) {
        put(snprintf(line, sizeof(line), "os que[isOwner:%-4u queId:0x%-8x serviceName:%s isActivated:%u] \n",
                     s->isOpen, s->queId, s->serviceName, s->isActivated));
    }
    if (t->iaeStream.load() != nullptr) {
        put(snprintf(line, sizeof(line), "iae que[%s] \n", "NoNull"));
    }
    const AudStreamCounters &c = t->cnt;
    put(snprintf(line, sizeof(line), "runtimes:%-10d reOpenCnt:%-10d dataTimeoutCnt:%d \n",
                 static_cast<int>(c.runTimes.load()), static_cast<int>(c.reopenCnt.load()),
                 static_cast<int>(c.dataTimeoutCnt.load())));
    put(snprintf(line, sizeof(line), "DataProcessCnt[ readOk:%-10d writeOk:%d ]\n", static_cast<int>(c.readOk.load()),
                 static_cast<int>(c.writeOk.load())));
    put(snprintf(line, sizeof(line), "PktProcess    [ recv  :%-10d send   :%d ]\n", static_cast<int>(c.pktRecv.load()),
                 static_cast<int>(c.pktSend.load())));
    // The dump is built in a 4096-byte buffer: what does not fit there or in the caller's is cut.
    const size_t n = std::min<size_t>({out.size(), static_cast<size_t>(size) - 1u, 4095u});
    // A 5000-character dump gives 4095 bytes to a caller with 8192, and 99 to a caller with 100.
    // size is at least 1 here, so size - 1 cannot wrap and the final zero has room.
    memcpy(buffer, out.data(), n);
    buffer[n] = '\0';
    return static_cast<uint32_t>(n);
}

void AudioStreamTraceStremTask(AudioStreamTask *task, const char *title)
{
    if (task == nullptr) {
        return;
    }
    // As large as the dump limit in AudioStreamDetailedInfo, so nothing more is cut here. Callers
    // must not hold mu, which that function locks.
    char text[4096];
    if (AudioStreamDetailedInfo(text, sizeof(text), task->usage, task->direct, task->channel,
                                task->queKind == 0u ? 1u : 0u) == 0u) {
        return;
    }
    AUD_TRACE(2u, "[%s] ---AudioStream Info[%s]---\n%s", "AudioStreamTraceStremTask", title != nullptr ? title : "",
              text);
}

const char *AudSerGetStreamTypeName(uint32_t kind)
{
    static const char *const kNames[] = {"rtp", "rtcp"};
    // The bound repeats the number of names, so the two must change together. The returned text is
    // static and must not be freed.
    return kind < 2u ? kNames[kind] : "Unknow";
}

const char *AudGetQueTypeName(uint32_t kind)
{
    return AudSerGetStreamTypeName(kind);
}

const char *AudGetArrStreamTypeName(uint32_t type)
{
    static const char *const kNames[] = {"raw", "rtp", "vad", "android", "rtcp", "submix", "android_hdmi"};
    // The position is the engine type number: kIaeType's 1, 2 and 4 give "rtp", "vad" and "rtcp".
    return type < 7u ? kNames[type] : "Unknow";
}

const char *AudGetStreamUsageName(uint32_t usage)
{
    static const char *const kNames[] = {"conf", "assisant", "rtcp"};
    return usage < 3u ? kNames[usage] : "Unknow";
}

const char *AudSerGetStreamDirectName(uint32_t direct)
{
    static const char *const kNames[] = {"in", "out"};
    return direct < 2u ? kNames[direct] : "Unknow";
}

const char *AudSerGetSampleRateName(uint32_t idx)
{
    static const char *const kNames[] = {"8000", "16000", "22050", "32000", "44100", "48000"};
    // The names follow the order of kRates in AudSerResetStreamInfo; indexes 6 and 7, accepted
    // there, give "Unknow" here.
    return idx < 6u ? kNames[idx] : "Unknow";
}
