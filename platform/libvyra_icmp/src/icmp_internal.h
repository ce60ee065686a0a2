// Inside the ICMP echo library: what its tests and fuzz target reach.
#ifndef VYRA_ICMP_INTERNAL_H
#define VYRA_ICMP_INTERNAL_H

#include <cstddef>
#include <cstdint>

// Where the echo header of one received datagram starts, as a socket of the family and kind
// (raw or datagram) finds it: its offset, or -1 when the datagram is too short to hold one.
long VyraIcmpReplyOffset(int family, bool raw, const uint8_t *buf, size_t n);

#endif
