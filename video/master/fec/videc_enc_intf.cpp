// The encoder's function table, its memory contract and its control commands.
#include <atomic>
#include <cstring>

#include "videc_enc_internal.h"

using namespace videc;

namespace {

// Shared by the whole process and separate from the per-channel TraceLevel that a control command
// sets. The accesses are relaxed because no other data is published through this value; a thread
// may briefly go on seeing the old level.
std::atomic<uint32_t> g_secTraceLevel{JBXV_TRACE_ERROR};

EcEncHandle *AsHandle(void *p) { return static_cast<EcEncHandle *>(p); }

// Reads the handle memory itself, so callers test the pointer for null first, and the block must
// still be allocated.
bool Initialised(const EcEncHandle *h) { return h->udwCheckData == VIDEC_ENC_CHECK_DATA; }

// Checks the caller's filled table in a fixed order: missing addresses, then overlap, then
// alignment. The first failure decides the code returned. The overlap test uses the sizes written
// in the table, so a caller must leave them as VidEcEncAlloc set them.
int32_t CheckMemTab(const TagVidEcMemRec *tab)
{
    for (int i = 0; i < VIDEC_ENC_MEM_NUM; ++i) {
        if (tab[i].pBaseAddr == nullptr || tab[i].pAlignAddr == nullptr) {
            VIDEC_TRACE_ERR("VidEcEncInit: Allocated buf is empty!");
            return VIDEC_ENC_ERR_MEM_EMPTY;
        }
    }
    const auto b0 = reinterpret_cast<uintptr_t>(tab[0].pBaseAddr);
    const auto b1 = reinterpret_cast<uintptr_t>(tab[1].pBaseAddr);
    // The lower block must end at or before the start of the upper one. With b0 = 0x1000 and a
    // size of 0x100, b1 = 0x1100 passes because the blocks only touch, while b1 = 0x10FF is
    // refused. Equal bases take this branch and fail for any non-zero size.
    if (b0 <= b1) {
        if (b0 + tab[0].udwSize > b1) {
            VIDEC_TRACE_ERR("VidEcEncInit: Allocated buf is overlapped!");
            return VIDEC_ENC_ERR_MEM_OVERLAP;
        }
    } else if (b1 + tab[1].udwSize > b0) {
        VIDEC_TRACE_ERR("VidEcEncInit: Allocated buf is overlapped too!");
        return VIDEC_ENC_ERR_MEM_OVERLAP;
    }
    for (int i = 0; i < VIDEC_ENC_MEM_NUM; ++i) {
        if (reinterpret_cast<uintptr_t>(tab[i].pAlignAddr) % VIDEC_MEM_ALIGN != 0) {
            VIDEC_TRACE_ERR("VidEcEncInit: Allocated buf is not aligned!");
            return VIDEC_ENC_ERR_MEM_ALIGN;
        }
    }
    return 0;
}

// Checks one setting of a control command; accepted ones wait in the pending block.
int32_t ControlSettings(EcEncMgnt *m, uint32_t cmd, const EcEncParams *p)
{
    // Error codes are ORed together, so a refused setting does not stop the ones after it. One
    // call can store some settings and still return an error for others.
    int32_t ret = 0;
    Pending &pd = m->stPending;
    // The command bit doubles as the pending bit: setting it in udwParamsChange records that the
    // stored value awaits an apply. Nothing in force changes here, and a refused setting leaves
    // both its pending value and its bit as they were.
    auto accept = [&](uint32_t bit, const char *what, uint32_t value) {
        m->udwParamsChange |= bit;
        VIDEC_TRACE_INFO("VidEcEncControl: Set %s: %u.\n", what, value);
    };
    if (cmd & ECENC_SET_EC_MODE) {
        if (p->eEcMode < VIDEC_MODE_TND || p->eEcMode > VIDEC_MODE_RS) {
            VIDEC_TRACE_ERR("VidEcEncControl: The ec mode %u is out of range!\n", p->eEcMode);
            ret |= VIDEC_ENC_ERR_EC_MODE;
        } else {
            pd.eEcMode = p->eEcMode;
            accept(ECENC_SET_EC_MODE, "ec mode", pd.eEcMode);
        }
    }
    if (cmd & ECENC_SET_TND_MAT) {
        if (p->eTndMatIdx >= 10) {
            VIDEC_TRACE_ERR("VidEcEncControl: The tnd mat idx %d is out of range!\n", static_cast<int>(p->eTndMatIdx));
            ret |= VIDEC_ENC_ERR_TND_MAT_IDX;
        } else {
            pd.eTndMatIdx = p->eTndMatIdx;
            accept(ECENC_SET_TND_MAT, "tnd mat idx", pd.eTndMatIdx);
        }
    }
    if (cmd & ECENC_SET_VID_BAND) {
        // Both limits are accepted: 8000 and 128000000 pass, 7999 and 128000001 do not.
        if (p->udwVidBand < 8000 || p->udwVidBand > 128000000) {
            VIDEC_TRACE_ERR("VidEcEncControl: The video band %u is out of range!\n", p->udwVidBand);
            ret |= VIDEC_ENC_ERR_VID_BAND;
        } else {
            pd.udwVidBand = p->udwVidBand;
            accept(ECENC_SET_VID_BAND, "video band", pd.udwVidBand);
        }
    }
    if (cmd & ECENC_SET_SLICE_CUT) {
        if (p->uwSliceCutFlag >= 3) {
            VIDEC_TRACE_ERR("VidEcEncControl: The slice cut flag %u is out of range!\n", p->uwSliceCutFlag);
            ret |= VIDEC_ENC_ERR_SLICE_CUT;
        } else {
            pd.uwSliceCutFlag = p->uwSliceCutFlag;
            accept(ECENC_SET_SLICE_CUT, "slice cut flag", pd.uwSliceCutFlag);
        }
    }
    if (cmd & ECENC_SET_SLICE_LEN) {
        // Zero passes as well as 2 to 1456; only 1 and values above 1456 are refused. The per-row
        // cut length further down differs, since its check refuses zero too.
        if (p->uwSliceLen == 1 || p->uwSliceLen > 1456) {
            VIDEC_TRACE_ERR("VidEcEncControl: The slice len %u is out of range!\n", p->uwSliceLen);
            ret |= VIDEC_ENC_ERR_SLICE_LEN;
        } else {
            pd.uwSliceLen = p->uwSliceLen;
            accept(ECENC_SET_SLICE_LEN, "slice len", pd.uwSliceLen);
        }
    }
    // The one setting here with neither a range check nor a warning; whatever value is given
    // becomes pending.
    if (cmd & ECENC_SET_MULTI_FRM) {
        pd.uwMultiFrm = p->uwMultiFrm;
        accept(ECENC_SET_MULTI_FRM, "multi frame", pd.uwMultiFrm);
    }
    if (cmd & ECENC_SET_STND_MAT) {
        if (p->ucStndMatIdx >= 14) {
            VIDEC_TRACE_ERR("VidEcEncControl: The stnd mat idx %u is out of range!\n", p->ucStndMatIdx);
            ret |= VIDEC_ENC_ERR_STND_MAT;
        } else {
            pd.ucStndMatIdx = p->ucStndMatIdx;
            accept(ECENC_SET_STND_MAT, "stnd mat idx", pd.ucStndMatIdx);
        }
    }
    if (cmd & ECENC_SET_MAT_SAT) {
        if (p->ucStndMatSat > 100) {
            VIDEC_TRACE_ERR("VidEcEncControl: The mat sat %u is out of range!\n", p->ucStndMatSat);
            ret |= VIDEC_ENC_ERR_MAT_SAT;
        } else {
            pd.ucStndMatSat = p->ucStndMatSat;
            accept(ECENC_SET_MAT_SAT, "mat sat", pd.ucStndMatSat);
        }
    }
    if (cmd & ECENC_SET_RS_DATA_NUM) {
        // Zero to 40 is accepted. The same limit applies to each row of the RS reference table
        // below, as does the limit of 12 on check packets.
        if (p->uwRSDataNum > 40) {
            VIDEC_TRACE_ERR("VidEcEncControl: RS data pkt num %u is out of range!\n", p->uwRSDataNum);
            ret |= VIDEC_ENC_ERR_RS_DATA_NUM;
        } else {
            pd.uwRSDataNum = p->uwRSDataNum;
            accept(ECENC_SET_RS_DATA_NUM, "RS data pkt num", pd.uwRSDataNum);
        }
    }
    if (cmd & ECENC_SET_RS_CHK_NUM) {
        if (p->uwRSChkNum >= 13) {
            VIDEC_TRACE_ERR("VidEcEncControl: RS check pkt num %u is out of range!\n", p->uwRSChkNum);
            ret |= VIDEC_ENC_ERR_RS_CHK_NUM;
        } else {
            pd.uwRSChkNum = p->uwRSChkNum;
            accept(ECENC_SET_RS_CHK_NUM, "RS check pkt num", pd.uwRSChkNum);
        }
    }
    if (cmd & ECENC_SET_RS_FRM_REF) {
        const EcEncRsRefRow *r = p->astRsRef;
        bool chkBad = false, dataBad = false, cutBad = false;
        // Row 3 decides whether cut lengths are checked at all. If its three fields are zero, the
        // cut lengths of all four rows go unchecked. If any is non-zero, every row needs 2 to
        // 1456: row 3 with 2 check packets, 10 data packets and cut length 0 is refused by its own
        // cut length.
        const bool npfSet = r[3].udwChkNum != 0 || r[3].udwDataNum != 0 || r[3].udwCutLen != 0;
        // The flags accumulate over all four rows instead of stopping at the first bad one, so
        // each kind of error gets its own trace showing the values of every row.
        for (int i = 0; i < 4; ++i) {
            chkBad = chkBad || r[i].udwChkNum > 12;
            dataBad = dataBad || r[i].udwDataNum > 40;
            cutBad = cutBad || (npfSet && (r[i].udwCutLen < 2 || r[i].udwCutLen > 1456));
        }
        if (chkBad) {
            VIDEC_TRACE_ERR("VidEcEncControl: RS check pkt num  is out of range!\nlpf %d, mpf %d, spf %d, npf %d!\n",
                            static_cast<int>(r[0].udwChkNum), static_cast<int>(r[1].udwChkNum),
                            static_cast<int>(r[2].udwChkNum), static_cast<int>(r[3].udwChkNum));
        }
        if (dataBad) {
            VIDEC_TRACE_ERR("VidEcEncControl: RS data pkt num  is out of range! lpf %d, mpf %d, spf %d, npf %d!\n",
                            static_cast<int>(r[0].udwDataNum), static_cast<int>(r[1].udwDataNum),
                            static_cast<int>(r[2].udwDataNum), static_cast<int>(r[3].udwDataNum));
        }
        if (cutBad) {
            VIDEC_TRACE_ERR("VidEcEncControl: RS data cut len  is out of range!\nlpf %d, mpf %d, spf %d, npf %d!\n",
                            static_cast<int>(r[0].udwCutLen), static_cast<int>(r[1].udwCutLen),
                            static_cast<int>(r[2].udwCutLen), static_cast<int>(r[3].udwCutLen));
        }
        // The table is taken whole or not at all: one bad field in one row keeps the earlier
        // pending table, and all three kinds of error share a single code.
        if (chkBad || dataBad || cutBad) {
            ret |= VIDEC_ENC_ERR_RS_FRM_REF;
        } else {
            std::memcpy(pd.astRsRef, r, sizeof(pd.astRsRef));
            accept(ECENC_SET_RS_FRM_REF, "RS npf check pkt num", pd.astRsRef[3].udwChkNum);
        }
    }
    if (cmd & ECENC_SET_TND_SKIP_GRP) {
        // A value above 5 only produces a warning; it is still stored and marked as pending.
        if (p->udwTndSkipGroup > 5) {
            VIDEC_TRACE_WARN("VidEcEncControl: The TND skip group num %u is a little large!\n", p->udwTndSkipGroup);
        }
        pd.udwTndSkipGroup = p->udwTndSkipGroup;
        accept(ECENC_SET_TND_SKIP_GRP, "tnd skip group", pd.udwTndSkipGroup);
    }
    return ret;
}

// Settings applied at once must not change the code of a group already under way: its check
// packets go out with the code its data packets were protected with.
void CloseOpenGroup(EcEncHandle *h)
{
    EcEncMgnt *m = h->pMgnt;
    // A group counts as open if data packets have been counted into it or packets are still
    // waiting. With both at zero there is nothing to close.
    const bool open = m->udwDataPktNum != 0 || m->udwPktsWaiting != 0;
    // Closing a group sends packets through the caller's buffer functions, so without both of them
    // the group is left alone, as it is for any protocol other than H.264 and H.265.
    if (!open || m->pfnSndFullRtpBuf == nullptr || m->pfnGetFreeRtpBuf == nullptr ||
        (m->udwVidPtl != VIDEC_PTL_H264 && m->udwVidPtl != VIDEC_PTL_H265)) {
        return;
    }
    // The choice follows the type in force, not the pending mode, because the open group was built
    // with the former. Other types are left untouched. The results are dropped, so a failed close
    // does not hold up the apply that follows.
    if (m->ucEcType == EcType::Stnd) {
        (void)EcEncH264STndInitClear(h);
    } else if (m->ucEcType == EcType::Rs) {
        (void)EcEncH264RsInitClear(h);
    }
}

// Gives the second argument of EcEncConfigParams: 1 for H.264 or H.265 with the Stnd or Rs type,
// otherwise 0. It is evaluated before that call starts, so it reflects the type held before the
// new settings are applied.
uint32_t DeriveOnApply(const EcEncMgnt *m)
{
    const bool h26x = m->udwVidPtl == VIDEC_PTL_H264 || m->udwVidPtl == VIDEC_PTL_H265;
    return (h26x && (m->ucEcType == EcType::Stnd || m->ucEcType == EcType::Rs)) ? 1u : 0u;
}

// Filled by position, so the order must follow the member order of VidEcIntfcFxns. VidEcEncInit
// also stores the address of this table in every handle.
const VidEcIntfcFxns kEncFxns = {VidEcEncGetAllocNum, VidEcEncAlloc,   VidEcEncInit,          VidEcEncFree,
                                 VidEcEncControl,     VidEcEncProcess, VidEcEncSetRtpBufFunc, VidEcEncSetCacheFunc};

} // namespace

