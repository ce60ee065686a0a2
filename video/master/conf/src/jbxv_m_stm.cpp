// The stream tables of the video service: the stream information of every stream number, the
// encoder streams 96 to 107 and the decoder streams 0 to 27 with their configuration records,
// the two wallpaper streams, the free-number searches and the adaptation of the client's
// parameters into the description the codec creation reads.
#include <cmath>
#include <cstring>

#include "conf_internal.h"
#include "jbxv_codec_ctrl.h"
#include "vyra_video_debug_switches.h"

namespace {

// Keeps the state of all streams in static tables and turns client parameters into the flat fields
// that codec creation reads. A stream starts from its Initial function, gets its number from a
// free search, has its parameters filled in through the record pointers, and then passes through
// the encoder or decoder adaptation. The searches do not reserve a number: the enable mark in the
// stream information does that, and the loop lookups test the same mark. Numbers outside a table
// yield a null pointer or a "none" value, so most accessors are a range check followed by one read
// or write. Loop state is kept separately on the encoder and decoder sides, and the caller has to
// set both.
constexpr uint32_t kEncNum = VIDEO_LOC_STREAM_BUTT - VIDEO_LOC_STREAM_FIRST;

// Indexed by the full stream number for every kind of stream. The encoder tables below are shifted
// by VIDEO_LOC_STREAM_FIRST, so stream 97 uses entry 97 here and entry 1 there.
JbxvStreamInfo g_astStreamInfo[VIDEO_STREAM_NO_BUTT];
JbxvStmEncCfgInfo g_astStmEncCfgInfo[kEncNum];
JbxvStmDecCfgInfo g_astStmDecCfgInfo[VIDEO_REM_STREAM_BUTT];
JbxvStmEncInfo g_astStmEncInfo[kEncNum];
JbxvStmDecInfo g_astStmDecInfo[VIDEO_REM_STREAM_BUTT];
JbxvStmWallpaperInfo g_astStmWallpaperInfo[JBX_V_WALLPAPER_BUTT];

// Written by the debug shell, read by the adaptation.
uint32_t g_exchangeStmType = 0u;

// The free-number cursors; the searches run under the main-control semaphore.
uint32_t g_encCursor = VIDEO_LOC_STREAM_FIRST;
// May hold VIDEO_REM_STREAM_BUTT, one past the last decoder stream, after that last stream has
// been given out.
uint32_t g_decCursor = 0u;

bool IsEnc(uint32_t stm)
{
    return stm >= VIDEO_LOC_STREAM_FIRST && stm < VIDEO_LOC_STREAM_BUTT;
}

// An encoder stream's index, or false with the line for any other number.
bool EncIndex(uint32_t stm, uint32_t *idx)
{
    if (!IsEnc(stm)) {
        CONF_FAIL("StmNo(%u) is not a sending stream.", stm);
        return false;
    }
    *idx = stm - VIDEO_LOC_STREAM_FIRST;
    return true;
}

// A decoder stream number is its own table index, so there is nothing to convert. Encoder and
// wallpaper numbers lie above the limit and are refused with a log line, which is why code that
// expects them tests the range itself.
bool DecIndex(uint32_t stm)
{
    if (stm >= VIDEO_REM_STREAM_BUTT) {
        CONF_FAIL("StmNo(%u) is not a remote stream.", stm);
        return false;
    }
    return true;
}

}  // namespace

// ---- The test settings and seams -------------------------------------------------------------

void JbxvStmSetTestSecCap(uint32_t value)
{
    // Takes effect at the next adaptation, where JBXV_Stm_SecCapAdapt prefers it to the client's
    // setting. Storing JBXV_TEST_SEC_CAP_NONE returns the choice to the client; streams already
    // adapted keep their value.
    ConfStore(g_ulJbxvTestSecCap, value);
}

void JbxvStmSetTestSvcFlag(uint32_t value)
{
    // 0 leaves the client's choice alone. Any other value replaces bIsSvc during the next
    // adaptation of a stream whose adapted type is 0.
    ConfStore(g_bTestIsSvcCodec, value);
}

uint32_t JbxvStmSeamEncCursor()
{
    return g_encCursor;
}

uint32_t JbxvStmSeamDecCursor()
{
    return g_decCursor;
}

// The values are stored unchecked. The searches wrap a cursor that is too high, but enc must not
// be below VIDEO_LOC_STREAM_FIRST, since the encoder search corrects only the upper end.
void JbxvStmSeamSetCursors(uint32_t enc, uint32_t dec)
{
    g_encCursor = enc;
    g_decCursor = dec;
}

uint32_t JbxvGetExchangeStmType(void)
{
    return ConfLoad(g_exchangeStmType);
}

void JbxvSetExchangeStmType(uint32_t value)
{
    ConfStore(g_exchangeStmType, value);
}

bool JbxvClientFloatToU32(float value, uint32_t limit, uint32_t *out)
{
    // NaN needs its own test because every comparison with it is false. On refusal the output is
    // left untouched, so the caller supplies its own fallback.
    if (std::isnan(value) || value < 0.0f) {
        return false;
    }
    // A double holds every uint32_t limit exactly, while a float would round 0xFFFFFFFF up to
    // 4294967296. Clamping before the cast matters, as converting a float beyond the range of
    // uint32_t is undefined. The fraction is cut off: 29.97 gives 29, and infinity gives the
    // limit.
    const double v = static_cast<double>(value);
    *out = v >= static_cast<double>(limit) ? limit : static_cast<uint32_t>(v);
    return true;
}

// ---- Stream information ----------------------------------------------------------------------

JbxvStreamInfo *JBXV_Stm_GetStreamInfoPtr(uint32_t ulStmNo)
{
    if (ulStmNo >= VIDEO_STREAM_NO_BUTT) {
        CONF_FAIL("%s (%u) exceeds the limit (%s)(%u)!", "ulStmNo", ulStmNo, "VIDEO_STREAM_NO_BUTT",
                  VIDEO_STREAM_NO_BUTT);
        return nullptr;
    }
    return &g_astStreamInfo[ulStmNo];
}

// An unknown number reads as not enabled, after the failure line from the lookup.
uint32_t JBXV_Stm_IsEnabled(uint32_t ulStmNo)
{
    const JbxvStreamInfo *info = JBXV_Stm_GetStreamInfoPtr(ulStmNo);
    return info != nullptr ? ConfLoad(info->bEnable) : 0u;
}

