// The traffic ports of a transport: attach, detach, enable, types and multiplex ids.
#include <cstring>
#include <new>

#include "rtp_transport_internal.h"

// Ties instances to a transport's record: an instance's slot number picks its entry in ports, and
// that index then links it into the receive order, the send list and the hash buckets that the
// receive code walks. Attaching also makes the instance share the transport's lock, and detaching
// gives back the lock it had before. Except for the destructor path, the entry points reach the
// record through TransLocked, which holds the slot's lock until its scope ends, so a result must
// be tested before rec is used.
TransLocked::TransLocked(uint32_t transport)
{
    slot = RtpComLock(transport);
    if (slot == nullptr) {
        TLOG(RTP_LOG_ERROR, "Invaild context");
        return;
    }
    rec = static_cast<TransportRecord *>(slot->object);
    if (rec == nullptr) {
        TLOG(RTP_LOG_ERROR, "Invaild pstTrans");
        RtpComUnlock(slot);
        // Clearing slot keeps the destructor from unlocking a second time.
        slot = nullptr;
    }
}

TransLocked::~TransLocked()
{
    if (slot != nullptr) {
        RtpComUnlock(slot);
    }
}

namespace {

// The whole id is compared, not just the table entry: two ids whose slots are equal modulo
// TRANS_PORTS land on the same entry, and only the one that attached is found.
TrafficPort *PortOf(TransportRecord *rec, uint32_t instance)
{
    TrafficPort *port = rec->ports[RtpComSlotOf(instance) % TRANS_PORTS];
    return port != nullptr && port->instance == instance ? port : nullptr;
}

// Takes the port out of the bucket list whose head is head.
void Unlink(TransportRecord *rec, uint8_t *head, uint8_t index, bool mux)
{
    // at points to the byte that holds the link, so the head and an inner link are changed the
    // same way. With 5, 2, 9 in a bucket, removing 2 writes 9 into the next field of port 5. Each
    // index met is looked up in ports, so a port must leave its buckets before its entry is
    // cleared.
    uint8_t *at = head;
    while (*at != TRANS_NO_PORT) {
        TrafficPort *p = rec->ports[*at];
        if (*at == index) {
            *at = mux ? p->muxNext : p->ssrcNext;
            return;
        }
        at = mux ? &p->muxNext : &p->ssrcNext;
    }
}

// One peer address can be shared by several ports; refs counts them and the last one to let go
// frees it. A port without a peer is left as it is.
void ReleasePeer(TrafficPort *port)
{
    TransPeerAddr *peer = port->peer;
    port->peer = nullptr;
    if (peer != nullptr && --peer->refs == 0) {
        delete peer;
    }
}

} // namespace

// Puts the port at the head of a bucket (taking it out of the one it was in).
void TransBucketPort(TransportRecord *rec, uint8_t index, bool mux, uint8_t bucket)
{
    TrafficPort *port = rec->ports[index];
    uint8_t *heads = mux ? rec->muxBucket : rec->ssrcBucket;
    uint8_t &inFlag = mux ? port->inMux : port->inSsrc;
    if (inFlag != 0) {
        // The port does not record which bucket it is in, so all 256 are searched. Left in the old
        // one, it would be in two lists that share a single next field.
        for (uint32_t b = 0; b < 256; ++b) {
            Unlink(rec, &heads[b], index, mux);
        }
    }
    (mux ? port->muxNext : port->ssrcNext) = heads[bucket];
    heads[bucket] = index;
    inFlag = 1;
}

