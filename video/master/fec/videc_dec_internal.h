// Inside the VidEc decoder: the handle, the channel manager and the matrix store that live in the
// caller's three memory blocks, and the scheme decoders that the packet entry dispatches to.
#ifndef VIDEC_DEC_INTERNAL_H
#define VIDEC_DEC_INTERNAL_H

#include <cstdint>

#include "videc_enc_internal.h"
#include "videc_frame_word.h"

namespace videc {

// The scheme an H.264/H.265 channel follows (the sender may change it at any packet).
enum H264EcType : uint16_t {
    H264_EC_TYPE_NONE = 0,
    H264_EC_TYPE_HD = 1,
    H264_EC_TYPE_TND = 2,
    H264_EC_TYPE_STND = 3,
    H264_EC_TYPE_RS = 4,
};

constexpr unsigned kHdMaxPkts = 512;
constexpr unsigned kTndItems = 44;
constexpr unsigned kTndMaxData = 36;
constexpr unsigned kRingItems = 88;
constexpr unsigned kChkItems = 256;
constexpr unsigned kScratchLen = 4100;
constexpr uint32_t kFrameStepDefault = 3003;
constexpr unsigned kStndCols = 36;
constexpr unsigned kStndRows = 256;
constexpr unsigned kVirtTabLen = 2048;
constexpr unsigned kRsMaxData = 40;
constexpr unsigned kRsMaxRows = 52;
constexpr unsigned kRsMaxErasures = kRsMaxChk + 1;

// One held packet of TND, of the STND/RS ring or a check packet.
struct EcDecTndPktItem {
    uint8_t *pucNalu;    // first payload byte after the RTP header and CSRCs (a check: its XOR data)
    int32_t sdwNaluLth;  // a check: the XOR data's length
    uint8_t *pucRtp;
    int32_t sdwRtpLth;
    uint8_t ucValid;
    uint8_t ucRecv;      // 0 for a recovered or virtual packet
    uint8_t ucMarker;    // a check keeps its marker parity here
    uint8_t ucNalType;   // 6 for a check packet
    uint16_t uwSeq;
    uint32_t udwChkLen;  // a check: the length field of its trailer
    int32_t sdwIdx;      // -1 when empty
    uint32_t udwTs;
    uint32_t udwGap;
    uint8_t ucFlag;      // low nibble: unused mark; bit 4: group-end mark
    uint8_t ucPtSizeLen;
    uint16_t uwPtSize;
};
constexpr uint8_t kFlagUnused = 0x01;
constexpr uint8_t kFlagGroupEnd = 0x10;

struct HdEntry {
    uint8_t *pucRtp;
    uint32_t udwRtpLth;
    uint8_t *pucNalu;
    uint32_t udwNaluLth;
    uint32_t udwGap;
};

// A check matrix: D data columns, C real checks, rows C and up the virtual checks.
struct StndMatRec {
    uint8_t ucDataNum;
    uint8_t ucChkNum;
    uint8_t aucRows[kStndRows][kStndCols];
};

// Block 3.
struct StndMatStore {
    StndMatRec stCur;
    StndMatRec stRecv;
    uint32_t udwRecvValid;
    uint8_t aucVirtTab[kVirtTabLen];      // 8 bytes per virtual check: its member real checks
    uint8_t aucRecvVirtTab[kVirtTabLen];
};

struct EcDecMgnt {
    // configuration
    uint32_t udwChanNo;
    uint32_t udwOpenFlag;
    uint32_t udwVidPtl;
    uint32_t udwH263Plus;
    uint32_t udwEcOutMode;
    int32_t sdwPendOutMode; // -1: none pending
    uint32_t udwIsFUAProc;
    uint32_t udwIsSvc;
    VidEcPrintFxn pfnPrint;
    uint32_t TraceLevel;
    // sequence state
    uint16_t uwEcType;
    uint16_t uwFirstPkt;
    uint16_t uwPreSeq;
    uint16_t uwCurSeq;
    uint32_t udwPreTs;
    uint32_t udwCurTs;
    uint32_t udwLstPktNum;
    uint16_t uwOutPt;
    uint16_t uwOutSeq;
    uint32_t udwOutTs;
    uint32_t udwFragNoScheme;
    uint32_t udwRunTs; // running output timestamp
    // HD parity
    uint16_t uwHdCnt;
    uint16_t uwResumeIdx;
    HdEntry astHd[kHdMaxPkts];
    // group state shared by TND, STND and RS
    uint32_t udwGrpWord;
    uint8_t aucScratch[kScratchLen];
    int32_t sdwTndPosCnt;  // the position the next data packet is expected at
    int32_t sdwTndExpChk;  // the last check node received or expected
    int32_t sdwCurTotalPkts;
    uint32_t udwTndTs;
    uint32_t udwH263TndGap; // H.263 TND: packets lost inside the open group
    uint8_t aucChkBytes[kTndMaxData];
    int32_t sdwRdIdx;
    int32_t sdwWrIdx;
    int32_t sdwKeptIdx;
    uint32_t udwChkNum;    // STND: C of the matrix; RS: C'
    uint32_t udwGrpPktNum; // D of the group from its checks
    uint32_t udwPlanChk;   // RS: check packets planned
    uint32_t udwFrmEnd;
    uint32_t udwNri;
    uint32_t udwVirtNum;
    uint32_t udwSndMask;
    uint32_t udwGrpStarted;
    uint32_t udwWholeCnt;
    uint32_t udwFrmEndCnt;
    uint32_t udwPreIsChk;
    uint32_t udwGrpEndSeen;
    int32_t sdwMatSel; // the STND matrix loaded, -1 none
    StndMatRec *pstCurMat;
    StndMatStore *pstStore;
    EcDecTndPktItem astTnd[kTndItems];
    EcDecTndPktItem astRing[kRingItems];
    EcDecTndPktItem astChk[kChkItems];
    uint32_t udwFrmStep;
    // The frame words of the packets received, and the buffers the decoder took to rebuild
    // packets in, not yet delivered or given back: a rebuilt packet gets its frame's word.
    FrameWords stFrameWords;
    uint8_t *apucRebuilt[kTndItems + kRingItems + kChkItems];
    uint32_t udwRebuiltNum;
    // Reed-Solomon working area: the solve coefficients of the erased rows (logarithms)
    int16_t aswRsCoef[kRsMaxErasures][kRsMaxRows];
    // statistics
    uint32_t udwRsBufGet;
    uint32_t udwRsBufSnd;
    uint32_t udwRsBufRtn;
    uint32_t udwStndBufGet;
    uint32_t udwStndBufSnd;
    uint32_t udwH264TndBufGet;
    uint32_t udwH264TndBufSnd;
    uint32_t udwH264HdBufGet;
    uint32_t udwH264HdBufSnd;
    uint32_t udwH263TndBufGet;
    uint32_t udwH263TndBufSnd;
    uint32_t udwH263HdBufGet;
    uint32_t udwH263HdBufSnd;
    uint32_t udwTotalBufGet;
    uint32_t udwOtherBufSnd;
    uint32_t udwH263RecFail;
    uint32_t udwH264RecFail;
    uint32_t udwStndRecFail;
    int32_t sdwRecPreLostFlag;
    uint32_t udwRSRecoverFail;
    uint32_t udwRsGroupErr;
    uint32_t udwManyLostGrps;
    uint32_t udwManyLostSum;
    int32_t asdwErrRecord[VIDEC_DEC_ERR_RECORDS];
    uint32_t audwPktLostInfo[VIDEC_DEC_LOST_ROWS][VIDEC_DEC_LOST_ROWS];
    uint32_t audwPrePktLostInfo[VIDEC_DEC_LOST_ROWS][VIDEC_DEC_LOST_ROWS];
    // A group-end data packet that came before the stream was known to be protected, waiting
    // for the next packet (its group's check restores what the sender marked)
    uint8_t *pucHeldRtp;
    uint32_t udwHeldLen;
    uint32_t udwHeldGap;
    // The frame-end flag of the check received last: the held packet's group may have been
    // decoded and the group state started over by the time the packet goes on.
    uint32_t udwChkFrmEnd;
    // callbacks
    VidEcCacheFxn pfnCacheCopyback;
    VidEcCacheFxn pfnCacheInvalidate;
    VidEcGetFreeRtpBufFxn pfnGetFreeRtpBuf;
    VidEcRtnFreeRtpBufFxn pfnRtnFreeRtpBuf;
    VidEcDecSndFullRtpBufFxn pfnSndFullRtpBuf;
};

struct EcDecHandle {
    const VidEcDecIntfcFxns *pFxns;
    EcDecMgnt *pMgnt;
    MemCopy astMem[VIDEC_DEC_MEM_NUM];
    uint32_t udwCheckData;
};

static_assert(sizeof(EcDecHandle) + sizeof(EcDecMgnt) + sizeof(StndMatStore) + 3 * VIDEC_MEM_ALIGN <
                  VIDEC_DEC_MEM_SHARE,
              "the decoder must fit its share of the switch's FEC block");

// Error sites counted in udwErrRecord.
enum DecErrSite : unsigned {
    kErrShortPkt = 0,
    kErrLength,
    kErrProtocol,
    kErrHdOverflow,
    kErrHdMark,
    kErrHdCount,
    kErrHdLength,
    kErrHdTooLong,
    kErrTndLen,
    kErrTndVerify,
    kErrTndNalLen,
    kErrTndMat,
    kErrTndPos,
    kErrTndCount,
    kErrTndPlace,
    kErrTndRecLen,
    kErrTndWrongChk,
    kErrRingLen,
    kErrRingFull,
    kErrStndLen,
    kErrStndSize,
    kErrStndSel,
    kErrStndPos,
    kErrStndNewMat,
    kErrStndVirt,
    kErrStndRecLen,
    kErrStndBuf,
    kErrRsLen,
    kErrRsSize,
    kErrRsGrp,
    kErrRsRecover,
    kErrRsBuf,
    kErrFlushIdx,
    kErrMerge,
    kErrLostInfo,
    kErrCtrl,
    kErrTndRecBuf,
};

inline uint32_t Le32(const uint8_t *p)
{
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// ---- channel (videc_dec_intf.cpp) -------------------------------------------------------------

void DecCountErr(EcDecMgnt *m, unsigned site);
// Delivers a data packet: the output counter advances by gap, the packet takes the counter.
void DecDeliver(EcDecMgnt *m, uint8_t *buf, uint32_t len, uint32_t gap, uint32_t flag);
void DecReturn(EcDecMgnt *m, uint8_t *buf, uint32_t len);
// Gets a 2048-byte buffer; null when refused or shorter than need.
uint8_t *DecGetBuf(EcDecMgnt *m, uint32_t need, int32_t *pRet, uint32_t *pSize);
void DecApplyPendingMode(EcDecMgnt *m);
void DecItemClear(EcDecTndPktItem &it);
// Flushes whatever the channel holds (reset, switch off, free).
void DecFlushAll(EcDecHandle *h);
// EBSP -> RBSP in place: a 0x03 after two zeros is removed. Returns the new length.
uint32_t DecEbspToRbsp(uint8_t *p, uint32_t len);
// Payload size of an SEI starting at p (size bytes, each 0xFF adds 255) within avail bytes;
// -1 when the run does not end inside them.
int32_t DecSeiSize(const uint8_t *p, uint32_t avail, uint32_t *pSize);

// ---- H.264/H.265 dispatch and HD (videc_dec_h264.cpp) -----------------------------------------

int32_t EcDecH264Process(EcDecHandle *h, uint8_t *pkt, uint32_t len);
// H.263 (not H.263+): HD parity frames and TND groups marked in the RFC 2190 reserved bits.
int32_t EcDecH263Process(EcDecHandle *h, uint8_t *pkt, uint32_t len);
int32_t EcDecH263TndDealPkt(EcDecHandle *h, uint8_t *pkt, uint32_t len, uint32_t gap);
int32_t EcDecH263TNDRecover(EcDecHandle *h);
int32_t EcDecH263TNDClear(EcDecHandle *h, uint32_t marker);
int32_t EcDecH263TNDInit(EcDecHandle *h);
int32_t EcDecH263CheckHDPkt(EcDecHandle *h, uint8_t *chk, uint32_t len);
int32_t EcDecH263ClearHDPkt(EcDecMgnt *m);
int32_t EcDecH264ClearHDPkt(EcDecMgnt *m);

// ---- TND (videc_dec_tnd.cpp) ------------------------------------------------------------------

int32_t EcDecH264TNDDealVerifyPkt(EcDecHandle *h, EcDecTndPktItem *it);
int32_t EcDecH264TNDDealDataPkt(EcDecHandle *h, EcDecTndPktItem *it, uint32_t gap);
int32_t EcDecH264TNDRecover(EcDecHandle *h);
int32_t EcDecH264TNDClear(EcDecHandle *h, uint32_t marker);
int32_t EcDecH264TNDInit(EcDecHandle *h);
// Data positions of the open TND group after the last one placed (its flush numbers them).
uint32_t DecTndOpenTail(const EcDecMgnt *m);
// Output mode 1: the group goes on whole, checks then data, each at the sender's number.
int32_t EcDecH264TNDClearMode1(EcDecHandle *h, uint32_t marker);
// Output mode 1: every lost check of the open group whose covered data are all there is made
// again; *pReady counts the checks present afterwards. 1 when one could not be.
int32_t EcDecH264TNDReCreateChkPkt(EcDecHandle *h, const Matrix *mx, uint32_t *pReady);

// ---- STND/RS ring (videc_dec_ring.cpp) --------------------------------------------------------

int32_t EcDecH264StndRsInit(EcDecHandle *h, uint32_t scheme);
int32_t EcDecH264StndRsDealDataPkt(EcDecHandle *h, EcDecTndPktItem *it, uint32_t scheme);
int32_t EcDecH264STNDClear(EcDecHandle *h, uint32_t marker);
int32_t EcDecH264RsClear(EcDecHandle *h, uint32_t marker);
int32_t EcDecH264RSClearMode1(EcDecHandle *h);
int32_t EcDecH264STNDClearMode1(EcDecHandle *h);
int32_t EcDecH264STNDSearchDataPktPos(EcDecHandle *h, int32_t *pFirst);
// Slice-end (group-end) mark of a data packet as the sender sets it.
bool DecIsGroupEnd(const EcDecMgnt *m, const uint8_t *nal, uint32_t len, uint32_t scheme);
// Undoes the marks the STND or RS sender put on a group's last data packet (NAL unit `nal`).
void DecRestoreGroupEnd(const EcDecMgnt *m, uint8_t *nal, int32_t len, uint8_t nalType, bool stnd);
// Delivers the held group-end packet, if any; `restore` when its group's check has just been
// taken (the scheme and the group's frame-end flag are known).
void DecReleaseHeld(EcDecMgnt *m, bool restore);

// ---- STND (videc_dec_stnd.cpp) ----------------------------------------------------------------

int32_t EcDecH264STNDDealVerifyPkt(EcDecHandle *h, EcDecTndPktItem *it, uint32_t gap);
int32_t EcDecH264STNDDealNewMatrix(EcDecHandle *h, EcDecTndPktItem *it);
int32_t EcDecH264STNDRecover(EcDecHandle *h);
// Counts the group's runs of losses in the after- or before-recovery histogram.
int32_t EcDecH264STNDRecoverInfo(EcDecHandle *h, int32_t first, unsigned d, bool before);
int32_t EcDecH264STNDCreateMatVirtChkPkt(EcDecMgnt *m, StndMatRec *mat, uint8_t *virtTab);
// Checks of the old group missing after its last received one (walking the send mask down).
uint32_t DecStndMissingTailChecks(const EcDecMgnt *m);
void DecStndForgetMatrix(EcDecMgnt *m);
// Output mode 1: the group's lost checks in the send mask rebuilt from its data; failed[k] is set
// for one that could not be. Returns the checks ready.
int32_t EcDecH264STNDReCreateChkPkt(EcDecHandle *h, const StndMatRec *mat, bool *failed);

// ---- RS (videc_dec_rs.cpp) --------------------------------------------------------------------

int32_t EcDecH264RsDealVerifyPkt(EcDecHandle *h, EcDecTndPktItem *it, uint32_t gap);
int32_t EcDecH264RsRecover(EcDecHandle *h);
// Erasure decoding of one row set: rows[r] points at row r's bytes (lens[r] of them, zero beyond),
// out rows are written over width bytes. erasures: row indices, -1 terminated.
int32_t EcDecH264RsDecoding(EcDecMgnt *m, uint8_t *const *rows, const uint32_t *lens, uint32_t n, uint32_t width,
                            uint32_t chk, const int32_t *erasures, uint32_t cap);
uint32_t DecRsMissingTailChecks(const EcDecMgnt *m);
// Output mode 1: trailer and SEI header around the check rows the recovery rebuilt.
int32_t EcDecH264RsChkPackaging(EcDecHandle *h);

} // namespace videc

#endif