void JBXV_Stm_SetEnableIcon(uint32_t ulStmNo, uint32_t bEnable)
{
    JbxvStreamInfo *info = JBXV_Stm_GetStreamInfoPtr(ulStmNo);
    if (info == nullptr) {
        return;
    }
    // This mark alone decides whether a number is free. Storing 0 returns it to the free searches,
    // and storing non-zero is what reserves it after a search.
    ConfStore(info->bEnable, bEnable);
    VM_LOG_INFO("Set stm(%u) to [%u]", ulStmNo, bEnable);
}

// ---- Encoder streams -------------------------------------------------------------------------

JbxvStreamInfo *JBXV_StmEnc_GetStmNoPtr(uint32_t ulStmNo)
{
    // The index is only a by-product of the range check here. The stream information table takes
    // the full number, so using idx would reach a decoder stream's entry.
    uint32_t idx = 0;
    return EncIndex(ulStmNo, &idx) ? &g_astStreamInfo[ulStmNo] : nullptr;
}

// Returns the address of the number inside the static table, so the handle stays valid while the
// program runs. What it points to is written by JBXV_StmEnc_Initial, which has to run first.
const uint32_t *JbxvStmEncResolveHandle(uint32_t ulStmNo)
{
    uint32_t idx = 0;
    return EncIndex(ulStmNo, &idx) ? &g_astStreamInfo[ulStmNo].ulStreamNo : nullptr;
}

JbxvStmEncInfo *JBXV_StmEnc_GetStmInfoPtr(uint32_t ulStmNo)
{
    uint32_t idx = 0;
    return EncIndex(ulStmNo, &idx) ? &g_astStmEncInfo[idx] : nullptr;
}

JbxvStmEncCfgInfo *JBXV_StmEnc_GetStmCfgInfoPtr(uint32_t ulStmNo)
{
    uint32_t idx = 0;
    return EncIndex(ulStmNo, &idx) ? &g_astStmEncCfgInfo[idx] : nullptr;
}

// Puts all three records of an encoder stream back to their start values. Anything the client
// stored in them is lost, so this belongs before the parameters are filled in, never between that
// and the adaptation.
void JBXV_StmEnc_Initial(uint32_t ulStmNo)
{
    uint32_t idx = 0;
    if (!EncIndex(ulStmNo, &idx)) {
        return;
    }
    JbxvStreamInfo &info = g_astStreamInfo[ulStmNo];
    info.ulStreamNo = ulStmNo;
    ConfStore(info.bEnable, 0u);
    // Encoder streams carry mode 1; decoder and wallpaper streams are set to 0 by their own reset.
    info.StreamMode = 1u;
    info.StreamState = 0u;
    info.reserved = 0u;

    JbxvStmEncCfgInfo &cfg = g_astStmEncCfgInfo[idx];
    std::memset(&cfg, 0, sizeof cfg);
    // Ports follow the streams one to one: stream 96 gets port 0 and stream 107 gets port 11.
    cfg.ulEncPortNo = idx;
    // Written after the clear because 0 is a valid decoder stream, and a zeroed record would seem
    // to point at it.
    cfg.ulDstStreamNo = VIDEO_STREAM_NO_BUTT;
    cfg.ulRemStreamNo = VIDEO_STREAM_NO_BUTT;
    cfg.ulUICfgFrameRate = 255u;
    // Image types run parallel to the stream numbers: stream 98 gets VIO_SEND_IMAGE_BEGIN + 2.
    cfg.ulImgType = ulStmNo + (VIO_SEND_IMAGE_BEGIN - VIDEO_LOC_STREAM_FIRST);

    JbxvStmEncInfo &enc = g_astStmEncInfo[idx];
    std::memset(&enc, 0, sizeof enc);
    // Stays at "none" until the adaptation writes the real number, whereas the decoder reset
    // enters the number at once.
    enc.ulStreamNo = VIDEO_STREAM_NO_BUTT;
    enc.udwStreamType = JBX_V_STM_BUTT;
    enc.udwChannelNo = ulStmNo;
    enc.udwProto = JBXV_PROTO_NONE;
    enc.udwFormat = JBXV_FORMAT_CUSTOM;
    enc.udwStreamNoSrc = VIDEO_STREAM_NO_BUTT;
    enc.stEncParams.StmType = JBX_V_STM_BUTT;
    enc.stEncParams.eSvcResType = 5u;
    enc.stEncParams.colorGamut = 3u;
    enc.fxnFeedbackVIO = JBXV_MC_GetMsgFxnFeedbackVIO();
    enc.reservedTwo = 2u;
    enc.udwEncCpuId = 0xFFFFFFFFu;
    enc.cfgColorGamut = 3u;
    VM_LOG_INFO("Init StmNo(%u).", ulStmNo);
}

uint32_t JBXV_StmEnc_IsConnectd(uint32_t ulStmNo)
{
    const JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(ulStmNo);
    return enc != nullptr ? ConfLoad(enc->bConnect) : 0u;
}

// Stores the engine number ahead of the connect mark. The mark lasts until JBXV_StmEnc_Initial
// clears the record, and a number that is no encoder stream gives 1.
uint32_t JbxvSetEncoderConnect(uint32_t inEngNo, uint32_t ulStmNo)
{
    JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(ulStmNo);
    if (enc == nullptr) {
        return 1u;
    }
    enc->udwInEngNo = inEngNo;
    ConfStore(enc->bConnect, 1u);
    VM_LOG_INFO("Connect inEngNo[%u] to encStmNo[%u] success", inEngNo, ulStmNo);
    return 0u;
}

// The fallback is the port limit, which the port functions refuse in turn, so a bad stream number
// cannot end up at a real port.
uint32_t JBXV_StmEnc_GetPortNo(uint32_t ulStmNo)
{
    const JbxvStmEncCfgInfo *cfg = JBXV_StmEnc_GetStmCfgInfoPtr(ulStmNo);
    return cfg != nullptr ? cfg->ulEncPortNo : JBXV_ENC_PORT_BUTT;
}

uint32_t JBXV_StmEnc_GetImageType(uint32_t ulStmNo)
{
    const JbxvStmEncCfgInfo *cfg = JBXV_StmEnc_GetStmCfgInfoPtr(ulStmNo);
    return cfg != nullptr ? cfg->ulImgType : VIO_E_IMAGE_TYPE_BUTT;
}

uint32_t JBXV_StmEnc_GetCodecType(uint32_t ulStmNo)
{
    const JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(ulStmNo);
    // The fallback 0 is also a codec type that the adaptation handles, so the result does not show
    // whether the stream number was valid.
    return enc != nullptr ? enc->stEncParams.eCodecType : 0u;
}

uint32_t JBXV_StmEnc_IsLocLoopInConf(uint32_t ulStmNo)
{
    const JbxvStmEncCfgInfo *cfg = JBXV_StmEnc_GetStmCfgInfoPtr(ulStmNo);
    return cfg != nullptr ? ConfLoad(cfg->bLocLoopInConf) : 0u;
}

