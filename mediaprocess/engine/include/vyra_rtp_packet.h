/*
 * The byte layouts the engine puts on the network or reads from it, apart from the protection
 * layers: the RTP fixed header, every RTCP packet the engine builds or parses (SR, RR, APP
 * "CTLN", generic NACK, TMMBR, TMMBN, PLI, FIR), the private 84-byte ARQ packet that travels on
 * the RTCP port and the 84-byte "ECEC" packet; the host records they unpack into and the small
 * numeric conversions (fraction lost, jitter units, DLSR, bit-rate words).
 *
 * Wire fields are big-endian, host records hold host-order values. Packers take (destination,
 * room, values) and return the bytes written, or 0 when the room is below the packet's minimum.
 * Unpackers take (packet, its length, record) and read nothing beyond that length: a packet
 * shorter than its type's minimum or than its own length field is refused.
 *
 * Used inside the engine only: nothing here is exported.
 */
#ifndef VYRA_RTP_PACKET_H
#define VYRA_RTP_PACKET_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RTP_HEADER_LEN 12u
#define RTP_VERSION 2u

/* RTCP packet types. */
#define RTCP_PT_SR 200u
#define RTCP_PT_RR 201u
#define RTCP_PT_SDES 202u
#define RTCP_PT_BYE 203u
#define RTCP_PT_APP 204u
#define RTCP_PT_RTPFB 205u
#define RTCP_PT_PSFB 206u
#define RTCP_SDES_CNAME 1u
/* Feedback formats. */
#define RTCP_FMT_NACK 1u
#define RTCP_FMT_TMMBR 3u
#define RTCP_FMT_TMMBN 4u
#define RTCP_FMT_PLI 1u
#define RTCP_FMT_FIR 4u

#define RTCP_MAX_BLOCKS 32u
#define RTCP_MAX_ITEMS 32u
#define RTCP_REPORT_BLOCK_LEN 24u

/* Packet minimums (room a packer needs, bytes an unpacker needs). */
#define RTCP_SR_MIN 28u
#define RTCP_RR_MIN 8u
#define RTCP_CTLN_MIN 12u
#define RTCP_NACK_MIN 12u
#define RTCP_PLI_LEN 12u
#define RTCP_FIR_LEN 20u
#define RTCP_TMMBX_ROOM 268u
#define RTP_ARQ_LEN 84u
#define RTP_ECEC_LEN 84u

/* ---- RTP fixed header ---------------------------------------------------------------------- */

/* The first two header bytes as they stand on the wire (low byte V/P/X/CC, high byte M/PT on
 * this little-endian machine), then host-order numbers. */
typedef struct RtpHeaderFields {
    uint16_t headerBits;
    uint16_t seq;
    uint32_t timestamp;
    uint32_t ssrc;
} RtpHeaderFields;

#define RTP_BITS_MARKER 0x8000u
#define RTP_BITS_PT_SHIFT 8u
#define RTP_BITS_PT_MASK 0x7F00u
#define RTP_BITS_EXTENSION 0x0010u

/* 0, or 1 for a null pointer or fewer than 12 bytes (the record is then untouched). */
uint32_t RtpHeaderUnpack(const uint8_t *packet, uint32_t len, RtpHeaderFields *fields);
/* Writes the 12 fixed bytes; nothing for a null pointer. */
void RtpHeaderPack(uint8_t *packet, const RtpHeaderFields *fields);

/* ---- Reports ------------------------------------------------------------------------------- */

typedef struct RtcpReportBlock {
    uint32_t ssrc;
    uint32_t lost;       /* fraction lost in the top 8 bits, cumulative lost in the low 24 */
    uint32_t extHighSeq;
    uint32_t jitter;
    uint32_t lsr;
    uint32_t dlsr;
} RtcpReportBlock;

typedef struct RtcpSenderInfo {
    uint32_t ntpMsw;
    uint32_t ntpLsw;
    uint32_t rtpTimestamp;
    uint32_t packetCount;
    uint32_t octetCount;
} RtcpSenderInfo;

