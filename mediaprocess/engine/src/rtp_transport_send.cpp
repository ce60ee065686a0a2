// The sending half of a transport: raw sends, the multiplex header, the paced send step and the
// in-order encryption and decryption queues.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <sys/socket.h>
#include <vector>

#include "rtp_pool.h"
#include "rtp_transport_internal.h"
#include "vyra_mediaprocess_toolkit.h"

namespace {

// Sends from a port that ended before the port had nothing left (its budget spent, or a packet
// still being protected), for the process.
std::atomic<uint64_t> g_stopsShort{0};

// Budgets are counted in thousandths of a bit because kbps multiplied by microseconds gives
// exactly that unit, so no division is needed. One byte is 8 bits, hence 8000.
constexpr uint64_t kBitsPerByte = 8000;  // thousandths of a bit
// Charged once per packet on top of its payload: 42 * 8000 = 336000. Small packets therefore use
// up a budget faster than their payload alone suggests.
constexpr uint64_t kPacketOverhead = 336000; // 42 bytes of headers below RTP
constexpr uint32_t kFailLogEvery = 10000;
constexpr uint32_t kMaxHeader = 5;

// The address is always stored in the IPv6-sized structure, even when it holds an IPv4 one. The
// family decides how many of its bytes the socket call is told about.
socklen_t LenOf(const TransSockAddr &addr)
{
    return addr.sin6_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
}

// The header bytes of a multiplex id; 0 bytes for the 5-byte form of id 0.
uint32_t Header(uint32_t len, uint64_t id, uint8_t (&out)[kMaxHeader])
{
    // Lengths other than 2, 4 and 5 give no header at all. The id is written highest byte first:
    // with len 2 and id 0x1234, out becomes 0x12, 0x34. An id wider than len bytes loses its upper
    // bytes.
    if (len == 2 || len == 4 || (len == 5 && id != 0)) {
        for (uint32_t i = 0; i < len; ++i) {
            out[i] = static_cast<uint8_t>(id >> (8u * (len - 1u - i)));
        }
        return len;
    }
    return 0;
}

// len is the size of the datagram as sent, so a multiplex header is part of TxBytes while the
// headers below RTP are not. windowTx counts packets, and TransportReadWindow sets it back to 0.
void CountSent(TransportRecord *rec, uint32_t len)
{
    rec->counters.TxNum += 1;
    rec->counters.TxBytes += len;
    rec->windowTx += 1;
}

uint32_t SendTo(TransportRecord *rec, const uint8_t *data, uint32_t len, const TransSockAddr &to)
{
    const ssize_t n = sendto(rec->socket, data, len, 0, reinterpret_cast<const sockaddr *>(&to), LenOf(to));
    // A partial send counts as a drop just like an error; a packet lands in either the sent or the
    // dropped counters, never both.
    if (n != static_cast<ssize_t>(len)) {
        rec->counters.TxDrop += 1;
        PrintTxDropRet(rec->counters.TxDrop, static_cast<int32_t>(n));
        return 1;
    }
    CountSent(rec, len);
    return 0;
}

TransCryptQueue &QueueOf(TransportRecord *rec, uint32_t direction)
{
    // Slot 0 is encryption and slot 1 decryption. SendFromPort reads crypt[0] directly and depends
    // on this layout.
    return rec->crypt[direction == TRANS_DECRYPT ? 1 : 0];
}

// Releases only the source packet. The result must already have been freed or handed on by the
// caller, because clearing the entry forgets its pointer and makes the slot available to
// TransPushCrypt again.
void FreeEntry(TransportRecord *rec, uint8_t index)
{
    EncryptQueueEntry &e = rec->cryptEntries[index];
    (void)RtpApiFreeBuffer(e.src);
    e = EncryptQueueEntry{};
    (void)rec;
}

void CountFailure(TransportRecord *rec, uint32_t direction, const char *what)
{
    TransCryptQueue &q = QueueOf(rec, direction);
    (direction == TRANS_DECRYPT ? rec->counters.DecryptErr : rec->counters.EncryptErr) += 1;
    q.failures += 1;
    // The error counters rise on every failure, but the log line appears only at failures 10000,
    // 20000 and so on, so a stream that fails on each packet does not flood the log.
    if (q.failures % kFailLogEvery == 0) {
        MediaProLog(MEDIAPRO_LOG_ERROR, "MP", __FILE__, __LINE__,
                    "[%s]Encryption failed, dir:%d, TxNums:%u, RxNums:%u, encryFailedCnt:%u!", what,
                    static_cast<int>(direction), rec->counters.TxNum, rec->counters.RxNum, q.failures);
    }
}

// Port matching of the send list.
void RemoveFromSend(TransportRecord *rec, uint8_t index)
{
    // The list holds an index at most once, since TransSendListInsert removes it before adding it,
    // so the search can end at the first match. Closing the gap with memmove keeps the other ports
    // in bitrate order.
    for (uint32_t i = 0; i < rec->sendCount; ++i) {
        if (rec->sendOrder[i] == index) {
            std::memmove(&rec->sendOrder[i], &rec->sendOrder[i + 1], rec->sendCount - i - 1u);
            rec->sendCount -= 1;
            return;
        }
    }
}

} // namespace