extern "C" {

// Every caller gets the same static, constant table; it must not be released.
const VidEcIntfcFxns *VidEcEncGetIntfcFxnc(void) { return &kEncFxns; }

uint32_t EcGetSecTracLevel(void) { return g_secTraceLevel.load(std::memory_order_relaxed); }

// Returns the level just passed in, not the previous one. A caller that wants to restore the old
// level must read it with EcGetSecTracLevel first.
uint32_t EcSetSecTracLevel(uint32_t udwLevel)
{
    g_secTraceLevel.store(udwLevel, std::memory_order_relaxed);
    return udwLevel;
}

int32_t VidEcEncGetAllocNum(void) { return VIDEC_ENC_MEM_NUM; }

// Allocates nothing: it only describes the blocks the caller must provide before VidEcEncInit.
// pParams is tested for null but its contents are not read.
int32_t VidEcEncAlloc(const void *pParams, TagVidEcMemRec *pMemTab, int32_t sdwMaxRecs)
{
    if (pParams == nullptr) {
        return VIDEC_ENC_ERR_PARAMS_NULL;
    }
    if (pMemTab == nullptr) {
        return VIDEC_ENC_ERR_MEM_TAB_NULL;
    }
    // A table that is too short gives a plain 1 instead of a named error code, and nothing is
    // written to it. VidEcEncInit does the same.
    if (sdwMaxRecs < VIDEC_ENC_MEM_NUM) {
        return 1;
    }
    // The order is part of the contract: record 0 is sized for the handle, record 1 for the
    // management block, which VidEcEncInit takes from record 1. Both addresses start as null, so a
    // table the caller forgot to fill is refused there. The sizes include no extra room for
    // reaching the alignment.
    pMemTab[0] = TagVidEcMemRec{static_cast<uint32_t>(sizeof(EcEncHandle)), VIDEC_MEM_ALIGN, nullptr, nullptr};
    pMemTab[1] = TagVidEcMemRec{static_cast<uint32_t>(sizeof(EcEncMgnt)), VIDEC_MEM_ALIGN, nullptr, nullptr};
    return 0;
}

int32_t VidEcEncInit(void *pHandle, const void *pParams, TagVidEcMemRec *pMemTab, int32_t sdwMaxRecs)
{
    if (pParams == nullptr) {
        return VIDEC_ENC_ERR_PARAMS_NULL;
    }
    if (pHandle == nullptr) {
        VIDEC_TRACE_ERR("VidEcEncInit: pEcEncHandle null!");
        return VIDEC_ENC_ERR_HANDLE_NULL;
    }
    if (pMemTab == nullptr) {
        VIDEC_TRACE_ERR("VidEcEncInit: VidMemTab null!");
        return VIDEC_ENC_ERR_MEM_TAB_NULL;
    }
    if (sdwMaxRecs < VIDEC_ENC_MEM_NUM) {
        return 1;
    }
    const int32_t memRet = CheckMemTab(pMemTab);
    if (memRet != 0) {
        return memRet;
    }
    // The handle lives in block 1: a block whose initialisation fails must never pass the check.
    auto *h = AsHandle(pHandle);
    h->udwCheckData = 0;
    h->pFxns = &kEncFxns;
    h->pMgnt = static_cast<EcEncMgnt *>(pMemTab[1].pAlignAddr);
    // The handle keeps its own copy of the block addresses and sizes, so VidEcEncFree can give
    // them back even if the caller has not kept the table.
    for (int i = 0; i < VIDEC_ENC_MEM_NUM; ++i) {
        h->astMem[i] = MemCopy{pMemTab[i].pBaseAddr, pMemTab[i].pAlignAddr, pMemTab[i].udwSize};
    }
    // After a failure here VidEcEncFree refuses the handle too and fills in no table, so the
    // caller must release the blocks from its own records.
    const int32_t ret = EcEncInitChn(h, static_cast<const EcEncParams *>(pParams));
    if (ret != 0) {
        return ret;
    }
    h->udwCheckData = VIDEC_ENC_CHECK_DATA;
    return 0;
}

// Releases no memory itself: it ends the channel and writes the blocks into pMemTab for the caller
// to release. No record count is passed, so the table must have room for VIDEC_ENC_MEM_NUM
// entries.
int32_t VidEcEncFree(void *pHandle, TagVidEcMemRec *pMemTab)
{
    if (pHandle == nullptr) {
        return VIDEC_ENC_ERR_HANDLE_NULL;
    }
    if (pMemTab == nullptr) {
        return VIDEC_ENC_ERR_MEM_TAB_NULL;
    }
    auto *h = AsHandle(pHandle);
    if (!Initialised(h)) {
        return VIDEC_ENC_ERR_CHECK_DATA;
    }
    EcEncMgnt *m = h->pMgnt;
    // Re-initialising the channel sends out held packets, which needs both buffer functions. Its
    // result is ignored so that the blocks are handed back in any case.
    if (m->pfnSndFullRtpBuf != nullptr && m->pfnGetFreeRtpBuf != nullptr) {
        (void)EcEncReInitChn(h);
    }
    // Cleared after the re-initialisation, so nothing it may have counted remains.
    m->udwRsBufGet = m->udwRsBufSnd = m->udwStndBufGet = m->udwStndBufSnd = 0;
    m->udwH264TndBufGet = m->udwH264TndBufSnd = m->udwH263TndBufGet = m->udwH263TndBufSnd = 0;
    for (int i = 0; i < VIDEC_ENC_MEM_NUM; ++i) {
        pMemTab[i].udwSize = h->astMem[i].udwSize;
        pMemTab[i].pBaseAddr = h->astMem[i].pBaseAddr;
        pMemTab[i].pAlignAddr = h->astMem[i].pAlignAddr;
    }
    // From here on the other entry points refuse the handle, and a second free returns
    // VIDEC_ENC_ERR_CHECK_DATA as long as the block has not yet been released or reused.
    h->udwCheckData = 0;
    return 0;
}

// udwCmd is a set of bits, so one call can carry several commands. They share pRecord, whose
// layout depends on the bits: EcEncStatus for status and configuration, a 32-bit word for the
// version, EcEncParams for settings. Settings normally only become pending; switching the channel
// on or an apply puts them in force.
int32_t VidEcEncControl(void *pHandle, uint32_t udwCmd, void *pRecord)
{
    if (pHandle == nullptr) {
        return VIDEC_ENC_ERR_HANDLE_NULL;
    }
    auto *h = AsHandle(pHandle);
    if (!Initialised(h)) {
        return VIDEC_ENC_ERR_CHECK_DATA;
    }
    EcEncMgnt *m = h->pMgnt;
    if (m == nullptr || pRecord == nullptr) {
        VIDEC_TRACE_ERR("VidEcEncControl: pEcEncMgnt or pStructAddr pointer is empty!\n");
        return VIDEC_ENC_ERR_CTRL_NULL;
    }
    if (udwCmd < 1 || udwCmd > ECENC_CMD_MAX) {
        VIDEC_TRACE_ERR("VidEcEncControl: Chn %d EcEncCmd 0x%08x is overflow!\n", static_cast<int>(m->udwChanNo),
                        udwCmd);
        return VIDEC_ENC_ERR_CMD;
    }
    // A pending word above the permitted maximum is discarded whole. The values in the pending
    // block stay, but no bit marks them for an apply any more, and the command itself carries on.
    if (m->udwParamsChange > kPendingMax) {
        VIDEC_TRACE_WARN("Warning: VidEcEncControl, params change flag(0x%08x) invalid", m->udwParamsChange);
        m->udwParamsChange = 0;
    }
    int32_t ret = 0;
    if (udwCmd & (ECENC_GET_STATUS | ECENC_GET_CONFIGINFO)) {
        EcEncFillStatus(m, static_cast<EcEncStatus *>(pRecord));
    }
    // Only the low 18 bits of the word are replaced; the upper 14 keep what the caller had there.
    // A word of 0xFFFFFFFF is first masked to 0xFFFC0000 and then combined with the version.
    if (udwCmd & ECENC_GET_VERSION) {
        auto *w = static_cast<uint32_t *>(pRecord);
        *w = (*w & ~0x3FFFFu) | VIDEC_ENC_VERSION;
    }
    const auto *p = static_cast<const EcEncParams *>(pRecord);
    if (udwCmd & ECENC_SET_DEBUG_LEVEL) {
        m->TraceLevel = p->TraceLevel;
    }
    if (udwCmd & ECENC_SET_EC_SWITCH) {
        // The old state is kept because the flag is overwritten below, while the test for
        // switching on still needs it.
        const uint32_t was = m->udwOpenFlag;
        VIDEC_TRACE_INFO("VidEcEncControl: Set channel switch: %d.\n", static_cast<int>(p->udwOpenFlag));
        if (was != 0 && p->udwOpenFlag == 0) {
            // The group of the scheme in force ends now: its held packets go out.
            (void)EcEncReInitChn(h);
            EcEncClearStats(m);
        }
        m->udwOpenFlag = p->udwOpenFlag;
        // Keeps the pending block in step with the switch, which takes effect at once.
        m->stPending.udwOpenFlag = p->udwOpenFlag;
        // Only a change from off to on applies what earlier commands left pending. Settings in
        // this same command are read afterwards, so this apply does not include them.
        if (was == 0 && p->udwOpenFlag != 0 && m->udwParamsChange != 0) {
            CloseOpenGroup(h);
            ret |= EcEncConfigParams(h, DeriveOnApply(m));
        }
    }
    ret |= ControlSettings(m, udwCmd, p);
    // Runs after the settings are stored, so it covers this command's values as well as older
    // pending ones. It goes ahead even if some settings were refused: the accepted ones are
    // applied and the error is still returned. If any of the three conditions fails, the values
    // stay pending.
    if ((udwCmd & ECENC_APPLY) && m->udwEncOutType == 2 && m->udwParamsChange != 0) {
        CloseOpenGroup(h);
        ret |= EcEncConfigParams(h, DeriveOnApply(m));
    }
    VIDEC_TRACE_INFO("VidEcEncControl: Set channel cmd: 0x%08x, ParamsChange: 0x%08x.\n", udwCmd, m->udwParamsChange);
    return ret;
}

// Validates one packet and passes it to EcEncProcess. The early error returns do not hand the
// buffer back through the send function; only the length error does.
int32_t VidEcEncProcess(void *pHandle, uint8_t *pucRtp, int32_t sdwLen, uint32_t udwRefMode)
{
    if (pHandle == nullptr) {
        return VIDEC_ENC_ERR_HANDLE_NULL;
    }
    auto *h = AsHandle(pHandle);
    if (!Initialised(h)) {
        return VIDEC_ENC_ERR_CHECK_DATA;
    }
    if (h->pMgnt == nullptr) {
        return VIDEC_ENC_ERR_MGNT_NULL;
    }
    EcEncMgnt *m = h->pMgnt;
    if (pucRtp == nullptr) {
        VIDEC_TRACE_ERR("VidEcEncProcess: Chn %d RtpData buf pointer is null.\n", static_cast<int>(m->udwChanNo));
        return VIDEC_ENC_ERR_RTP_NULL;
    }
    // Must come before the length check, whose error path calls the send function.
    if (m->pfnGetFreeRtpBuf == nullptr || m->pfnSndFullRtpBuf == nullptr) {
        VIDEC_TRACE_ERR("VidEcEncProcess: Chn%d GetFreeRtpBuf or SndFullRtpBuf null.", static_cast<int>(m->udwChanNo));
        return VIDEC_ENC_ERR_RTP_FUNC_NULL;
    }
    // The limits are cast to signed so that a negative length compares as negative and fails the
    // minimum. That also makes the later conversion of sdwLen to unsigned keep its value.
    if (sdwLen < static_cast<int32_t>(VIDEC_RTP_MIN_LEN) || sdwLen > static_cast<int32_t>(VIDEC_RTP_BUF_SIZE)) {
        VIDEC_TRACE_ERR("VidEcEncProcess: Chn (%d) RtpLen (%d) error, too small or too big, return buf.\n",
                        static_cast<int>(m->udwChanNo), static_cast<int>(sdwLen));
        // A length of 0 gives the buffer back to its owner without a packet to send.
        m->pfnSndFullRtpBuf(m->udwChanNo, pucRtp, 0);
        return VIDEC_ENC_ERR_RTP_LEN;
    }
    return EcEncProcess(h, pucRtp, static_cast<uint32_t>(sdwLen), udwRefMode);
}

// Needs a handle that VidEcEncInit has completed, and VidEcEncProcess refuses packets until both
// functions are set. They are accepted only as a pair; a refused call leaves the earlier pair in
// place, and a later valid call replaces it.
int32_t VidEcEncSetRtpBufFunc(void *pHandle, VidEcGetFreeRtpBufFxn pfnGet, VidEcSndFullRtpBufFxn pfnSnd)
{
    if (pHandle == nullptr) {
        return VIDEC_ENC_ERR_HANDLE_NULL;
    }
    auto *h = AsHandle(pHandle);
    if (pfnGet == nullptr || pfnSnd == nullptr || h->pMgnt == nullptr) {
        VIDEC_TRACE_ERR("VidEcEncSetRtpBufFunc: GetFreeRtpBuf or SndFullRtpBuf or EcEncMgnt is null.\n");
        return VIDEC_ENC_ERR_RTP_FUNC_NULL;
    }
    if (!Initialised(h)) {
        VIDEC_TRACE_ERR("VidEcEncSetRtpBufFunc: CheckData is error.\n");
        return VIDEC_ENC_ERR_CHECK_DATA;
    }
    h->pMgnt->pfnGetFreeRtpBuf = pfnGet;
    h->pMgnt->pfnSndFullRtpBuf = pfnSnd;
    return 0;
}

// Follows the same pair rule as the RTP buffer functions but with its own error code.
// VidEcEncProcess does not test for this pair before passing a packet on.
int32_t VidEcEncSetCacheFunc(void *pHandle, VidEcCacheFxn pfnCopyback, VidEcCacheFxn pfnInvalidate)
{
    if (pHandle == nullptr) {
        return VIDEC_ENC_ERR_HANDLE_NULL;
    }
    auto *h = AsHandle(pHandle);
    if (pfnCopyback == nullptr || pfnInvalidate == nullptr) {
        VIDEC_TRACE_ERR("VidEcEncSetCacheFunc: CacheCopyback or CacheInvalidate is null.\n");
        return VIDEC_ENC_ERR_CACHE_FUNC_NULL;
    }
    if (!Initialised(h)) {
        VIDEC_TRACE_ERR("VidEcEncSetCacheFunc: CheckData is error.\n");
        return VIDEC_ENC_ERR_CHECK_DATA;
    }
    h->pMgnt->pfnCacheCopyback = pfnCopyback;
    h->pMgnt->pfnCacheInvalidate = pfnInvalidate;
    return 0;
}

} // extern "C"
