// The send and receive passes and the threads and tick that drive them.
#include "strm_pass.h"
#include "strm_crypto.h"
#include "strm_feedback.h"
#include "strm_strategy.h"
#include "strm_task.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include "rtp/rtp_instance_internal.h"
#include "rtp_pool.h"
#include "rtp_transport_internal.h"
#include "rtp_util.h"
#include "vyra_mediaprocess_protocol.h"
#include "vyra_mediaprocess_server.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_os_queue.h"
#include "vyra_rtp.h"
#include "vyra_rtp_packet.h"
#include "vyra_rtp_transport.h"
#include "vyra_os_trace.h"

namespace {

constexpr uint16_t kMaxReportedGap = 255;
constexpr uint32_t kClassAny = 2;
constexpr uint32_t kScreenConfSendMax = 4;
constexpr int64_t kWindowUs = 1000000;
constexpr uint32_t kUserTransports = STRM_SESSION_NUM * STRM_SESSION_TRANSPORTS * 2;

std::atomic<StrmPassClock> g_clock{nullptr};

uint64_t NowUs()
{
    if (StrmPassClock clock = g_clock.load(std::memory_order_acquire)) {
        return clock();
    }
    timespec ts{};
    (void)clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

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

std::atomic<uint64_t> g_prevTick{0};
std::atomic<uint64_t> g_prevScreen{0};

// What the send passes left, for the send thread's choice of its next sleep: full bulk reads,
// after which the queue may hold more (counted up by every pass), and the soonest a
// skipped video or aux channel's pacing lets it read again (lowered by a skip, reset by the
// thread before its pass).
std::atomic<uint64_t> g_passWork{0};
std::atomic<uint32_t> g_nextPacedUs{UINT32_MAX};
// News for the send pass: writes into the codec queues of this process (counted by the queues'
// writer notice) and packets the receive thread queued again on a peer's request.
std::atomic<uint64_t> g_queueWrites{0};

// The queues the send passes read (their bindings seen by a pass), so that the writer notice
// counts and wakes for those alone. Added under the records' lock; a full table replaces its
// entries in turn; read by any writer's thread.
std::atomic<uint32_t> g_sendQueues[STRM_SEND_GROUPS];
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

bool IsSendQueue(uint32_t queueId)
{
    for (const std::atomic<uint32_t> &q : g_sendQueues) {
        if (q.load(std::memory_order_relaxed) == queueId) {
            return true;
        }
    }
    return false;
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

// When a pass last read buffers that no write of this process had announced: a queue known
// emptied with no write heard since, or an application-control queue (whose writers are never
// heard). Such a writer (in another process) is served at the 10 ms pace of the idle sleep for
// kUnheardPaceUs after its last buffer; without one the idle sleep waits for the writes it hears.
// 0: none seen.
std::atomic<uint64_t> g_unheardAtUs{0};
constexpr uint64_t kUnheardPaceUs = 10000000;

void NoteUnheardWrite()
{
    g_unheardAtUs.store(NowUs() | 1u, std::memory_order_relaxed);
}

bool UnheardWriterRecently()
{
    const uint64_t at = g_unheardAtUs.load(std::memory_order_relaxed);
    return at != 0 && NowUs() - at < kUnheardPaceUs;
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

bool IsAudio(uint32_t strmNo)
{
    return MediaProcessStrmMediaType(strmNo) == MEDIAPROCESS_MEDIA_AUDIO;
}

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

// ---- Receive pass ----

// The receive thread's wake-up: an event counter it waits on beside the sockets, counted up by
// whatever changes what it waits for (a transport made, bound or freed; a send stream enabled or
// disabled; the thread's stop). Made once, for the process.
int RecvWakeFd()
{
    static const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return fd;
}

void DrainRecvWake()
{
    uint64_t count = 0;
    while (read(RecvWakeFd(), &count, sizeof(count)) == static_cast<ssize_t>(sizeof(count))) {
    }
}

std::atomic<int> g_recvWaitsUntilWoken{0};

void NoteSendNews();

void ReadTransports(uint32_t group, uint32_t timeoutUs)
{
    static NetworkInstance entries[STRM_RECV_TRANSPORTS]; // only the pass of one group at a time uses it
    static std::mutex groupLock[2];
    std::lock_guard<std::mutex> guard(groupLock[group & 1u]);
    const uint32_t n = TransportListNetworkInstances(entries, TRANS_NETWORK_MAX, group, kClassAny);
    pollfd fds[STRM_RECV_SOCKETS + 1u];
    uint32_t nfds = 0;
    bool everyOneHasASocket = true;
    for (uint32_t i = 0; i < n; ++i) {
        const int sock = entries[i].socket;
        if (sock < 0) {
            // Fed through queues instead of a socket, or not bound yet: looked at again shortly.
            everyOneHasASocket = false;
            continue;
        }
        bool seen = false;
        for (uint32_t f = 0; f < nfds && !seen; ++f) {
            seen = fds[f].fd == sock;
        }
        if (!seen && nfds < STRM_RECV_SOCKETS) {
            fds[nfds++] = {sock, POLLIN, 0};
        } else if (!seen) {
            everyOneHasASocket = false;
        }
    }
    const uint32_t sockets = nfds;
    if (timeoutUs == STRM_RECV_UNTIL_WOKEN && !everyOneHasASocket) {
        timeoutUs = STRM_RECV_TIMEOUT_US;
    }
    const bool untilWoken = timeoutUs == STRM_RECV_UNTIL_WOKEN;
    const timespec wait{static_cast<time_t>(timeoutUs / 1000000u), static_cast<long>(timeoutUs % 1000000u) * 1000L};
    if (group == 0 && RecvWakeFd() >= 0) {
        // The receive thread waits for its sockets or its wake-up, whichever comes first; with
        // every transport on a socket nothing else can give it work, so it waits without a limit.
        fds[nfds++] = {RecvWakeFd(), POLLIN, 0};
        g_recvWaitsUntilWoken.store(untilWoken ? 1 : 0, std::memory_order_release);
        const int rc = ppoll(fds, nfds, untilWoken ? nullptr : &wait, nullptr);
        g_recvWaitsUntilWoken.store(0, std::memory_order_release);
        if (rc > 0 && (fds[nfds - 1u].revents & POLLIN) != 0) {
            DrainRecvWake();
        }
        if (rc < 0 && errno != EINTR) {
            return;
        }
    } else if (nfds == 0) {
        // Without a socket the receive thread still paces itself rather than spin; transports
        // fed through queues instead of sockets are read all the same.
        if (group == 0) {
            (void)clock_nanosleep(CLOCK_MONOTONIC, 0, &wait, nullptr);
        }
    } else if (ppoll(fds, nfds, &wait, nullptr) < 0 && errno != EINTR) {
        return;
    }
    if (n == 0) {
        return;
    }
    nfds = sockets;
    const uint64_t queuedAgain = RtpRetransmissionsQueued();
    for (uint32_t i = 0; i < n; ++i) {
        bool readable = false;
        for (uint32_t f = 0; f < nfds; ++f) {
            if (fds[f].fd == entries[i].socket) {
                readable = (fds[f].revents & (POLLIN | POLLERR)) != 0;
                break;
            }
        }
        (void)TransportReadDataFromNetwork(entries[i].transportId, readable ? 1 : 0, 0);
    }
    if (group == 0 && RtpRetransmissionsQueued() != queuedAgain) {
        // A peer's request queued packets again: a sleeping send thread sends them now.
        NoteSendNews();
    }
}

uint32_t TakeOrdered(StrmChannel *channel, uint32_t strmNo, QueueBuffer **bufs)
{
    if (channel->readHook != nullptr) {
        const uint32_t n = channel->readHook(strmNo, bufs, STRM_BULK_MAX);
        return n > STRM_BULK_MAX ? STRM_BULK_MAX : n;
    }
    uint32_t n = 0;
    while (n < STRM_BULK_MAX && StrmChannelRead(strmNo, &bufs[n]) == 0) {
        ++n;
    }
    return n;
}

void Deliver(uint32_t queueId, QueueBuffer **bufs, uint32_t n, bool deep)
{
    if (!deep) {
        if (RtpQueueWriteBulk(queueId, bufs, n) != 0) {
            for (uint32_t i = 0; i < n; ++i) {
                (void)RtpApiFreeBuffer(bufs[i]);
            }
        }
        return;
    }
    // The consumer reads buffers of its own pool.
    QueueBuffer *copies[STRM_BULK_MAX];
    uint32_t m = 0;
    for (uint32_t i = 0; i < n; ++i) {
        QueueBuffer *copy = OsShmAdvancedMemAllocBuffer(queueId, 0);
        if (copy == nullptr) {
            MediaProLog(MEDIAPRO_LOG_ERROR, "MP", __FILE__, __LINE__, "[%s]error alloc", "StrmDeepWriteBulkBufferQue");
        } else if (RtpApiDeepCopyBuffer(bufs[i], copy) != 0) {
            MediaProLog(MEDIAPRO_LOG_ERROR, "MP", __FILE__, __LINE__, "[%s]error copy", "StrmDeepWriteBulkBufferQue");
            (void)OsShmAdvancedMemFreeBuffer(copy);
        } else {
            copies[m++] = copy;
        }
        (void)RtpApiFreeBuffer(bufs[i]);
    }
    if (m != 0 && RtpQueueWriteBulk(queueId, copies, m) != 0) {
        (void)OsShmAdvancedMemFreeBulk(copies, m);
    }
}

void ReceiveForUser(StrmUser *user)
{
    const uint32_t product = MediaProcessGetProduct();
    bool videoDelivered = false;
    for (uint32_t i = 0; i < user->codecQueueCount && i < STRM_QUEUE_TABLE_SIZE; ++i) {
        StrmQueueBinding &b = user->codecQueues[i];
        if (b.active == 0 || MediaProcessStrmDirection(b.strmNo) != MEDIAPROCESS_DIR_RECV) {
            continue;
        }
        StrmChannel *channel = StrmGetChannel(b.strmNo);
        if (channel == nullptr || channel->strmNo != b.strmNo || channel->session == nullptr) {
            continue;
        }
        const bool checkSeq = !IsAudio(b.strmNo) || channel->session->enableNack != 0;
        const bool deep = user->appId == STRM_APP_CONF && product == 0 && !IsAudio(b.strmNo);
        uint32_t delivered = STRM_BULK_MAX;
        for (uint32_t round = 0; round < STRM_RECV_ROUNDS && delivered == STRM_BULK_MAX; ++round) {
            QueueBuffer *bufs[STRM_BULK_MAX];
            delivered = TakeOrdered(channel, b.strmNo, bufs);
            if (delivered == 0) {
                break;
            }
            for (uint32_t k = 0; k < delivered && !IsAudio(b.strmNo); ++k) {
                OsTraceNoteRtp(OS_TRACE_JITTER_OUT, bufs[k]->data, bufs[k]->len);
            }
            if (checkSeq) {
                uint16_t last = static_cast<uint16_t>(b.lastSeq);
                for (uint32_t k = 0; k < delivered; ++k) {
                    StrmCheckSeqContinuity(b.strmNo, channel->rtpInstance, &last, bufs[k]);
                }
                b.lastSeq = last;
            }
            Deliver(b.queueId, bufs, delivered, deep);
            videoDelivered = videoDelivered || !IsAudio(b.strmNo);
        }
    }
    if (videoDelivered) {
        // A video reader of this process takes them now rather than on its next poll.
        OsQueueWakeReadable();
    }
}

// ---- Threads ----

struct PassThreads {
    std::mutex lock;
    bool allowed = true;
    bool taskStarted = false;
    std::thread recv;
    std::atomic<bool> recvRun{false};
    std::atomic<bool> sendRun{false};
    std::atomic<uint32_t> sendGeneration{0};
    std::atomic<int> sendActive{0};
    std::atomic<uint32_t> starts{0};   // starts of the send machinery, under the lock
    uint32_t tickTimer = 0;
    bool exitHooked = false;
};

// Lives for the process: the threads may still look at it while the process ends.
PassThreads &Threads()
{
    static PassThreads *threads = new PassThreads();
    return *threads;
}

// The send thread's sleep between passes. While a pass leaves work behind (a queue read in a
// full bulk, a port that kept packets for want of budget, a write during the pass) the thread
// keeps its 2 ms cadence. After a pass that left nothing and with no receive work waiting (packets
// a receive stream's instance holds for a later pass, group-1 sockets), it sleeps until a buffer is written into a
// queue of this process, the next paced read of a video or aux channel is due, or the 10 ms of
// the product-0 tick have passed, whichever comes first: a writer in another process is served
// at that tick's pace.
struct SendSleep {
    std::mutex lock;
    std::condition_variable cv;
    bool woken = false;                        // under the lock
    std::atomic<bool> sleeping{false};
    std::atomic<bool> asleep{false};   // in the wait itself
    std::atomic<uint64_t> passes{0};
    std::atomic<uint32_t> backstopUs{STRM_SEND_QUIET_SLEEP_US};
    std::atomic<uint32_t> lastBoundUs{0};
};

// Lives for the process, as the threads' record.
SendSleep &Sleeper()
{
    static SendSleep *sleeper = new SendSleep();
    return *sleeper;
}

// The notice goes out after the lock is let go: the thread woken, often on the writer's own
// processor and put before it at once, would otherwise find the lock still held, sleep on it and
// be woken a second time when the writer let go.
void WakeSendSleep()
{
    SendSleep &s = Sleeper();
    if (s.sleeping.load(std::memory_order_seq_cst)) {
        {
            std::lock_guard<std::mutex> guard(s.lock);
            s.woken = true;
        }
        s.cv.notify_one();
    }
}

// Something new for the send pass: counted, and a sleeping send thread woken.
void NoteSendNews()
{
    g_queueWrites.fetch_add(1u, std::memory_order_seq_cst);
    WakeSendSleep();
}

// The writer's notice of the queues: on the writer's thread, a look at the send queues and one
// atomic step unless the send thread sleeps.
void OnQueueWritten(uint32_t queueId)
{
    if (queueId != 0 && IsSendQueue(queueId)) {
        NoteSendNews();
    }
}

// Whether a receive stream's packets wait in its instance for a later pass (a jitter buffer's
// delay, a gap waiting for its retransmission, a new payload type's wait, a bulk left over), or
// a transport is read by the send pass itself: only then has the send thread receive work to
// pass for. A receive stream with nothing waiting (a still mirror) gives it none, and the receive
// thread wakes it when a packet stays behind.
bool RecvWorkPending()
{
    thread_local NetworkInstance entries[TRANS_NETWORK_MAX];
    if (TransportListNetworkInstances(entries, TRANS_NETWORK_MAX, 1, kClassAny) != 0) {
        return true;
    }
    StrmLock guard;
    for (uint32_t id = MEDIAPROCESS_USER_MIN; id <= MEDIAPROCESS_USER_MAX; ++id) {
        const StrmUser *user = StrmGetUser(id);
        if (user == nullptr ||
            (user->enabledStreams[MEDIAPROCESS_DIR_RECV] == 0 && user->enabledStreams[MEDIAPROCESS_DIR_SENDRECV] == 0)) {
            continue;
        }
        // Every enabled receive channel, bound to a consumer's queue or not: its instance also
        // asks for what it misses.
        for (const StrmSession &session : user->sessions) {
            for (const StrmChannel &channel : session.channels) {
                if (channel.session == nullptr || channel.strmNo == STRM_NO_FREE || channel.enabled == 0 ||
                    MediaProcessStrmDirection(channel.strmNo) == MEDIAPROCESS_DIR_SEND) {
                    continue;
                }
                bool waiting = false;
                const RtpRecvVisitor any = [](QueueBuffer *, void *seen) -> uint32_t {
                    *static_cast<bool *>(seen) = true;
                    return 1;
                };
                if (RtpGetRecvBuffer(channel.rtpInstance, any, &waiting) != 0) {
                    // No cache: the ready list is what waits.
                    QueueBuffer *head = nullptr;
                    waiting = RtpRecvBuffer(channel.rtpInstance, &head, RTP_READ_PEEK) == 0 && head != nullptr;
                }
                if (waiting) {
                    return true;
                }
            }
        }
    }
    return false;
}

void NameThread(const char *name)
{
    (void)pthread_setname_np(pthread_self(), name);
}

void RecvLoop()
{
    NameThread("RTP_RECV");
    PassThreads &t = Threads();
    while (t.recvRun.load(std::memory_order_acquire)) {
        // Nothing but a packet or a change of the transports gives the thread work, unless the
        // screen's send pass rides on it.
        uint32_t timeout = STRM_RECV_UNTIL_WOKEN;
        if (StrmScreenPriority()) {
            (void)StrmAsyncFunction([](uint32_t, void *, uint32_t) { StrmScreenSendPass(); }, 0, nullptr, 0);
            timeout = STRM_SCREEN_TIMEOUT_US;
        }
        StrmWriteNetToRecv(0, timeout);
        if (RecvWorkPending()) {
            // Packets stayed behind for a later pass: a sleeping send thread passes for them.
            NoteSendNews();
        }
    }
}

// Nothing for the send pass to do: no stream enabled in any user (so nothing to send or to
// receive through it), and no network instance with a port the pass notifies. A connected
// session keeps its user and its transport while nothing is shared; a share's stop disables its
// streams and releases its user before its transports close.
bool SendPassUnused()
{
    thread_local NetworkInstance entries[TRANS_NETWORK_MAX];
    const uint32_t n = TransportListNetworkInstances(entries, TRANS_NETWORK_MAX, kClassAny, kClassAny);
    for (uint32_t i = 0; i < n; ++i) {
        if (TransportNotifiedPortCount(entries[i].transportId) != 0) {
            return false;
        }
    }
    StrmLock guard;
    for (uint32_t id = MEDIAPROCESS_USER_MIN; id <= MEDIAPROCESS_USER_MAX; ++id) {
        if (StrmUser *user = StrmGetUser(id)) {
            for (uint32_t dir = 0; dir < STRM_DIRECTIONS; ++dir) {
                if (user->enabledStreams[dir] != 0) {
                    return false;
                }
            }
        }
    }
    return true;
}

// Whether the send machinery may end now: nothing to do, and no start (a user's initialisation,
// a stream's enabling) came since `starts` was read before looking. The look takes the records'
// lock, never under the threads' lock (a start takes them in the other order).
bool MayEndIdle(PassThreads &t, uint32_t starts)
{
    return SendPassUnused() && t.starts.load(std::memory_order_acquire) == starts;
}

// The send thread's end of its own accord once nothing is left to do; false to go on.
bool SendLoopEndsIdle(PassThreads &t, uint32_t generation)
{
    const uint32_t starts = t.starts.load(std::memory_order_acquire);
    if (!MayEndIdle(t, starts)) {
        return false;
    }
    std::lock_guard<std::mutex> guard(t.lock);
    if (t.sendGeneration.load(std::memory_order_acquire) != generation ||
        t.starts.load(std::memory_order_acquire) != starts) {
        return false;
    }
    t.sendRun.store(false, std::memory_order_release);
    t.sendGeneration.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

bool SendLoopRuns(const PassThreads &t, uint32_t generation)
{
    return t.sendRun.load(std::memory_order_acquire) && t.sendGeneration.load(std::memory_order_acquire) == generation;
}

// The idle sleep: ends early when a write comes after `writes` was read (the pass before may
// not have seen it) or the thread is to stop.
void SleepIdle(const PassThreads &t, uint32_t generation, uint64_t writes, uint32_t us)
{
    SendSleep &s = Sleeper();
    std::unique_lock<std::mutex> guard(s.lock);
    s.woken = false;
    s.sleeping.store(true, std::memory_order_seq_cst);
    if (g_queueWrites.load(std::memory_order_seq_cst) == writes) {
        s.asleep.store(true, std::memory_order_release);
        (void)s.cv.wait_for(guard, std::chrono::microseconds(us),
                            [&] { return s.woken || !SendLoopRuns(t, generation); });
        s.asleep.store(false, std::memory_order_release);
    }
    s.sleeping.store(false, std::memory_order_seq_cst);
}

void SendLoop(uint32_t generation)
{
    NameThread("RTP_SENDRECV");
    PassThreads &t = Threads();
    SendSleep &s = Sleeper();
    const timespec pause{0, static_cast<long>(STRM_SENDRECV_SLEEP_US) * 1000L};
    bool idle = false;
    bool again = false;
    uint64_t writes = g_queueWrites.load(std::memory_order_seq_cst);
    uint32_t nextPaced = UINT32_MAX;
    while (SendLoopRuns(t, generation)) {
        if (idle) {
            uint32_t bound = std::min(nextPaced, s.backstopUs.load(std::memory_order_relaxed));
            if (UnheardWriterRecently()) {
                bound = std::min(bound, STRM_SEND_IDLE_SLEEP_US);
            }
            s.lastBoundUs.store(bound, std::memory_order_relaxed);
            SleepIdle(t, generation, writes, bound);
        } else if (!again) {
            (void)clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, nullptr);
        }
        writes = g_queueWrites.load(std::memory_order_seq_cst);
        const uint64_t work = g_passWork.load(std::memory_order_relaxed) + TransSendStopsShort();
        g_nextPacedUs.store(UINT32_MAX, std::memory_order_relaxed);
        StrmSendTick();
        s.passes.fetch_add(1u, std::memory_order_relaxed);
        nextPaced = g_nextPacedUs.load(std::memory_order_relaxed);
        // A pass that left nothing behind and found no receive work sleeps; when the only news
        // is a write that came while it passed (the second of the two packets a sound step
        // hands over), the next pass runs at once: the 2 ms pause was a wake-up of its own for
        // what is already waiting. Never twice in a row, so that a writer busy for a while (a
        // picture's packets) is still taken in the 2 ms steps rather than pass by pass.
        const bool quiet = g_passWork.load(std::memory_order_relaxed) + TransSendStopsShort() == work &&
                           !RecvWorkPending();
        const bool news = g_queueWrites.load(std::memory_order_seq_cst) != writes;
        idle = quiet && !news;
        again = quiet && news && !again;
        if (SendLoopEndsIdle(t, generation)) {
            break;
        }
    }
    STRM_INFO("end tread");
    t.sendActive.fetch_sub(1, std::memory_order_acq_rel);
}

void WaitSendThreadsGone()
{
    PassThreads &t = Threads();
    const timespec pause{0, 1000000L};
    for (int i = 0; i < 30000 && t.sendActive.load(std::memory_order_acquire) > 0; ++i) {
        (void)clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, nullptr);
    }
}

// Stops everything; the lock of the records is held.
void StopAllLocked(PassThreads &t)
{
    t.sendRun.store(false, std::memory_order_release);
    t.sendGeneration.fetch_add(1, std::memory_order_acq_rel);
    WakeSendSleep();
    StrmDeleteTimer(&t.tickTimer);
    t.recvRun.store(false, std::memory_order_release);
    StrmWakeRecvThread();
}

void StopAtExit()
{
    PassThreads &t = Threads();
    std::thread recv;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        StopAllLocked(t);
        recv = std::move(t.recv);
    }
    if (recv.joinable()) {
        recv.join();
    }
    WaitSendThreadsGone();
}

void HookExitLocked(PassThreads &t)
{
    if (!t.exitHooked) {
        t.exitHooked = true;
        (void)std::atexit(StopAtExit);
    }
}

void StartRecvLocked(PassThreads &t)
{
    if (!t.allowed || !t.taskStarted || t.recv.joinable()) {
        return;
    }
    HookExitLocked(t);
    TransportSetNetworkChangeHook(StrmWakeRecvThread);
    t.recvRun.store(true, std::memory_order_release);
    try {
        t.recv = std::thread(RecvLoop);
    } catch (const std::system_error &e) {
        // The engine goes on without its receive thread, as without its manager.
        t.recvRun.store(false, std::memory_order_release);
        STRM_ERR("create thread error %d", e.code().value());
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

// ---- Receive pass ----

void StrmWriteNetToRecv(uint32_t group, uint32_t timeoutUs)
{
    ReadTransports(group, timeoutUs);
    for (uint32_t id = MEDIAPROCESS_USER_MIN; id <= MEDIAPROCESS_USER_MAX; ++id) {
        StrmLock guard;
        if (StrmUser *user = StrmGetUser(id)) {
            ReceiveForUser(user);
        }
    }
}

namespace {

constexpr uint32_t kPtNotifyMs = 200;
constexpr uint32_t kPtAdoptMs = 500;

uint32_t NowMs()
{
    return static_cast<uint32_t>(NowUs() / 1000u);
}

// Whether the next packet may be delivered: packets of a payload type other than the stream's
// wait (the application is told once, again after 200 ms) until the application sets the new
// type or 500 ms pass without a packet of the old one, when the stream adopts the new type.
bool StrmChannelIfCanRecvData(StrmChannel *channel, uint32_t strmNo)
{
    QueueBuffer *next = nullptr;
    if (RtpRecvBuffer(channel->rtpInstance, &next, RTP_READ_PEEK) != 0 || next == nullptr || next->len < 2) {
        return true; // nothing held: the read itself finds nothing
    }
    const uint8_t pt = next->data[1] & 0x7Fu;
    if (pt == channel->payloadType) {
        return true;
    }
    const uint32_t now = NowMs();
    STRM_INFO("Recv %#x channel pt changed old %d new %d, lastNotifyPt %d", strmNo, channel->payloadType, pt,
              channel->notifiedPayloadType);
    if (pt != channel->notifiedPayloadType || now - channel->lastPtNotifyMs > kPtNotifyMs) {
        STRM_INFO("notify pt change");
        if (channel->session != nullptr && channel->session->callback != nullptr) {
            // The new type travels in the data word itself, as the event's receiver reads it.
            channel->session->callback(STRM_EVENT_RECV_PT_CHANGE, strmNo,
                                       reinterpret_cast<void *>(static_cast<uintptr_t>(pt)));
        }
        channel->notifiedPayloadType = pt;
        channel->lastPtNotifyMs = now;
    }
    if (now - channel->lastRecvMs >= kPtAdoptMs) {
        STRM_INFO("waiting for update new pt has timed out(%u ms),rtp update pt by itself,%u to %u",
                  now - channel->lastRecvMs, channel->payloadType, pt);
        channel->payloadType = pt;
        (void)RtpSetPayload(channel->rtpInstance, pt);
        return true;
    }
    return false;
}

} // namespace

uint32_t StrmChannelRead(uint32_t strmNo, QueueBuffer **out)
{
    if (out == nullptr) {
        return 1;
    }
    return StrmWithChannel(strmNo, 1u, [&](StrmChannel *channel) -> uint32_t {
        if (channel->rtpInstance == 0) {
            return 1;
        }
        const int32_t userId = StrmGetUserIdOfStream(strmNo);
        const StrmUser *user = userId > 0 ? StrmGetUser(static_cast<uint32_t>(userId)) : nullptr;
        if (!IsAudio(strmNo) && user != nullptr && user->appId != STRM_APP_WIREDLESS) {
            if (!StrmChannelIfCanRecvData(channel, strmNo)) {
                return 1;
            }
            channel->lastRecvMs = NowMs();
        }
        return RtpRecvBuffer(channel->rtpInstance, out, RTP_READ_RELEASED) == 0 && *out != nullptr ? 0u : 1u;
    });
}

void StrmCheckSeqContinuity(uint32_t strmNo, uint32_t rtpInstance, uint16_t *last, const QueueBuffer *buf)
{
    RtpHeaderFields header;
    if (buf == nullptr || last == nullptr || RtpHeaderUnpack(buf->data, buf->len, &header) != 0) {
        return;
    }
    const uint16_t seq = header.seq;
    const uint16_t expected = static_cast<uint16_t>(*last + 1u);
    // A stream's first packet (nothing seen yet) has nothing to be continuous with.
    if (*last != 0 && seq != expected) {
        if (buf->forcedMark != 0) {
            MediaProStreamLog(MEDIAPRO_LOG_ERROR, "MP", __FILE__, __LINE__,
                              "[%-5d][%s]stream %#x write to video seq no continue ,pre %u,cur %u, video "
                              "peek this\r\n",
                              __LINE__, "strmRecvCheckSeqContinus", strmNo, *last, seq);
            const uint16_t gap = static_cast<uint16_t>(seq - *last - 1u);
            if (gap <= kMaxReportedGap) {
                (void)RtpRecvContinueLostNum(rtpInstance, gap);
            }
        } else {
            MediaProLog(MEDIAPRO_LOG_ERROR, "MP", __FILE__, __LINE__,
                        "[%s]stream %#x write to video seq no continue ,pre %u,cur %u", "strmRecvCheckSeqContinus",
                        strmNo, *last, seq);
        }
    }
    *last = seq;
}

// ---- Threads ----

void StrmWakeRecvThread()
{
    const uint64_t one = 1;
    if (RecvWakeFd() >= 0) {
        (void)!write(RecvWakeFd(), &one, sizeof(one));
    }
    // The send thread's idle sleep looks at the same things (the streams, the transports).
    WakeSendSleep();
}

bool StrmRecvWaitsUntilWokenForTest()
{
    return g_recvWaitsUntilWoken.load(std::memory_order_acquire) != 0;
}

void StrmStartRecvThread()
{
    PassThreads &t = Threads();
    std::lock_guard<std::mutex> guard(t.lock);
    t.taskStarted = true;
    StartRecvLocked(t);
}

void StrmStartSendMachinery()
{
    PassThreads &t = Threads();
    std::lock_guard<std::mutex> guard(t.lock);
    if (!t.allowed) {
        return;
    }
    HookExitLocked(t);
    t.starts.fetch_add(1, std::memory_order_acq_rel);
    if (MediaProcessGetProduct() != 0) {
        // A tick started while the product was still 0 gives way to the thread: one of them
        // drives the passes, never both.
        StrmDeleteTimer(&t.tickTimer);
        if (t.sendRun.load(std::memory_order_acquire)) {
            return;
        }
        t.sendRun.store(true, std::memory_order_release);
        // Writes into the codec queues end the thread's idle sleep (installed once: the
        // record it counts in lives for the process).
        OsQueueSetWrittenWake(OnQueueWritten);
        const uint32_t generation = t.sendGeneration.fetch_add(1, std::memory_order_acq_rel) + 1;
        t.sendActive.fetch_add(1, std::memory_order_acq_rel);
        try {
            std::thread(SendLoop, generation).detach();
            STRM_INFO("create revc send success");
        } catch (const std::system_error &e) {
            t.sendActive.fetch_sub(1, std::memory_order_acq_rel);
            t.sendRun.store(false, std::memory_order_release);
            STRM_ERR("create thread error %d", e.code().value());
        }
        return;
    }
    if (t.tickTimer == 0) {
        t.tickTimer = StrmCreateTimer(
            [](uint32_t, void *, uint32_t) {
                StrmSendTick();
                // As the send thread: the tick's timer goes once nothing is left to do.
                PassThreads &pt = Threads();
                const uint32_t starts = pt.starts.load(std::memory_order_acquire);
                if (MayEndIdle(pt, starts)) {
                    std::lock_guard<std::mutex> guard(pt.lock);
                    if (pt.starts.load(std::memory_order_acquire) == starts) {
                        StrmDeleteTimer(&pt.tickTimer);
                    }
                }
            },
            STRM_SEND_TICK_MS, 0, nullptr, 0);
    }
}


void StrmStopSendMachineryIfIdle()
{
    NetworkInstance any[1];
    if (TransportListNetworkInstances(any, 1, kClassAny, kClassAny) != 0) {
        return;
    }
    PassThreads &t = Threads();
    std::lock_guard<std::mutex> guard(t.lock);
    t.sendRun.store(false, std::memory_order_release);
    WakeSendSleep();
    StrmDeleteTimer(&t.tickTimer);
}

void StrmSetPassClockForTest(StrmPassClock clock)
{
    g_clock.store(clock, std::memory_order_release);
    g_prevTick.store(0);
    g_prevScreen.store(0);
}

void StrmSetPassThreadsForTest(bool on)
{
    PassThreads &t = Threads();
    std::thread recv;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        t.allowed = on;
        if (on) {
            StartRecvLocked(t);
            return;
        }
        StopAllLocked(t);
        recv = std::move(t.recv);
    }
    if (recv.joinable()) {
        recv.join();
    }
    WaitSendThreadsGone();
}

bool StrmSendMachineryRunningForTest()
{
    PassThreads &t = Threads();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.sendActive.load(std::memory_order_acquire) > 0 || t.tickTimer != 0;
}

bool StrmSendTickTimerRunningForTest()
{
    PassThreads &t = Threads();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.tickTimer != 0;
}

bool StrmSendThreadAsleepForTest()
{
    return Sleeper().asleep.load(std::memory_order_acquire);
}

uint64_t StrmSendPassesForTest()
{
    return Sleeper().passes.load(std::memory_order_relaxed);
}

void StrmSetSendIdleSleepForTest(uint32_t us)
{
    Sleeper().backstopUs.store(us != 0 ? us : STRM_SEND_QUIET_SLEEP_US, std::memory_order_relaxed);
}

uint32_t StrmSendIdleBoundForTest()
{
    return Sleeper().lastBoundUs.load(std::memory_order_relaxed);
}

void StrmForgetUnheardWritersForTest()
{
    g_unheardAtUs.store(0, std::memory_order_relaxed);
}

void StrmNoteAppCtrlRead()
{
    NoteUnheardWrite();
}

void StrmHearQueueWritesForTest(bool on)
{
    OsQueueSetWrittenWake(on ? OnQueueWritten : nullptr);
}