// Keeps sendOrder sorted by rising bitrate, which is the order the send steps serve the ports in.
// The port must exist in rec->ports and its bitrate must be set before the call, as the position
// is worked out here once.
void TransSendListInsert(TransportRecord *rec, uint8_t index)
{
    RemoveFromSend(rec, index);
    const uint32_t bitrate = rec->ports[index]->bitrate;
    uint32_t at = 0;
    // The strict comparison puts a port ahead of those with the same bitrate: inserting 300 into
    // 100, 300, 300 gives position 1.
    while (at < rec->sendCount && rec->ports[rec->sendOrder[at]]->bitrate < bitrate) {
        ++at;
    }
    std::memmove(&rec->sendOrder[at + 1], &rec->sendOrder[at], rec->sendCount - at);
    rec->sendOrder[at] = index;
    rec->sendCount += 1;
}

void TransSendListRemove(TransportRecord *rec, uint8_t index)
{
    RemoveFromSend(rec, index);
}

// Puts a packet at the tail of the direction's queue and starts the work on it. On 0 the queue
// owns the packet and its result; on 1 nothing was queued and the caller still owns the packet and
// must free it.
uint32_t TransPushCrypt(TransportRecord *rec, uint32_t instance, uint32_t direction, QueueBuffer *packet,
                        const TransRecvOrigin *origin)
{
    TransCryptQueue &q = QueueOf(rec, direction);
    QueueBuffer *result = nullptr;
    // Encryption writes to a buffer of its own, which takes over the packet's mark. Decryption
    // uses a second reference to the same packet, so source and result are still released
    // separately.
    if (direction == TRANS_ENCRYPT) {
        result = RtpApiAllocBuffer();
        if (result != nullptr) {
            result->protectedMark = packet->protectedMark;
        }
    } else {
        result = RtpApiAddRef(packet);
    }
    if (result == nullptr || q.func == nullptr) {
        (void)RtpApiFreeBuffer(result);
        return 1;
    }
    uint8_t index = TRANS_NO_PORT;
    // Both directions draw from this one pool of entries, so a backlog in one can leave no room
    // for the other. Only the order rings are kept per direction.
    for (uint32_t i = 0; i < TRANS_CRYPT_ENTRIES; ++i) {
        if (rec->cryptEntries[i].used == 0) {
            index = static_cast<uint8_t>(i);
            break;
        }
    }
    if (index == TRANS_NO_PORT) {
        (void)RtpApiFreeBuffer(result);
        return 1;
    }
    EncryptQueueEntry &e = rec->cryptEntries[index];
    e.used = 1;
    e.src = packet;
    e.result = result;
    // Set before the function is called, so that a state still unchanged afterwards shows that the
    // function did not take the packet.
    e.state = TRANS_STATE_HANDED;
    if (origin != nullptr) {
        e.origin = *origin;
    }
    // The ring wraps: with N entries, head N - 1 and count 1, the new index goes to slot 0.
    q.order[(q.head + q.count) % TRANS_CRYPT_ENTRIES] = index;
    q.count += 1;
    q.func(instance, q.user, direction, packet, result, &e.state);
    if (e.state != TRANS_STATE_HANDED) {
        return 0; // the queue owns both packets
    }
    TLOG(RTP_LOG_ERROR, "instance %#x %s data error", instance, direction == TRANS_ENCRYPT ? "encrypt" : "decrypt");
    (void)RtpApiFreeBuffer(result);
    // Lowering the count is enough to take the entry back out, because the next push overwrites
    // that slot. The packet itself is left alone, as the caller keeps it when 1 is returned.
    q.count -= 1; // it was the tail
    e = EncryptQueueEntry{};
    CountFailure(rec, direction, "PushEncryFailed");
    return 1;
}