void JBXV_StmEnc_SetLocLoopInConf(uint32_t state, uint32_t ulStmNo, uint32_t dstStmNo)
{
    JbxvStmEncCfgInfo *cfg = JBXV_StmEnc_GetStmCfgInfoPtr(ulStmNo);
    if (cfg == nullptr) {
        return;
    }
    // The destination is kept only for state 1 and is written before the flag. Both are read
    // together by JBXV_StmEnc_FindLocLoopInConfStmNo and JBXV_StmDec_GetLoopEncStmNo.
    ConfStore(cfg->ulDstStreamNo, state == 1u ? dstStmNo : VIDEO_STREAM_NO_BUTT);
    ConfStore(cfg->bLocLoopInConf, state);
}

uint32_t JBXV_StmEnc_GetDstStreamNo(uint32_t ulStmNo)
{
    const JbxvStmEncCfgInfo *cfg = JBXV_StmEnc_GetStmCfgInfoPtr(ulStmNo);
    return cfg != nullptr ? ConfLoad(cfg->ulDstStreamNo) : VIDEO_STREAM_NO_BUTT;
}

uint32_t JBXV_StmEnc_IsLocLoopOutConf(uint32_t ulStmNo)
{
    const JbxvStmEncCfgInfo *cfg = JBXV_StmEnc_GetStmCfgInfoPtr(ulStmNo);
    return cfg != nullptr ? ConfLoad(cfg->bLocLoop) : 0u;
}

uint32_t JBXV_StmEnc_IsRemLoop(uint32_t ulStmNo)
{
    const JbxvStmEncCfgInfo *cfg = JBXV_StmEnc_GetStmCfgInfoPtr(ulStmNo);
    return cfg != nullptr ? ConfLoad(cfg->bRemLoop) : 0u;
}

// Records the encoder side of a remote loop; JBXV_StmDec_SetRemLoop records the decoder side, and
// neither calls the other. The remote stream comes first here and the table's own stream second.
// All arguments share one type, so the compiler does not notice a swap.
void JBXV_StmEnc_SetRemLoopParam(uint32_t remStmNo, uint32_t ulStmNo, uint32_t flag)
{
    JbxvStmEncCfgInfo *cfg = JBXV_StmEnc_GetStmCfgInfoPtr(ulStmNo);
    if (cfg == nullptr) {
        return;
    }
    ConfStore(cfg->ulRemStreamNo, flag == 1u ? remStmNo : VIDEO_STREAM_NO_BUTT);
    ConfStore(cfg->bRemLoop, flag);
}

void JBXV_StmEnc_IncDeleteNum(uint32_t ulStmNo)
{
    JbxvStmEncCfgInfo *cfg = JBXV_StmEnc_GetStmCfgInfoPtr(ulStmNo);
    if (cfg != nullptr) {
        // Counts since the last JBXV_StmEnc_Initial, which clears the whole configuration record.
        ConfInc(cfg->ulDeleteNum);
    }
}

void JBXV_StmEnc_IncIFrmUpdateNum(uint32_t ulStmNo)
{
    JbxvStmEncCfgInfo *cfg = JBXV_StmEnc_GetStmCfgInfoPtr(ulStmNo);
    if (cfg != nullptr) {
        ConfInc(cfg->ulFastUpdateNum);
    }
}

uint32_t JBXV_StmEnc_GetChannelNo(uint32_t ulStmNo)
{
    const JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(ulStmNo);
    return enc != nullptr ? enc->udwChannelNo : VIDEO_STREAM_NO_BUTT;
}

uint32_t JBXV_StmEnc_GetStreamType(uint32_t ulStmNo)
{
    const JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(ulStmNo);
    return enc != nullptr ? enc->udwStreamType : JBX_V_STM_BUTT;
}

uint32_t JBXV_StmEnc_GetProtocol(uint32_t ulStmNo)
{
    const JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(ulStmNo);
    return enc != nullptr ? enc->udwProto : JBXV_PROTO_NONE;
}

void JBXV_StmEnc_SaveLostRate(uint32_t ulStmNo, uint32_t lostRate)
{
    JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(ulStmNo);
    if (enc != nullptr) {
        ConfStore(enc->udwLatestLostRate, lostRate);
    }
}

// Searches in rotation from the number after the last one given out, so a stream just released is
// reused as late as possible. With 99 given last, the order is 100 to 107 and then 96 to 99. The
// caller must enable the stream before the next search: if it is the only free one, it would be
// handed out twice.
uint32_t JBXV_StmEnc_GetFreeStmNoPtr(void)
{
    uint32_t stm = g_encCursor > VIDEO_LOC_STREAM_BUTT - 1u ? VIDEO_LOC_STREAM_FIRST : g_encCursor;
    // The probe count bounds the search to one full round, so it ends even when every stream is
    // enabled.
    for (uint32_t probe = 0; probe < kEncNum; ++probe) {
        if (ConfLoad(g_astStreamInfo[stm].bEnable) == 0u) {
            VM_LOG_INFO("Get free stm(%u)", stm);
            // Left unwrapped: the next search wraps it.
            g_encCursor = stm + 1u;
            // The number comes from the table, not from the loop variable, so the stream must have
            // been through its reset.
            return g_astStreamInfo[stm].ulStreamNo;
        }
        stm = stm + 1u >= VIDEO_LOC_STREAM_BUTT ? VIDEO_LOC_STREAM_FIRST : stm + 1u;
    }
    CONF_FAIL("Get free stm failed.");
    return VIDEO_STREAM_NO_BUTT;
}

// Reports the lowest encoder stream whose loop flag is set, without looking at its enable mark.
// The result 1 covers both a null argument and no loop found, and in both cases the outputs keep
// their old contents.
uint32_t JBXV_StmEnc_FindLocLoopInConfStmNo(uint32_t *pulEncStmNo, uint32_t *pulDstStreamNo)
{
    if (pulEncStmNo == nullptr || pulDstStreamNo == nullptr) {
        CONF_FAIL("%s is NULL!", pulEncStmNo == nullptr ? "pulEncStmNo" : "pulDstStreamNo");
        return 1u;
    }
    for (uint32_t i = 0; i < kEncNum; ++i) {
        if (ConfLoad(g_astStmEncCfgInfo[i].bLocLoopInConf) != 0u) {
            *pulEncStmNo = i + VIDEO_LOC_STREAM_FIRST;
            *pulDstStreamNo = ConfLoad(g_astStmEncCfgInfo[i].ulDstStreamNo);
            return 0u;
        }
    }
    return 1u;
}