extern "C" uint32_t TransportAttach(uint32_t transport, uint32_t instance, TransRecvFunc recv, TransSendFunc send,
                                   TransNotifyFunc notify)
{
    OsMutex *lock = nullptr;
    {
        TransLocked t(transport);
        if (!t) {
            return 1;
        }
        // The lock pointer is kept past this block. The transport is unlocked before the instance
        // is locked below, so the two locks are not held together here.
        lock = t.slot->lock;
        // A repeated attach succeeds but changes nothing: the callbacks of the first one stay in
        // force.
        if (PortOf(t.rec, instance) != nullptr) {
            return 0;
        }
    }
    OsMutex *ownLock = nullptr;
    if (RtpComInstance *user = RtpComLock(instance)) {
        ownLock = user->lock;
        RtpComUnlock(user);
    }
    // The instance shares the transport's lock from now on.
    if (ownLock == nullptr || RtpComSetSync(instance, lock) != 0) {
        TLOG(RTP_LOG_ERROR, "RtpComSetSync error user=%x", instance);
        return 1;
    }
    TransLocked t(transport);
    if (!t) {
        return 1;
    }
    const uint8_t index = static_cast<uint8_t>(RtpComSlotOf(instance) % TRANS_PORTS);
    // Checked again because the transport was unlocked in between and another thread may have
    // attached the same instance.
    if (PortOf(t.rec, instance) != nullptr) {
        return 0;
    }
    // The entry belongs to another instance whose slot gives the same index; it is not displaced.
    if (t.rec->ports[index] != nullptr) {
        TLOG(RTP_LOG_ERROR, "TransportAllocTrafficPort failed");
        return 1;
    }
    auto *port = new (std::nothrow) TrafficPort();
    if (port == nullptr) {
        TLOG(RTP_LOG_ERROR, "TransportAllocTrafficPort failed");
        return 1;
    }
    port->instance = instance;
    port->ownLock = ownLock;
    port->recv = recv;
    port->send = send;
    port->notify = notify;
    port->muxNext = TRANS_NO_PORT;
    port->ssrcNext = TRANS_NO_PORT;
    const uint32_t type = RtpComTypeOf(instance);
    if (type == RTP_COM_TYPE_RTCP) {
        // txAddr is a pointer, so a port aimed at remote follows every later change of it, while
        // one aimed at its own entry does not. The choice is made at attach: setting txFlag
        // afterwards does not redirect this port.
        port->txAddr = t.rec->txFlag != 0 ? &t.rec->txAddr[index] : &t.rec->remote;
        port->type = TRANS_PORT_RTCP;
    } else if (type == RTP_COM_TYPE_RTP) {
        port->txAddr = &t.rec->txAddr[index];
    } else {
        port->txAddr = &t.rec->remote;
        port->type = TRANS_PORT_RTCP;
    }
    // The entry is filled before the index goes into the lists, since those who walk them look the
    // port up by index.
    t.rec->ports[index] = port;
    if (recv != nullptr) {
        // Receive order is attach order; a packet that no bucket settles is offered to the ports
        // in this sequence.
        t.rec->recvOrder[t.rec->recvCount++] = index;
        t.rec->counters.Recventry += 1;
    }
    if (send != nullptr) {
        t.rec->counters.Sendentry += 1;
        TransSendListInsert(t.rec, index);
    }
    return 0;
}

namespace {

// Takes the instance's port out of the record; false when it has none. *ownLock: the lock the
// instance had before it shared the transport's.
bool DetachPort(TransportRecord *rec, uint32_t instance, OsMutex **ownLock)
{
    TrafficPort *port = PortOf(rec, instance);
    if (port == nullptr) {
        return false;
    }
    const uint8_t index = static_cast<uint8_t>(RtpComSlotOf(instance) % TRANS_PORTS);
    // Both kinds of bucket are cleared while the entry still points to the port, because Unlink
    // reads the next field through it.
    for (uint32_t b = 0; b < 256; ++b) {
        Unlink(rec, &rec->muxBucket[b], index, true);
        Unlink(rec, &rec->ssrcBucket[b], index, false);
    }
    for (uint32_t i = 0; i < rec->recvCount; ++i) {
        if (rec->recvOrder[i] == index) {
            // Closes the gap and keeps the order of the rest: with 4, 7, 9 and count 3, removing 7
            // at i = 1 moves 3 - 1 - 1 = 1 entry and leaves 4, 9.
            std::memmove(&rec->recvOrder[i], &rec->recvOrder[i + 1], rec->recvCount - i - 1u);
            rec->recvCount -= 1;
            rec->counters.Recventry -= 1;
            break;
        }
    }
    if (port->send != nullptr) {
        rec->counters.Sendentry -= 1;
        TransSendListRemove(rec, index);
    }
    // A zero family marks the entry as unused, so an address update from the network passes over
    // it.
    std::memset(&rec->txAddr[index], 0, sizeof(TransSockAddr));
    ReleasePeer(port);
    rec->ports[index] = nullptr;
    *ownLock = port->ownLock;
    delete port;
    return true;
}

} // namespace