// Takes the oldest finished result, which then belongs to the caller. Null can mean an empty
// queue, a head still being worked on, or a failed head; only in the last case does the queue move
// on.
QueueBuffer *TransPopCrypt(TransportRecord *rec, uint32_t direction, TransRecvOrigin *origin)
{
    TransCryptQueue &q = QueueOf(rec, direction);
    if (q.count == 0) {
        return nullptr;
    }
    const uint8_t index = q.order[q.head];
    EncryptQueueEntry &e = rec->cryptEntries[index];
    // Only the head is looked at, so a later packet that finishes first waits behind it. This is
    // what keeps packets in the order they were pushed.
    if (e.state == TRANS_STATE_PENDING) {
        return nullptr;
    }
    QueueBuffer *out = e.result;
    // Any state other than done or pending is a failure. The entry is still removed below,
    // otherwise one bad packet would block all those behind it.
    if (e.state != TRANS_STATE_DONE) {
        (void)RtpApiFreeBuffer(out);
        out = nullptr;
        TLOG(RTP_LOG_ERROR, "crypto work is not ok");
        CountFailure(rec, direction, "PopEncryFailed");
    }
    if (out != nullptr && origin != nullptr) {
        *origin = e.origin;
    }
    q.head = (q.head + 1u) % TRANS_CRYPT_ENTRIES;
    q.count -= 1;
    FreeEntry(rec, index);
    return out;
}

void TransDropCrypt(TransportRecord *rec, uint32_t direction)
{
    TransCryptQueue &q = QueueOf(rec, direction);
    // Each entry holds two packets: the result is freed here and the source by FreeEntry, which
    // also clears the entry and so has to come second.
    while (q.count != 0) {
        const uint8_t index = q.order[q.head];
        (void)RtpApiFreeBuffer(rec->cryptEntries[index].result);
        q.head = (q.head + 1u) % TRANS_CRYPT_ENTRIES;
        q.count -= 1;
        FreeEntry(rec, index);
    }
}

namespace {

// The datagrams one send step lets go, handed to the socket together (sendmmsg) instead of one
// call each: the pacing decides which packets leave in this step, the batch only how. The
// packets stay here, with their multiplex header in front, until the batch is sent.
class SendBatch {
public:
    explicit SendBatch(TransportRecord *rec) : rec_(rec) {}
    // Both send functions flush by hand before they return, which leaves nothing to do here. The
    // batch is declared after the lock object, so it is also destroyed while the transport is
    // still locked.
    ~SendBatch() { Flush(); }
    // The batch owns its packets; a copy would send and free them a second time.
    SendBatch(const SendBatch &) = delete;
    SendBatch &operator=(const SendBatch &) = delete;

    // Takes over the packet. The address is copied into the item because the message headers built
    // in Flush point at it.
    void Add(TrafficPort *port, QueueBuffer *pkt, uint32_t header, const TransSockAddr &to)
    {
        Item &it = items_[n_];
        it.port = port;
        it.pkt = pkt;
        it.header = header;
        it.to = to;
        n_ += 1;
        if (n_ == kMax) {
            Flush();
        }
    }

