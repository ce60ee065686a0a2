// Keep-alives of a session, so that a firewall keeps the media path open while nothing flows:
// the NAT keep-alive (an "ECEC" packet on each transport that lacks traffic one way), and the H.460 keep-alive, a short RTP packet of the session's first
// send stream sent to the far end every interval.
#ifndef STRM_KEEPALIVE_H
#define STRM_KEEPALIVE_H

#include <stdint.h>

#include "strm_model.h"

// The NAT keep-alive ("SNP") interval of every set-up session of the user, in seconds (0: off);
// a session timer already running keeps its period. 0, or 1 "Not found user %u".
uint32_t StreamSsnConfigSnp(uint32_t userId, uint32_t intervalSeconds);
// The engine's H.460 mode: 0 until a keep-alive is configured, then 2 (keep-alives are sent).
uint32_t StrmGetH460Mode();
void StrmSetH460Mode(uint32_t mode);
// Stores the record's address, payload type and multiplex id in the user's session of the media
// type and replaces its keep-alive timer by one of the record's interval (none for 0); 0, 1.
uint32_t StreamSsnConfigKeepAlive(uint32_t userId, uint32_t mediaType, const MediaProcessKeepAliveParam *param);
// One keep-alive of the session (the timer's work); under the stream lock.
void StrmSessionH460KeepAlive(StrmSession *session);
// At the enable of a stream: with an interval set and no timer running yet, one NAT keep-alive
// now and the session's timer for the next ones. Under the stream lock.
void StrmStartNatKeepAlive(StrmSession *session);
// One NAT keep-alive of the session: on each RTP transport that received nothing since the last
// one (mode 1) or received but sent nothing (mode 2), and on each RTCP transport (mode 2 when it
// received, else 1); the read counters are cleared. Under the stream lock.
void StrmSessionNatKeepAlive(StrmSession *session);

#endif