uint32_t JBXV_StmEnc_PacketModeAdapt(void)
{
    // Equals the udwRfcNum that the encoder adaptation writes as a literal for codec types 0 and
    // 1. A change here does not reach that place.
    return 5u;
}

uint32_t JBXV_StmEnc_H265PacketModeAdapt(void)
{
    // Likewise matches the literal written for codec types 4 and 5.
    return 8u;
}

uint32_t JBXV_StmEnc_EffectProAdapt(uint32_t effectPriority)
{
    // Only priority 2 gives level 1; the encoder adaptation stores the result as udwFluentLevel.
    return effectPriority == 2u ? 1u : 0u;
}

// ---- Adapt functions -------------------------------------------------------------------------

uint32_t JBXV_Stm_StreamTypeAdapt(uint32_t dataChannel, uint32_t stmType)
{
    // Types 2 and 3 pass through, and everything else is decided by the data channel flag alone.
    // Type 1 without the flag becomes 0, and the reset value JBX_V_STM_BUTT becomes 0 or 1, so an
    // adapted stream always has a type from 0 to 3.
    if (stmType == 2u || stmType == 3u) {
        return stmType;
    }
    return dataChannel == 1u ? 1u : 0u;
}

uint32_t JBXV_Stm_SecCapAdapt(uint32_t antiPktLoss)
{
    // The test setting wins over the client's value, whatever that is.
    const uint32_t test = ConfLoad(g_ulJbxvTestSecCap);
    if (test != JBXV_TEST_SEC_CAP_NONE) {
        return test;
    }
    // Two series of client values share each result: 12 and 24 both give 3. Any value not listed
    // gives 0.
    switch (antiPktLoss) {
    case 11u:
    case 23u:
        return 2u;
    case 12u:
    case 24u:
        return 3u;
    case 13u:
    case 25u:
        return 5u;
    default:
        return 0u;
    }
}

uint32_t JBXV_Stm_CodecTypeAdapt(uint32_t codecType)
{
    // Indexed by codec type: 9 gives 1, 13 gives 3, and 14 or more falls back to 2. The decoder
    // adaptation uses this table, while the encoder adaptation has its own mapping. They differ,
    // as with type 3, which is 2 here and 7 there, so one cannot replace the other.
    static const uint32_t kProto[14] = {2u, 2u, 1u, 2u, 3u, 3u, 2u, 2u, 2u, 1u, 1u, 3u, 3u, 3u};
    return codecType < 14u ? kProto[codecType] : 2u;
}

namespace {

bool IsCastInCapture(uint32_t stm)
{
    // Both ranges include their ends, so 52, 67, 97 and 99 all count and 96 does not.
    return (stm >= 52u && stm <= 67u) || (stm >= 97u && stm <= 99u);
}

}  // namespace