    void Flush()
    {
        mmsghdr msgs[kMax];
        iovec iov[kMax];
        // The name, iovec and length fields are filled in below; the control and flag fields are
        // not, so they must start at zero. Entries from n_ upwards stay unset and are never read.
        std::memset(msgs, 0, sizeof(mmsghdr) * n_);
        for (uint32_t i = 0; i < n_; ++i) {
            iov[i].iov_base = items_[i].pkt->data;
            iov[i].iov_len = items_[i].pkt->len;
            msgs[i].msg_hdr.msg_name = &items_[i].to;
            msgs[i].msg_hdr.msg_namelen = LenOf(items_[i].to);
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
        }
        uint32_t done = 0;
        // sendmmsg stops at the first datagram it cannot send and returns how many went before it.
        // With five queued and the third refused, the calls return 2, then -1 (one drop, done
        // becomes 3), then 2.
        while (done < n_) {
            const int r = sendmmsg(rec_->socket, msgs + done, n_ - done, 0);
            if (r <= 0) {
                // The datagram at done was refused (the others of the batch are tried after it).
                Dropped(r < 0 ? -1 : 0);
                done += 1;
                continue;
            }
            for (int k = 0; k < r; ++k, ++done) {
                if (msgs[done].msg_len == items_[done].pkt->len) {
                    CountSent(rec_, items_[done].pkt->len);
                    items_[done].port->sent += 1;
                    items_[done].port->TxNum += 1;
                } else {
                    Dropped(static_cast<int32_t>(msgs[done].msg_len));
                }
            }
        }
        // Sent or dropped, each packet is released here once, after the seek that made room for
        // its header is undone.
        for (uint32_t i = 0; i < n_; ++i) {
            if (items_[i].header != 0) {
                (void)OSBufferSeek(items_[i].pkt, static_cast<int32_t>(items_[i].header));
            }
            (void)RtpApiFreeBuffer(items_[i].pkt);
        }
        n_ = 0;
    }

private:
    static constexpr uint32_t kMax = 32;
    struct Item {
        TrafficPort *port;
        QueueBuffer *pkt;
        uint32_t header;
        TransSockAddr to;
    };

    void Dropped(int32_t result)
    {
        rec_->counters.TxDrop += 1;
        PrintTxDropRet(rec_->counters.TxDrop, result);
    }

