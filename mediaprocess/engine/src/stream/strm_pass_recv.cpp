// The receive pass: the transports read, the packets ordered and delivered to a user's receive
// queues, and the checks of a stream's payload type and sequence.

#include "strm_pass_internal.h"

using namespace strm_pass;

namespace {

constexpr uint16_t kMaxReportedGap = 255;

// ---- Receive pass ----

void DrainRecvWake()
{
    uint64_t count = 0;
    while (read(RecvWakeFd(), &count, sizeof(count)) == static_cast<ssize_t>(sizeof(count))) {
    }
}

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
            const uint32_t point = IsAudio(b.strmNo) ? OS_TRACE_AUDIO_QUEUED : OS_TRACE_JITTER_OUT;
            for (uint32_t k = 0; k < delivered; ++k) {
                OsTraceNoteRtp(point, bufs[k]->data, bufs[k]->len);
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

} // namespace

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