/* An SR or RR from its SSRC on: what instances keep as the last SR received. */
typedef struct RtcpReportBody {
    uint32_t ssrc;
    union {
        struct {
            RtcpSenderInfo info;
            RtcpReportBlock blocks[RTCP_MAX_BLOCKS];
        } sr;
        RtcpReportBlock rrBlocks[RTCP_MAX_BLOCKS]; /* an RR has no sender information */
    } u;
} RtcpReportBody;

typedef struct RtcpReportRecord {
    uint8_t first; /* the first header byte: its low five bits count the blocks present */
    uint8_t pt;
    uint16_t length;
    RtcpReportBody body;
} RtcpReportRecord;

/* ---- Feedback ------------------------------------------------------------------------------ */

typedef struct RtcpNackItem {
    uint16_t pid;
    uint16_t blp;
} RtcpNackItem;

typedef struct RtcpTmmbItem {
    uint32_t ssrc;
    uint32_t word; /* exponent 31-26, mantissa 25-9, overhead 8-0 */
} RtcpTmmbItem;

typedef struct RtcpFirItem {
    uint32_t ssrc;
    uint8_t seq;
    uint8_t reserved[3];
} RtcpFirItem;

typedef struct RtcpFeedbackRecord {
    uint8_t first;
    uint8_t pt;
    uint16_t length;
    uint32_t senderSsrc;
    uint32_t mediaSsrc;
    union {
        RtcpNackItem nack[RTCP_MAX_ITEMS];
        RtcpTmmbItem tmmb[RTCP_MAX_ITEMS];
        RtcpFirItem fir;
        uint32_t words[196];
    } u;
} RtcpFeedbackRecord;

typedef struct RtcpCtlnItem {
    uint32_t ssrc;
    uint32_t count; /* longest run of consecutive lost packets; 8 bits on the wire */
} RtcpCtlnItem;

/* ---- Packers ------------------------------------------------------------------------------- */

/* SR with record->body.u.sr.blocks[0..n-1]; the RTP timestamp is written as 0. */
uint32_t RtcpPackSR(uint8_t *dest, uint32_t room, const RtcpReportRecord *record, uint32_t n);
/* RR with record->body.u.rrBlocks[0..n-1]. */
uint32_t RtcpPackRR(uint8_t *dest, uint32_t room, const RtcpReportRecord *record, uint32_t n);
uint32_t RtcpPackCtln(uint8_t *dest, uint32_t room, uint32_t senderSsrc, const RtcpCtlnItem *items, uint32_t n);
/* An SDES packet of one chunk: the SSRC and its CNAME item (at most 255 bytes of it), ended and
 * padded to a word; its length, or 0 when it does not fit the room. */
uint32_t RtcpPackSdesCname(uint8_t *dest, uint32_t room, uint32_t ssrc, const char *cname);
uint32_t RtcpPackNack(uint8_t *dest, uint32_t room, uint32_t senderSsrc, uint32_t mediaSsrc, const RtcpNackItem *items,
                      uint32_t n);
/* fmt 3 TMMBR or 4 TMMBN; entries of SSRC 0 are skipped; the media SSRC is written as 0. */
uint32_t RtcpPackTmmbx(uint8_t *dest, uint32_t room, uint32_t fmt, uint32_t senderSsrc, const RtcpTmmbItem *items,
                       uint32_t n);
uint32_t RtcpPackPli(uint8_t *dest, uint32_t room, uint32_t mediaSsrc);
uint32_t RtcpPackFir(uint8_t *dest, uint32_t room, uint32_t ssrc, uint8_t seq);

/* The length of the RTCP packet at the head of len bytes, or 0 when it is not one. */
uint32_t RtcpCheckPacket(const uint8_t *packet, uint32_t len);

/* ---- Unpackers: 0 / item counts; -1 refused ------------------------------------------------ */