    TransportRecord *rec_;
    Item items_[kMax];
    uint32_t n_ = 0;
};

// Sends from one port while the budget lasts; the cost sent.
uint64_t SendFromPort(TransportRecord *rec, TrafficPort *port, int64_t budget, bool unlimited, SendBatch &batch)
{
    uint64_t spent = 0;
    bool emptied = false;
    // The budget is tested before a packet is fetched, not against its size, so the last packet
    // may overrun it. With a budget of 1, a packet costing 10000000 still leaves;
    // TransportSendStep carries the excess over as debt.
    while (unlimited || budget > 0) {
        QueueBuffer *pkt = nullptr;
        if (port->send == nullptr || port->send(port->instance, &pkt) != 0 || pkt == nullptr) {
            emptied = true;
            break;
        }
        const bool rtcp = port->type == TRANS_PORT_RTCP;
        // A packet already marked as protected skips the queue, and so does RTCP unless
        // TransportSetRtcpEncryption turned its protection on. With no function installed, packets
        // go out as they are.
        if (pkt->protectedMark == 0 && rec->crypt[0].func != nullptr && (!rtcp || rec->rtcpProtect != 0)) {
            if (TransPushCrypt(rec, port->instance, TRANS_ENCRYPT, pkt) != 0) {
                (void)RtpApiFreeBuffer(pkt); // a packet that cannot be protected is not sent
            }
            // Runs even after a failed push, because an earlier packet may be ready by now. What
            // comes back is the oldest entry, which need not be the packet just pushed.
            pkt = TransPopCrypt(rec, TRANS_ENCRYPT);
            if (pkt == nullptr) {
                // Leaves emptied false, so waiting for the cipher counts as stopping short, not as
                // a port with nothing to send.
                break;
            }
        }
        // Read before the multiplex header goes in front, so that header is not charged to the
        // budget.
        const uint32_t payload = pkt->len;
        if (pkt->dropMark != 0) {
            // Marked to be dropped: never on the network.
            rec->counters.TxDrop += 1;
            (void)RtpApiFreeBuffer(pkt);
        } else {
            uint8_t header[kMaxHeader];
            uint32_t h = Header(rec->sendMuxLen, port->sendMuxId, header);
            if (h != 0 && OSBufferSeek(pkt, -static_cast<int32_t>(h)) == -static_cast<int32_t>(h)) {
                std::memcpy(pkt->data, header, h);
            } else {
                // From here on h means the bytes really put in front. Zero keeps the later code
                // from undoing a seek that did not take place.
                h = 0;
            }
            // The peer's address comes first if the port follows it and the address has a port
            // number, then the port's own destination, then the transport's remote address.
            const bool viaPeer = port->autoRemote != 0 && port->peer != nullptr && port->peer->addr.sin6_port != 0;
            const TransSockAddr &to = viaPeer ? port->peer->addr : (port->txAddr != nullptr ? *port->txAddr : rec->remote);
            if (rec->external != nullptr) {
                // The function gets a copy, so whatever it writes there cannot alter the stored
                // destination.
                TransSockAddr peer = to;
                QueueBuffer *handed = pkt; // the packet stays the transport's, whatever the function does
                if (rec->external(rec->owner->owner, port->instance, TRANS_EXT_SEND, &handed, &peer, &rec->local) == 0) {
                    CountSent(rec, pkt->len);
                } else {
                    rec->counters.TxDrop += 1;
                }
                if (h != 0) {
                    (void)OSBufferSeek(pkt, static_cast<int32_t>(h));
                }
                (void)RtpApiFreeBuffer(pkt);
            } else {
                batch.Add(port, pkt, h, to);
            }
        }
        // Packets marked to be dropped are charged as well. A payload of 1208 bytes costs 1208 *
        // 8000 + 336000 = 10000000, which is 1000 kbps for 10 ms.
        const uint64_t cost = kBitsPerByte * payload + kPacketOverhead;
        budget -= static_cast<int64_t>(cost);
        spent += cost;
    }
    if (!emptied) {
        g_stopsShort.fetch_add(1u, std::memory_order_relaxed);
    }
    return spent;
}

uint64_t Allowance(uint32_t kbps, uint32_t elapsedUs)
{
    // The cast must come before the product: 100000 kbps over 50000 us is 5000000000, more than 32
    // bits hold.
    return static_cast<uint64_t>(kbps) * elapsedUs;
}

} // namespace

uint64_t TransSendStopsShort()
{
    return g_stopsShort.load(std::memory_order_relaxed);
}

