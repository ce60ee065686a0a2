// The encoder channel: set-up from the parameters, the working parameters derived from the settings
// and the bit rate, the reset between schemes, and the per-packet entry with its loss tracking,
// pass-through and five-frame byte statistics.
#include <cstring>

#include "videc_enc_internal.h"

namespace videc {

namespace {

bool IsH26x(const EcEncMgnt *m) { return m->udwVidPtl == VIDEC_PTL_H264 || m->udwVidPtl == VIDEC_PTL_H265; }

// Keeps the check count even by rounding an odd request up and remembering the oddness: 5 gives
// uwRsChkNum 6 and udwIsOdd 1, while 4 and 0 stay as they are. EcEncH264RsGenPoly refuses odd
// counts, so the count in force should be set through here.
void SetRsChkNum(EcEncMgnt *m, uint32_t chk)
{
    m->udwIsOdd = chk & 1u;
    m->uwRsChkNum = static_cast<uint16_t>(chk + (chk & 1u));
}

void ResetTndWords(EcEncMgnt *m)
{
    m->udwH263Word = 0;
    std::memcpy(m->aucH263Tndo, "TNDO", 4);
    m->udwH264TndWord = (1u << 16) | (1u << 24);
    std::memcpy(m->aucH264Tndo, "TNDO", 4);
}

// Group state, packet store, slots, staging area and statistics back to their start.
void ResetGroupState(EcEncMgnt *m)
{
    // This zeroes the slots without returning the buffers they point to. Whoever calls it must
    // have released or sent them first, as EcEncReInitChn does through the scheme's own clear
    // function.
    m->udwFrmsInGrp = 0;
    m->udwStndGrpNo = 0;
    m->ucGrpNo = 0;
    m->ucH263Node = 0;
    m->uwH263PktCnt = 0;
    m->ucTndNode = 0;
    m->ucTndProtect = 0;
    // Starting at 1 makes the first packet look as if it follows a finished frame, so
    // EcEncCloseAtFrameStart does not report a missing marker against the zeroed udwPreTs.
    m->udwPreMarker = 1;
    m->udwPreTs = 0;
    m->udwPreIsI = 0;
    m->udwPreRefType = VIDEC_REF_NONE;
    m->udwTndSkipCnt = m->udwTndSkipGroup;
    m->udwDataPktNum = 0;
    m->udwPktsWaiting = 0;
    m->uwFrmEnd = 0;
    m->uwRdIdx = 0;
    m->uwWrIdx = 0;
    std::memset(m->aucChkSum, 0, sizeof(m->aucChkSum));
    std::memset(m->astChk, 0, sizeof(m->astChk));
    std::memset(m->astPkt, 0, sizeof(m->astPkt));
    std::memset(m->aucStaging, 0, sizeof(m->aucStaging));
    ResetTndWords(m);
    EcEncClearStats(m);
}

// Only upper limits are tested, so zero passes in each field. An odd count of 11 is accepted and
// later rounded to 12, which still lies within the limit.
bool RsRowsValid(const EcEncRsRefRow *r)
{
    for (int i = 0; i < 4; ++i) {
        if (r[i].udwChkNum > 12 || r[i].udwDataNum > 40 || r[i].udwCutLen > 1456) {
            return false;
        }
    }
    return true;
}

// Gathers the three kinds of violation separately, so one call can report several, each with the
// values of all four rows.
void TraceRsRows(const EcEncRsRefRow *r)
{
    bool chk = false, data = false, cut = false;
    for (int i = 0; i < 4; ++i) {
        chk = chk || r[i].udwChkNum > 12;
        data = data || r[i].udwDataNum > 40;
        cut = cut || r[i].udwCutLen > 1456;
    }
    if (chk) {
        VIDEC_TRACE_ERR("VidEcEncInit: RS check pkt num  is out of range!\nlpf %d, mpf %d, spf %d, npf %d!\n",
                        static_cast<int>(r[0].udwChkNum), static_cast<int>(r[1].udwChkNum),
                        static_cast<int>(r[2].udwChkNum), static_cast<int>(r[3].udwChkNum));
    }
    if (data) {
        VIDEC_TRACE_ERR("VidEcEncInit: RS data pkt num  is out of range!\nlpf %d, mpf %d, spf %d, npf %d!\n",
                        static_cast<int>(r[0].udwDataNum), static_cast<int>(r[1].udwDataNum),
                        static_cast<int>(r[2].udwDataNum), static_cast<int>(r[3].udwDataNum));
    }
    if (cut) {
        VIDEC_TRACE_ERR("VidEcEncInit: RS data cut len  is out of range!\nlpf %d, mpf %d, spf %d, npf %d!\n",
                        static_cast<int>(r[0].udwCutLen), static_cast<int>(r[1].udwCutLen),
                        static_cast<int>(r[2].udwCutLen), static_cast<int>(r[3].udwCutLen));
    }
}

// Zero passes for the cut flag, the slice length and the saturation because it asks
// EcEncConfigParams to choose a value. Matrix index 13 passes for the same reason: anything above
// 12 is replaced by the matrix of the band row.
int32_t CheckStndParams(const EcEncParams *p)
{
    if (p->udwVidBand < 8000 || p->udwVidBand > 128000000) {
        VIDEC_TRACE_ERR("VidEcEncInit: The video band %u is out of range!\n", p->udwVidBand);
        return VIDEC_ENC_ERR_VID_BAND;
    }
    if (p->uwSliceCutFlag > 2) {
        VIDEC_TRACE_ERR("VidEcEncInit: The slice cut flag %u is out of range!\n", p->uwSliceCutFlag);
        return VIDEC_ENC_ERR_SLICE_CUT;
    }
    // A length of 1 is refused while 0 is allowed, since 0 means that the length is taken from the
    // band table.
    if (p->uwSliceLen == 1 || p->uwSliceLen > 1456) {
        VIDEC_TRACE_ERR("VidEcEncInit: The slice len %u is out of range!\n", p->uwSliceLen);
        return VIDEC_ENC_ERR_SLICE_LEN;
    }
    if (p->ucStndMatIdx > 13) {
        VIDEC_TRACE_ERR("VidEcEncInit: The stnd mat idx %u is out of range!\n", p->ucStndMatIdx);
        return VIDEC_ENC_ERR_STND_MAT;
    }
    if (p->ucStndMatSat > 100) {
        VIDEC_TRACE_ERR("VidEcEncInit: The mat sat %u is out of range!\n", p->ucStndMatSat);
        return VIDEC_ENC_ERR_MAT_SAT;
    }
    return 0;
}

} // namespace

uint8_t EcTypeToMode(EcType t)
{
    switch (t) {
    case EcType::Tnd:
        return VIDEC_MODE_TND;
    case EcType::Stnd:
        return VIDEC_MODE_STND;
    case EcType::Rs:
        return VIDEC_MODE_RS;
    default:
        return 0;
    }
}

// Returns the first row whose bandBelow exceeds the rate; a rate above all those limits falls to
// the last row, whose own limit is not looked at.
unsigned BandRowOf(uint32_t bitRate)
{
    // Must come before the scan: the lowest rates use row 9 and not the row the limits would give,
    // so 111999 yields 9 while 112000 is looked up.
    if (bitRate < 112000) {
        return 9;
    }
    for (unsigned r = 0; r + 1 < kBandRowNum; ++r) {
        if (bitRate < kBand[r].bandBelow) {
            return r;
        }
    }
    return kBandRowNum - 1;
}

// The two sums, the rings and the index belong together. Clearing the rings without the sums would
// leave bytes in the totals that no later frame subtracts.
void EcEncClearStats(EcEncMgnt *m)
{
    m->sdwPrePktsDByts = 0;
    m->sdwPrePktsCByts = 0;
    m->udwRingIdx = 0;
    m->udwCurDByts = 0;
    m->udwCurCByts = 0;
    std::memset(m->asdwRingD, 0, sizeof(m->asdwRingD));
    std::memset(m->asdwRingC, 0, sizeof(m->asdwRingC));
}

// Rebuilds the generator for the check count in force. On an odd or too large count it returns 1
// and leaves the previous generator in place, so it has to run after SetRsChkNum and again
// whenever that count changes.
int32_t EcEncH264RsGenPoly(EcEncHandle *h)
{
    EcEncMgnt *m = h->pMgnt;
    const unsigned n = m->uwRsChkNum;
    if ((n & 1u) != 0 || n > kRsMaxChk) {
        VIDEC_TRACE_ERR("EcEncH264RsGenPoly: Chn %d chk num %u error!\n", static_cast<int>(m->udwChanNo), n);
        return 1;
    }
    const GenRow g = MakeGenerator(n);
    std::memcpy(m->aswRsGen, g.g, sizeof(m->aswRsGen));
    return 0;
}

// Fills the channel from the parameters, derives what was left open, then seeds the pending
// settings. An error return leaves the channel only partly filled, with the channel number and
// open flag already stored.
int32_t EcEncInitChn(EcEncHandle *h, const EcEncParams *p)
{
    EcEncMgnt *m = h->pMgnt;
    // This wipes the whole block, including the buffer callbacks and any buffer pointers in the
    // slots. Only pfnPrint is set again below, so the buffer callbacks must be installed after
    // this call.
    std::memset(m, 0, sizeof(*m));
    m->udwChanNo = p->udwChanNo;
    m->udwOpenFlag = p->udwOpenFlag;
    if (p->eVidPtl < VIDEC_PTL_H263 || p->eVidPtl > VIDEC_PTL_OTHER) {
        VIDEC_TRACE_ERR("VidEcEncInit: The ec codec protocol %d is error!", static_cast<int>(p->eVidPtl));
        return VIDEC_ENC_ERR_PROTOCOL;
    }
    if (p->eEcMode < VIDEC_MODE_TND || p->eEcMode > VIDEC_MODE_RS) {
        VIDEC_TRACE_ERR("VidEcEncInit: The ec codec ec_mode %d is error!", static_cast<int>(p->eEcMode));
        return VIDEC_ENC_ERR_EC_MODE;
    }
    if (p->udwTndSkipGroup > 5) {
        VIDEC_TRACE_WARN("VidEcEncInit: The TND skip group num %d is a little large!\n",
                         static_cast<int>(p->udwTndSkipGroup));
    }
    m->udwVidPtl = p->eVidPtl;
    m->udwH263Plus = p->udwH263Plus != 0 ? 1u : 0u;
    m->udwEncOutType = p->udwEncOutType;
    m->udwIsSvc = p->udwIsSvc;
    m->udwTndSkipGroup = p->udwTndSkipGroup;
    m->uwSliceCutFlag = p->uwSliceCutFlag;
    m->uwSliceLen = p->uwSliceLen;
    m->uwMultiFrm = p->uwMultiFrm;
    m->ucStndMatSat = p->ucStndMatSat;
    m->ucStndMatIdx = p->ucStndMatIdx;
    m->ucTndMatIdx = static_cast<uint8_t>(p->eTndMatIdx);

    if (p->eEcMode == VIDEC_MODE_RS) {
        if (RsRowsValid(p->astRsRef)) {
            // The reference rows decide the code; the Npf row is in force until a packet names another.
            std::memcpy(m->astRsRef, p->astRsRef, sizeof(m->astRsRef));
            const EcEncRsRefRow &npf = p->astRsRef[VIDEC_REF_NPF];
            m->uwRsDataNum = static_cast<uint16_t>(npf.udwDataNum);
            m->uwSliceLen = static_cast<uint16_t>(npf.udwCutLen);
            SetRsChkNum(m, npf.udwChkNum);
            m->uwSliceCutFlag = 1;
            // Uses the ready-made generator table, indexed by the even count that SetRsChkNum has
            // just stored, instead of computing the polynomial.
            std::memcpy(m->aswRsGen, kRsGen.row[m->uwRsChkNum].g, sizeof(m->aswRsGen));
        } else {
            TraceRsRows(p->astRsRef);
        }
    } else if (p->eEcMode == VIDEC_MODE_STND) {
        const int32_t ret = CheckStndParams(p);
        if (ret != 0) {
            return ret;
        }
    } else if (p->eTndMatIdx > 9) {
        VIDEC_TRACE_ERR("VidEcEncInit: The tnd mat idx %d is out of range!\n", static_cast<int>(p->eTndMatIdx));
        return VIDEC_ENC_ERR_TND_MAT_IDX;
    }

    m->pfnPrint = p->pfnPrint;
    m->TraceLevel = p->TraceLevel;
    m->udwVidBand = p->udwVidBand;
    // For a protocol that is neither H.263 nor H.264/H.265 the type keeps the zero from the
    // memset; EcEncProcess sends such packets straight through without looking at it.
    if (m->udwVidPtl == VIDEC_PTL_H263) {
        m->ucEcType = EcType::Stnd; // an H.263 channel always holds this value; its scheme is TND
    } else if (IsH26x(m)) {
        m->ucEcType = p->eEcMode == VIDEC_MODE_RS     ? EcType::Rs
                      : p->eEcMode == VIDEC_MODE_STND ? EcType::Stnd
                                                      : EcType::Tnd;
    }
    m->uwFirstPktSeen = 0;
    m->uwOutSeq = 0;
    m->udwLstPktNum = 0;
    m->udwGrpPktNum = 0;
    // All bits are set until a STND derivation replaces the mask with one bit per check packet of
    // the chosen matrix.
    m->udwSndMask = 0xFFFFFFFFu;
    ResetGroupState(m);

    // No change bits are set at this point, so EcEncConfigParams skips the pending settings, which
    // are not filled yet, and does only the derivation. TND needs none of the derived values.
    const uint32_t derive = (IsH26x(m) && (m->ucEcType == EcType::Stnd || m->ucEcType == EcType::Rs)) ? 1u : 0u;
    (void)EcEncConfigParams(h, derive);
    EcEncClearStats(m);

    // The pending copy starts equal to the parameters, so a change bit whose value was not
    // rewritten applies the initial setting instead of zero.
    Pending &pd = m->stPending;
    pd.udwOpenFlag = p->udwOpenFlag;
    pd.eEcMode = p->eEcMode;
    pd.udwTndSkipGroup = p->udwTndSkipGroup;
    pd.eTndMatIdx = p->eTndMatIdx;
    pd.udwVidBand = p->udwVidBand;
    pd.uwSliceCutFlag = p->uwSliceCutFlag;
    pd.uwSliceLen = p->uwSliceLen;
    pd.uwMultiFrm = p->uwMultiFrm;
    pd.ucStndMatIdx = p->ucStndMatIdx;
    pd.ucStndMatSat = p->ucStndMatSat;
    pd.uwRSDataNum = p->uwRSDataNum;
    pd.uwRSChkNum = p->uwRSChkNum;
    std::memcpy(pd.astRsRef, p->astRsRef, sizeof(pd.astRsRef));
    return 0;
}

// Works in two stages: pending settings marked in udwParamsChange are copied into force, then
// values left open are derived from the bit rate. A nonzero derive argument forces the second
// stage, and several settings raise it themselves. The change bits are cleared on the way out.
int32_t EcEncConfigParams(EcEncHandle *h, uint32_t derive)
{
    EcEncMgnt *m = h->pMgnt;
    const Pending &pd = m->stPending;
    const uint32_t bits = m->udwParamsChange;
    // A word with bits beyond kPendingMax is ignored as a whole, including its known bits, and is
    // still cleared at the end.
    if (bits >= 1 && bits <= kPendingMax) {
        if (bits & ECENC_SET_EC_SWITCH) {
            m->udwOpenFlag = pd.udwOpenFlag;
        }
        // The channel is reset before ucEcType changes because EcEncReInitChn picks the clear
        // function by the old type. Swapping the two would run the new scheme's clear on the old
        // scheme's buffers. Naming the scheme already in force resets nothing.
        if ((bits & ECENC_SET_EC_MODE) && IsH26x(m)) {
            if (pd.eEcMode == VIDEC_MODE_RS) {
                if (m->ucEcType == EcType::Tnd || m->ucEcType == EcType::Stnd) {
                    (void)EcEncReInitChn(h);
                }
                m->ucEcType = EcType::Rs;
                derive = 1;
            } else if (pd.eEcMode == VIDEC_MODE_STND) {
                if (m->ucEcType == EcType::Rs || m->ucEcType == EcType::Tnd) {
                    (void)EcEncReInitChn(h);
                }
                m->ucEcType = EcType::Stnd;
                derive = 1;
            } else if (pd.eEcMode == VIDEC_MODE_TND) {
                if (m->ucEcType == EcType::Stnd || m->ucEcType == EcType::Rs) {
                    (void)EcEncReInitChn(h);
                }
                m->ucEcType = EcType::Tnd;
            }
        }
        if (bits & ECENC_SET_TND_SKIP_GRP) {
            m->udwTndSkipGroup = pd.udwTndSkipGroup;
        }
        if (bits & ECENC_SET_TND_MAT) {
            m->ucTndMatIdx = static_cast<uint8_t>(pd.eTndMatIdx);
        }
        // A new rate alone does not start a derivation; it takes effect on the derived values when
        // another setting, or the caller, raises derive.
        if (bits & ECENC_SET_VID_BAND) {
            m->udwVidBand = pd.udwVidBand;
        }
        if (bits & ECENC_SET_SLICE_CUT) {
            m->uwSliceCutFlag = pd.uwSliceCutFlag;
        }
        if (bits & ECENC_SET_SLICE_LEN) {
            m->uwSliceLen = pd.uwSliceLen;
        }
        if (bits & ECENC_SET_MULTI_FRM) {
            m->uwMultiFrm = pd.uwMultiFrm;
        }
        if (bits & ECENC_SET_STND_MAT) {
            m->ucStndMatIdx = pd.ucStndMatIdx;
            // Choosing the matrix by band needs the second stage to turn the marker value into a
            // real index before kStnd is read with it.
            derive |= pd.ucStndMatIdx == kStndMatByBand ? 1u : 0u;
        }
        if (bits & ECENC_SET_MAT_SAT) {
            m->ucStndMatSat = pd.ucStndMatSat;
        }
        if (bits & ECENC_SET_RS_DATA_NUM) {
            m->uwRsDataNum = pd.uwRSDataNum;
            m->udwGrpPktNum = pd.uwRSDataNum + 5u;
            derive |= pd.uwRSDataNum == 0 ? 1u : 0u;
        }
        // A nonzero count needs its own generator at once. Zero leaves the choice to the
        // derivation, which then sets both the data and the check count.
        if (bits & ECENC_SET_RS_CHK_NUM) {
            SetRsChkNum(m, pd.uwRSChkNum);
            if (m->uwRsChkNum != 0) {
                (void)EcEncH264RsGenPoly(h);
            } else {
                derive = 1;
            }
        }
        // This replaces the reference rows only; the data count, check count and generator in
        // force are not touched here.
        if (bits & ECENC_SET_RS_FRM_REF) {
            std::memcpy(m->astRsRef, pd.astRsRef, sizeof(m->astRsRef));
        }
    }
    if (derive != 0) {
        const unsigned r = BandRowOf(m->udwVidBand);
        const BandRow &row = kBand[r];
        // The chosen values overwrite the "choose for me" markers here and in the tests below. A
        // later derivation therefore keeps them, even at another bit rate, until a setting writes
        // the marker again.
        if (m->ucStndMatIdx > 12) {
            m->ucStndMatIdx = row.stndMatIdx;
        }
        if (m->uwSliceCutFlag == 0) {
            m->uwSliceCutFlag = r >= 11 ? 2 : 1;
        }
        if (m->uwSliceLen == 0) {
            m->uwSliceLen = row.sliceLen;
        }
        if (m->uwMultiFrm == 0) {
            m->uwMultiFrm = row.multiFrm;
        }
        if (m->ucStndMatSat == 0) {
            m->ucStndMatSat = 100;
        }
        const Matrix &mat = kStnd[m->ucStndMatIdx];
        const uint32_t d = mat.dataNum;
        const uint32_t c = mat.chkNum;
        m->udwGrpPktNum = d;
        VIDEC_TRACE_INFO("EcEncTndConfigParams:mat %u \n", m->ucStndMatIdx);
        if (m->ucEcType == EcType::Rs) {
            // One missing count is enough to replace both, because the matrix supplies them as a
            // pair: with 0 data and 4 check packets requested, the 4 is dropped as well.
            if (m->uwRsDataNum == 0 || m->uwRsChkNum == 0) {
                SetRsChkNum(m, c);
                m->uwRsDataNum = static_cast<uint16_t>(d);
                m->udwGrpPktNum = d + 5;
                (void)EcEncH264RsGenPoly(h);
            }
            // The RS path ends here, so the saturation and the send mask below apply to the other
            // types only. The change bits have to be cleared before this early return too.
            m->udwParamsChange = 0;
            VIDEC_TRACE_INFO("EcEncTndConfigParams: rs, data num %d, chk num %d, cut %d, cut_len %d, frms %d, "
                             "g_pkt_num %d.",
                             m->uwRsDataNum, m->uwRsChkNum, m->uwSliceCutFlag, m->uwSliceLen, m->uwMultiFrm,
                             static_cast<int>(m->udwGrpPktNum));
            return 0;
        }
        const uint32_t s = m->ucStndMatSat;
        // Scales the group size by a percentage, rounded to nearest and at least 1: 10 packets at
        // 55 give (550 + 50) / 100 = 6, and 10 at 1 give 0, raised to 1. A result of 37 or more
        // falls back to the matrix's full count.
        if (s != 100) {
            uint32_t v = (d * s + 50) / 100;
            v = v < 1 ? 1 : v;
            m->udwGrpPktNum = v < 37 ? v : d;
        }
        // One bit per check packet: 4 gives 0xF. The shift is defined only for counts below 32.
        m->udwSndMask = c == 0 ? 0 : ((1u << c) - 1u);
        VIDEC_TRACE_INFO("EcEncTndConfigParams: STND, cut %d cut_len %d frms %d mat_sat %d, g_pkt_num %d, "
                         "snd_mask 0x%08x",
                         m->uwSliceCutFlag, m->uwSliceLen, m->uwMultiFrm, m->ucStndMatSat,
                         static_cast<int>(m->udwGrpPktNum), m->udwSndMask);
    }
    m->udwParamsChange = 0;
    return 0;
}

// Lets the scheme in force release what it holds, then resets the shared group state and the byte
// statistics. Settings, the scheme type and the loss count are kept.
int32_t EcEncReInitChn(EcEncHandle *h)
{
    EcEncMgnt *m = h->pMgnt;
    if (IsH26x(m)) {
        switch (m->ucEcType) {
        case EcType::Rs:
            (void)EcEncH264RsInitClear(h);
            break;
        case EcType::Stnd:
            (void)EcEncH264STndInitClear(h);
            break;
        case EcType::Tnd:
            (void)EcEncH264TndPktsInitClear(h);
            break;
        default:
            VIDEC_TRACE_ERR("EcEncReInitChn: Chn %d ucEcType %d error!\n", static_cast<int>(m->udwChanNo),
                            static_cast<int>(m->ucEcType));
            break;
        }
    } else if (m->udwVidPtl == VIDEC_PTL_H263) {
        (void)EcEncH263TndPktsInitClear(h);
    } else {
        VIDEC_TRACE_ERR("EcEncReInitChn: Chn %d udwVidPtl %d error!\n", static_cast<int>(m->udwChanNo),
                        static_cast<int>(m->udwVidPtl));
    }
    // The output numbering runs on: numbers already sent for the old scheme's check packets must
    // not be given out a second time.
    ResetGroupState(m);
    return 0;
}

// Returns a buffer of at least VIDEC_RTP_BUF_SIZE or null. The callback can report 0 and still
// give no buffer, in which case *pRet stays 0, so callers should test the pointer and not only the
// code.
uint8_t *EcEncGetBuf(EcEncMgnt *m, int32_t *pRet)
{
    uint8_t *buf = nullptr;
    uint32_t size = VIDEC_RTP_BUF_SIZE;
    const int32_t r = m->pfnGetFreeRtpBuf(m->udwChanNo, &buf, &size);
    if (pRet != nullptr) {
        *pRet = r;
    }
    if (r != 0 || buf == nullptr) {
        return nullptr;
    }
    if (size < VIDEC_RTP_BUF_SIZE) {
        // A buffer that is too small still belongs to this side, so it is handed back with length
        // 0 before failing; otherwise it would leak.
        m->pfnSndFullRtpBuf(m->udwChanNo, buf, 0);
        if (pRet != nullptr) {
            *pRet = -1;
        }
        return nullptr;
    }
    return buf;
}

// Length 0 is how a buffer goes back unsent. No sequence number is used, so the output numbering
// shows no gap. Null is accepted, which lets callers walk over empty slots.
void EcEncRtnBuf(EcEncMgnt *m, uint8_t *buf)
{
    if (buf != nullptr) {
        m->pfnSndFullRtpBuf(m->udwChanNo, buf, 0);
    }
}

// Stamps the next output number over whatever the header held; 65535 is followed by 0. The buffer
// passes to the callback, so callers must not touch it afterwards.
void EcEncSend(EcEncMgnt *m, uint8_t *buf, uint32_t len)
{
    RtpSetSeq(buf, m->uwOutSeq);
    m->uwOutSeq = static_cast<uint16_t>(m->uwOutSeq + 1);
    m->pfnSndFullRtpBuf(m->udwChanNo, buf, len);
}

// Counts the bytes beyond the fixed RTP header as data. The length must be at least kRtpHdrLen, or
// the unsigned subtraction wraps. Pass-through callers give a null counter.
void EcEncSendPlain(EcEncMgnt *m, uint8_t *buf, uint32_t len, uint32_t *pSndCounter)
{
    m->udwCurDByts += len - kRtpHdrLen;
    if (pSndCounter != nullptr) {
        ++*pSndCounter;
    }
    EcEncSend(m, buf, len);
}

// Forgets the stored packets without returning their buffers; EcEncDropLeftovers returns them
// first.
void EcEncStoreReset(EcEncMgnt *m)
{
    std::memset(m->astPkt, 0, sizeof(m->astPkt));
    m->uwRdIdx = 0;
    m->uwWrIdx = 0;
    m->udwPktsWaiting = 0;
}

// Each slot is emptied right after its buffer goes back, so a second call cannot return the same
// buffer twice.
void EcEncRtnChkSlots(EcEncMgnt *m)
{
    for (ChkSlot &s : m->astChk) {
        EcEncRtnBuf(m, s.pBuf);
        s = ChkSlot{};
    }
}

void EcEncDropLeftovers(EcEncMgnt *m, const char *fn, int grpNo)
{
    if (m->udwPktsWaiting != 0) {
        VIDEC_TRACE_ERR("%s: error! Chn %d finish a group(%d), but buf is not empty(%d)!\r\n", fn,
                        static_cast<int>(m->udwChanNo), grpNo, static_cast<int>(m->udwPktsWaiting));
    }
    // Walks the whole store instead of trusting the waiting count or the indexes, so a buffer is
    // given back even if those disagree with the slots.
    for (PktSlot &p : m->astPkt) {
        EcEncRtnBuf(m, p.pBuf);
    }
    EcEncStoreReset(m);
}

// Turns the check payload in aucStaging into its escaped form inside the slot's buffer, adds a
// header and sends it. Either way the slot ends up empty. False means that nothing was sent and no
// number was used. Unlike in EcEncSendPlain, the counter must not be null.
bool EcEncSendStagedChk(EcEncMgnt *m, ChkSlot &s, unsigned stagedLen, bool mark, uint32_t *pSndCounter, const char *fn,
                        unsigned idx)
{
    const int32_t e = EcEncH264TndRbspToEbsp(s.pBuf + kRtpHdrLen, m->aucStaging, stagedLen, kChkEbspLimit);
    if (e < 0) {
        VIDEC_TRACE_ERR("%s: fail to rbsp->ebsp: chn %d, chk_pkt %d.\n", fn, static_cast<int>(m->udwChanNo),
                        static_cast<int>(idx));
        EcEncRtnBuf(m, s.pBuf);
        s = ChkSlot{};
        return false;
    }
    // The template header brings the timestamp and payload type; its sequence number does not
    // matter, since EcEncSend overwrites it.
    std::memcpy(s.pBuf, m->aucRtpHdr, kRtpHdrLen);
    // The low four bits are the RTP contributing source count. The payload was written directly
    // after the fixed header, so the count must be zero.
    s.pBuf[0] = static_cast<uint8_t>(s.pBuf[0] & 0xF0);
    // The top bit is the RTP marker and the other seven are the payload type: 0xE0 with mark false
    // becomes 0x60.
    s.pBuf[1] = static_cast<uint8_t>((s.pBuf[1] & 0x7F) | (mark ? 0x80 : 0));
    ++*pSndCounter;
    m->udwCurCByts += static_cast<uint32_t>(e);
    EcEncSend(m, s.pBuf, static_cast<uint32_t>(e) + kRtpHdrLen);
    // The callback has the buffer now; leaving the pointer in the slot would let EcEncRtnChkSlots
    // return it again.
    s = ChkSlot{};
    return true;
}

int32_t EcEncCloseAtFrameStart(EcEncHandle *h, bool isI, uint32_t ts, int32_t (*clear)(EcEncHandle *), EcType type,
                               const char *fn)
{
    EcEncMgnt *m = h->pMgnt;
    bool closed = false;
    if (isI && m->udwPreIsI == 0) {
        VIDEC_TRACE_INFO("%s: Chn %d meet a PIShift, CurGrpPktCnt %d.\n", fn, static_cast<int>(m->udwChanNo),
                         static_cast<int>(m->udwDataPktNum));
        (void)clear(h);
        closed = true;
        if (m->ucEcType != type) {
            return kRedispatch;
        }
    }
    m->udwPreIsI = isI ? 1 : 0;
    if (m->udwPreMarker == 0 && ts != m->udwPreTs) {
        VIDEC_TRACE_WARN("%s: error! Chn %d has no marker in pre-frame packets, TS(0x%08X-0x%08X).", fn,
                         static_cast<int>(m->udwChanNo), m->udwPreTs, ts);
        // A missing marker closes the group only when groups span one frame, where a new timestamp
        // must also mean a new group. The closed flag prevents a second clear for the same packet.
        if (!closed && m->uwMultiFrm == 1) {
            (void)clear(h);
            if (m->ucEcType != type) {
                return kRedispatch;
            }
        }
    }
    return 0;
}

// True only for a fragment that is not the last of its unit. In H.264 the type is the low five
// bits (0x7C gives 28) and the end bit is in the next byte; in H.265 the type is in bits 1 to 6
// (0x62 gives 49) and the end bit is in the third byte. Whole units and packets too short to tell
// give false.
bool EcEncUnitGoesOn(const EcEncMgnt *m, const uint8_t *pkt, uint32_t len)
{
    const unsigned off = RtpPayloadOff(pkt);
    if (m->udwVidPtl == VIDEC_PTL_H265) {
        return off + 3 <= len && ((pkt[off] >> 1) & 0x3F) == 49 && (pkt[off + 2] & 0x40) == 0;
    }
    return off + 2 <= len && (pkt[off] & 0x1F) == 28 && (pkt[off + 1] & 0x40) == 0;
}

// Detects that a unit was left without its last fragment: anything but a continuing fragment
// starts something new, so what is held is taken into the group first.
void EcEncUnitBegins(EcEncHandle *h, const uint8_t *pkt, uint32_t len)
{
    EcEncMgnt *m = h->pMgnt;
    if (m->ucUnitHold == kUnitNone) {
        return;
    }
    const unsigned off = RtpPayloadOff(pkt);
    const bool h265 = m->udwVidPtl == VIDEC_PTL_H265;
    const unsigned fuAt = off + (h265 ? 2u : 1u);
    const bool fu = fuAt < len && (h265 ? ((pkt[off] >> 1) & 0x3F) == 49 : (pkt[off] & 0x1F) == 28);
    if (fu && (pkt[fuAt] & 0x80) == 0) {
        return;
    }
    EcEncTakeHeldUnit(h);
    // Needed for the kUnitLong state too, which EcEncTakeHeldUnit leaves unchanged.
    m->ucUnitHold = kUnitNone;
}

// Decides whether a unit's packets wait until it is complete or go out as they come. Once a unit
// has turned long it streams to its end, because part of it has already left the store.
UnitStep EcEncUnitStep(EcEncMgnt *m, bool goesOn, uint32_t cap)
{
    if (m->ucUnitHold == kUnitLong) {
        m->ucUnitHold = goesOn ? kUnitLong : kUnitNone;
        return UnitStep::Stream;
    }
    if (!goesOn) {
        m->ucUnitHold = kUnitNone;
        return UnitStep::Ended;
    }
    // The next packet needs a free place in the store.
    if (m->udwPktsWaiting <= cap && m->udwPktsWaiting < kStoreSlots) {
        m->ucUnitHold = kUnitHeld;
        return UnitStep::Hold;
    }
    m->ucUnitHold = kUnitLong;
    return UnitStep::Stream;
}

// Asks whether a waiting unit that would fit a group by itself overflows the one already begun.
// With cap 10, 7 packets taken and 4 waiting, 11 exceeds 10, so the group should close first. An
// empty group, or a unit larger than the cap, gives false, as closing early would not keep it
// whole.
bool EcEncUnitCrossesGroup(const EcEncMgnt *m, uint32_t cap)
{
    const uint32_t n = m->udwPktsWaiting;
    return m->udwDataPktNum != 0 && m->udwDataPktNum + n > cap && n <= cap;
}

// Moves waiting packets into groups, finishing each group that take reports as ended and going on
// with the rest. The result says whether the last take ended a group; it is false when nothing was
// waiting.
bool EcEncTakeWaiting(EcEncHandle *h, bool close, const EcEncGroupOps &ops)
{
    EcEncMgnt *m = h->pMgnt;
    bool ended = false;
    while (m->udwPktsWaiting != 0) {
        ended = ops.take(h, close);
        if (!ended) {
            break;
        }
        ops.done(h);
    }
    return ended;
}

// The finished group must carry its own header and not that of the unit waiting behind it, because
// check packets are built from aucRtpHdr. The group's header and NRI are swapped in for the call,
// and the unit's are restored afterwards.
void EcEncCloseBeforeUnit(EcEncHandle *h, const EcEncGroupOps &ops)
{
    EcEncMgnt *m = h->pMgnt;
    uint8_t unitHdr[kRtpHdrLen];
    std::memcpy(unitHdr, m->aucRtpHdr, kRtpHdrLen);
    const uint32_t unitNri = m->udwRsNri;
    std::memcpy(m->aucRtpHdr, m->aucGrpHdr, kRtpHdrLen);
    m->udwRsNri = m->udwGrpNri;
    ops.done(h);
    std::memcpy(m->aucRtpHdr, unitHdr, kRtpHdrLen);
    m->udwRsNri = unitNri;
}

// Takes in a held unit that gets no further packets, closing the running group first if the unit
// would straddle two. It does nothing unless a unit is held under STND or RS, so callers need not
// test.
void EcEncTakeHeldUnit(EcEncHandle *h)
{
    EcEncMgnt *m = h->pMgnt;
    if (m->ucUnitHold != kUnitHeld || (m->ucEcType != EcType::Stnd && m->ucEcType != EcType::Rs)) {
        return;
    }
    // Cleared before the group operations run, so a nested call finds nothing held and returns at
    // once.
    m->ucUnitHold = kUnitNone;
    const EcEncGroupOps &ops = m->ucEcType == EcType::Stnd ? EcEncH264STndGroupOps() : EcEncH264RsGroupOps();
    if (EcEncUnitCrossesGroup(m, ops.cap(m))) {
        EcEncCloseBeforeUnit(h, ops);
    }
    (void)EcEncTakeWaiting(h, m->udwFrmsInGrp >= m->uwMultiFrm, ops);
}

// The order matters: the handle is tested before its fields are read, and the management block
// before the check word is compared.
int32_t EcEncCheckProcessArgs(const EcEncHandle *h, const uint8_t *pkt, const char *fn)
{
    if (h == nullptr) {
        return VIDEC_ENC_ERR_HANDLE_NULL;
    }
    if (h->pMgnt == nullptr) {
        return VIDEC_ENC_ERR_MGNT_NULL;
    }
    if (h->udwCheckData != VIDEC_ENC_CHECK_DATA) {
        VIDEC_TRACE_ERR("%s: CheckData is error\r\n", fn);
        return VIDEC_ENC_ERR_CHECK_DATA;
    }
    if (pkt == nullptr) {
        VIDEC_TRACE_ERR("%s: pucRtpData is null\r\n", fn);
        return VIDEC_ENC_ERR_RTP_NULL;
    }
    return 0;
}

// Handles one packet: accounts for gaps in the input numbering, hands the packet to the scheme or
// sends it plain, and rolls the byte statistics at a frame's end. It does not check its arguments;
// EcEncCheckProcessArgs is the test for that.
int32_t EcEncProcess(EcEncHandle *h, uint8_t *pkt, uint32_t len, uint32_t refMode)
{
    EcEncMgnt *m = h->pMgnt;
    // The buffer may be gone once a scheme has it: read what the statistics need first.
    const uint16_t seq = RtpSeq(pkt);
    const uint32_t marker = RtpMarker(pkt);
    // Output numbering starts at the first input number and then runs separately, because check
    // packets use up numbers as well.
    if (m->uwFirstPktSeen == 0) {
        m->uwFirstPktSeen = 1;
        m->uwOutSeq = seq;
    } else {
        // The cast makes the gap correct across the wrap: after 65534, packet 1 gives 2, for the
        // missing 65535 and 0.
        const uint16_t lost = static_cast<uint16_t>(seq - m->uwPreInSeq - 1);
        if (lost != 0) {
            // What is held was taken in before the gap and is numbered before it.
            EcEncTakeHeldUnit(h);
            VIDEC_TRACE_WARN("VidEcEncProcess: Chn %d lost packets: %d, sn(pre-%d, cur-%d), cur group_no %d.\n",
                             static_cast<int>(m->udwChanNo), lost, m->uwPreInSeq, seq, m->ucGrpNo);
            m->udwLstPktNum += lost;
            // Leaves the same gap in the output so that the receiver can see the loss. Held
            // packets must already be sent, or they would be numbered after the gap.
            m->uwOutSeq = static_cast<uint16_t>(m->uwOutSeq + lost);
        }
    }
    int32_t ret = 0;
    if (m->udwVidPtl == VIDEC_PTL_H263) {
        // Every H.263 packet: its TND encoder switches at frame starts only.
        ret = EcEncH263Process(h, pkt, len);
    } else if (m->udwOpenFlag == 0 || !IsH26x(m)) {
        // FEC off, or another protocol; a unit held while it was on goes first.
        EcEncTakeHeldUnit(h);
        EcEncSendPlain(m, pkt, len, nullptr);
    } else {
        // A group closed on the way may apply a change of scheme: at most one per scheme.
        ret = kRedispatch;
        // The same buffer is offered again on each round, so a scheme may return kRedispatch only
        // while it has not yet sent, stored or returned the packet.
        for (int round = 0; round < 3 && ret == kRedispatch; ++round) {
            switch (m->ucEcType) {
            case EcType::Rs:
                ret = EcEncH264RsProcess(h, pkt, len, refMode);
                break;
            case EcType::Stnd:
                ret = EcEncH264STndProcess(h, pkt, len);
                break;
            case EcType::Tnd:
                ret = EcEncH264TndProcess(h, pkt, len);
                break;
            default:
                VIDEC_TRACE_ERR("VidEcEncProcess: h264 ec mode %d error of ec enc chn %d.\n",
                                static_cast<int>(m->ucEcType), static_cast<int>(m->udwChanNo));
                EcEncSendPlain(m, pkt, len, nullptr);
                ret = VIDEC_ENC_ERR_EC_MODE;
                break;
            }
        }
        // The schemes kept changing for three rounds; the packet goes out unprotected instead of
        // being lost, and this counts as success.
        if (ret == kRedispatch) {
            EcEncSendPlain(m, pkt, len, nullptr);
            ret = 0;
        }
    }
    // The marker ends a frame. The sums cover the last five frames by adding the new count and
    // taking off the one it replaces: a ring of 100, 200, 300, 400, 500 totals 1500, and 600
    // written over the 100 makes it 2000.
    if (marker != 0) {
        const uint32_t i = m->udwRingIdx;
        m->sdwPrePktsDByts += static_cast<int32_t>(m->udwCurDByts) - m->asdwRingD[i];
        m->sdwPrePktsCByts += static_cast<int32_t>(m->udwCurCByts) - m->asdwRingC[i];
        m->sdwPrePktsDByts = m->sdwPrePktsDByts < 0 ? 0 : m->sdwPrePktsDByts;
        m->sdwPrePktsCByts = m->sdwPrePktsCByts < 0 ? 0 : m->sdwPrePktsCByts;
        m->asdwRingD[i] = static_cast<int32_t>(m->udwCurDByts);
        m->asdwRingC[i] = static_cast<int32_t>(m->udwCurCByts);
        m->udwCurDByts = 0;
        m->udwCurCByts = 0;
        m->udwRingIdx = (i + 1) % 5;
    }
    // Updated last, since the gap test and its trace above need the previous packet's number.
    m->uwPreInSeq = seq;
    return ret;
}

void EcEncFillStatus(const EcEncMgnt *m, EcEncStatus *s)
{
    // Fields that do not apply to the scheme in force stay zero, so a reader has to look at
    // ucEcType before using them.
    std::memset(s, 0, sizeof(*s));
    s->udwChanNo = m->udwChanNo;
    s->udwOpenFlag = m->udwOpenFlag;
    s->udwVidPtl = m->udwVidPtl;
    s->udwH263Plus = m->udwH263Plus;
    s->TraceLevel = m->TraceLevel;
    s->udwTndSkipGroup = m->udwTndSkipGroup;
    const bool h263 = m->udwVidPtl == VIDEC_PTL_H263;
    // An H.263 channel holds the STND value internally, so its mode is reported as TND by protocol
    // and not by ucEcType.
    s->ucEcType = h263 ? static_cast<uint8_t>(VIDEC_MODE_TND) : EcTypeToMode(m->ucEcType);
    // 255 marks that no TND matrix is in use; 0 could be mistaken for an index.
    s->eTndMatIdx = (h263 || m->ucEcType == EcType::Tnd) ? m->ucTndMatIdx : 255;
    s->uwStrmPktIdx = m->uwWrIdx;
    s->udwRsBufGet = m->udwRsBufGet;
    s->udwRsBufSnd = m->udwRsBufSnd;
    s->udwStndBufGet = m->udwStndBufGet;
    s->udwStndBufSnd = m->udwStndBufSnd;
    s->udwH264TndBufGet = m->udwH264TndBufGet;
    s->udwH264TndBufSnd = m->udwH264TndBufSnd;
    s->udwH263TndBufGet = m->udwH263TndBufGet;
    s->udwH263TndBufSnd = m->udwH263TndBufSnd;
    s->sdwPrePktsDByts = m->sdwPrePktsDByts;
    s->sdwPrePktsCByts = m->sdwPrePktsCByts;
    s->udwLstPktNum = m->udwLstPktNum;
    s->udwEncOutType = m->udwEncOutType;
    s->udwIsSvc = m->udwIsSvc;
    // The protocol test is needed because an H.263 channel would otherwise match the STND type and
    // report parameters it does not use.
    if (!h263 && (m->ucEcType == EcType::Stnd || m->ucEcType == EcType::Rs)) {
        s->udwVidBand = m->udwVidBand;
        s->uwSliceCutFlag = m->uwSliceCutFlag;
        s->uwSliceLen = m->uwSliceLen;
        s->uwMultiFrm = m->uwMultiFrm;
        if (m->ucEcType == EcType::Stnd) {
            s->ucStndMatIdx = m->ucStndMatIdx;
            s->ucStndMatSat = m->ucStndMatSat;
        } else {
            s->uwRSDataNum = m->uwRsDataNum;
            s->uwRSChkNum = m->uwRsChkNum;
            std::memcpy(s->astRsRef, m->astRsRef, sizeof(s->astRsRef));
            s->udwPreRefType = m->udwPreRefType;
            s->udwIsOdd = m->udwIsOdd;
        }
    }
}

} // namespace videc