// Works in place: it reads the parameter blocks inside the stream's record and writes the flat
// fields beside them. The client's parameters, the FEC settings and udwCapStreamNo must therefore
// be stored beforehand. It can run again after a parameter change, since the derived fields are
// simply written anew.
uint32_t JBXV_StmEnc_GetEncStmInfoAdapt(uint32_t ulStmNo)
{
    JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(ulStmNo);
    if (enc == nullptr) {
        return 1u;
    }
    JBX_V_ENC_PARAMS &p = enc->stEncParams;
    if (JbxvConfCodecTestValue(6u) == 1u) {
        // The override goes into the stored parameters before the codec is read below, so the
        // whole adaptation follows it. It also remains there afterwards, and
        // JBXV_StmEnc_GetCodecType then reports 5 too.
        p.eCodecType = 5u;
    }
    enc->ulStreamNo = ulStmNo;
    enc->udwStreamType = JBXV_Stm_StreamTypeAdapt(p.bDataChannel, p.StmType);
    enc->udwChannelNo = ulStmNo;
    enc->udwFluentLevel = JBXV_StmEnc_EffectProAdapt(p.eEffectPriority);
    VM_LOG_INFO("EncNo[%d] w[%d] h[%d] level[%d] strmType[%u] dtFlag[%u] dtFmtCap[%llu]", static_cast<int>(ulStmNo),
                static_cast<int>(p.uiWidth), static_cast<int>(p.uiHeight), static_cast<int>(enc->udwFluentLevel),
                enc->udwStreamType, static_cast<uint32_t>(p.isDtFmtCfg), static_cast<unsigned long long>(p.dtFmtCap));
    enc->stH264CapParams.uiDtFmtCap = p.dtFmtCap;
    enc->H264CapParamsFlag = p.isDtFmtCfg;
    enc->udwDtFmtCap = p.dtFmtCap;

    const uint32_t codec = p.eCodecType;
    // The branches depend on their ascending order: the test for at most 5 further down sees only
    // 4 and 5, because 0 to 3 are already taken. Types above 6 end in the last branch, with the
    // same values as type 3.
    if (codec <= 1u) {
        enc->udwProto = 2u;
        enc->udwRfcNum = 5u;
    } else if (codec == 2u) {
        enc->udwProto = 1u;
        // Payload type 34, the start value of H263PT in the port tables, gives 0; any other, such
        // as 96, gives 1.
        enc->udwRfcNum = p.uiPayloadType == 34u ? 0u : 1u;
    } else if (codec == 3u) {
        enc->udwProto = 7u;
        enc->udwRfcNum = 9u;
    } else if (codec <= 5u) {
        enc->udwProto = 3u;
        enc->udwRfcNum = 8u;
    } else if (codec == 6u) {
        enc->udwProto = 6u;
        enc->udwRfcNum = 8u;
    } else {
        enc->udwProto = 7u;
        enc->udwRfcNum = 9u;
    }
    VM_TRACE_DEBUG("eCodecType= %d\n", static_cast<int>(codec));
    VM_TRACE_DEBUG("udwProto= %d\n", static_cast<int>(enc->udwProto));

    enc->udwFormat = JBXV_CodecGetFormatByWH(p.uiWidth, p.uiHeight);
    VM_TRACE_DEBUG("g_astStmEncInfo[%d].udwFormat= %d\n", static_cast<int>(ulStmNo), static_cast<int>(enc->udwFormat));

    uint32_t fr = 0u;
    // A NaN or negative rate from the client becomes 0 instead of an undefined conversion, and a
    // fractional one is cut, so 29.97 is stored as 29.
    enc->udwFR = JbxvClientFloatToU32(p.fFrameRate, 0xFFFFFFFFu, &fr) ? fr : 0u;
    enc->udwBR = p.BitRate;
    // udwBR keeps the rate the client asked for, while this field takes the result after the
    // reduce rate. stFecParams must be current by now, or the encoder rate is worked out from an
    // old value.
    enc->udwEncBR = JBXV_GetEncBRByReduceRate(p.BitRate, enc->stFecParams.udwReduceRate);
    enc->udwTotalBitrate = enc->stEncParamsEx.uiTotalBitrate;
    enc->udwISFieldEnc = 0u;
    enc->udwTIPCommFlag = 0u;
    enc->udwMBTYPE = 0u;
    enc->h265EncProfile = enc->stH265Params.profile;
    enc->H264EncProfile = enc->stH264Params.profile;
    // The one payload type is stored for both codecs without looking at which is in use.
    enc->H264EncPT = p.uiPayloadType;
    enc->H263EncPT = p.uiPayloadType;
    enc->EnableCABAC = 1u;
    enc->enableAfterCabac = 1u;
    enc->EnableTrans8x8Mode = 1u;
    enc->udwStreamNoSrc = enc->udwCapStreamNo;

    // The client's capability counts only when it is marked as set and is not 0; the level then
    // comes from the same capability block. Otherwise the defaults below apply. Codec types other
    // than 0, 1, 4 and 5 get no default: they keep the dtFmtCap copied earlier and the level
    // already in the record.
    if (enc->EncParamsFlag == 1u && p.dtFmtCap != 0u) {
        enc->udwDtFmtCap = p.dtFmtCap;
        enc->H264EncLevel = enc->stH264CapParams.uiLevel;
    } else {
        VM_LOG_INFO("Using Default DtFmtCap.");
        if (codec <= 1u) {
            const bool castIn = IsCastInCapture(enc->udwCapStreamNo);
            VM_LOG_INFO("streamNo[%u] isCastIn[%d] ulHeight[%u]", enc->udwCapStreamNo, castIn ? 1 : 0, p.uiHeight);
            // The heights must match exactly. Capture stream 60 with height 2160 gets level 51 and
            // with 720 level 30, but with 1080 it takes the last branch and level 40. Capture
            // stream 40 ends there at any height, since it is not in the cast-in ranges.
            if (castIn && p.uiHeight == 2160u) {
                enc->udwDtFmtCap = 0x1FFFFFFFEull;
                enc->H264EncLevel = 51u;
            } else if (castIn && p.uiHeight == 720u) {
                enc->udwDtFmtCap = 8384574u;
                enc->H264EncLevel = 30u;
            } else {
                enc->udwDtFmtCap = 8386558u;
                enc->H264EncLevel = 40u;
            }
        } else if (codec == 4u || codec == 5u) {
            // For these codec types the default depends neither on the capture stream nor on the
            // height.
            enc->udwDtFmtCap = 0x1FFFFFFFEull;
            enc->H264EncLevel = 40u;
        }
    }
    VM_TRACE_INFO("Enc[%u] w[%u] h[%u] Cap Flag[%u] FmtCap[%llu]", ulStmNo, p.uiWidth, p.uiHeight,
                  enc->H264CapParamsFlag, static_cast<unsigned long long>(enc->udwDtFmtCap));
    VM_LOG_INFO("Enc[%u] w[%u] h[%u] Cap Flag[%u] FmtCap[%llu]", ulStmNo, p.uiWidth, p.uiHeight, enc->H264CapParamsFlag,
                static_cast<unsigned long long>(enc->udwDtFmtCap));

    // Written explicitly because the adaptation can run without a fresh reset, and values from the
    // previous use would otherwise remain.
    enc->udwSetPktChk = 0u;
    enc->udwROIEnable = 0u;
    enc->udwIs480P = 0u;
    enc->bIsAirAuxStmCodec = 0u;
    enc->bAddExtraByteInPayload = 0u;
    enc->bInEncryptConf = 0u;
    enc->bIs4E1 = 0u;
    enc->udwSecCap = JBXV_Stm_SecCapAdapt(p.AntiPktLoss);
    enc->bIsSTG = p.IsSTG;
    enc->cfgColorGamut = p.colorGamut;

    if (codec <= 1u) {
        // Only the lowest bit of the combined value counts: bIsSvc 0 with scalePNum 1 gives 1,
        // while 0 with 2 gives 0. Codec types 4 and 5 apply the same rule to the H.265 parameters.
        enc->bIsSvc = (p.bIsSvc | enc->stH264Params.scalePNum) & 1u;
    } else if (codec == 4u || codec == 5u) {
        enc->bIsSvc = (p.bIsSvc | enc->stH265Params.scalePNum) & 1u;
    } else {
        enc->bIsSvc = p.bIsSvc;
    }
    if (codec <= 1u || codec == 4u || codec == 5u) {
        enc->udwScalePNum = enc->stH264Params.scalePNum;
    }
    const uint32_t testSvc = ConfLoad(g_bTestIsSvcCodec);
    // Has to follow the codec-specific choice above, which would otherwise overwrite the test
    // value. It relies on udwStreamType having been set near the top, and streams of other types
    // keep the client's choice.
    if (testSvc != 0u && enc->udwStreamType == 0u) {
        enc->bIsSvc = testSvc;
    }
    enc->eSvcResType = p.eSvcResType;
    enc->fxnFeedbackVIO = JBXV_MC_GetMsgFxnFeedbackVIO();
    return 0u;
}

// ---- Decoder streams -------------------------------------------------------------------------

JbxvStreamInfo *JBXV_StmDec_GetStmNoPtr(uint32_t ulStmNo)
{
    return DecIndex(ulStmNo) ? &g_astStreamInfo[ulStmNo] : nullptr;
}

JbxvStmDecInfo *JBXV_StmDec_GetStmInfoPtr(uint32_t ulStmNo)
{
    return DecIndex(ulStmNo) ? &g_astStmDecInfo[ulStmNo] : nullptr;
}

JbxvStmDecCfgInfo *JBXV_StmDec_GetStmCfgInfoPtr(uint32_t ulStmNo)
{
    return DecIndex(ulStmNo) ? &g_astStmDecCfgInfo[ulStmNo] : nullptr;
}