extern "C" uint64_t TransportSendStep(uint32_t transport, uint32_t elapsedUs, uint32_t portType)
{
    TransLocked t(transport);
    if (!t) {
        return 0;
    }
    t.rec->counters.RunCnt += 1;
    SendBatch batch(t.rec);
    uint64_t total = 0;
    for (uint32_t k = 0; k < t.rec->sendCount; ++k) {
        TrafficPort *port = t.rec->ports[t.rec->sendOrder[k]];
        if (port->type != portType) {
            t.rec->counters.TypeNotMatch += 1;
            continue;
        }
        // Without a time span or a bitrate there is no allowance to work out, so the port is
        // drained completely and its debts stay as they are.
        if (elapsedUs == 0 || port->bitrate == 0) {
            total += SendFromPort(t.rec, port, 0, true, batch);
            continue;
        }
        const uint64_t rateAllow = Allowance(port->bitrate, elapsedUs);
        const uint64_t burstAllow = Allowance(port->burst, elapsedUs);
        int64_t budget = 0;
        // debt[0] is what was sent beyond the bitrate and debt[1] beyond the burst rate. While the
        // first is below one step's allowance, the port may send up to the burst allowance;
        // otherwise the budget stays 0 and it pauses.
        if (port->debt[0] < rateAllow) {
            budget = port->debt[1] < burstAllow ? static_cast<int64_t>(burstAllow - port->debt[1])
                                                : static_cast<int64_t>(rateAllow - port->debt[0]);
        }
        const uint64_t cost = SendFromPort(t.rec, port, budget, false, batch);
        // Each step pays off one allowance, never going below 0. At 1000 kbps, burst 2000 and 10
        // ms, a step may spend 20000000 and leaves debt[0] at 10000000; the next sends nothing and
        // clears it, so the average is the bitrate.
        port->debt[0] = port->debt[0] + cost > rateAllow ? port->debt[0] + cost - rateAllow : 0;
        port->debt[1] = port->debt[1] + cost > burstAllow ? port->debt[1] + cost - burstAllow : 0;
        total += cost;
    }
    batch.Flush();
    return total;
}

// The budget is in the same thousandths of a bit, and null means no limit. It applies to each
// matching port afresh, so two ports given 10000000 may spend 20000000 together. The debts of the
// paced step are neither read nor changed.
extern "C" uint64_t TransportSendBudget(uint32_t transport, const int64_t *budget, uint32_t portType)
{
    TransLocked t(transport);
    if (!t) {
        return 0;
    }
    SendBatch batch(t.rec);
    uint64_t total = 0;
    for (uint32_t k = 0; k < t.rec->sendCount; ++k) {
        TrafficPort *port = t.rec->ports[t.rec->sendOrder[k]];
        if (port->type == portType) {
            total += SendFromPort(t.rec, port, budget != nullptr ? *budget : 0, budget == nullptr, batch);
        }
    }
    batch.Flush();
    return total;
}

// Sends the bytes exactly as given, with no multiplex header even if the transport uses one.
extern "C" uint32_t TransportSendRawto(uint32_t transport, const uint8_t *data, uint32_t len, const TransSockAddr *addr)
{
    TransLocked t(transport);
    if (!t || data == nullptr || addr == nullptr) {
        return 1;
    }
    if (SendTo(t.rec, data, len, *addr) != 0) {
        TLOG(RTP_LOG_ERROR, "Transport sendto error %d", errno);
        return 1;
    }
    return 0;
}

extern "C" uint32_t TransportSendRaw(uint32_t transport, const uint8_t *data, uint32_t len)
{
    TransLocked t(transport);
    if (!t || data == nullptr) {
        return 1;
    }
    if (t.rec->sendMuxLen == 0) {
        if (SendTo(t.rec, data, len, t.rec->remote) != 0) {
            TLOG(RTP_LOG_ERROR, "tsocket_sendto error %d", errno);
            return 1;
        }
        return 0;
    }
    const TrafficPort *first = nullptr;
    // Raw data belongs to no port, so it borrows the id of the first port, in index order, that
    // has a non-zero one.
    for (const TrafficPort *port : t.rec->ports) {
        if (port != nullptr && port->sendMuxId != 0) {
            first = port;
            break;
        }
    }
    if (first == nullptr) {
        TLOG(RTP_LOG_ERROR, "multiplexId is 0!");
        return 1;
    }
    uint8_t header[kMaxHeader];
    const uint32_t h = Header(t.rec->sendMuxLen, first->sendMuxId, header);
    // sendto takes one contiguous block, so header and data are joined in a copy. Header length 2
    // and 100 bytes of data make a datagram of 102.
    std::vector<uint8_t> buf(header, header + h);
    buf.insert(buf.end(), data, data + len);
    if (SendTo(t.rec, buf.data(), static_cast<uint32_t>(buf.size()), t.rec->remote) != 0) {
        TLOG(RTP_LOG_ERROR, "tsocket_sendto error %d", errno);
        return 1;
    }
    return 0;
}

