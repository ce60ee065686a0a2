// The decoder's function table, its memory contract, its control commands, the packet entry with
// the pass-through, and the output numbering every scheme shares.
#include <cstring>

#include "videc_dec_internal.h"

using namespace videc;

namespace videc {

// Statistics only: nothing is returned or logged. A site at or above VIDEC_DEC_ERR_RECORDS is
// ignored, so a new DecErrSite value past the table size counts nowhere instead of writing beyond
// the array.
void DecCountErr(EcDecMgnt *m, unsigned site)
{
    if (site < VIDEC_DEC_ERR_RECORDS) {
        ++m->asdwErrRecord[site];
    }
}

namespace {

// Forgets a buffer the decoder took to rebuild a packet in; true when it was one.
bool ForgetRebuilt(EcDecMgnt *m, const uint8_t *buf)
{
    // The match is by address alone, so an entry has to leave the list whenever its buffer leaves
    // the decoder. Otherwise a received packet that later arrives in the same buffer would be
    // taken for a rebuilt one.
    for (uint32_t i = 0; i < m->udwRebuiltNum; ++i) {
        if (m->apucRebuilt[i] == buf) {
            // The last entry fills the hole, so the order of the list is not kept. When the match
            // is itself the last entry it is copied onto itself and only the count drops.
            m->apucRebuilt[i] = m->apucRebuilt[--m->udwRebuiltNum];
            return true;
        }
    }
    return false;
}

} // namespace

void DecDeliver(EcDecMgnt *m, uint8_t *buf, uint32_t len, uint32_t gap, uint32_t flag)
{
    // ForgetRebuilt has to stay the left operand: it also takes the buffer off the list, which
    // H.263 needs although its frame word is not restored.
    if (ForgetRebuilt(m, buf) && m->udwVidPtl != VIDEC_PTL_H263) {
        // Its header came from another packet of the group: the frame word is its own frame's.
        FrameWordsRestore(&m->stFrameWords, buf, len);
    }
    // Both steps wrap at 16 bits. With the counter at 100 and a gap of 2 the packet goes out as
    // 102 and the counter is left at 103, so the hole of two numbers stays visible to the
    // receiver.
    m->uwOutSeq = static_cast<uint16_t>(m->uwOutSeq + gap);
    RtpSetSeq(buf, m->uwOutSeq);
    m->uwOutSeq = static_cast<uint16_t>(m->uwOutSeq + 1);
    m->uwOutPt = static_cast<uint16_t>(buf[1] & 0x7F);
    m->udwOutTs = RtpTs(buf);
    // The running timestamp predicts the next packet's: a frame end moves it a frame on.
    m->udwRunTs = m->udwOutTs + ((buf[1] & 0x80) != 0 ? m->udwFrmStep : 0);
    // The send comes last: everything needed from the header has been read by now, and buf is not
    // touched again after the callback has it.
    m->pfnSndFullRtpBuf(m->udwChanNo, buf, len, flag);
}

void DecReturn(EcDecMgnt *m, uint8_t *buf, uint32_t len)
{
    // Null is accepted, so callers need not test an empty slot first. The list entry goes before
    // the buffer does, because the pool may hand the same address out again.
    if (buf != nullptr) {
        (void)ForgetRebuilt(m, buf);
        m->pfnRtnFreeRtpBuf(m->udwChanNo, buf, len);
    }
}

uint8_t *DecGetBuf(EcDecMgnt *m, uint32_t need, int32_t *pRet, uint32_t *pSize)
{
    uint8_t *buf = nullptr;
    uint32_t size = VIDEC_RTP_BUF_SIZE;
    const int32_t r = m->pfnGetFreeRtpBuf(m->udwChanNo, &buf, &size);
    // The callback's result is reported even when null is returned. A result of 0 with a null
    // return therefore means that the callback gave no buffer or one that was too short.
    if (pRet != nullptr) {
        *pRet = r;
    }
    if (pSize != nullptr) {
        *pSize = size;
    }
    if (r != 0 || buf == nullptr) {
        return nullptr;
    }
    if (size < need) {
        // A buffer that is too short goes straight back through the callback. It has not been put
        // on the rebuilt list yet, so DecReturn is not needed.
        m->pfnRtnFreeRtpBuf(m->udwChanNo, buf, 0);
        return nullptr;
    }
    // The list has one slot for each item of the three packet tables, 44 + 88 + 256 = 388. With
    // the list full the buffer is still handed out, but DecDeliver will not restore a frame word
    // in it.
    if (m->udwRebuiltNum < kTndItems + kRingItems + kChkItems) {
        m->apucRebuilt[m->udwRebuiltNum++] = buf;
    }
    return buf;
}

void DecApplyPendingMode(EcDecMgnt *m)
{
    // A mode set through VidEcDecControl is only parked in sdwPendOutMode, and udwEcOutMode keeps
    // its old value until this runs. Since -1 stands for none pending, 0 is a mode like the
    // others.
    if (m->sdwPendOutMode >= 0) {
        m->udwEcOutMode = static_cast<uint32_t>(m->sdwPendOutMode);
        m->sdwPendOutMode = -1;
    }
}

// Drops the buffer pointers without giving the buffers back, so the packet must have been
// delivered or returned before. The index is set apart from the zero fill because 0 is a usable
// index.
void DecItemClear(EcDecTndPktItem &it)
{
    it = EcDecTndPktItem{};
    it.sdwIdx = -1;
}

// Working in place is possible because out never runs ahead of i. For example 00 00 03 01 becomes
// 00 00 01 and the result is 3. Bytes past the returned length keep their old content.
uint32_t DecEbspToRbsp(uint8_t *p, uint32_t len)
{
    uint32_t out = 0;
    unsigned zeros = 0;
    for (uint32_t i = 0; i < len; ++i) {
        const uint8_t b = p[i];
        if (zeros >= 2 && b == 3) {
            // The zero count starts again after a removed byte: in 00 00 03 00 03 the second 03
            // follows a single zero and is kept.
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        p[out++] = b;
    }
    return out;
}

// Returns how many size bytes were read, while the size goes out through pSize. FF FF 0A gives the
// size 255 + 255 + 10 = 520 and returns 3. On -1, which includes avail 0, *pSize is left
// unwritten. The size is not compared with avail here; that is up to the caller.
int32_t DecSeiSize(const uint8_t *p, uint32_t avail, uint32_t *pSize)
{
    uint32_t size = 0;
    for (uint32_t i = 0; i < avail; ++i) {
        size += p[i];
        if (p[i] != 0xFF) {
            *pSize = size;
            return static_cast<int32_t>(i + 1);
        }
    }
    return -1;
}

// Each known scheme goes through the same order: recover while the group's packets are still held,
// clear to send them on, then init for an empty group. Packets leave through the buffer callbacks,
// so VidEcDecFree and VidEcDecControl test these before calling.
void DecFlushAll(EcDecHandle *h)
{
    EcDecMgnt *m = h->pMgnt;
    if (m->udwVidPtl == VIDEC_PTL_H263) {
        // What the open group still allows to rebuild goes out with it.
        (void)EcDecH263TNDRecover(h);
        (void)EcDecH263TNDClear(h, 1);
        (void)EcDecH263TNDInit(h);
        (void)EcDecH263ClearHDPkt(m);
        return;
    }
    // No check has just been taken for the held packet, so it goes out without having its marks
    // restored, ahead of whatever the group still holds.
    DecReleaseHeld(m, false);
    // What the open group still allows to rebuild goes out with it.
    const bool loss = ((m->udwGrpWord >> 12) & 0xF) != 0;
    // The loss flag above is read from bits 12 to 15 of the group word before any clear or init
    // can change it; a word of 0x3000 gives 3 and counts as a loss.
    switch (m->uwEcType) {
    case H264_EC_TYPE_STND:
        if (loss) {
            (void)EcDecH264STNDRecover(h);
        }
        (void)EcDecH264STNDClear(h, 1);
        (void)EcDecH264StndRsInit(h, H264_EC_TYPE_STND);
        break;
    case H264_EC_TYPE_RS:
        // Output mode 1 also rebuilds checks lost at the group's end, which leave no gap.
        if (loss || m->udwEcOutMode == 1) {
            (void)EcDecH264RsRecover(h);
        }
        (void)EcDecH264RsClear(h, 1);
        (void)EcDecH264StndRsInit(h, H264_EC_TYPE_RS);
        break;
    // HD and TND share one path that empties both the TND group and the HD table, whichever of the
    // two is in force.
    case H264_EC_TYPE_HD:
    case H264_EC_TYPE_TND:
        (void)EcDecH264TNDRecover(h);
        (void)EcDecH264TNDClear(h, 1);
        (void)EcDecH264TNDInit(h);
        (void)EcDecH264ClearHDPkt(m);
        break;
    default:
        // Nothing of an earlier scheme may stay held.
        (void)EcDecH264TNDClear(h, 1);
        (void)EcDecH264TNDInit(h);
        (void)EcDecH264ClearHDPkt(m);
        break;
    }
}

} // namespace videc

namespace {

// The entries are matched by position, so their order must follow the fields of VidEcDecIntfcFxns.
const VidEcDecIntfcFxns kDecFxns = {VidEcDecGetAllocNum, VidEcDecAlloc,   VidEcDecInit,          VidEcDecFree,
                                    VidEcDecControl,     VidEcDecProcess, VidEcDecSetRtpBufFunc, VidEcDecSetCacheFunc};

EcDecHandle *AsHandle(void *p) { return static_cast<EcDecHandle *>(p); }

// Checks the three blocks in three passes, for presence, overlap and alignment, and returns the
// first error found. Nothing is written to the table or to the blocks.
int32_t CheckMemTab(const TagVidEcMemRec *tab)
{
    for (int i = 0; i < VIDEC_DEC_MEM_NUM; ++i) {
        if (tab[i].pBaseAddr == nullptr || tab[i].pAlignAddr == nullptr) {
            VIDEC_TRACE_ERR("VidEcDecInit: Allocated buf is empty!");
            return VIDEC_DEC_ERR_MEM_EMPTY;
        }
    }
    static const int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto &pr : kPairs) {
        // The addresses are compared as integers, since ordering pointers into separate blocks is
        // not defined in C++.
        const auto a = reinterpret_cast<uintptr_t>(tab[pr[0]].pBaseAddr);
        const auto b = reinterpret_cast<uintptr_t>(tab[pr[1]].pBaseAddr);
        const uintptr_t aEnd = a + tab[pr[0]].udwSize;
        const uintptr_t bEnd = b + tab[pr[1]].udwSize;
        // Ranges are half open, so blocks that just touch are accepted: a block at 0x1000 of size
        // 0x100 ends at 0x1100, and another may start there. Equal base addresses fall into this
        // branch.
        if (b >= a && aEnd > b) {
            VIDEC_TRACE_ERR("VidEcDecInit: Allocated buf is overlapped too!");
            return VIDEC_DEC_ERR_MEM_OVERLAP;
        }
        if (b < a && bEnd > a) {
            VIDEC_TRACE_ERR("VidEcDecInit: Allocated buf is overlapped!");
            return VIDEC_DEC_ERR_MEM_OVERLAP;
        }
    }
    for (int i = 0; i < VIDEC_DEC_MEM_NUM; ++i) {
        // Only pAlignAddr has to be a multiple of VIDEC_MEM_ALIGN; the base address may lie
        // anywhere.
        if (reinterpret_cast<uintptr_t>(tab[i].pAlignAddr) % VIDEC_MEM_ALIGN != 0) {
            VIDEC_TRACE_ERR("VidEcDecInit:Allocated buf is not aligned!");
            return VIDEC_DEC_ERR_MEM_ALIGN;
        }
    }
    return 0;
}

// The sequence, HD, group and ring state of a fresh channel (the configuration stays).
void ResetState(EcDecMgnt *m)
{
    // Pointers are dropped here, not given back. VidEcDecInit calls this on a block it has just
    // zeroed, and VidEcDecFree tries DecFlushAll first. Statistics and callbacks are left alone.
    m->pucHeldRtp = nullptr;
    m->udwHeldLen = 0;
    m->udwHeldGap = 0;
    m->udwChkFrmEnd = 0;
    m->uwEcType = H264_EC_TYPE_NONE;
    // Zero makes the next packet in PassThrough count as the first one, so the output numbering
    // starts again from that packet's own sequence number.
    m->uwFirstPkt = 0;
    m->udwFragNoScheme = 0;
    // An output mode that was parked but not yet applied is discarded.
    m->sdwPendOutMode = -1;
    m->uwHdCnt = 0;
    m->uwResumeIdx = 0;
    std::memset(m->astHd, 0, sizeof(m->astHd));
    m->udwGrpWord = 0;
    m->udwH263TndGap = 0;
    m->sdwTndPosCnt = 0;
    m->sdwTndExpChk = 0;
    m->sdwCurTotalPkts = 0;
    m->udwFrmStep = kFrameStepDefault;
    m->sdwRdIdx = 0;
    m->sdwWrIdx = 0;
    m->sdwKeptIdx = -1;
    m->udwChkNum = 0;
    m->udwGrpPktNum = 0;
    m->udwPlanChk = 0;
    m->udwFrmEnd = 0;
    m->udwNri = 0;
    m->udwVirtNum = 0;
    m->udwSndMask = 0;
    m->udwGrpStarted = 0;
    m->udwWholeCnt = 0;
    m->udwFrmEndCnt = 0;
    m->udwPreIsChk = 0;
    m->udwGrpEndSeen = 0;
    m->sdwMatSel = -1;
    std::memset(m->aswRsCoef, 0, sizeof(m->aswRsCoef));
    // The items go through DecItemClear and not through a plain zero fill, because an empty item
    // must carry the index -1.
    for (auto &it : m->astTnd) {
        DecItemClear(it);
    }
    for (auto &it : m->astRing) {
        DecItemClear(it);
    }
    for (auto &it : m->astChk) {
        DecItemClear(it);
    }
    FrameWordsReset(&m->stFrameWords);
    // Resetting the count is enough: entries at or beyond it are not read.
    m->udwRebuiltNum = 0;
}

// Outside H.263 the status numbering is one above H264EcType for the real schemes: HD 1 is
// reported as 2 and RS 4 as 5, while NONE stays 0. H.263 reports the stored value unchanged.
uint16_t StatusEcType(const EcDecMgnt *m)
{
    const uint16_t t = m->uwEcType;
    if (m->udwVidPtl == VIDEC_PTL_H263) {
        return t;
    }
    return t >= 1 && t <= 4 ? static_cast<uint16_t>(t + 1) : t;
}

// Writes only these fields, so after ECDEC_GET_CONFIGINFO the rest of the caller's record still
// holds what it held before.
void FillConfig(const EcDecMgnt *m, EcDecStatus *s)
{
    s->udwChanNo = m->udwChanNo;
    s->udwOpenFlag = m->udwOpenFlag;
    s->udwVidPtl = m->udwVidPtl;
    s->udwH263Plus = m->udwH263Plus;
    s->udwEcOutMode = m->udwEcOutMode;
    s->TraceLevel = m->TraceLevel;
    s->uwEcType = StatusEcType(m);
}

void FillStatus(const EcDecMgnt *m, EcDecStatus *s)
{
    FillConfig(m, s);
    s->udwIsFUAProc = m->udwIsFUAProc;
    s->udwIsSvc = m->udwIsSvc;
    s->uwEcHdPktCnt = m->uwHdCnt;
    s->udwLstPktNum = m->udwLstPktNum;
    // The group word packs two counters into its upper bytes: 0x0A083000 reads as 8 data packets
    // and 10 RTP packets.
    s->udwTndDataPktCnt = (m->udwGrpWord >> 16) & 0xFF;
    s->udwTndRtpPktCnt = (m->udwGrpWord >> 24) & 0xFF;
    s->sdwCurTotalPkts = m->sdwCurTotalPkts;
    s->udwRsBufGet = m->udwRsBufGet;
    s->udwRsBufSnd = m->udwRsBufSnd;
    s->udwStndBufGet = m->udwStndBufGet;
    s->udwStndBufSnd = m->udwStndBufSnd;
    s->udwH264TndBufGet = m->udwH264TndBufGet;
    s->udwH264TndBufSnd = m->udwH264TndBufSnd;
    s->udwH264HdBufGet = m->udwH264HdBufGet;
    s->udwH264HdBufSnd = m->udwH264HdBufSnd;
    s->udwH263TndBufGet = m->udwH263TndBufGet;
    s->udwH263TndBufSnd = m->udwH263TndBufSnd;
    s->udwH263HdBufGet = m->udwH263HdBufGet;
    s->udwH263HdBufSnd = m->udwH263HdBufSnd;
    s->udwTotalBufGet = m->udwTotalBufGet;
    s->udwOtherBufSnd = m->udwOtherBufSnd;
    s->udwH263RecFail = m->udwH263RecFail;
    s->udwH264RecFail = m->udwH264RecFail;
    s->udwStndRecFail = m->udwStndRecFail;
    s->sdwRecPreLostFlag = m->sdwRecPreLostFlag;
    s->udwRSRecoverFail = m->udwRSRecoverFail;
    s->udwRsGroupErr = m->udwRsGroupErr;
    // The copy lengths are those of the status arrays, so these must not grow larger than the
    // channel's own arrays.
    std::memcpy(s->udwErrRecord, m->asdwErrRecord, sizeof(s->udwErrRecord));
    std::memcpy(s->udwPktLostInfo, m->audwPktLostInfo, sizeof(s->udwPktLostInfo));
    std::memcpy(s->udwPrePktLostInfo, m->audwPrePktLostInfo, sizeof(s->udwPrePktLostInfo));
}

// Renumbers and delivers a packet as it is, the previous sequence number following it.
void PassThrough(EcDecMgnt *m, uint8_t *pkt, uint32_t len)
{
    const uint16_t seq = RtpSeq(pkt);
    uint32_t gap = 0;
    if (m->uwFirstPkt == 0) {
        m->uwFirstPkt = 1;
        // The first packet keeps its own number: the counter is set to it and the gap stays 0.
        m->uwOutSeq = seq;
    } else {
        // Counted modulo 65536, so the wrap needs no special case: 1 after 65535 gives a gap of 1,
        // for the missing 0. A packet one behind the previous gives 65534, which moves the output
        // counter back by two and so keeps the packet's relative place.
        gap = static_cast<uint16_t>(seq - m->uwPreSeq - 1);
    }
    m->udwLstPktNum += gap;
    m->uwPreSeq = seq;
    m->udwPreTs = RtpTs(pkt);
    ++m->udwOtherBufSnd;
    DecDeliver(m, pkt, len, gap, 0);
}

} // namespace