// Clears the configuration and decoder records, including all counters and loop links, and marks
// the stream as free. The configured frame rate is the one setting carried across.
void JBXV_StmDec_Initial(uint32_t ulStmNo)
{
    if (!DecIndex(ulStmNo)) {
        return;
    }
    JbxvStreamInfo &info = g_astStreamInfo[ulStmNo];
    info.ulStreamNo = ulStmNo;
    ConfStore(info.bEnable, 0u);
    info.StreamMode = 0u;
    info.StreamState = 0u;

    JbxvStmDecCfgInfo &cfg = g_astStmDecCfgInfo[ulStmNo];
    const int32_t cfgFrameRate = cfg.CfgFrameRate; // survives the initialisation
    std::memset(&cfg, 0, sizeof cfg);
    // Streams, ports and image types run in parallel: stream 5 uses port 5 and image type
    // VIO_RECV_IMAGE_BEGIN + 5.
    cfg.DecPortNo = static_cast<int32_t>(ulStmNo);
    cfg.ImgType = static_cast<int32_t>(ulStmNo + VIO_RECV_IMAGE_BEGIN);
    cfg.CfgFrameRate = cfgFrameRate;
    cfg.ulLocStreamNo = static_cast<int32_t>(VIDEO_STREAM_NO_BUTT);
    cfg.ulSrcStreamNo = static_cast<int32_t>(VIDEO_STREAM_NO_BUTT);

    JbxvStmDecInfo &dec = g_astStmDecInfo[ulStmNo];
    std::memset(&dec, 0, sizeof dec);
    dec.ulStreamNo = ulStmNo;
    // Marks a stream that has not been adapted yet; JBXV_StmDec_GetRemLoopEncStm refuses it on
    // this value.
    dec.StreamType = JBX_V_STM_BUTT;
    dec.stDecParams.eStmType = JBX_V_STM_BUTT;
    dec.fxnFeedbackVIO = JBXV_MC_GetMsgFxnFeedbackVIO();
    for (uint32_t &cpu : dec.pstDecCpuIdArr.cpuId) {
        cpu = 0xFFFFFFFFu;
    }
    dec.pstDecCpuIdArr.actualIndex = 0u;
}

// Gives the decoder record embedded in the wallpaper record. The decoder lookups refuse wallpaper
// numbers, so a wallpaper stream has to be reached through this function or by its location.
JbxvStmDecInfo *JBXV_StmWallPaperGetStmInfoPtr(uint32_t ulStmNo)
{
    if (ulStmNo >= VIDEO_WALLPAPER_STREAM_BUTT) {
        CONF_FAIL("%s (%u) exceeds the limit (%s)(%u)!", "ulStmNo", ulStmNo, "VIDEO_WALLPAPER_STREAM_BUTT",
                  VIDEO_WALLPAPER_STREAM_BUTT);
        return nullptr;
    }
    if (ulStmNo < VIDEO_WALLPAPER_STREAM_FIRST) {
        CONF_FAIL("index[%u] exceeds the limit [%d]!", ulStmNo, static_cast<int>(VIDEO_WALLPAPER_STREAM_FIRST));
        return nullptr;
    }
    return &g_astStmWallpaperInfo[ulStmNo - VIDEO_WALLPAPER_STREAM_FIRST].dec;
}

JbxvStmDecInfo *JBXV_StmWallPaperGetStmInfoPtrByLoc(uint32_t location)
{
    if (location >= JBX_V_WALLPAPER_BUTT) {
        CONF_FAIL("%s (%u) exceeds the limit (%s)(%u)!", "location", location, "JBX_V_WALLPAPER_BUTT",
                  JBX_V_WALLPAPER_BUTT);
        return nullptr;
    }
    // The first record with the location wins. The reset leaves 0 in every record, so until
    // locations are assigned a lookup for 0 returns the first one and other locations find
    // nothing.
    for (JbxvStmWallpaperInfo &w : g_astStmWallpaperInfo) {
        if (w.location == location) {
            return &w.dec;
        }
    }
    return nullptr;
}

// The wallpaper record around a decoder record handed out above.
static JbxvStmWallpaperInfo *WallpaperOf(uint32_t ulStmNo)
{
    // No check here: the callers must have tested the range, because a smaller number would wrap
    // in the unsigned subtraction and index far outside the table.
    return &g_astStmWallpaperInfo[ulStmNo - VIDEO_WALLPAPER_STREAM_FIRST];
}

// Unlike the two lookups above, this one refuses a wrong number without a log line, so it can be
// used to ask whether a stream is a wallpaper stream.
JbxvStmWallpaperInfo *JbxvStmWallpaperRecord(uint32_t ulStmNo)
{
    if (ulStmNo < VIDEO_WALLPAPER_STREAM_FIRST || ulStmNo >= VIDEO_WALLPAPER_STREAM_BUTT) {
        return nullptr;
    }
    return WallpaperOf(ulStmNo);
}

// JBXV_StmInit does not cover the wallpaper streams, so this reset must be called on its own
// before JBXV_StmDec_GetWallpaperFreeStmNoPtr hands them out. It starts each one as stopped, free
// and without an image type.
void JbxvStmWallpaperDecInitial(void)
{
    for (uint32_t stm = VIDEO_WALLPAPER_STREAM_FIRST; stm < VIDEO_WALLPAPER_STREAM_BUTT; ++stm) {
        JbxvStreamInfo &info = g_astStreamInfo[stm];
        info.ulStreamNo = stm;
        ConfStore(info.bEnable, 0u);
        info.StreamMode = 0u;
        info.StreamState = 0u;
        JbxvStmWallpaperInfo *w = WallpaperOf(stm);
        std::memset(w, 0, sizeof *w);
        w->dec.ulStreamNo = stm;
        w->dec.StreamType = JBX_V_STM_BUTT;
        w->dec.fxnFeedbackVIO = JBXV_MC_GetMsgFxnFeedbackVIO();
        w->isStop = 1u;
        w->ulImgType = VIO_E_IMAGE_TYPE_BUTT;
        VM_LOG_INFO("Init wallpaper dec, g_astStreamInfo[%u].ulStreamNo:%u", stm, info.ulStreamNo);
    }
}

uint32_t JBXV_StmDec_GetPortNo(uint32_t ulStmNo)
{
    const JbxvStmDecCfgInfo *cfg = JBXV_StmDec_GetStmCfgInfoPtr(ulStmNo);
    return cfg != nullptr ? static_cast<uint32_t>(cfg->DecPortNo) : JBXV_DEC_PORT_BUTT;
}

uint32_t JBXV_StmDec_GetImageType(uint32_t ulStmNo)
{
    // Reads the table directly instead of using the checked lookup, which would log a failure for
    // every wallpaper number and for the "no stream" value handled next.
    if (ulStmNo < VIDEO_REM_STREAM_BUTT) {
        return static_cast<uint32_t>(g_astStmDecCfgInfo[ulStmNo].ImgType);
    }
    if (ulStmNo == VIDEO_REM_STREAM_BUTT) {
        return VIO_E_IMAGE_TYPE_BUTT; // "no stream": asked often, never worth a line
    }
    if (ulStmNo < VIDEO_WALLPAPER_STREAM_BUTT) {
        return WallpaperOf(ulStmNo)->ulImgType;
    }
    CONF_FAIL("StmNo(%u) is not a receive stream.", ulStmNo);
    return VIO_E_IMAGE_TYPE_BUTT;
}

