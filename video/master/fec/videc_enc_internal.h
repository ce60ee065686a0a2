// Inside the VidEc encoder: the handle and the channel manager that live in the caller's two
// memory blocks, and the scheme encoders that VidEcEncProcess dispatches to.
#ifndef VIDEC_ENC_INTERNAL_H
#define VIDEC_ENC_INTERNAL_H

#include <cstdint>

#include "videc_tables.h"
#include "vyra_video_log.h"
#include "vyra_video_videc.h"

#define VIDEC_TRACE(level, ...) \
    JBXV_Trace(EcGetSecTracLevel(), (level), "SEC", __func__, static_cast<uint32_t>(__LINE__), __VA_ARGS__)
#define VIDEC_TRACE_ERR(...) VIDEC_TRACE(JBXV_TRACE_ERROR, __VA_ARGS__)
#define VIDEC_TRACE_WARN(...) VIDEC_TRACE(JBXV_TRACE_WARN, __VA_ARGS__)
#define VIDEC_TRACE_INFO(...) VIDEC_TRACE(JBXV_TRACE_INFO, __VA_ARGS__)

namespace videc {

// The scheme in force in the manager (not the mode numbering of the settings and status).
enum class EcType : uint8_t { None = 0, Tnd = 2, Stnd = 3, Rs = 4 };
uint8_t EcTypeToMode(EcType t);

constexpr unsigned kStoreSlots = 36;
constexpr unsigned kChkSlots = 12;
constexpr unsigned kStagingLen = 4096;
constexpr unsigned kRtpHdrLen = 12;
constexpr unsigned kTndXorOff = 22;   // the TND exclusive-or block starts here in a check buffer
constexpr unsigned kTndZeroEnd = 1622;
constexpr unsigned kTndSizeField = 8; // NAL bytes 2..9: the SEI size, then 0x55 filler
constexpr uint8_t kTndSeiNal = 0x06;
constexpr uint8_t kTndSeiType = 169;
constexpr unsigned kTndEbspLimit = 1600;
// A check packet's NAL unit must fit its 2048-byte buffer behind the 12-byte RTP header.
constexpr unsigned kChkEbspLimit = VIDEC_RTP_BUF_SIZE - kRtpHdrLen;
constexpr unsigned kTndHoldBySize = 29;
constexpr uint32_t kPendingMax = ECENC_CMD_MAX;
// A scheme encoder's answer when closing its group applied a pending change of scheme before the
// packet in hand was taken: the packet goes to the scheme now in force.
constexpr int32_t kRedispatch = 0x7FFF0001;

struct ChkSlot {
    uint8_t *pBuf;
    uint32_t udwLen;      // longest covered payload (TND: packet length - 12)
    uint32_t udwLenField; // sum, exclusive-or or parity of the lengths (RS: 4 parity bytes)
    uint32_t udwMarkField;
};

struct PktSlot {
    uint8_t *pBuf;
    uint32_t udwLen;
};

// The settings that wait for a group boundary (EcEncParams order, udwOpenFlag to the RS rows).
struct Pending {
    uint32_t udwOpenFlag;
    uint32_t eEcMode;
    uint32_t udwTndSkipGroup;
    uint32_t eTndMatIdx;
    uint32_t udwVidBand;
    uint16_t uwSliceCutFlag;
    uint16_t uwSliceLen;
    uint16_t uwMultiFrm;
    uint8_t ucStndMatIdx;
    uint8_t ucStndMatSat;
    uint16_t uwRSDataNum;
    uint16_t uwRSChkNum;
    EcEncRsRefRow astRsRef[4];
};

struct EcEncMgnt {
    // configuration
    uint32_t udwChanNo;
    uint32_t udwOpenFlag;
    uint32_t udwVidPtl;
    uint32_t udwH263Plus;
    uint32_t udwVidBand;
    // group state
    uint32_t udwFrmsInGrp;
    uint32_t udwStndGrpNo;
    EcType ucEcType;
    uint8_t ucPayloadType;
    uint16_t uwOutSeq;
    uint32_t udwCurTs;
    uint16_t uwFirstPktSeen;
    uint16_t uwPreInSeq;
    uint32_t udwLstPktNum;
    uint32_t udwPreMarker;
    uint32_t udwPreTs;
    uint32_t udwPreIsI;
    uint32_t udwEncOutType;
    uint32_t udwIsSvc;
    // pending settings
    uint32_t udwParamsChange;
    Pending stPending;
    uint8_t aucRtpHdr[kRtpHdrLen];
    uint8_t ucCurOpen;   // switch in force for the current packet
    uint8_t ucTndMatIdx; // TND matrix in force (0..9)
    uint8_t ucGrpNo;     // group number of TND, RS and H.263
    uint8_t ucH263Node;
    uint8_t ucStndMatIdx; // STND matrix in force (0..15)
    uint8_t ucTndProtect; // the TND group being sent is protected
    uint8_t ucTndNode;    // TND node counter
    uint8_t ucUnitHold;   // STND and RS: the NAL unit coming in is held (kUnitHeld) or streamed (kUnitLong)
    // Reed-Solomon
    uint16_t uwRsDataNum;
    uint16_t uwRsChkNum; // n, even
    int16_t aswRsGen[kRsGenLen];
    EcEncRsRefRow astRsRef[4];
    uint32_t udwPreRefType;
    uint32_t udwIsOdd;
    // frame and group sizes
    uint32_t udwTndSkipGroup;
    uint32_t udwTndSkipCnt;
    uint16_t uwSliceCutFlag;
    uint16_t uwSliceLen;
    uint16_t uwMultiFrm;
    uint8_t ucStndMatSat;
    uint8_t ucPad2;
    uint32_t udwGrpPktNum;
    uint32_t udwSndMask;
    // packet store
    uint32_t udwDataPktNum;  // data packets in the group (TND: packets held)
    uint32_t udwPktsWaiting; // fragments waiting in the store
    uint16_t uwFrmEnd;
    uint16_t uwRdIdx;
    uint16_t uwWrIdx;
    uint16_t uwH263PktCnt;
    uint32_t udwRsNri;
    uint8_t aucStaging[kStagingLen];
    uint8_t aucChkSum[kStoreSlots];
    ChkSlot astChk[kChkSlots];
    PktSlot astPkt[kStoreSlots];
    uint32_t udwH263Word;
    uint8_t aucH263Tndo[4];
    uint32_t udwH264TndWord;
    uint8_t aucH264Tndo[4];
    // statistics
    int32_t sdwPrePktsDByts;
    int32_t sdwPrePktsCByts;
    uint32_t udwRingIdx;
    uint32_t udwCurDByts;
    uint32_t udwCurCByts;
    int32_t asdwRingD[5];
    int32_t asdwRingC[5];
    uint32_t udwRsBufGet;
    uint32_t udwRsBufSnd;
    uint32_t udwStndBufGet;
    uint32_t udwStndBufSnd;
    uint32_t udwH264TndBufGet;
    uint32_t udwH264TndBufSnd;
    uint32_t udwH263TndBufGet;
    uint32_t udwH263TndBufSnd;
    // callbacks
    VidEcPrintFxn pfnPrint;
    uint32_t TraceLevel;
    VidEcCacheFxn pfnCacheCopyback;
    VidEcCacheFxn pfnCacheInvalidate;
    VidEcGetFreeRtpBufFxn pfnGetFreeRtpBuf;
    VidEcSndFullRtpBufFxn pfnSndFullRtpBuf;
    // STND and RS: the RTP header of the open group's last data packet sent, for check packets
    // that close the group before the unit just taken in.
    uint8_t aucGrpHdr[kRtpHdrLen];
    uint32_t udwGrpNri; // RS: the reference indication kept when that packet was taken in
};

struct MemCopy {
    void *pBaseAddr;
    void *pAlignAddr;
    uint32_t udwSize;
};

struct EcEncHandle {
    const VidEcIntfcFxns *pFxns;
    EcEncMgnt *pMgnt;
    MemCopy astMem[VIDEC_ENC_MEM_NUM];
    uint32_t udwCheckData;
};

static_assert(sizeof(EcEncHandle) + sizeof(EcEncMgnt) + 2 * VIDEC_MEM_ALIGN <= VIDEC_ENC_MEM_BUDGET,
              "the encoder must fit the switch's FEC block");

// ---- packet helpers (videc_format.cpp) --------------------------------------------------------

inline uint16_t RtpSeq(const uint8_t *p) { return static_cast<uint16_t>((p[2] << 8) | p[3]); }
inline void RtpSetSeq(uint8_t *p, uint16_t s)
{
    p[2] = static_cast<uint8_t>(s >> 8);
    p[3] = static_cast<uint8_t>(s);
}
inline uint32_t RtpMarker(const uint8_t *p) { return (p[1] >> 7) & 1u; }
inline uint32_t RtpTs(const uint8_t *p)
{
    return (uint32_t{p[4]} << 24) | (uint32_t{p[5]} << 16) | (uint32_t{p[6]} << 8) | p[7];
}
inline unsigned RtpPayloadOff(const uint8_t *p) { return kRtpHdrLen + 4u * (p[0] & 0x0Fu); }
inline void PutLe32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// RBSP -> EBSP: 0x03 before a byte of 0..3 that follows two zeros. Returns the EBSP length or -1
// when it would exceed the limit.
int32_t EcEncH264TndRbspToEbsp(uint8_t *pDst, const uint8_t *pSrc, uint32_t udwLen, uint32_t udwLimit);
// A TND check packet's NAL unit in RBSP form (SEI header, eight size bytes, the exclusive-or
// block, the fingerprints of the group's count data packets, the length sum, count, the info word
// and the tag) laid out in st; its length, or -1 when the block is too long for a check packet.
int32_t TndComposeCheck(uint8_t *st, const uint8_t *x, uint32_t xorLen, const uint8_t *sums, uint32_t count,
                        uint32_t lenField, uint32_t word, const uint8_t *tndo);
// Writes the escaped NAL unit's length into the info word near its end.
void TndPutEbspLen(uint8_t *nal, int32_t ebspLen);
// Writes an SEI payload size (0xFF per 255, then the rest); returns the bytes written.
unsigned WriteSeiSize(uint8_t *p, uint32_t size);

// ---- channel (videc_enc_chn.cpp) -------------------------------------------------------------

int32_t EcEncInitChn(EcEncHandle *h, const EcEncParams *p);
int32_t EcEncConfigParams(EcEncHandle *h, uint32_t derive);
int32_t EcEncReInitChn(EcEncHandle *h);
int32_t EcEncProcess(EcEncHandle *h, uint8_t *pkt, uint32_t len, uint32_t refMode);
void EcEncClearStats(EcEncMgnt *m);
void EcEncFillStatus(const EcEncMgnt *m, EcEncStatus *s);
int32_t EcEncH264RsGenPoly(EcEncHandle *h);

// Buffer plumbing shared by the schemes.
uint8_t *EcEncGetBuf(EcEncMgnt *m, int32_t *pRet);
void EcEncRtnBuf(EcEncMgnt *m, uint8_t *buf);
void EcEncSend(EcEncMgnt *m, uint8_t *buf, uint32_t len);
// Renumbers and sends a data packet unprotected, counting its bytes.
void EcEncSendPlain(EcEncMgnt *m, uint8_t *buf, uint32_t len, uint32_t *pSndCounter);
void EcEncStoreReset(EcEncMgnt *m);
// Gives back every check packet buffer and empties the slots.
void EcEncRtnChkSlots(EcEncMgnt *m);
// Gives back the fragments left in the store when group grpNo has ended (logged under fn when
// any were still waiting) and empties it.
void EcEncDropLeftovers(EcEncMgnt *m, const char *fn, int grpNo);
// The checks every scheme's packet entry makes (handle, its record, its check word, the packet),
// logged under fn; 0 when the call may go on, otherwise its error.
int32_t EcEncCheckProcessArgs(const EcEncHandle *h, const uint8_t *pkt, const char *fn);
// Sends check packet idx of STND or RS: the SEI payload staged in m->aucStaging (stagedLen
// bytes) escaped into the slot's buffer behind the group's RTP header (no CSRC, the marker set
// when mark), counted in *pSndCounter; the slot is empty after. False (logged under fn, the
// buffer given back) when the escaped payload would not fit.
bool EcEncSendStagedChk(EcEncMgnt *m, ChkSlot &s, unsigned stagedLen, bool mark, uint32_t *pSndCounter, const char *fn,
                        unsigned idx);
// TND's check slots over a group's packets, the payload (n bytes at data, the packet's length
// plen) placed xorOff bytes into the slot's buffer: the first packet fills the slot (zeros up to
// zeroEnd behind it), every later one is added by exclusive-or; the slot keeps the longest length
// and the sum of the lengths.
void EcEncFillChk(ChkSlot &s, uint32_t xorOff, uint32_t zeroEnd, const uint8_t *data, uint32_t n, uint32_t plen);
void EcEncXorIntoChk(ChkSlot &s, uint32_t xorOff, const uint8_t *data, uint32_t n, uint32_t plen);
// Where STND and RS end the open group before a packet of timestamp ts (isI: it starts an I
// picture): at the switch from P to I pictures, and when the frame before ended without a marker
// while groups hold one frame. clear ends the group; kRedispatch when that changed the scheme
// away from type, otherwise 0. The messages are logged under fn.
int32_t EcEncCloseAtFrameStart(EcEncHandle *h, bool isI, uint32_t ts, int32_t (*clear)(EcEncHandle *), EcType type,
                               const char *fn);

// ---- schemes ---------------------------------------------------------------------------------

int32_t EcEncH264TndProcess(EcEncHandle *h, uint8_t *pkt, uint32_t len);
// TND for H.263 (not H.263+): frames of up to 24 packets with their trailers and check packets.
int32_t EcEncH263Process(EcEncHandle *h, uint8_t *pkt, uint32_t len);
int32_t EcEncH263TndCheckPacket(EcEncMgnt *m, uint8_t *pkt, uint32_t len);
int32_t EcEncH263TndSendVryPacket(EcEncMgnt *m, uint32_t ts, uint32_t marker, uint32_t dataCount);
int32_t EcEncH263TndPktsInitClear(EcEncHandle *h);
int32_t EcEncH263TndPktsClear(EcEncHandle *h);
int32_t EcEncH264TndPktsInitClear(EcEncHandle *h);
int32_t EcEncH264TndPktsClear(EcEncHandle *h);

int32_t EcEncH264STndProcess(EcEncHandle *h, uint8_t *pkt, uint32_t len);
int32_t EcEncH264STndProcessCheckParam(EcEncHandle *h, const uint8_t *pkt);
// 1 when FEC is on; otherwise the packet has been sent as in pass-through and the answer is 0.
int32_t EcEncH264STndProcessIsOpen(EcEncHandle *h, uint8_t *pkt, uint32_t len, uint32_t *pMarker, uint32_t *pTs);
int32_t EcEncH264STndInitClear(EcEncHandle *h);
int32_t EcEncH264STndClear(EcEncHandle *h);
const Matrix *EcEncH264GetSTndMat(unsigned idx);

int32_t EcEncH264RsProcess(EcEncHandle *h, uint8_t *pkt, uint32_t len, uint32_t refMode);
int32_t EcEncH264RsInitClear(EcEncHandle *h);
int32_t EcEncH264RsClear(EcEncHandle *h);
int32_t EcEncH264RsRefMode(EcEncHandle *h, uint32_t mode);
void EcEncH264RsParityUpdate(const uint8_t *data, EcEncMgnt *m, uint32_t dataLen, uint32_t parityLen,
                             uint8_t *const *rows);

// Re-cutting into fragmentation units; results are the fragments stored (0: refused).
int32_t VidRfc3984FragUnitA(EcEncHandle *h, uint8_t *pkt, uint32_t len);
int32_t VidCutRfc3984FuAPkt(EcEncHandle *h, uint8_t *pkt, uint32_t len);

// Marks a fragment as the group's last (or clears the FU-A R bit when it is not).
void EcEncMarkGroupEnd(EcEncMgnt *m, uint8_t *pkt, bool last);
// Aggregation packets (H.264 STAP-A, H.265 AP) are sent unprotected under STND and RS.
bool EcEncIsAggregation(const EcEncMgnt *m, const uint8_t *pkt, uint32_t len);

// ---- NAL units and groups (STND and RS) ------------------------------------------------------
//
// A receiver that knows only the payload format drops a fragmented NAL unit whose fragments have
// a check packet between them. STND and RS therefore hold a unit's fragments until its last one
// has come (the packer hands over all fragments of a unit at once, so this costs no time), and a
// unit that would cross the open group's cap but fits a group by itself starts a new group: the
// open group's check packets go out before it. Only a unit longer than a group keeps check
// packets inside its run, which its own repair needs.

constexpr uint8_t kUnitNone = 0;
constexpr uint8_t kUnitHeld = 1; // the unit's fragments so far wait in the store
constexpr uint8_t kUnitLong = 2; // the unit is longer than a group: its fragments go on as they come

// True for a fragment that more fragments of its unit follow (an FU without its end bit).
bool EcEncUnitGoesOn(const EcEncMgnt *m, const uint8_t *pkt, uint32_t len);
// Before a packet that begins a unit (anything but an FU without its start bit): a unit still
// held or streamed had no end, and is taken as it stands.
void EcEncUnitBegins(EcEncHandle *h, const uint8_t *pkt, uint32_t len);
enum class UnitStep {
    Hold,   // the packet's fragments wait for the rest of the unit
    Ended,  // the unit is complete in the store
    Stream, // the fragments go into the group now (a unit longer than a group, or its end)
};
// Where the unit stands once a packet's fragments are stored (goesOn read before the cut); cap is
// the most data packets of a group.
UnitStep EcEncUnitStep(EcEncMgnt *m, bool goesOn, uint32_t cap);
// True when the waiting unit would cross the open group's cap and fits a group of its own.
bool EcEncUnitCrossesGroup(const EcEncMgnt *m, uint32_t cap);
// How a scheme puts waiting fragments into its groups.
struct EcEncGroupOps {
    bool (*take)(EcEncHandle *h, bool close); // waiting fragments into the open group; true at its end
    void (*done)(EcEncHandle *h);             // the ended group's check packets; the next starts empty
    uint32_t (*cap)(const EcEncMgnt *m);      // a group's most data packets
};
const EcEncGroupOps &EcEncH264STndGroupOps();
const EcEncGroupOps &EcEncH264RsGroupOps();
// The waiting fragments into as many groups as they fill (close: the last one ends its group);
// true when the last one ended a group. Pending settings wait until the store is empty.
bool EcEncTakeWaiting(EcEncHandle *h, bool close, const EcEncGroupOps &ops);
// The open group ends before the unit waiting in the store. Its check packets carry the header
// (and, for RS, the reference indication) of its own last data packet, which kept its marker
// bit: it was not marked as the group's end.
void EcEncCloseBeforeUnit(EcEncHandle *h, const EcEncGroupOps &ops);
// A held unit whose end never came goes into groups before the packet in hand, as a complete
// unit would. Nothing when no unit is held.
void EcEncTakeHeldUnit(EcEncHandle *h);

} // namespace videc

#endif