extern "C" uint32_t TransportDetach(uint32_t transport, uint32_t instance)
{
    // Filled by DetachPort and used after the block, when the transport's lock has been released.
    OsMutex *ownLock = nullptr;
    {
        TransLocked t(transport);
        if (!t || !DetachPort(t.rec, instance, &ownLock)) {
            return 1;
        }
    }
    // The instance is guarded by its own lock again.
    (void)RtpComSetSync(instance, ownLock);
    return 0;
}

// Works on the slots directly instead of through TransLocked, because the lock is already held on
// this path. Does nothing when the instance has no port.
extern "C" void TransportDetachFromDestructor(uint32_t transport, uint32_t instance)
{
    RtpComInstance *user = RtpComSlotFromDestructor(instance);
    RtpComInstance *slot = RtpComSlotFromDestructor(transport);
    // An attached instance shares the transport's lock, which its destructor's caller holds;
    // another lock means it is not attached there.
    if (user == nullptr || slot == nullptr || slot->object == nullptr || slot->lock != user->lock) {
        return;
    }
    OsMutex *ownLock = nullptr;
    if (DetachPort(static_cast<TransportRecord *>(slot->object), instance, &ownLock)) {
        RtpComRebindFromDestructor(instance, ownLock);
    }
}

extern "C" int TransportIsAttached(uint32_t transport, uint32_t instance)
{
    TransLocked t(transport);
    return t && PortOf(t.rec, instance) != nullptr ? 1 : 0;
}

extern "C" uint32_t TransportUserControl(uint32_t transport, uint32_t instance, uint8_t on)
{
    TransLocked t(transport);
    TrafficPort *port = t ? PortOf(t.rec, instance) : nullptr;
    if (port == nullptr) {
        return 1;
    }
    // A count, not a flag: two calls with on need two with off, and the receive code offers
    // packets to the port only while it is above zero.
    port->enable += on != 0 ? 1 : -1;
    return 0;
}

extern "C" uint32_t TransportSetPortType(uint32_t transport, uint32_t instance, uint32_t type)
{
    TransLocked t(transport);
    TrafficPort *port = t ? PortOf(t.rec, instance) : nullptr;
    if (port == nullptr) {
        TLOG(RTP_LOG_ERROR, "TransportSetPortType Invaild context,user=[0x%#x],type=%u", instance, type);
        return 1;
    }
    port->type = type;
    return 0;
}

extern "C" uint32_t TransportSetMultiplexLen(uint32_t transport, uint32_t sendLen, uint32_t recvLen)
{
    TransLocked t(transport);
    if (!t) {
        return 1;
    }
    // Stored unchecked. The receive code strips a header only for a length of 2 or 4.
    t.rec->sendMuxLen = sendLen;
    t.rec->recvMuxLen = recvLen;
    return 0;
}

extern "C" uint32_t TransportSetPortMuxId(uint32_t transport, uint32_t instance, uint64_t sendId, uint64_t recvId)
{
    TransLocked t(transport);
    TrafficPort *port = t ? PortOf(t.rec, instance) : nullptr;
    if (port == nullptr) {
        return 1;
    }
    port->sendMuxId = sendId;
    port->recvMuxId = recvId;
    // The low byte of the receive id picks the bucket: 0x1234 goes to 0x34, together with 0x0534.
    // Before decryption the receive code compares the whole id to tell such ports apart.
    TransBucketPort(t.rec, static_cast<uint8_t>(RtpComSlotOf(instance) % TRANS_PORTS), true,
                    static_cast<uint8_t>(recvId & 0xFFu));
    return 0;
}

#define TRANS_FLAG_SETTER(name, field)                          \
    extern "C" uint32_t name(uint32_t transport, uint8_t on)    \
    {                                                           \
        TransLocked t(transport);                               \
        if (!t) {                                               \
            return 1;                                           \
        }                                                       \
        t.rec->field = on;                                      \
        return 0;                                               \
    }
