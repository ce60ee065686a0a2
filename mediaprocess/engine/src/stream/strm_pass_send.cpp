// The send pass: a user's queues read in groups, sent through its transports within its rate
// limits, and the send tick and screen pass that run it.

#include "strm_pass_internal.h"

using namespace strm_pass;

namespace {

constexpr uint32_t kScreenConfSendMax = 4;
constexpr int64_t kWindowUs = 1000000;
constexpr uint32_t kUserTransports = STRM_SESSION_NUM * STRM_SESSION_TRANSPORTS * 2;

// Microseconds since *prev (0 when the clock went back, at most 32 bits); *prev becomes now.
uint32_t ElapsedSince(std::atomic<uint64_t> *prev)
{
    const uint64_t now = NowUs();
    const uint64_t before = prev->exchange(now, std::memory_order_acq_rel);
    if (before == 0 || now <= before) {
        return 0;
    }
    const uint64_t d = now - before;
    return d > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(d);
}

uint32_t g_sendQueuesNext = 0;

void NoteSendQueue(uint32_t queueId)
{
    for (const std::atomic<uint32_t> &q : g_sendQueues) {
        if (q.load(std::memory_order_relaxed) == queueId) {
            return;
        }
    }
    g_sendQueues[g_sendQueuesNext].store(queueId, std::memory_order_relaxed);
    g_sendQueuesNext = (g_sendQueuesNext + 1u) % STRM_SEND_GROUPS;
}

// The codec queues that a send pass emptied, with the count of writes when it read them: such a
// queue holds nothing for a pacing skip to wait for until a write comes. Under the records' lock.
struct DrainedQueue {
    uint32_t queueId;
    uint64_t writes;
};
DrainedQueue g_drained[STRM_SEND_GROUPS];
uint32_t g_drainedNext = 0;

DrainedQueue *DrainedEntry(uint32_t queueId)
{
    for (DrainedQueue &d : g_drained) {
        if (d.queueId == queueId) {
            return &d;
        }
    }
    return nullptr;
}

void NoteRead(uint32_t queueId, uint64_t writes, bool drained)
{
    DrainedQueue *d = DrainedEntry(queueId);
    if (!drained) {
        if (d != nullptr) {
            d->queueId = 0;
        }
        return;
    }
    if (d == nullptr) {
        d = &g_drained[g_drainedNext];
        g_drainedNext = (g_drainedNext + 1u) % STRM_SEND_GROUPS;
    }
    d->queueId = queueId;
    d->writes = writes;
}

// Whether the queue may hold buffers: not known emptied, or written to since.
bool MayHoldBuffers(uint32_t queueId)
{
    const DrainedQueue *d = DrainedEntry(queueId);
    return d == nullptr || d->writes != g_queueWrites.load(std::memory_order_seq_cst);
}

// Whether a read emptied the queue and this process wrote into a send queue since.
bool WrittenSinceEmptied(uint32_t queueId)
{
    const DrainedQueue *d = DrainedEntry(queueId);
    return d != nullptr && d->writes != g_queueWrites.load(std::memory_order_seq_cst);
}

void NotePacedSkip(uint32_t queueId, uint32_t accumulator)
{
    if (!MayHoldBuffers(queueId)) {
        return;
    }
    const uint32_t due = STRM_PACING_STEP_US + 1u - accumulator;
    uint32_t seen = g_nextPacedUs.load(std::memory_order_relaxed);
    while (due < seen && !g_nextPacedUs.compare_exchange_weak(seen, due, std::memory_order_relaxed)) {
    }
}

// ---- Send pass ----

struct SendGroup {
    uint32_t queueId;
    uint32_t strmNo[STRM_GROUP_STREAMS];
    uint32_t count;
};

// Whether the binding takes part in this pass; advances its channel's pacing.
bool TakesPart(const StrmUser *user, const StrmQueueBinding &b, uint32_t elapsedUs, uint32_t product)
{
    if (b.active == 0 || MediaProcessStrmDirection(b.strmNo) != MEDIAPROCESS_DIR_SEND || b.dropFlag == 1 ||
        !MediaProcessStrmNoIsValid(b.strmNo)) {
        return false;
    }
    StrmChannel *channel = StrmGetChannel(b.strmNo);
    if (channel == nullptr || channel->strmNo != b.strmNo || channel->session == nullptr) {
        return false;
    }
    if (channel->enabled == 0 && user->appId == STRM_APP_SCREEN) {
        return false;
    }
    NoteSendQueue(b.queueId);
    // Video and aux queues are read about every 10 ms however often the pass runs, except that a
    // queue written by this process since a read emptied it is read at once: a picture's packets
    // leave when the encoder hands them over, held back only by the transports' rate limit, and
    // its pacing starts again from that read. A writer in another process is heard of only
    // through the 10 ms reads.
    if (elapsedUs <= STRM_PACING_ELAPSED_MAX && product != 0 && !IsAudio(b.strmNo)) {
        if (WrittenSinceEmptied(b.queueId)) {
            channel->pacingAccumulator = 0;
            return true;
        }
        channel->pacingAccumulator += elapsedUs;
        if (channel->pacingAccumulator <= STRM_PACING_STEP_US) {
            NotePacedSkip(b.queueId, channel->pacingAccumulator);
            return false;
        }
        channel->pacingAccumulator -= STRM_PACING_STEP_US;
    }
    return true;
}

uint32_t BuildGroups(StrmUser *user, uint32_t elapsedUs, SendGroup *groups)
{
    const uint32_t product = MediaProcessGetProduct();
    uint32_t n = 0;
    for (uint32_t i = 0; i < user->codecQueueCount && i < STRM_QUEUE_TABLE_SIZE; ++i) {
        const StrmQueueBinding &b = user->codecQueues[i];
        if (!TakesPart(user, b, elapsedUs, product)) {
            continue;
        }
        SendGroup *group = nullptr;
        for (uint32_t g = 0; g < n; ++g) {
            if (groups[g].queueId == b.queueId) {
                group = &groups[g];
                break;
            }
        }
        if (group == nullptr) {
            if (n >= STRM_SEND_GROUPS) {
                STRM_ERR("over max queueStreamNum %u!", STRM_SEND_GROUPS);
                continue;
            }
            group = &groups[n++];
            group->queueId = b.queueId;
            group->count = 0;
        }
        if (group->count >= STRM_GROUP_STREAMS) {
            STRM_ERR("over max streamNum %u!", STRM_GROUP_STREAMS);
            continue;
        }
        group->strmNo[group->count++] = b.strmNo;
    }
    return n;
}

// Each packet of the group's queue goes to every stream of the group: the first stream takes
// the buffer read, the others a copy of their own. A packet shared by several streams is
// protected once, with the first stream's channel session, and the copies carry that protection
// and its mark. Only a packet really protected is marked: without a channel session each
// stream's transport protects (or drops) its copy as its own record asks.
void SendGroupBuffers(const SendGroup &group)
{
    QueueBuffer *bufs[STRM_BULK_MAX];
    const uint64_t writes = g_queueWrites.load(std::memory_order_seq_cst);
    const DrainedQueue *drained = DrainedEntry(group.queueId);
    const bool knownEmpty = drained != nullptr && drained->writes == writes;
    const uint32_t n = RtpQueueReadBulk(group.queueId, 0, bufs, STRM_BULK_MAX);
    if (n != 0 && knownEmpty) {
        NoteUnheardWrite();
    }
    NoteRead(group.queueId, writes, n < STRM_BULK_MAX);
    if (n == STRM_BULK_MAX) {
        g_passWork.fetch_add(1u, std::memory_order_relaxed);
    }
    StrmChannel *first = group.count >= 2 ? StrmGetChannel(group.strmNo[0]) : nullptr;
    for (uint32_t i = 0; i < n; ++i) {
        if (QueueBuffer *protectedOnce = StrmProtectWithChannel(first, bufs[i])) {
            (void)RtpApiFreeBuffer(bufs[i]);
            bufs[i] = protectedOnce;
        }
        QueueBuffer *per[STRM_GROUP_STREAMS] = {};
        per[0] = bufs[i];
        for (uint32_t s = 1; s < group.count; ++s) {
            QueueBuffer *copy = RtpApiAllocBuffer();
            if (copy == nullptr) {
                STRM_ERR("alloc buffer error");
                continue;
            }
            if (RtpApiDeepCopyBuffer(bufs[i], copy) != 0) {
                STRM_ERR("error copy %#x, stream %#x", group.queueId, group.strmNo[s]);
                (void)RtpApiFreeBuffer(copy);
                continue;
            }
            per[s] = copy;
        }
        for (uint32_t s = 0; s < group.count; ++s) {
            if (per[s] != nullptr && StreamSendBuffer(group.strmNo[s], per[s]) != 0) {
                (void)RtpApiFreeBuffer(per[s]);
            }
        }
    }
}

// The distinct transports of the user's sessions.
uint32_t UserTransports(const StrmUser *user, uint32_t *out)
{
    uint32_t n = 0;
    auto add = [&](uint32_t t) {
        if (t == 0 || std::find(out, out + n, t) != out + n) {
            return;
        }
        out[n++] = t;
    };
    for (const StrmSession &s : user->sessions) {
        for (uint32_t i = 0; i < STRM_SESSION_TRANSPORTS; ++i) {
            if (s.rtpTransports[i].refCount != 0) {
                add(s.rtpTransports[i].transport);
            }
            if (s.rtcpTransports[i].refCount != 0) {
                add(s.rtcpTransports[i].transport);
            }
        }
    }
    return n;
}

class UserSender {
public:
    explicit UserSender(const StrmUser *user) : n_(UserTransports(user, transports_)) {}
    int64_t Unlimited(uint32_t type) const
    {
        int64_t cost = 0;
        for (uint32_t i = 0; i < n_; ++i) {
            cost += static_cast<int64_t>(TransportSendBudget(transports_[i], nullptr, type));
        }
        return cost;
    }
    int64_t Paced(uint32_t type, uint32_t elapsedUs) const
    {
        int64_t cost = 0;
        for (uint32_t i = 0; i < n_; ++i) {
            cost += static_cast<int64_t>(TransportSendStep(transports_[i], elapsedUs, type));
        }
        return cost;
    }
    // Aux first, then video, both against the one budget.
    int64_t AuxThenVideo(int64_t budget) const
    {
        int64_t cost = 0;
        for (uint32_t type : {static_cast<uint32_t>(MEDIAPROCESS_MEDIA_AUX), static_cast<uint32_t>(MEDIAPROCESS_MEDIA_VIDEO)}) {
            for (uint32_t i = 0; i < n_ && cost < budget; ++i) {
                const int64_t left = budget - cost;
                cost += static_cast<int64_t>(TransportSendBudget(transports_[i], &left, type));
            }
        }
        return cost;
    }

private:

