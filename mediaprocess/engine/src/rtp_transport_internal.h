// What the transport's files share: the record of a locked transport slot and its log.
#ifndef RTP_TRANSPORT_INTERNAL_H
#define RTP_TRANSPORT_INTERNAL_H

#include "vyra_rtp_transport.h"

#define TLOG(level, format, ...) \
    RtpLog(RTP_LOG_TRANSPORT, level, "[%s][%d] " format, __FUNCTION__, __LINE__, ##__VA_ARGS__)

// The locked slot and record of a live transport, or null (logged "Invaild context" or
// "Invaild pstTrans"; nothing held).
struct TransLocked {
    RtpComInstance *slot = nullptr;
    TransportRecord *rec = nullptr;
    explicit TransLocked(uint32_t transport);
    ~TransLocked();
    TransLocked(const TransLocked &) = delete;
    TransLocked &operator=(const TransLocked &) = delete;
    explicit operator bool() const { return rec != nullptr; }
};

// Called (outside the list's lock) whenever the list of network instances changes: a transport
// made or freed, a socket bound or its receive mode changed; so that whoever waits on the sockets
// looks at the list again. Null: nobody.
void TransportSetNetworkChangeHook(void (*hook)());

// Puts the port of index at the head of a receive multiplex bucket (mux) or an SSRC bucket.
void TransBucketPort(TransportRecord *rec, uint8_t index, bool mux, uint8_t bucket);

// Classifies one received datagram (its data and length in buf) from source and hands it on:
// address update, drop, the decryption queue or the matching port. True when the decryption
// queue took the buffer; otherwise it stays the caller's.
bool TransProcessDatagram(TransportRecord *rec, QueueBuffer *buf, const TransSockAddr &source);

// The send list, kept ordered by bitrate (smallest first).
void TransSendListInsert(TransportRecord *rec, uint8_t index);
void TransSendListRemove(TransportRecord *rec, uint8_t index);
// Hands a packet to the protection function of a direction, with the origin of a received one;
// 0 when the queue owns it, 1 when the push failed (the packet stays the caller's).
uint32_t TransPushCrypt(TransportRecord *rec, uint32_t instance, uint32_t direction, QueueBuffer *packet,
                        const TransRecvOrigin *origin = nullptr);
// The result of the oldest entry when it is finished, in the order the packets entered, and the
// origin it was pushed with; none while the oldest is still in progress (a failed one is dropped).
QueueBuffer *TransPopCrypt(TransportRecord *rec, uint32_t direction, TransRecvOrigin *origin = nullptr);
// Frees every pending entry of a direction.
void TransDropCrypt(TransportRecord *rec, uint32_t direction);

// How many sends from a port, counted for the process, ended while the port may still hold
// packets: the send pass goes on at its own pace until a pass leaves none behind.
uint64_t TransSendStopsShort();

#endif
