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

// Puts the port of index at the head of a receive multiplex bucket (mux) or an SSRC bucket.
void TransBucketPort(TransportRecord *rec, uint8_t index, bool mux, uint8_t bucket);

// Classifies one received datagram (its data and length in buf) from source and hands it on:
// address update, drop, or the matching port. The buffer stays the caller's.
void TransProcessDatagram(TransportRecord *rec, QueueBuffer *buf, const TransSockAddr &source);

#endif