extern "C" uint32_t TransportConfigMulitplex(uint32_t transport, uint32_t port, uint32_t flags, uint64_t id,
                                            uint32_t headerLen, uint32_t transportLen)
{
    TransLocked t(transport);
    TrafficPort *p = t && port < TRANS_PORTS ? t.rec->ports[port] : nullptr;
    if (p == nullptr) {
        return 1;
    }
    // The stream layer names the header's length only (its transport length is 0): the
    // transport then puts on and takes off a header of that length. Without this the header a
    // stream was configured with was neither written nor stripped, and every packet of a
    // multiplexed stream reached the far end's decryption and depacketising with it in front.
    const uint32_t length = transportLen != 0u ? transportLen : headerLen;
    // The id belongs to the port, but the length belongs to the whole transport, so the latest
    // call sets it for every port. Flags other than 1 and 2 change nothing and still return 0.
    if (flags == 1) {
        p->sendMuxId = id;
        t.rec->sendMuxLen = length;
    } else if (flags == 2) {
        p->recvMuxId = id;
        t.rec->recvMuxLen = length;
        // Receiving ports are filed under the low byte of their id: 0x1234 goes to 0x34.
        TransBucketPort(t.rec, static_cast<uint8_t>(port), true, static_cast<uint8_t>(id & 0xFFu));
    }
    return 0;
}

extern "C" uint32_t TransportSetBitrate(uint32_t transport, uint32_t port, uint32_t kbps)
{
    TransLocked t(transport);
    TrafficPort *p = t && port < TRANS_PORTS ? t.rec->ports[port] : nullptr;
    if (p == nullptr) {
        return 1;
    }
    p->bitrate = kbps;
    // Keeps the burst rate from falling below the bitrate. It is only ever raised here: after 800,
    // setting 300 leaves the burst at 800 until TransportSetBursty lowers it.
    p->burst = std::max(p->burst, kbps);
    // The send list is sorted by bitrate, so the port must be placed again after the change. Ports
    // without a send function are not put in the list.
    if (p->send != nullptr) {
        TransSendListInsert(t.rec, static_cast<uint8_t>(port));
    }
    return 0;
}

extern "C" uint32_t TransportSetBursty(uint32_t transport, uint32_t port, uint32_t kbps)
{
    TransLocked t(transport);
    TrafficPort *p = t && port < TRANS_PORTS ? t.rec->ports[port] : nullptr;
    if (p == nullptr) {
        return 1;
    }
    // A request below the bitrate is lifted to it: with bitrate 800, asking for 500 stores 800.
    // The log line shows the value asked for.
    p->burst = std::max(p->bitrate, kbps);
    TLOG(RTP_LOG_INFO, "%x %u", transport, kbps);
    return 0;
}

extern "C" uint32_t TransportSetDuplicate(uint32_t transport, uint32_t count)
{
    TransLocked t(transport);
    if (!t) {
        return 1;
    }
    t.rec->duplicate = count;
    TLOG(RTP_LOG_INFO, "%x %u", transport, count);
    return 0;
}

extern "C" uint32_t TransportSetEncryption(uint32_t transport, uint32_t direction, void *user, TransCryptFunc func)
{
    TransLocked t(transport);
    if (!t || (direction != TRANS_ENCRYPT && direction != TRANS_DECRYPT)) {
        return 1;
    }
    TransCryptQueue &q = QueueOf(t.rec, direction);
    q.func = func;
    q.user = user;
    // Function and user go together; if either is missing, the queue is emptied and the function
    // cleared, so later pushes are turned down. Replacing one function by another leaves the
    // queued entries in place.
    if (func == nullptr || user == nullptr) {
        TransDropCrypt(t.rec, direction);
        q.func = nullptr;
    }
    return 0;
}