uint32_t JBXV_StmDec_GetStreamType(uint32_t ulStmNo)
{
    const JbxvStmDecInfo *dec = JBXV_StmDec_GetStmInfoPtr(ulStmNo);
    return dec != nullptr ? dec->StreamType : JBX_V_STM_BUTT;
}

uint32_t JBXV_StmDec_GetChannelNo(uint32_t ulStmNo)
{
    const JbxvStmDecInfo *dec = JBXV_StmDec_GetStmInfoPtr(ulStmNo);
    // Reads 0 between the reset and the adaptation, which enters the stream's own number.
    return dec != nullptr ? dec->ChannelNo : VIDEO_STREAM_NO_BUTT;
}

uint32_t JBXV_StmDec_IsH265Main10(uint32_t ulStmNo)
{
    const JbxvStmDecInfo *dec = JBXV_StmDec_GetStmInfoPtr(ulStmNo);
    // Needs both values: protocol 3, which the codec table gives for types 4, 5, 11, 12 and 13,
    // and profile 2, which is Main 10 in H.265. The decoder adaptation does not write H265Profile,
    // so the answer stays 0 after a reset until the profile has been stored.
    return (dec != nullptr && dec->Protocol == 3u && dec->H265Profile == 2u) ? 1u : 0u;
}

uint32_t JBXV_StmDec_GetColorGamut(uint32_t ulStmNo)
{
    const JbxvStmDecInfo *dec = JBXV_StmDec_GetStmInfoPtr(ulStmNo);
    return dec != nullptr ? ConfLoad(dec->decColorGamut) : 3u;
}

uint32_t JBXV_StmDec_IsRemLoop(uint32_t ulStmNo)
{
    const JbxvStmDecCfgInfo *cfg = JBXV_StmDec_GetStmCfgInfoPtr(ulStmNo);
    return cfg != nullptr ? static_cast<uint32_t>(__atomic_load_n(&cfg->bRemLoop, __ATOMIC_RELAXED)) : 0u;
}

uint32_t JBXV_StmDec_IsLocLoopInConf(uint32_t ulStmNo)
{
    const JbxvStmDecCfgInfo *cfg = JBXV_StmDec_GetStmCfgInfoPtr(ulStmNo);
    return cfg != nullptr ? static_cast<uint32_t>(__atomic_load_n(&cfg->bLocLoopInConf, __ATOMIC_RELAXED)) : 0u;
}

uint32_t JBXV_StmDec_IsDataAux(uint32_t ulStmNo)
{
    const JbxvStmDecInfo *dec = JBXV_StmDec_GetStmInfoPtr(ulStmNo);
    return (dec != nullptr && dec->StreamType == 3u) ? 1u : 0u;
}

void JBXV_StmDec_SetRemLoop(uint32_t ulStmNo, uint32_t encStmNo, uint32_t flag)
{
    JbxvStmDecCfgInfo *cfg = JBXV_StmDec_GetStmCfgInfoPtr(ulStmNo);
    if (cfg == nullptr) {
        return;
    }
    // The encoder stream is kept only for flag 1 and otherwise falls back to "none". It is stored
    // before the flag, in the same order as on the encoder side.
    __atomic_store_n(&cfg->ulLocStreamNo, static_cast<int32_t>(flag == 1u ? encStmNo : VIDEO_STREAM_NO_BUTT),
                     __ATOMIC_RELAXED);
    __atomic_store_n(&cfg->bRemLoop, static_cast<int32_t>(flag), __ATOMIC_RELAXED);
}

// Decoder side of a local loop, to be set along with JBXV_StmEnc_SetLocLoopInConf. The argument
// order differs: the stream comes first and the flag last here, while the encoder function begins
// with the state.
void JBXV_StmDec_SetLocLoopInConf(uint32_t ulStmNo, uint32_t srcStmNo, uint32_t flag)
{
    JbxvStmDecCfgInfo *cfg = JBXV_StmDec_GetStmCfgInfoPtr(ulStmNo);
    if (cfg == nullptr) {
        return;
    }
    __atomic_store_n(&cfg->ulSrcStreamNo, static_cast<int32_t>(flag == 1u ? srcStmNo : VIDEO_STREAM_NO_BUTT),
                     __ATOMIC_RELAXED);
    __atomic_store_n(&cfg->bLocLoopInConf, static_cast<int32_t>(flag), __ATOMIC_RELAXED);
}

void JBXV_StmDec_IncCreateNum(uint32_t ulStmNo)
{
    JbxvStmDecCfgInfo *cfg = JBXV_StmDec_GetStmCfgInfoPtr(ulStmNo);
    if (cfg != nullptr) {
        (void)__atomic_fetch_add(&cfg->McCreateNum, 1, __ATOMIC_RELAXED);
    }
}

void JBXV_StmDec_IncDeleteNum(uint32_t ulStmNo)
{
    JbxvStmDecCfgInfo *cfg = JBXV_StmDec_GetStmCfgInfoPtr(ulStmNo);
    if (cfg != nullptr) {
        (void)__atomic_fetch_add(&cfg->McDeleteNum, 1, __ATOMIC_RELAXED);
    }
}

void JBXV_StmDec_IncRemIFrameReqNum(uint32_t ulStmNo, uint32_t failed)
{
    JbxvStmDecCfgInfo *cfg = JBXV_StmDec_GetStmCfgInfoPtr(ulStmNo);
    if (cfg == nullptr) {
        return;
    }
    if (failed != 0u) {
        // Uses the value after the increment, so the first failure is traced as 1. Successful
        // requests are counted without a trace.
        const int32_t v = __atomic_add_fetch(&cfg->ReqIfrmErr, 1, __ATOMIC_RELAXED);
        VM_TRACE_INFO("increase ulRequestFarIfrmErr. value = %d.", static_cast<int>(v));
    } else {
        (void)__atomic_fetch_add(&cfg->ReqIfrmOK, 1, __ATOMIC_RELAXED);
    }
}

uint32_t JBXV_StmDec_GetFreeStmNoPtr(void)
{
    // Same rotation as the encoder search, over 0 to 27: after stream 27 the cursor holds 28, and
    // the next search starts again at 0. Here too the caller must enable the stream to reserve it.
    uint32_t stm = g_decCursor > VIDEO_REM_STREAM_BUTT - 1u ? 0u : g_decCursor;
    for (uint32_t probe = 0; probe < VIDEO_REM_STREAM_BUTT; ++probe) {
        if (ConfLoad(g_astStreamInfo[stm].bEnable) == 0u) {
            VM_LOG_INFO("Get free stm(%u)", stm);
            g_decCursor = stm + 1u;
            return g_astStreamInfo[stm].ulStreamNo;
        }
        stm = stm + 1u >= VIDEO_REM_STREAM_BUTT ? 0u : stm + 1u;
    }
    CONF_FAIL("Get free stm failed.");
    return VIDEO_STREAM_NO_BUTT;
}

