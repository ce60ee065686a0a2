// The non-socket mode of the aux session: its RTP and RTCP packets travel through four queues of
// the application (RTP and RTCP receive, RTP and RTCP send) instead of sockets, through external
// functions on the session's transports.
#ifndef STRM_NONSOCKET_H
#define STRM_NONSOCKET_H

#include <stdint.h>

#include "vyra_rtp_transport.h"

#define STRM_NONSOCKET_QUEUES 4u

// Stores the queue ids (RTP receive, RTCP receive, RTP send, RTCP send) in the user's aux
// session, makes the stream's transports when it has none and registers the queue functions on
// them (enable) or removes them; 0, 1.
uint32_t StreamSsnEnableNonSocketMode(uint32_t userId, uint32_t strmNo, uint8_t enable, const uint32_t *queues);

// The transports' external functions (owner: the session).
uint32_t StrmAuxRtpNonSocketSndRecv(void *owner, uint32_t instance, uint32_t op, QueueBuffer **packet,
                                    TransSockAddr *peer, const TransSockAddr *local);
uint32_t StrmAuxRtcpNonSocketSndRecv(void *owner, uint32_t instance, uint32_t op, QueueBuffer **packet,
                                     TransSockAddr *peer, const TransSockAddr *local);

#endif
