// Inside the payload packer: the channel state (block 1), the helpers its pack and unpack
// halves share, and the clock seam of the I-frame request.
#ifndef RFC3984_INTERNAL_H
#define RFC3984_INTERNAL_H

#include <cstdint>

#include "rfc3984.h"

struct Rfc3984PackParams {
    uint32_t udwFrmRate;
    uint32_t udwPreTimeStamp; // 0xFFFFFFFF before the first input
    uint32_t udwCurTimeStamp;
    uint32_t udwCurMarker;
    uint32_t udwRfcMode;
    uint32_t udwPackSeqNo; // 0xFFFFFFFF: not yet seeded
    uint32_t udwRtpCC;     // configured
    uint32_t udwCurRtpCC;  // of the packet being built
};

struct Rfc3984LinkEntry {
    uint8_t *pucBuf;
    int32_t sdwBufLen;
    int32_t sdwNalLen;
    uint32_t udwTimeStamp;
    uint32_t udwMarker;
    uint32_t eInType;
};

struct RFC3984_PACKET_LINK {
    int32_t sdwPackNum;
    int32_t sdwPackLen;
    uint32_t udwStartOffset; // read index
    uint32_t udwMaxOffset;   // write index
    Rfc3984LinkEntry astEntry[RFC3984_LINK_NUM];
};

// The eight counters, in the order of the status record.
enum Rfc3984Counter : uint32_t {
    kCntGetBuf,
    kCntRtnBuf,
    kCntFuCopy,
    kCntStapSplit,
    kCntFuBroken,
    kCntDiscard,
    kCntLostPkt,
    kCntPacsi,
    kCntNum
};

struct Rfc3984Mgnt {
    uint32_t udwChn;
    uint32_t udwDecNo;
    uint32_t udwChnSwitch;
    uint32_t eChnType;
    uint32_t eInType;
    uint32_t udwProtocol;
    uint32_t udwMaxPackSize;
    uint32_t bStartFwd; // the held start of a fragmented unit went to the consumer
    Rfc3984PackParams stPackParams;
    Rfc3984PackParams *pPackParams;
    uint8_t *pucStapBuf;
    uint32_t udwStapLen;
    uint32_t udwStapNalNum;
    uint32_t bEnableFuANum;
    RFC3984_PACKET_LINK stLink;
    RFC3984_PACKET_LINK *pstLink;
    uint32_t frameSeq;
    uint8_t *pucFuBuf;    // reassembly buffer of the unpack side
    uint32_t udwFuLen;    // its reassembled length
    uint32_t bFuPending;  // a fragmented unit is open
    uint32_t udwOutSeqNo; // 16 bits; 0xFFFFFFFF: not yet seeded
    uint32_t udwPreSeqNo; // 0xFFFFFFFF before the first packet
    uint32_t udwLastFrameWord;
    uint8_t aucRtpHead[RFC3984_RTP_HEAD_LEN];
    uint32_t audwCnt[kCntNum];
    VidEcPrintFxn pfnPrint;
    uint32_t udwDebugLevel;
    Rfc3984RtnStmBufFxn rtnStmBuf;
    Rfc3984GetFreeRtpBufFxn getFreeRtpBuf;
    Rfc3984SndFullRtpBufFxn sndFullRtpBuf;
    uint32_t udwLastIReqTime;
    uint32_t bIReqPending;
};

// The channel's print function at a debug level.
#define RFC_PRINT(m, level, ...)                                                        \
    do {                                                                                \
        if ((m)->pfnPrint != nullptr && (m)->udwDebugLevel >= (level)) {                \
            (m)->pfnPrint(__VA_ARGS__);                                                 \
        }                                                                               \
    } while (0)

namespace rfc3984 {

inline uint16_t Be16(const uint8_t *p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline void PutBe16(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline uint32_t Be32(const uint8_t *p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
inline void PutBe32(uint8_t *p, uint32_t v)
{
    PutBe16(p, v >> 16);
    PutBe16(p + 2, v);
}
inline uint32_t CcOf(const uint8_t *rtp)
{
    return rtp[0] & 0x0Fu;
}
inline uint32_t MarkerOf(const uint8_t *rtp)
{
    return (rtp[1] >> 7) & 1u;
}
uint32_t FrameWordOf(const uint8_t *rtp);

// Buffer moves, counted: every obtained buffer leaves through Return or Send.
void Return(Rfc3984Mgnt *m, uint8_t *buf, int32_t len);
int32_t Send(Rfc3984Mgnt *m, uint8_t *buf, int32_t len, uint32_t frameWord);
// A free RTP buffer of at least need bytes (its real size in *size), else null with nothing kept.
uint8_t *GetRtpBuf(Rfc3984Mgnt *m, uint32_t *size, uint32_t need);

// Pack side.
int32_t PackProcess(Rfc3984Mgnt *m, uint8_t *data, int32_t len, uint32_t fuaNum);
int32_t SendOneRtp(Rfc3984Mgnt *m, uint8_t *data, int32_t len, uint32_t inType, uint32_t timestamp,
                   uint32_t marker);
int32_t PackLinkBufProc(Rfc3984Mgnt *m);
// Unpack side.
int32_t UnPackProcessH264(Rfc3984Mgnt *m, uint8_t *data, int32_t len);
int32_t UnPackProcessH265(Rfc3984Mgnt *m, uint8_t *data, int32_t len);
// Forgets an open fragmented unit: the output sequence skips one, a held buffer goes back.
void DropPendingFu(Rfc3984Mgnt *m);

}  // namespace rfc3984

uint32_t Rfc3984IFrameReq(Rfc3984Mgnt *m, uint32_t lossFlag);
int32_t Rfc3984Clear(Rfc3984Mgnt *m);

// ---- Seams for the tests ---------------------------------------------------------------------
// The millisecond clock of the I-frame request hold-off (null: JBXV_CLK_getltime).
void Rfc3984SeamSetClock(uint32_t (*clock)());

#endif