extern "C" {

const VidEcDecIntfcFxns *VidEcDecGetIntfcFxnc(void) { return &kDecFxns; }

int32_t VidEcDecGetAllocNum(void) { return VIDEC_DEC_MEM_NUM; }

// Only reports the sizes and alignment wanted; the caller provides the memory and fills in both
// addresses before VidEcDecInit. The parameters are tested for null but not read.
int32_t VidEcDecAlloc(const void *pParams, TagVidEcMemRec *pMemTab, int32_t sdwMaxRecs)
{
    if (pParams == nullptr) {
        return VIDEC_DEC_ERR_PARAMS_NULL;
    }
    if (pMemTab == nullptr) {
        return VIDEC_DEC_ERR_MEM_TAB_NULL;
    }
    if (sdwMaxRecs < VIDEC_DEC_MEM_NUM) {
        return 1;
    }
    // The order is a contract with VidEcDecInit, which places the channel manager in block 1 and
    // the matrix store in block 2.
    const uint32_t sizes[VIDEC_DEC_MEM_NUM] = {sizeof(EcDecHandle), sizeof(EcDecMgnt), sizeof(StndMatStore)};
    for (int i = 0; i < VIDEC_DEC_MEM_NUM; ++i) {
        pMemTab[i] = TagVidEcMemRec{sizes[i], VIDEC_MEM_ALIGN, nullptr, nullptr};
    }
    return 0;
}

int32_t VidEcDecInit(void *pHandle, const void *pParams, TagVidEcMemRec *pMemTab, int32_t sdwMaxRecs)
{
    if (pParams == nullptr) {
        return VIDEC_DEC_ERR_PARAMS_NULL;
    }
    if (pHandle == nullptr) {
        VIDEC_TRACE_ERR("VidEcDecInit: pEcDecHandle null!\n");
        return VIDEC_DEC_ERR_HANDLE_NULL;
    }
    if (pMemTab == nullptr) {
        VIDEC_TRACE_ERR("VidEcDecInit: VidMemTab null!\n");
        return VIDEC_DEC_ERR_MEM_TAB_NULL;
    }
    if (sdwMaxRecs < VIDEC_DEC_MEM_NUM) {
        return 1;
    }
    const int32_t memErr = CheckMemTab(pMemTab);
    if (memErr != 0) {
        return memErr;
    }
    const auto *p = static_cast<const EcDecParams *>(pParams);
    EcDecHandle *h = AsHandle(pHandle);
    // The check word is cleared first and set as the very last step. An init that stops at the
    // protocol check leaves a handle that the other calls refuse.
    h->udwCheckData = 0;
    h->pFxns = &kDecFxns;
    h->pMgnt = static_cast<EcDecMgnt *>(pMemTab[1].pAlignAddr);
    for (int i = 0; i < VIDEC_DEC_MEM_NUM; ++i) {
        // The block addresses and sizes are remembered so that VidEcDecFree can give them back to
        // the caller.
        h->astMem[i] = MemCopy{pMemTab[i].pBaseAddr, pMemTab[i].pAlignAddr, pMemTab[i].udwSize};
    }
    EcDecMgnt *m = h->pMgnt;
    // This also wipes the callbacks, so VidEcDecSetRtpBufFunc has to be called after the init;
    // until then VidEcDecProcess refuses packets.
    std::memset(m, 0, sizeof(*m));
    m->udwChanNo = p->udwChanNo;
    m->udwOpenFlag = p->udwOpenFlag;
    m->udwVidPtl = p->udwVidPtl;
    m->udwH263Plus = p->udwH263Plus != 0 ? 1 : 0;
    m->udwEcOutMode = p->udwEcOutMode;
    m->udwIsFUAProc = p->udwIsFUAProc;
    m->udwIsSvc = p->udwIsSvc;
    m->pfnPrint = p->pfnPrint;
    m->TraceLevel = p->TraceLevel;
    if (p->udwVidPtl > VIDEC_PTL_OTHER) {
        VIDEC_TRACE_ERR("VidEcDecInit: The codec protocol %d is error!", static_cast<int>(p->udwVidPtl));
        return VIDEC_DEC_ERR_PROTOCOL;
    }
    // Follows the zero fill because some fields start at other values, such as -1 for no pending
    // mode and no matrix, and 3003 for the frame step.
    ResetState(m);
    auto *store = static_cast<StndMatStore *>(pMemTab[2].pAlignAddr);
    std::memset(store, 0, sizeof(*store));
    m->pstStore = store;
    m->pstCurMat = &store->stCur;
    h->udwCheckData = VIDEC_DEC_CHECK_DATA;
    return 0;
}

int32_t VidEcDecFree(void *pHandle, TagVidEcMemRec *pMemTab)
{
    if (pHandle == nullptr) {
        return VIDEC_DEC_ERR_HANDLE_NULL;
    }
    if (pMemTab == nullptr) {
        return VIDEC_DEC_ERR_MEM_TAB_NULL;
    }
    EcDecHandle *h = AsHandle(pHandle);
    if (h->udwCheckData != VIDEC_DEC_CHECK_DATA || h->pMgnt == nullptr) {
        return VIDEC_DEC_ERR_CHECK_DATA;
    }
    EcDecMgnt *m = h->pMgnt;
    // Flushing sends and returns packets, so it is skipped when the callbacks were not set. The
    // release itself goes on regardless, also for a protocol that has no flush.
    if (m->pfnRtnFreeRtpBuf != nullptr && m->pfnSndFullRtpBuf != nullptr) {
        if (m->udwVidPtl == VIDEC_PTL_H264 || m->udwVidPtl == VIDEC_PTL_H265 || m->udwVidPtl == VIDEC_PTL_H263) {
            DecFlushAll(h);
        } else {
            VIDEC_TRACE_ERR("VidEcDecFree: udwVidPtl (%d) error!\n", static_cast<int>(m->udwVidPtl));
        }
    }
    ResetState(m);
    if (m->pstStore != nullptr) {
        std::memset(m->pstStore, 0, sizeof(*m->pstStore));
    }
    // The decoder does not free the blocks: it hands their addresses back in the table and the
    // caller releases them.
    for (int i = 0; i < VIDEC_DEC_MEM_NUM; ++i) {
        pMemTab[i].udwSize = h->astMem[i].udwSize;
        pMemTab[i].udwAlign = VIDEC_MEM_ALIGN;
        pMemTab[i].pBaseAddr = h->astMem[i].pBaseAddr;
        pMemTab[i].pAlignAddr = h->astMem[i].pAlignAddr;
    }
    // From here on the handle is refused, a second free included, until VidEcDecInit sets the
    // check word again.
    h->udwCheckData = 0;
    return 0;
}

int32_t VidEcDecControl(void *pHandle, uint32_t udwCmd, void *pRecord)
{
    if (pHandle == nullptr) {
        return VIDEC_DEC_ERR_HANDLE_NULL;
    }
    EcDecHandle *h = AsHandle(pHandle);
    if (h->udwCheckData != VIDEC_DEC_CHECK_DATA) {
        return VIDEC_DEC_ERR_CHECK_DATA;
    }
    EcDecMgnt *m = h->pMgnt;
    if (m == nullptr) {
        return VIDEC_DEC_ERR_MGNT_NULL;
    }
    // The range test relies on the command values being contiguous from ECDEC_GET_STATUS to
    // ECDEC_SET_VID_PROT.
    if (udwCmd < ECDEC_GET_STATUS || udwCmd > ECDEC_SET_VID_PROT) {
        VIDEC_TRACE_ERR("VidEcDecControl: ecDecCmd is overflow!\n");
        DecCountErr(m, kErrCtrl);
        return VIDEC_DEC_ERR_CMD;
    }
    // The two commands named here do not touch the record and may come with a null pointer.
    if (pRecord == nullptr && udwCmd != ECDEC_SET_LOST_INFO_CLR && udwCmd != ECDEC_SET_PRE_RECV_LOST_SWITCH) {
        VIDEC_TRACE_ERR("VidEcDecControl: pStructAddr pointer is empty!\n");
        DecCountErr(m, kErrCtrl);
        return VIDEC_DEC_ERR_CTRL_NULL;
    }
    // This view is for the setting commands. The getters treat the same pointer as an EcDecStatus
    // or, for the version, as a single 32-bit word.
    const auto *p = static_cast<const EcDecParams *>(pRecord);
    switch (udwCmd) {
    case ECDEC_GET_STATUS:
        VIDEC_TRACE_INFO("VidEcDecControl: ecDecCmd(ECDEC_GET_STATUS).\n");
        FillStatus(m, static_cast<EcDecStatus *>(pRecord));
        break;
    case ECDEC_GET_CONFIGINFO:
        VIDEC_TRACE_INFO("VidEcDecControl: ecDecCmd(ECDEC_GET_CONFIGINFO).\n");
        FillConfig(m, static_cast<EcDecStatus *>(pRecord));
        break;
    case ECDEC_GET_VERSION: {
        VIDEC_TRACE_INFO("VidEcDecControl: ecDecCmd(ECDEC_GET_VERSION).\n");
        // Only the low 18 bits are replaced. The upper 14 keep the caller's value, so the word
        // should be initialized before the call.
        auto *w = static_cast<uint32_t *>(pRecord);
        *w = (*w & ~0x3FFFFu) | VIDEC_ENC_VERSION;
        break;
    }
    case ECDEC_SET_DEBUG_LEVEL:
        m->TraceLevel = p->TraceLevel;
        VIDEC_TRACE_INFO("VidEcDecControl: Set DebugLevel is %d.\n", static_cast<int>(m->TraceLevel));
        break;
    case ECDEC_SET_EC_SWITCH:
        VIDEC_TRACE_INFO("VidEcDecControl: ecDecCmd(ECDEC_SET_EC_SWITCH): %d.\n", static_cast<int>(p->udwOpenFlag));
        m->udwOpenFlag = p->udwOpenFlag;
        // Switching off empties the channel at once, as later packets go to PassThrough and no
        // longer reach the scheme decoders. Switching on only stores the flag.
        if (m->udwOpenFlag == 0) {
            m->udwFragNoScheme = 0;
            m->uwFirstPkt = 0;
            if (m->pfnRtnFreeRtpBuf != nullptr && m->pfnSndFullRtpBuf != nullptr) {
                DecFlushAll(h);
            }
            DecStndForgetMatrix(m);
        }
        break;
    case ECDEC_RESET:
        // Unlike switching off, a reset does not clear uwFirstPkt or call DecStndForgetMatrix
        // here.
        m->udwFragNoScheme = 0;
        if (m->pfnRtnFreeRtpBuf != nullptr && m->pfnSndFullRtpBuf != nullptr) {
            DecFlushAll(h);
        }
        break;
    case ECDEC_SET_OUT_MODE:
        VIDEC_TRACE_INFO("VidEcDecControl: ecDecCmd(ECDEC_SET_OUT_MODE): %d .\n", static_cast<int>(p->udwEcOutMode));
        // Takes effect only when DecApplyPendingMode runs; a second request before that replaces
        // the first.
        m->sdwPendOutMode = static_cast<int32_t>(p->udwEcOutMode);
        break;
    case ECDEC_SET_LOST_INFO_CLR:
        VIDEC_TRACE_INFO("VidEcDecControl: ecDecCmd(ECDEC_SET_LOST_INFO_CLR).\n");
        // Clears the after-recovery histogram only; the before-recovery one is emptied by the
        // switch below when it goes off.
        std::memset(m->audwPktLostInfo, 0, sizeof(m->audwPktLostInfo));
        break;
    case ECDEC_SET_PRE_RECV_LOST_SWITCH:
        // A toggle: the command carries no value, so sending it twice restores the earlier state.
        m->sdwRecPreLostFlag = m->sdwRecPreLostFlag != 0 ? 0 : 1;
        if (m->sdwRecPreLostFlag == 0) {
            std::memset(m->audwPrePktLostInfo, 0, sizeof(m->audwPrePktLostInfo));
        }
        VIDEC_TRACE_ERR("VidEcDecControl: set pre recv lost info switch to %d, "
                        "ecDecCmd(ECDEC_SET_PRE_RECV_LOST_SWITCH).\n",
                        static_cast<int>(m->sdwRecPreLostFlag));
        break;
    case ECDEC_SET_VID_PROT:
        VIDEC_TRACE_INFO("VidEcDecControl: ecDecCmd(ECDEC_SET_VID_PROT): %d .\n", static_cast<int>(p->udwVidPtl));
        m->udwVidPtl = p->udwVidPtl;
        break;
    default:
        break;
    }
    return 0;
}

// An error found before the length check leaves the packet with the caller. From the length check
// on the decoder has taken it, even when an error is returned, and the caller must not reuse or
// return it.
int32_t VidEcDecProcess(void *pHandle, uint8_t *pucRtp, int32_t sdwLen)
{
    if (pHandle == nullptr) {
        return VIDEC_DEC_ERR_HANDLE_NULL;
    }
    EcDecHandle *h = AsHandle(pHandle);
    EcDecMgnt *m = h->pMgnt;
    if (m == nullptr) {
        return VIDEC_DEC_ERR_MGNT_NULL;
    }
    if (h->udwCheckData != VIDEC_DEC_CHECK_DATA) {
        VIDEC_TRACE_ERR("VidEcDecProcess: Chn %d sdwCheckData is error.\n", static_cast<int>(m->udwChanNo));
        return VIDEC_DEC_ERR_CHECK_DATA;
    }
    if (m->pfnGetFreeRtpBuf == nullptr || m->pfnRtnFreeRtpBuf == nullptr || m->pfnSndFullRtpBuf == nullptr) {
        VIDEC_TRACE_ERR("VidEcDecProcess: Chn %d Rtpfunc is null.\n", static_cast<int>(m->udwChanNo));
        return VIDEC_DEC_ERR_RTP_FUNC_NULL;
    }
    if (pucRtp == nullptr) {
        VIDEC_TRACE_ERR("VidEcDecProcess: Chn %d pucRtpData is null.\n", static_cast<int>(m->udwChanNo));
        return VIDEC_DEC_ERR_RTP_NULL;
    }
    // Counted before the length check, so rejected packets are part of the total.
    ++m->udwTotalBufGet;
    if (sdwLen < static_cast<int32_t>(VIDEC_RTP_MIN_LEN) || sdwLen > static_cast<int32_t>(VIDEC_RTP_BUF_SIZE)) {
        VIDEC_TRACE_ERR("VidEcDecProcess: Chn %u input rtp udwLength %u error.\n", m->udwChanNo,
                        static_cast<uint32_t>(sdwLen));
        DecCountErr(m, kErrLength);
        ++m->udwOtherBufSnd;
        // A packet of bad length goes back to the pool and is not delivered. A negative length is
        // reported as 0, since the callback gets an unsigned value.
        DecReturn(m, pucRtp, static_cast<uint32_t>(sdwLen < 0 ? 0 : sdwLen));
        return VIDEC_DEC_ERR_RTP_LEN;
    }
    const auto len = static_cast<uint32_t>(sdwLen);
    if (m->udwOpenFlag == 0) {
        // Even with error correction off the sequence number is rewritten, so the output numbering
        // stays under the decoder's control.
        PassThrough(m, pucRtp, len);
        return 0;
    }
    if (m->udwVidPtl == VIDEC_PTL_H263 && m->udwH263Plus == 0) {
        return EcDecH263Process(h, pucRtp, len);
    }
    if (m->udwVidPtl == VIDEC_PTL_H264 || m->udwVidPtl == VIDEC_PTL_H265) {
        // A received packet (in a buffer the decoder may once have rebuilt a packet in): its
        // frame word is the one its frame's rebuilt packets take.
        (void)ForgetRebuilt(m, pucRtp);
        // Must come before the dispatch, which hands the buffer on: afterwards its header may no
        // longer be ours to read.
        FrameWordsNote(&m->stFrameWords, pucRtp, len);
        return EcDecH264Process(h, pucRtp, len);
    }
    VIDEC_TRACE_WARN("VidEcDecProcess: Chn %u protocol %u, H263Plus %u is undefined , error!\n", m->udwChanNo,
                     m->udwVidPtl, m->udwH263Plus);
    ++m->udwOtherBufSnd;
    // H.263+ and other protocols bypass DecDeliver: the packet keeps its own sequence number and
    // the output counter does not move.
    m->pfnSndFullRtpBuf(m->udwChanNo, pucRtp, len, 0);
    return 0;
}

int32_t VidEcDecSetRtpBufFunc(void *pHandle, VidEcGetFreeRtpBufFxn pfnGet, VidEcRtnFreeRtpBufFxn pfnRtn,
                              VidEcDecSndFullRtpBufFxn pfnSnd)
{
    if (pHandle == nullptr) {
        return VIDEC_DEC_ERR_HANDLE_NULL;
    }
    // The three functions are taken together or not at all; a null among them leaves the earlier
    // set in place.
    if (pfnGet == nullptr || pfnRtn == nullptr || pfnSnd == nullptr) {
        VIDEC_TRACE_ERR("VidEcDecSetRtpBufFunc: RTP buffer functions are null.");
        return VIDEC_DEC_ERR_RTP_FUNC_NULL;
    }
    EcDecHandle *h = AsHandle(pHandle);
    if (h->udwCheckData != VIDEC_DEC_CHECK_DATA || h->pMgnt == nullptr) {
        VIDEC_TRACE_ERR("VidEcDecSetRtpBufFunc: sdwCheckData is error.");
        return VIDEC_DEC_ERR_CHECK_DATA;
    }
    h->pMgnt->pfnGetFreeRtpBuf = pfnGet;
    h->pMgnt->pfnRtnFreeRtpBuf = pfnRtn;
    h->pMgnt->pfnSndFullRtpBuf = pfnSnd;
    return 0;
}

// As with the buffer functions, the init wipes these, so they are set after it. VidEcDecProcess
// does not test for them before accepting packets.
int32_t VidEcDecSetCacheFunc(void *pHandle, VidEcCacheFxn pfnCopyback, VidEcCacheFxn pfnInvalidate)
{
    if (pHandle == nullptr) {
        return VIDEC_DEC_ERR_HANDLE_NULL;
    }
    if (pfnCopyback == nullptr || pfnInvalidate == nullptr) {
        VIDEC_TRACE_ERR("VidEcDecSetCacheFunc: Cache option functions are null.");
        return VIDEC_DEC_ERR_CACHE_FUNC_NULL;
    }
    EcDecHandle *h = AsHandle(pHandle);
    if (h->udwCheckData != VIDEC_DEC_CHECK_DATA || h->pMgnt == nullptr) {
        VIDEC_TRACE_ERR("VidEcDecSetCacheFunc: sdwCheckData is error.");
        return VIDEC_DEC_ERR_CHECK_DATA;
    }
    h->pMgnt->pfnCacheCopyback = pfnCopyback;
    h->pMgnt->pfnCacheInvalidate = pfnInvalidate;
    return 0;
}

} // extern "C"