    uint32_t transports_[kUserTransports];
    uint32_t n_;
};

void LimitConf(StrmUser *user, const UserSender &send, uint32_t elapsedUs)
{
    (void)send.Unlimited(TRANS_PORT_RTCP);
    const int64_t audio = send.Unlimited(MEDIAPROCESS_MEDIA_AUDIO);
    user->tenMsCost += audio;
    user->secondCost += audio;
    const int64_t tenBudget = static_cast<int64_t>(user->maxRate10Ms) * elapsedUs;
    const int64_t secBudget = static_cast<int64_t>(user->maxRate) * elapsedUs;
    if (user->secondCost < secBudget) {
        const int64_t paced = send.Paced(MEDIAPROCESS_MEDIA_AUX, elapsedUs) + send.Paced(MEDIAPROCESS_MEDIA_VIDEO, elapsedUs);
        user->tenMsCost += paced;
        user->secondCost += paced;
    }
    if (user->tenMsCost < tenBudget && user->secondCost < secBudget) {
        const int64_t sent = send.AuxThenVideo(std::min(tenBudget - user->tenMsCost, secBudget - user->secondCost));
        user->tenMsCost += sent;
        user->secondCost += sent;
    }
    user->tenMsCost = std::max<int64_t>(0, user->tenMsCost - tenBudget);
    user->secondCost = std::max<int64_t>(0, user->secondCost - secBudget);
}

void LimitWindowed(StrmUser *user, const UserSender &send, uint32_t elapsedUs)
{
    const int64_t secBudget = static_cast<int64_t>(user->maxRate) * kWindowUs;
    if (user->windowElapsed > kWindowUs) {
        user->tenMsCost = 0;
        user->windowElapsed = 0;
        user->windowCost = 0;
    } else if (user->windowElapsed > 0) {
        user->windowElapsed += elapsedUs;
    }
    const bool running = user->windowElapsed > 0;
    (void)send.Unlimited(TRANS_PORT_RTCP);
    const int64_t audio = send.Unlimited(MEDIAPROCESS_MEDIA_AUDIO);
    user->tenMsCost += audio;
    if (running) {
        user->windowCost += audio;
    }
    const int64_t tickBudget = static_cast<int64_t>(user->maxRate10Ms) * elapsedUs;
    if (!running) {
        if (user->tenMsCost < tickBudget) {
            user->tenMsCost += send.AuxThenVideo(tickBudget - user->tenMsCost);
        }
        if (user->tenMsCost > tickBudget) {
            user->windowElapsed = elapsedUs;
            user->windowCost += tickBudget;
            user->sendLimitTimes += 1;
        }
    } else if (user->windowCost < secBudget) {
        const int64_t budget = std::min(secBudget - user->windowCost, tickBudget - user->tenMsCost);
        if (budget > 0) {
            const int64_t sent = send.AuxThenVideo(budget);
            user->tenMsCost += sent;
            user->windowCost += sent;
        }
    }
    user->tenMsCost = std::max<int64_t>(0, user->tenMsCost - tickBudget);
}

void SendRateLimit(StrmUser *user, uint32_t elapsedUs)
{
    user->sendTickTime = elapsedUs;
    // The mode may change at any time (the debug shell's "cfg"): the limits follow it each pass.
    StrgyUpdateUserLimits(user);
    const UserSender send(user);
    // A user whose limits were never derived from a call rate sends as an unlimited one.
    if (user->appId == STRM_APP_WIREDLESS || user->maxRate == 0 || user->maxRate10Ms == 0) {
        for (uint32_t type : {TRANS_PORT_RTCP, 0u, 1u, 2u}) {
            (void)send.Unlimited(type);
        }
        return;
    }
    if (user->appId == STRM_APP_CONF) {
        LimitConf(user, send, elapsedUs);
    } else {
        LimitWindowed(user, send, elapsedUs);
    }
}

} // namespace

