// The SEC6 wire format: the data block a data packet contributes to the code (its payload, a
// 5-byte trailer, zeros to the slot) and the check packet, an RTP packet carrying one SEI NAL
// unit with a parity row, an 8-byte extension record, the length parity and the group's count.
#ifndef SEC6_FORMAT_H
#define SEC6_FORMAT_H

#include <cstddef>
#include <cstdint>

namespace sec6 {

constexpr uint32_t kSec6Slot = 1500;
constexpr uint32_t kSec6TrailerLen = 5;
constexpr uint8_t kSec6SeiH264 = 175;
constexpr uint8_t kSec6SeiH265 = 176;

// Where the payload starts: after the fixed header, the CSRC list and a header extension.
// 0 when the header does not fit in len.
uint32_t Sec6PayloadOffset(const uint8_t *rtp, uint32_t len);
// Offset of a timestamp from the base, as the trailer carries it.
uint32_t Sec6TimestampOffset(uint32_t ts, uint32_t base);
// Writes the data block of packet (index within its group, marker from the header) into the
// 1500-byte slot and returns its length (payload + 5), or 0 when the block does not fit.
uint32_t Sec6BuildDataBlock(const uint8_t *rtp, uint32_t len, uint32_t index, uint32_t baseTs, uint8_t *slot);
// The block's length alone (0 when it does not fit), and the block written without the zeros
// after it, for a slot whose bytes past the block are zero already.
uint32_t Sec6DataBlockLength(const uint8_t *rtp, uint32_t len);
uint32_t Sec6WriteDataBlock(const uint8_t *rtp, uint32_t len, uint32_t index, uint32_t baseTs, uint8_t *slot);
// Largest block length of a group and the W - 1 before it; 1500 when all are 0.
uint32_t Sec6CheckLength(const uint32_t *groupMax, uint32_t count);

// RBSP to EBSP: after two zero bytes a byte 0..3 is preceded by 0x03. Returns the length
// written, or 0 when it would exceed cap.
size_t Sec6RbspToEbsp(const uint8_t *in, size_t len, uint8_t *out, size_t cap);
// EBSP to RBSP; returns the length written (never above len).
size_t Sec6EbspToRbsp(const uint8_t *in, size_t len, uint8_t *out);

struct Sec6CheckFields {
    uint32_t window;      // W, 1..15
    uint32_t groupNo;     // 12 bits
    uint32_t chkNum;
    uint32_t index;       // this check packet's index
    uint32_t prevData;    // data packets of the previous group
    uint32_t prevCheck;   // check packets of the previous group
    uint16_t lenParity;   // low 16 bits of the length parity
    uint32_t dataCount;   // data packets of this group
};

// Builds check packet from the 12-byte header of the group's last data packet. Returns the
// packet length, or 0 when out is too small or when emulation bytes had to be inserted and the
// EBSP form exceeds 1500 bytes.
size_t Sec6BuildCheckPacket(const uint8_t *lastHeader, uint16_t seq, bool h265, const uint8_t *parity, uint32_t c,
                            const Sec6CheckFields &f, uint8_t *out, size_t cap);

// Where in a check packet its c parity bytes start (header, NAL unit header, payload type and
// size before them), and the packet finished around a parity already written there: the same
// bytes Sec6BuildCheckPacket gives, with nothing of out read outside the parity.
uint32_t Sec6CheckParityOffset(bool h265, uint32_t c);
size_t Sec6FinishCheckPacket(const uint8_t *lastHeader, uint16_t seq, bool h265, uint32_t c, const Sec6CheckFields &f,
                             uint8_t *out, size_t cap);
// Where the RBSP to EBSP conversion of in puts its 0x03 bytes: before in[at[j]], for the
// returned count of them (ascending); max + 1 when there are more than max.
size_t Sec6EmulationPoints(const uint8_t *in, size_t len, uint16_t *at, size_t max);

struct Sec6CheckView {
    Sec6CheckFields fields;
    uint32_t parityLen;
    uint32_t parityOffset; // in the cleaned copy
};
// Reads a check packet: rbsp receives the cleaned NAL unit (at least len bytes). False for
// anything that is not a well-formed SEC6 check packet of the given codec.
bool Sec6ParseCheckPacket(const uint8_t *rtp, uint32_t len, bool h265, uint8_t *rbsp, Sec6CheckView *view);

} // namespace sec6

#endif