int32_t RtcpUnpackSR(const uint8_t *packet, uint32_t len, RtcpReportRecord *record);
int32_t RtcpUnpackRR(const uint8_t *packet, uint32_t len, RtcpReportRecord *record);
/* Items read (1..32), or -1; the sender SSRC into *senderSsrc. */
int32_t RtcpUnpackCtln(const uint8_t *packet, uint32_t len, uint32_t *senderSsrc, RtcpCtlnItem *items);
int32_t RtcpUnpackNack(const uint8_t *packet, uint32_t len, RtcpFeedbackRecord *record);
/* Entries of SSRC 0 are dropped. */
int32_t RtcpUnpackTmmbx(const uint8_t *packet, uint32_t len, RtcpFeedbackRecord *record);
int32_t RtcpUnpackPli(const uint8_t *packet, uint32_t len, RtcpFeedbackRecord *record);
int32_t RtcpUnpackFir(const uint8_t *packet, uint32_t len, RtcpFeedbackRecord *record);

/* ---- ARQ and "ECEC" ------------------------------------------------------------------------ */

#define RTP_ARQ_PROBE 0u
#define RTP_ARQ_REQUEST 1u
#define RTP_ARQ_PROBE_REQUEST 0u
#define RTP_ARQ_PROBE_ANSWER 1u

typedef struct RtpArqInfo {
    uint8_t kind;      /* 0 probe, 1 retransmission request */
    uint32_t subType;  /* probe: 0 request, 1 answer */
    uint32_t timeMs;   /* probe: the requester's clock, echoed */
    uint32_t firstSeq; /* request */
    uint32_t mask;     /* request: bit i asks for firstSeq + i */
} RtpArqInfo;

typedef struct RtpEcecInfo {
    uint16_t state;
    uint8_t word[4];
    uint8_t pair[2];
    uint16_t value;
    uint8_t low;
} RtpEcecInfo;

uint32_t RtpPackArq(uint8_t *dest, uint32_t room, const RtpArqInfo *info);
/* Whether bytes 1 to 3 say "ARQ" (whatever byte 0 holds). */
int RtpIsArqPacket(const uint8_t *packet, uint32_t len);
/* 0, or 1 for anything but an 84-byte ARQ packet ("[%s][%d] Wrong ARQ format"). */
uint32_t RtpUnpackArq(const uint8_t *packet, uint32_t len, RtpArqInfo *info);
uint32_t RtpPackEcec(uint8_t *dest, uint32_t room, const RtpEcecInfo *info);
/* 0, or 1 for anything but an 84-byte "ECEC" packet. */
uint32_t RtpUnpackEcec(const uint8_t *packet, uint32_t len, RtpEcecInfo *info);

/* ---- Conversions --------------------------------------------------------------------------- */

/* trunc(percent x 256 / 100), at least 1 for a loss above 0. */
uint32_t RtcpLossFraction(float percent);
/* Tenths of a percent from a received fraction. */
uint32_t RtcpFractionToPermille(uint32_t fraction);
/* Outgoing jitter field from milliseconds. */
uint32_t RtcpJitterToUnits(uint32_t clockRate, uint32_t jitterMs);
/* Incoming: milliseconds from the field, floored to 1; with a rate of 0, previous floored to 1. */
uint32_t RtcpJitterToMs(uint32_t units, uint32_t clockRate, uint32_t previous);
/* 1/65536 s since the SR; 0 for no elapsed time. */
uint32_t RtcpDlsr(uint32_t elapsedMs);
/* The middle 32 bits of an NTP timestamp. */
uint32_t RtcpNtpMiddle(uint32_t msw, uint32_t lsw);
/* Encoding of a request of kbps kbit/s. */
uint32_t RtcpTmmbrWord(uint32_t kbps);
/* bit/s of a word; 0xFFFFFFFF when the exponent or the shift overflows 32 bits. */
uint32_t RtcpTmmbrBitrate(uint32_t word);
/* kbit/s of a word by the 1000-or-1024 rule. */
uint32_t RtcpTmmbrKbps(uint32_t word);

#ifdef __cplusplus
}
#endif

#endif