extern "C" uint32_t TransportSetRtcpEncryption(uint32_t transport, uint32_t direction, void *user, TransCryptFunc func)
{
    {
        TransLocked t(transport);
        if (!t) {
            return 1;
        }
        // The inner scope releases the lock before TransportSetEncryption takes it again. That
        // call sets the same queue the other packets use, so RTCP has a switch of its own but no
        // function of its own.
        t.rec->rtcpProtect = func != nullptr && user != nullptr ? 1 : 0;
    }
    return TransportSetEncryption(transport, direction, user, func);
}

extern "C" uint32_t TransportGetBytes(uint32_t transport, uint32_t which)
{
    TransLocked t(transport);
    if (!t) {
        return 0;
    }
    // Bit 0 selects sent and bit 1 received bytes; 3 gives the sum, which wraps at 32 bits. An
    // unknown transport also gives 0.
    return (which & 1u ? t.rec->counters.TxBytes : 0u) + (which & 2u ? t.rec->counters.RxBytes : 0u);
}

extern "C" uint32_t TransportReadWindow(uint32_t transport, uint32_t which)
{
    TransLocked t(transport);
    if (!t) {
        return 0;
    }
    uint32_t n = 0;
    // Reading a window clears it, so each packet is reported once. Only the directions asked for
    // are cleared, and two readers of the same one would split its count between them.
    if (which & 1u) {
        n += t.rec->windowTx;
        t.rec->windowTx = 0;
    }
    if (which & 2u) {
        n += t.rec->windowRx;
        t.rec->windowRx = 0;
    }
    return n;
}

namespace {

// The stream number the registry keeps for an attached instance (its lock is the transport's,
// already held), or 0.
uint32_t StreamOf(uint32_t instance)
{
    RtpComInstance *slot = RtpComLock(instance);
    // Copied while the slot is held, as it must not be read after the unlock.
    const uint32_t strmNo = slot != nullptr ? slot->strmNo : 0;
    RtpComUnlock(slot);
    return strmNo;
}

void LogPorts(const TransportRecord *rec, const uint8_t *order, uint32_t count, bool recv, int localPort)
{
    for (uint32_t k = 0; k < count; ++k) {
        const TrafficPort *port = rec->ports[order[k]];
        // Disabled and RTCP ports are left out, so the per-port lines need not add up to the
        // transport's totals.
        if (port == nullptr || port->enable <= 0 || port->type == TRANS_PORT_RTCP) {
            continue;
        }
        if (recv) {
            MediaProLog(MEDIAPRO_LOG_INFO, "MP", __FILE__, __LINE__,
                        "[%s][%d]:port %d recv, stm %#x instance %#x, RxNum %u, TxNum %u", "TrafficRecvLogPrint",
                        __LINE__, localPort, StreamOf(port->instance), port->instance, port->RxNum, port->TxNum);
        } else {
            MediaProLog(MEDIAPRO_LOG_INFO, "MP", __FILE__, __LINE__,
                        "[%s][%d]:port %d send, stm %#x instance %#x, RxNum %u, TxNum %u", "TrafficSendLogPrint",
                        __LINE__, localPort, StreamOf(port->instance), port->instance, port->RxNum, port->TxNum);
        }
    }
}

} // namespace

extern "C" uint32_t TransRtpLogPrint(uint32_t transport)
{
    TransLocked t(transport);
    if (!t) {
        return 1;
    }
    const TransportRecord *rec = t.rec;
    const int localPort = ntohs(rec->local.sin6_port);
    MediaProLog(MEDIAPRO_LOG_INFO, "MP", __FILE__, __LINE__, "[%s][%d]:skt %d, port %d, RxNum %u, TxNum %u, RxDrop %u, TxDrop %u.",
                __FUNCTION__, __LINE__, rec->socket, localPort, rec->counters.RxNum, rec->counters.TxNum,
                rec->counters.RxDrop, rec->counters.TxDrop);
    LogPorts(rec, rec->recvOrder, rec->recvCount, true, localPort);
    LogPorts(rec, rec->sendOrder, rec->sendCount, false, localPort);
    return 0;
}