// txFlag is read when an RTCP port attaches. paused makes the receive step return without reading.
// blockFlag makes it wait for the socket and read at most one datagram per call.
TRANS_FLAG_SETTER(TransportSetTxFlag, txFlag)
TRANS_FLAG_SETTER(TransportSetRecvPaused, paused)
TRANS_FLAG_SETTER(TransportSetBlockFlag, blockFlag)

extern "C" uint32_t TransportRegSendRecv(uint32_t transport, TransExternalFunc func)
{
    TransLocked t(transport);
    if (!t) {
        return 1;
    }
    // While a function is set, datagrams are received from it instead of the socket; null goes
    // back to the socket.
    t.rec->external = func;
    return 0;
}

extern "C" uint32_t TransportSetDecryptRetry(uint32_t transport, uint8_t on)
{
    TLOG(RTP_LOG_INFO, "SetDecryptRetry:%u", static_cast<unsigned>(on));
    TransLocked t(transport);
    if (!t) {
        return 1;
    }
    // When on, a packet that no port claims before decryption is decrypted for the first enabled
    // receive port instead of being dropped.
    t.rec->decryptRetry = on;
    return 0;
}

extern "C" uint32_t TransportSetSpecifyAddr(uint32_t transport, const uint8_t *ports, uint32_t count,
                                           const TransSockAddr *addr)
{
    TransLocked t(transport);
    if (!t || addr == nullptr || (ports == nullptr && count != 0)) {
        return 1;
    }
    // An empty list succeeds without touching remote.
    if (count == 0) {
        return 0;
    }
    // Starts with no references; each port that takes it below adds one.
    auto *peer = new (std::nothrow) TransPeerAddr{*addr, 0};
    if (peer == nullptr) {
        TLOG(RTP_LOG_ERROR, "Invaild peerAddr");
        return 1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Indexes out of range or without a port are skipped, not treated as errors.
        TrafficPort *port = ports[i] < TRANS_PORTS ? t.rec->ports[ports[i]] : nullptr;
        if (port == nullptr) {
            continue;
        }
        ReleasePeer(port);
        port->peer = peer;
        peer->refs += 1;
    }
    // Changes even when no listed port exists, and with it the destination of ports whose txAddr
    // points at remote.
    t.rec->remote = *addr;
    if (peer->refs == 0) {
        delete peer; // no listed port exists
    }
    return 0;
}

extern "C" uint32_t TransportSetAutoRemoteAddress(const TransAutoRemote *param)
{
    if (param == nullptr) {
        return 1;
    }
    {
        TransLocked t(param->transport);
        TrafficPort *port = t && param->port < TRANS_PORTS ? t.rec->ports[param->port] : nullptr;
        if (port == nullptr) {
            return 1;
        }
        // The block releases the lock before TransportSetSpecifyAddr takes it again for the
        // address.
        port->autoRemote = param->flag;
    }
    const uint8_t index = static_cast<uint8_t>(param->port);
    return TransportSetSpecifyAddr(param->transport, &index, 1, &param->addr);
}

extern "C" uint32_t TransportNotifyPorts(uint32_t transport, uint32_t value)
{
    TransLocked t(transport);
    if (!t) {
        return 1;
    }
    for (TrafficPort *port : t.rec->ports) {
        if (port != nullptr && port->notify != nullptr) {
            // The callback runs with the transport's lock held.
            port->notify(port->instance, value);
        }
    }
    return 0;
}

extern "C" uint32_t TransportNotifiedPortCount(uint32_t transport)
{
    // An unknown transport also gives 0, so the result does not tell it from one without notify
    // callbacks.
    TransLocked t(transport);
    if (!t) {
        return 0;
    }
    uint32_t n = 0;
    for (TrafficPort *port : t.rec->ports) {
        n += port != nullptr && port->notify != nullptr ? 1u : 0u;
    }
    return n;
}

extern "C" uint32_t TransportGetCounters(uint32_t transport, TransCounters *out)
{
    TransLocked t(transport);
    if (!t || out == nullptr) {
        return 1;
    }
    *out = t.rec->counters;
    return 0;
}
