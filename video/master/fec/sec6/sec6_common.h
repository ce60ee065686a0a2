// Small stateless readers shared by the SEC6 encoder and decoder: RTP and NAL headers, telling
// the packets that start an I picture, 16-bit sequence distance and big-endian fields. Every
// reader takes the packet's length and never reads past it.
#ifndef SEC6_COMMON_H
#define SEC6_COMMON_H

#include <cstddef>
#include <cstdint>

namespace sec6 {

// 12, or 16 + 4 x the extension's length when the extension bit is set (the CSRC list is not
// counted; the extension header sits after it). 0 for a null packet, or when the extension
// header lies beyond len.
uint32_t SEC6_GetRtpHeadLen(const uint8_t *rtp, uint32_t len);
// NAL type of the payload (after header, CSRC list and extension); inside a STAP-A / FU-A the
// inner type, or 24 / 28 when that byte lies beyond len; 0 when the payload does.
uint32_t SEC6_GetH264NalType(const uint8_t *rtp, uint32_t len);
// As above for H.265: aggregation packets (48) and fragmentation units (49).
uint32_t SEC6_GetH265NalType(const uint8_t *rtp, uint32_t len);
// The byte after the one-byte (H.264) or two-byte (H.265) NAL header; 0 beyond len.
uint32_t SEC6_GetH264SeiPt(const uint8_t *rtp, uint32_t len);
uint32_t SEC6_GetH265SeiPt(const uint8_t *rtp, uint32_t len);
// 1 when the NAL unit after the fixed header and csrcBytes starts an I picture (IDR slice or
// parameter set, also inside an FU-A / FU or as the first unit of an aggregation packet; for
// H.264 also type 30 with bit 0x40 of its second byte); 1 for a null packet; 0 otherwise.
uint32_t Sec6Judge264IdrFrame(const uint8_t *rtp, uint32_t len, uint32_t csrcBytes, uint32_t channel);
uint32_t Sec6Judge265IdrFrame(const uint8_t *rtp, uint32_t len, uint32_t csrcBytes, uint32_t channel);
// a - b as 16-bit sequence numbers, in -32768 .. 32768.
int32_t GetSec6DifSN(uint16_t a, uint16_t b);
uint32_t BufferToUWord32(const uint8_t *p);
void AssignUWord32ToBuffer(uint8_t *p, uint32_t value);
void AssignUWord16ToBuffer(uint8_t *p, uint32_t value);
// n zeroed bytes from new[] (nullptr when memory is short), for the channels' rings and work areas.
// Zeroed in one memset: a value-initialised array is written a byte at a time by unoptimised and
// checked code, and every decoder channel set-up paid that over its whole column ring.
uint8_t *Sec6NewZeroedBytes(size_t n);

} // namespace sec6

#endif
