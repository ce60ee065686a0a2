// What the RTCP packers and unpackers share.
#ifndef RTCP_PACKET_INTERNAL_H
#define RTCP_PACKET_INTERNAL_H

#include <stdint.h>

// Writes the 4-byte common header: version 2, count or format, type, length in words - 1.
void RtcpPutHeader(uint8_t *dest, uint32_t count, uint32_t pt, uint32_t bytes);
// Checks the packet at the head of len bytes against its type and a minimum: version 2, type
// pt, its length field's bytes within len and at least min. Its length, or 0.
uint32_t RtcpCheckHeader(const uint8_t *packet, uint32_t len, uint32_t pt, uint32_t min);

#endif