// ---- Send pass ----

void strmUserQueueSendDataProc(StrmUser *user, uint32_t elapsedUs)
{
    StrmLock guard;
    if (user == nullptr || user->inUse == 0) {
        return;
    }
    SendGroup groups[STRM_SEND_GROUPS];
    const uint32_t n = BuildGroups(user, elapsedUs, groups);
    for (uint32_t g = 0; g < n; ++g) {
        SendGroupBuffers(groups[g]);
    }
    StrmSendAppCtrlQueues(user);
    SendRateLimit(user, elapsedUs);
}

void StrmSendTickElapsed(uint32_t elapsedUs)
{
    static NetworkInstance entries[TRANS_NETWORK_MAX];
    static std::mutex tickLock; // the thread and the 10 ms timer never tick at once
    {
        std::lock_guard<std::mutex> guard(tickLock);
        const uint32_t n = TransportListNetworkInstances(entries, TRANS_NETWORK_MAX, kClassAny, kClassAny);
        for (uint32_t i = 0; i < n; ++i) {
            (void)TransportNotifyPorts(entries[i].transportId, elapsedUs);
        }
        // The ports' timers count the whole time; the users' passes (their rate limits' budgets)
        // no more than the idle pace of before: the first pass after a long idle sleep sends no
        // larger burst than it did.
        const uint32_t userElapsedUs = std::min(elapsedUs, STRM_SEND_IDLE_SLEEP_US);
        for (uint32_t id = MEDIAPROCESS_USER_MIN; id <= MEDIAPROCESS_USER_MAX; ++id) {
            StrmLock guard;
            if (StrmUser *user = StrmGetUser(id)) {
                strmUserQueueSendDataProc(user, userElapsedUs);
            }
        }
    }
    StrmWriteNetToRecv(1, 0);
}

void StrmSendTick()
{
    StrmSendTickElapsed(ElapsedSince(&g_prevTick));
}

void StrmScreenSendPass()
{
    const uint32_t elapsed = ElapsedSince(&g_prevScreen);
    StrmLock guard;
    for (uint32_t id = MEDIAPROCESS_USER_MIN; id <= MEDIAPROCESS_USER_MAX; ++id) {
        StrmUser *user = StrmGetUser(id);
        if (user != nullptr && user->appId == STRM_APP_SCREEN) {
            strmUserQueueSendDataProc(user, elapsed);
        }
    }
}

bool StrmScreenPriority()
{
    StrmLock guard;
    const StrmUser *screen = StrmGetUserByApp(STRM_APP_SCREEN);
    if (screen == nullptr || screen->enabledStreams[MEDIAPROCESS_DIR_SEND] == 0) {
        return false;
    }
    const StrmUser *conf = StrmGetUserByApp(STRM_APP_CONF);
    return conf == nullptr || conf->enabledStreams[MEDIAPROCESS_DIR_SEND] < kScreenConfSendMax;
}