// Always takes the lowest free number, with no rotation, and returns the record itself rather than
// the number. nullptr means that all wallpaper streams are enabled; no failure is logged.
JbxvStreamInfo *JBXV_StmDec_GetWallpaperFreeStmNoPtr(void)
{
    for (uint32_t stm = VIDEO_WALLPAPER_STREAM_FIRST; stm < VIDEO_WALLPAPER_STREAM_BUTT; ++stm) {
        if (ConfLoad(g_astStreamInfo[stm].bEnable) == 0u) {
            VM_LOG_INFO("get stmno:%u g_astStreamInfo[stmNo].ulStreamNo:%u", stm, g_astStreamInfo[stm].ulStreamNo);
            return &g_astStreamInfo[stm];
        }
    }
    return nullptr;
}

uint32_t JBXV_StmDec_GetLoopEncStmNo(uint32_t decStmNo)
{
    for (uint32_t i = 0; i < kEncNum; ++i) {
        const JbxvStmEncCfgInfo &cfg = g_astStmEncCfgInfo[i];
        // Requiring an enabled encoder keeps a loop entry left over from a stopped stream from
        // matching. Either kind of local loop will do, and the lowest matching stream wins.
        if (ConfLoad(g_astStreamInfo[i + VIDEO_LOC_STREAM_FIRST].bEnable) != 0u &&
            (ConfLoad(cfg.bLocLoopInConf) != 0u || ConfLoad(cfg.bLocLoop) != 0u) &&
            ConfLoad(cfg.ulDstStreamNo) == decStmNo) {
            return i + VIDEO_LOC_STREAM_FIRST;
        }
    }
    return VIDEO_STREAM_NO_BUTT;
}

uint32_t JBXV_StmDec_GetRemLoopEncStm(uint32_t decStmNo)
{
    const uint32_t type = JBXV_StmDec_GetStreamType(decStmNo);
    // Encoders not yet adapted also hold JBX_V_STM_BUTT, so without this check an unadapted
    // decoder stream could be paired with one of them.
    if (type >= JBX_V_STM_BUTT) {
        CONF_FAIL("%s (%u) exceeds the limit (%s)(%u)!", "ulStmType", type, "JBX_V_STM_BUTT", JBX_V_STM_BUTT);
        return VIDEO_STREAM_NO_BUTT;
    }
    // The pairing goes by stream type, not by the loop links stored in the configuration records.
    // For a decoder of type 0 the first enabled encoder of type 0 is returned.
    for (uint32_t i = 0; i < kEncNum; ++i) {
        if (ConfLoad(g_astStreamInfo[i + VIDEO_LOC_STREAM_FIRST].bEnable) != 0u &&
            g_astStmEncInfo[i].udwStreamType == type) {
            VM_LOG_INFO("succeed to get EncStm %u.", i + VIDEO_LOC_STREAM_FIRST);
            return i + VIDEO_LOC_STREAM_FIRST;
        }
    }
    return VIDEO_STREAM_NO_BUTT;
}

// A linear search in which the first match wins. The reset sets winHandle to 0, so searching for 0
// finds the first record without a window. The index output is optional and is written only on a
// match.
JbxvStmDecInfo *JbxvStmDecGetStmInfoByWinHandle(uint32_t winHandle, uint32_t *index)
{
    for (uint32_t i = 0; i < VIDEO_REM_STREAM_BUTT; ++i) {
        // One line per record examined: detail level only.
        VM_TRACE_DEBUG("g_astStmDecInfo[%u].winHandle=%u", i, g_astStmDecInfo[i].winHandle);
        if (g_astStmDecInfo[i].winHandle == winHandle) {
            if (index != nullptr) {
                *index = i;
            }
            return &g_astStmDecInfo[i];
        }
    }
    return nullptr;
}

// Decoder counterpart of the encoder adaptation, with the same precondition: stDecParams must be
// filled after the reset and before this call. Protocol and format are derived from the client's
// values, while frame rate, H.264 level and H.264 profile are fixed.
uint32_t JBXV_StmDec_GetDecStmInfoAdapt(uint32_t ulStmNo)
{
    JbxvStmDecInfo *dec = JBXV_StmDec_GetStmInfoPtr(ulStmNo);
    if (dec == nullptr) {
        CONF_FAIL("%s is NULL!", "pstStmDecInfoPtr");
        return 1u;
    }
    const JBX_V_DEC_PARAMS &p = dec->stDecParams;
    dec->ulStreamNo = ulStmNo;
    dec->StreamType = JBXV_Stm_StreamTypeAdapt(p.bDataChannel, p.eStmType);
    dec->ChannelNo = ulStmNo;
    dec->eCodecType = p.eCodecType;
    dec->Protocol = JBXV_Stm_CodecTypeAdapt(p.eCodecType);
    dec->bScreenContent = p.eCodecType == 13u ? 1u : 0u;
    // Uses the largest size the client announced, so the format describes the upper bound and not
    // the picture actually received.
    dec->Format = JBXV_CodecGetFormatByWH(p.uiMaxWidth, p.uiMaxHeight);
    dec->FrameRate = 60u;
    // Payload type matters only for codec type 9: 34 gives 0 and any other gives 1. All other
    // codec types get 5.
    dec->RfcNum = p.eCodecType == 9u ? (p.uiPayloadType != 34u ? 1u : 0u) : 5u;
    dec->SecCap = JBXV_Stm_SecCapAdapt(p.eAntiPktLoss);
    dec->SecCap2 = dec->SecCap;
    dec->H264Level = 51u;
    dec->H264Profile = 66u;
    dec->H264PT = p.uiPayloadType;
    dec->H263PT = p.uiPayloadType;
    dec->uiSsrc = p.uiSsrc;
    dec->bIsSvc = p.bIsSvc;
    dec->eSvcResType = p.eSvcResType;
    dec->colorGamut = p.colorGamut;
    const uint32_t testSvc = ConfLoad(g_bTestIsSvcCodec);
    // As in the encoder adaptation, the test value must come after the client's bIsSvc has been
    // copied, and it applies only to streams of adapted type 0.
    if (testSvc != 0u && dec->StreamType == 0u) {
        dec->bIsSvc = testSvc;
    }
    dec->fxnFeedbackVIO = JBXV_MC_GetMsgFxnFeedbackVIO();
    return 0u;
}
