// The debug shell's listings of the conference streams: encoder streams 96..107 (show 0) and
// decoder streams 0..27 (show 2), with their configuration records and quality counters.
//
// As the port listings, these read plain fields of live records without main control's locks.
// 64-bit counters are printed whole.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "conf_internal.h"
#include "jbxv_codec_enc_ctrl.h"
#include "jbxv_debug_fields.h"
#include "jbxv_main_ctrl_debug.h"
#include "main_ctrl_dec_side.h"
#include "video_master_internal.h"
#include "vyra_video_conf.h"
#include "vyra_video_debug_switches.h"
#include "vyra_video_main_ctrl.h"

using jbxv_dbg::Field;
using jbxv_dbg::Fields;
using jbxv_dbg::Select;
using jbxv_dbg::Selection;

namespace {

// Prints the conference's encoder and decoder streams into a debug shell reply, with the settings
// common to them first. Both commands build a selection and a stack context, print and flush the
// common part, then walk the streams, drop those that are disabled or lack a record, and pass the
// rest to a body printer. A body printer dereferences the records it is given without testing
// them, so the checks in the loop must come before the call. The context is used again after the
// first flush and needs another one at the end.
constexpr uint32_t kEncStmCount = VIDEO_LOC_STREAM_BUTT - VIDEO_LOC_STREAM_FIRST;

// Names the stream by type as the port listing does, with the fluent level added. An AirAux stream
// also gets its callback table, so its output is longer than that of the other types.
void EncStreamLine(JbxvDbgOutCtx *ctx, uint32_t stmNo, const JbxvStmEncInfo *s)
{
    switch (s->udwStreamType) {
    case 0u:
        (void)JbxvDbgPrintHelp(ctx, "EncStm[%u] is MAIN-stm, Channel[%u] FluentLevel[%u].\n", stmNo, s->udwChannelNo,
                               s->udwFluentLevel);
        break;
    case 1u:
        (void)JbxvDbgPrintHelp(ctx, "EncStm[%u] is AUS1-stm, Channel[%u] FluentLevel[%u].\n", stmNo, s->udwChannelNo,
                               s->udwFluentLevel);
        break;
    case 2u:
        (void)JbxvDbgPrintHelp(ctx, "EncStm[%u] is AirAux-stm, Channel[%u] FluentLevel[%u].\n", stmNo,
                               s->udwChannelNo, s->udwFluentLevel);
        (void)JbxvDbgPrintHelp(ctx, "CallbackNum[%u].\n", s->CallbackNum);
        // Prints six slots whatever CallbackNum says: with a count of 2, slots 2 to 5 are listed
        // too. astCallback must hold at least six entries, so the bound has to follow if the array
        // shrinks.
        for (uint32_t i = 0; i < 6u; ++i) {
            (void)JbxvDbgPrintHelp(ctx, "MsgType[%u]: %u, ullUserID[%u]: %" PRIu64 ".\n", i, s->astCallback[i].MsgType,
                                   i, s->astCallback[i].ullUserID);
        }
        break;
    default:
        (void)JbxvDbgPrintHelp(ctx, "EncStm[%u] is StmType[%u]-stm, Channel[%u] FluentLevel[%u].\n", stmNo,
                               s->udwStreamType, s->udwChannelNo, s->udwFluentLevel);
        break;
    }
}

// Prints one encoder stream: nearly everything comes from the stream record s, and the
// configuration record c supplies just the last group. Both must be non-null. The order of the
// groups is the order of the reply.
void EncStreamBody(JbxvDbgOutCtx *ctx, uint32_t stmNo, const JbxvStmEncInfo *s, const JbxvStmEncCfgInfo *c)
{
    EncStreamLine(ctx, stmNo, s);
    Fields(ctx, nullptr,
           {{"bExternalSend", s->bExternalSend}, {"udwChannelType", s->udwChannelType}, {"udwProto", s->udwProto},
            {"udwFormat", s->udwFormat}, {"udwFR", s->udwFR}, {"udwSetPktChk", s->udwSetPktChk},
            {"udwRfcNum", s->udwRfcNum}, {"udwISFieldEnc", s->udwISFieldEnc}, {"udwTIPCommFlag", s->udwTIPCommFlag},
            {"udwMSEncOption", s->udwMSEncOption}});
    Fields(ctx, "Enc H26XCAP:",
           {{"udwMBTYPE", s->udwMBTYPE}, {"h265EncProfile", s->h265EncProfile}, {"H264EncLevel", s->H264EncLevel},
            {"H264EncProfile", s->H264EncProfile}, {"H264EncPT", s->H264EncPT}, {"H263EncPT", s->H263EncPT},
            {"EnableCABAC", s->EnableCABAC}, {"EnableTrans8x8Mode", s->EnableTrans8x8Mode}});
    // A mixed group: most values are direct members of the stream record, but bSupportHarq and the
    // two reduce rates are read from its stFecParams block. The rest of that block follows under
    // its own heading.
    Fields(ctx, "Enc extend:",
           {{"udwStreamNoSrc", s->udwStreamNoSrc}, {"udwBR", s->udwBR}, {"udwEncBR", s->udwEncBR},
            {"udwDtFmtCap", s->udwDtFmtCap}, {"udwLatestLostRate", s->udwLatestLostRate},
            {"udwFastIFrTime", s->udwFastIFrTime}, {"udwHPSecMode", s->udwHPSecMode},
            {"udwROIEnable", s->udwROIEnable}, {"bIsAirAuxStmCodec", s->bIsAirAuxStmCodec},
            {"bAddExtraByteInPayload", s->bAddExtraByteInPayload}, {"bInEncryptConf", s->bInEncryptConf},
            {"bIs4E1", s->bIs4E1}, {"udwSecCap", s->udwSecCap}, {"udwIs480P", s->udwIs480P},
            {"bSupportHarq", s->stFecParams.bSupportHarq}, {"udwReduceRate", s->stFecParams.udwReduceRate},
            {"udwMaxReduceRate", s->stFecParams.udwMaxReduceRate}, {"bIsSTG", s->bIsSTG},
            {"udwEncLinkNum", s->udwEncLinkNum}, {"bInnerReCreate", s->bInnerReCreate}, {"bIsSvc", s->bIsSvc},
            {"eSvcResType", s->eSvcResType}, {"udwEncCpuId", s->udwEncCpuId}, {"cfgColorGamut", s->cfgColorGamut},
            {"bAnnotation", s->bAnnotation}, {"isAnnoPageSrc", s->isAnnoPageSrc}, {"bAnnoReCreate", s->bAnnoReCreate}});
    (void)JbxvDbgPrintHelp(ctx, "Enc JBX_V_FEC_PARAMS:FecSetFlag[%u]\n", s->FecSetFlag);
    // This begins a run of parameter blocks that share one pattern: a heading with a set flag,
    // then the values. The flag does not gate the values, so with a flag of 0 the block still
    // prints what the record holds.
    Fields(ctx, nullptr, {{"fLossRate", s->stFecParams.fLossRate}, {"bMultiFrm", s->stFecParams.bMultiFrm}});
    (void)JbxvDbgPrintHelp(ctx, "Enc JBX_V_H264_PARAMS:H264ParamsFlag[%u]\n", s->H264ParamsFlag);
    Fields(ctx, nullptr,
           {{"RtpType", s->stH264Params.rtpType}, {"Profile", s->stH264Params.profile},
            {"SliceBytes", s->stH264Params.sliceBytes}, {"PeakRatio", s->stH264Params.peakRatio},
            {"ScalePNum", s->stH264Params.scalePNum}, {"EnableEmptyFrame", s->stH264Params.enableEmptyFrame}});
    // The H.265 block shows the H.264 block's set flag, as the listing always has.
    (void)JbxvDbgPrintHelp(ctx, "Enc JBX_V_H265_PARAMS:H265ParamsFlag[%u]\n", s->H264ParamsFlag);
    Fields(ctx, nullptr,
           {{"RtpType", s->stH265Params.rtpType}, {"Profile", s->stH265Params.profile},
            {"SliceBytes", s->stH265Params.sliceBytes}, {"PeakRatio", s->stH265Params.peakRatio},
            {"ScalePNum", s->stH265Params.scalePNum}, {"EnableEmptyFrame", s->stH265Params.enableEmptyFrame}});
    // A reference into the live record, used to keep the list below short. It is not a snapshot,
    // so the values can change while the list is being built.
    const JBX_V_ENC_PARAMS &e = s->stEncParams;
    (void)JbxvDbgPrintHelp(ctx, "Enc JBX_V_ENC_PARAMS:EncParamsFlag[%u]\n", s->EncParamsFlag);
    // The SSRC goes through Field::Hex, unlike its neighbours, which are passed as plain values.
    // Keep that form if the entry is moved.
    Fields(ctx, nullptr,
           {{"ChannelPriority", e.ChannelPriority}, {"DataChannel", e.bDataChannel}, {"CodecType", e.eCodecType},
            {"PayloadType", e.uiPayloadType}, {"EncQuality", e.EncQuality}, {"EffectPriority", e.eEffectPriority},
            {"ResolutionLevel", e.ResolutionLevel}, {"KeyInterval", e.KeyInterval}, {"EncQuality", e.EncQuality},
            {"EffectPriority", e.eEffectPriority}, {"fFrameRate", e.fFrameRate}, {"eRCType", e.eRCType},
            {"BitRate", e.BitRate}, {"MaxBitRate", e.MaxBitRate}, {"SendBitRate", e.uiSendBitRate},
            {"MaxPktLen", e.MaxPktLen}, {"AntiPktLoss", e.AntiPktLoss}, {"StmType", e.StmType},
            {"IsVirtual", e.IsVirtual}, {"IsSTG", e.IsSTG}, {"IsSvc", e.bIsSvc}, {"eSvcResType", e.eSvcResType},
            Field::Hex("Ssrc", e.uiSsrc), {"colorGamut", e.colorGamut}});
    (void)JbxvDbgPrintHelp(ctx, "Enc JBX_V_PRE_PROCESS_PARAMS:PreParamsFlag[%u]\n", s->PreParamsFlag);
    Fields(ctx, nullptr,
           {{"Denoise", s->stPreParams.Denoise}, {"ColorEnhance", s->stPreParams.ColorEnhance},
            {"ResizeMode", s->stPreParams.ResizeMode}});
    (void)JbxvDbgPrintHelp(ctx, "Enc JBX_V_H264_CAP_PARAMS:H264CapParamsFlag[%u]\n", s->H264CapParamsFlag);
    Fields(ctx, nullptr, {{"uiLevel", s->stH264CapParams.uiLevel}, {"uiDtFmtCap", s->stH264CapParams.uiDtFmtCap}});
    (void)JbxvDbgPrintHelp(ctx, "Enc JBX_V_ENC_PARAMS_EX:bEncParamsExFlag[%u]\n", s->bEncParamsExFlag);
    Fields(ctx, nullptr, {{"uiTotalBitrate", s->stEncParamsEx.uiTotalBitrate}});
    Fields(ctx, "Enc Capture info:", {{"udwCapStreamNo", s->udwCapStreamNo}, {"bConnect", s->bConnect}});
    // The region has four members; bSetFmtFlag, shown in the same group, belongs to the stream
    // record itself.
    Fields(ctx, "Enc JBX_V_IMG_ENCORRENDER_INUT_PARAM info:",
           {{"uiPosX", s->stEncRegion.uiPosX}, {"uiPosY", s->stEncRegion.uiPosY}, {"uiWidth", s->stEncRegion.uiWidth},
            {"uiHeight", s->stEncRegion.uiHeight}, {"bSetFmtFlag", s->bSetFmtFlag}});
    // These are the figures held in the stream's statistics block, as opposed to the configured
    // values printed further up. The port listing shows the same RealBR under the name VIDBitrate.
    Fields(ctx, "Enc JBX_V_ENC_STATISTICS info:",
           {{"RealWidth", s->stStatistics.RealWidth}, {"RealHeight", s->stStatistics.RealHeight},
            {"RealFR", s->stStatistics.RealFR}, {"RealBR", s->stStatistics.RealBR},
            {"LostRate", s->stStatistics.LostRate}, {"colorGamut", s->stStatistics.colorGamut}});
    (void)JbxvDbgPrintHelp(ctx, "conf state g_bJbxvInConf = %u, g_ulJbxvConfType = %u, g_bJbxvSvcConf = %u\n",
                           JBXV_IsInConf(), JBXV_GetConfType(), JBXV_IsSvcConf());
    // The quality block is read in place, not copied. In the group below the three bit rates are
    // divided by 1000 before printing, so a stored 2000000 shows as 2000, while the byte and frame
    // counters are printed unscaled. The fixed zeros are typed as uint64_t so that they are passed
    // as 64-bit values.
    const JbxvEncChrBlock &chr = s->stChr;
    // The send path counts neither sent bytes and packets nor NACK bytes here: shown as 0.
    Fields(ctx, "Enc CHR Info:",
           {{"SndFirFrmCnt", chr.SndFirFrmCnt}, {"KeyRedRate", chr.KeyRedRate}, {"RefRedRate", chr.RefRedRate},
            {"NoRefRedRate", chr.NoRefRedRate}, {"MaxBitRate", chr.MaxBitRate / 1000u},
            {"MinBitRate", chr.MinBitRate / 1000u}, {"EncCurBitRate", chr.EncCurBitRate / 1000u},
            {"MaxDelay", chr.MaxDelay}, {"MinDelay", chr.MinDelay}, {"MeanDelay", chr.MeanDelay},
            {"CurrentDelay", chr.CurrentDelay}, {"EncFrmCnts", chr.EncFrmCnts}, {"SendFrmCnts", chr.SendFrmCnts},
            {"EncBytesOut", chr.EncBytesOut}, {"RedBytesOut", chr.RedBytesOut}, {"BytesSent", uint64_t{0}},
            {"PacketsSent", uint64_t{0}}, {"NackBytesOut", uint64_t{0}}, {"SendFirReq", chr.SendFirReq},
            {"SndFirFrmKey", chr.SndFirFrmKey}, {"ChannelEncodeOverTimeCnt", chr.ChannelEncodeOverTimeCnt}});
    // The one group taken from the configuration record. It shows the frame rate in several roles:
    // the UI's choice, the custom one and the real one, with ulUICfgFRFlag as a separate flag at
    // the end.
    Fields(ctx, "---- Config Parameters :",
           {{"ulEncPortNo", c->ulEncPortNo}, {"ulMSEncOption", c->ulMSEncOption},
            {"ulFastUpdateNum", c->ulFastUpdateNum}, {"bLocLoop", c->bLocLoop}, {"bLocLoopInConf", c->bLocLoopInConf},
            {"ulDstStreamNo", c->ulDstStreamNo}, {"bRemLoop", c->bRemLoop}, {"ulRemStreamNo", c->ulRemStreamNo},
            {"ulUICfgFrameRate", c->ulUICfgFrameRate}, {"ulCustFrameRate", c->ulCustFrameRate},
            {"ulEncRealFR", c->ulEncRealFR}, {"bBlueFlag", c->bBlueFlag}, {"ulImgType", c->ulImgType},
            {"bRecreateFlag", c->bRecreateFlag}, {"ulUICfgFRFlag", c->ulUICfgFRFlag}});
}

// Prints one decoder stream from the three records the caller has checked, and fetches two more
// sources itself: the decoder port with the same number and the quality counters. Those two may be
// absent, and then zeros take their place.
void DecStreamBody(JbxvDbgOutCtx *ctx, uint32_t stmNo, const JbxvStreamInfo *info, const JbxvStmDecInfo *s,
                   const JbxvStmDecCfgInfo *c)
{
    (void)JbxvDbgPrintHelp(ctx, "<------------ RemStm %d ------------>\n    bEnable = %1d, StreamMode = %1d; StreamState = %1d\n",
                           static_cast<int>(stmNo), static_cast<int>(info->bEnable), static_cast<int>(info->StreamMode),
                           static_cast<int>(info->StreamState));
    // Kept by no record here (shown as 0): SetPktChk, IsDecField, TIPCommFlag, DecOption,
    // DecRefFrmCnt, AddExtraByte, udwDecReportIFrameNum, and the re-decode mode.
    Fields(ctx, "---- Info from KXUP :",
           {{"StreamType", s->StreamType}, {"ChannelNo", s->ChannelNo}, {"Protocol", s->Protocol},
            {"Format", s->Format}, {"FrameRate", s->FrameRate}, {"SetPktChk", 0u}, {"RfcNum", s->RfcNum},
            {"IsDecField", 0u}, {"TIPCommFlag", 0u}, {"DecOption", 0u}, {"DecRefFrmCnt", 0u},
            {"H265 Profile", s->H265Profile}, {"H264 Level", s->H264Level}, {"H264 Profile", s->H264Profile},
            {"H264 PT", s->H264PT}, {"H263 PT", s->H263PT}, {"AddExtraByte", 0u}, {"bExternalRecv", s->bExternalRecv},
            {"DecParamsFlag", s->DecParamsFlag}, {"udwDecReportIFrameNum", 0u}, {"g_bJbxvSetReDecMode", 0u}});
    // A reference to the single parameter set of the stream. That is why the heading below gives
    // the count as a constant 1 and the list has just the index 0.
    const JBX_V_DEC_PARAMS &d = s->stDecParams;
    (void)JbxvDbgPrintHelp(ctx, "---- Dec Params Num[%u]:\n", 1u);
    Fields(ctx, "  CurIndex[0]:",
           {{"bDataChannel", d.bDataChannel}, {"eCodecType", d.eCodecType}, {"uiPayloadType", d.uiPayloadType},
            {"uiMaxWidth", d.uiMaxWidth}, {"uiMaxHeight", d.uiMaxHeight}, {"bRenderBaseTS", d.bRenderBaseTS},
            {"bErrorConcealment", d.bErrorConcealment}, {"eAntiPktLoss", d.eAntiPktLoss}, {"eStmType", d.eStmType},
            {"bIsVirtual", d.bIsVirtual}, {"bIsSTG", d.bIsSTG}, {"bIsRemoteLyncGw", d.bIsRemoteGatewayPeer},
            {"bIsSvc", d.bIsSvc}, {"eSvcResType", d.eSvcResType}, Field::Hex("uiSsrc", d.uiSsrc),
            {"colorGamut", d.colorGamut}});
    (void)JbxvDbgPrintHelp(ctx, "  CurCallbackNum[%u].\n", s->CallbackNum);
    // As on the encoder side, six slots are printed regardless of the CallbackNum shown above
    // them, so astCallback must have at least that many entries here too.
    for (uint32_t i = 0; i < 6u; ++i) {
        (void)JbxvDbgPrintHelp(ctx, "  Index[%u]: MsgType[%u], ullUserID[%" PRIu64 "].\n", i, s->astCallback[i].MsgType,
                               s->astCallback[i].ullUserID);
    }
    // The stream number serves directly as the port index. The DecPortNo printed further down is
    // not used for this lookup. The port contributes one value, the image type, which shows 0 when
    // the port has no record.
    const JbxvDecPortInfo *port = JBXV_Dec_GetPortInfoPtr(stmNo);
    // Apart from the image type, this group is read from the stream record, so a missing port
    // leaves the CPU ids and the other values unaffected.
    Fields(ctx, "---- Info from VIO :",
           {{"udwImageType", port != nullptr ? port->ulImageType : 0u}, {"ulOsDecPort", s->ulOsDecPort},
            {"udwDecCpuId[0]", s->pstDecCpuIdArr.cpuId[0]}, {"udwDecCpuId[1]", s->pstDecCpuIdArr.cpuId[1]},
            {"bIsSvc", s->bIsSvc}, {"eSvcResType", s->eSvcResType}, {"decColorGamut", s->decColorGamut}});
    // Read entirely from the configuration record. Create and delete counts come in two pairs, Vid
    // and Mc, which makes it possible to compare them in one reply.
    Fields(ctx, "---- Config Parameters :",
           {{"DecPortNo", c->DecPortNo}, {"VidCreateNum", c->VidCreateNum}, {"VidDeleteNum", c->VidDeleteNum},
            {"McCreateNum", c->McCreateNum}, {"McDeleteNum", c->McDeleteNum}, {"ReqIfrmOK", c->ReqIfrmOK},
            {"ReqIfrmErr", c->ReqIfrmErr}, {"ArqDelayTime", c->ArqDelayTime}, {"ArqState", c->ArqState},
            {"CfgFrameRate", c->CfgFrameRate}, {"RealFrameRate", c->RealFrameRate}, {"bRemLoop", c->bRemLoop},
            {"ulLocStreamNo", c->ulLocStreamNo}, {"bLocLoop", c->bLocLoop}, {"bLocLoopInConf", c->bLocLoopInConf},
            {"ulSrcStreamNo", c->ulSrcStreamNo}});
    const JBX_V_DEC_RECV_STATISTICS &r = s->stRecvStatistics;
    // The group draws on three places: the receive statistics, the stream record for format and
    // the configuration record for realFrameRate. fDecFrameRate and realFrameRate are thus
    // separate figures and need not agree. The last two entries are constants.
    Fields(ctx, "---- JBX_V_DEC_RECV_STATISTICS :",
           {{"uiImageWidth", r.uiImageWidth}, {"uiImageHeight", r.uiImageHeight}, {"fDecFrameRate", r.fDecFrameRate},
            {"uiBitRate", r.uiBitRate}, {"uiPT", r.uiPT}, {"format", s->Format},
            {"realFrameRate", c->RealFrameRate}, {"failFrameNum", 0u}, {"decIFrameNum", 0u}});
    // No jitter statistics are kept for a decoder stream on this platform: every figure shows 0.
    Fields(ctx, "---- JBX_V_DEC_RECV_JITTER_STATISTICS :",
           {{"imgCnt50", 0u}, {"imgCnt100", 0u}, {"imgCnt200", 0u}, {"imgCnt300", 0u}, {"imgCnt500", 0u},
            {"imgCnt1s", 0u}, {"imgCnt3s", 0u}, {"imgRate50", 0.0}, {"imgRate100", 0.0}, {"imgRate200", 0.0},
            {"imgRate300", 0.0}, {"imgRate500", 0.0}, {"imgRate1s", 0.0}, {"imgRate3s", 0.0}, {"img300Cnt", 0u},
            {"imgTotalTime", 0u}, {"stmCnt50", 0u}, {"stmCnt100", 0u}, {"stmCnt200", 0u}, {"stmCnt300", 0u},
            {"stmCnt500", 0u}, {"stmCnt1s", 0u}, {"stmCnt3s", 0u}, {"stmRate50", 0.0}, {"stmRate100", 0.0},
            {"stmRate200", 0.0}, {"stmRate300", 0.0}, {"stmRate500", 0.0}, {"stmRate1s", 0.0}, {"stmRate3s", 0.0},
            {"stm300Cnt", 0u}, {"stmTotalTime", 0u}});
    // Cleared first because the result of the call below is ignored: if the call leaves the
    // structure untouched, the group prints zeros and not stack contents. Unlike the encoder's
    // block this is a local object filled on request, not a view of the live record.
    JBX_V_DEC_CHR_STATISTICS chr{};
    (void)JbxvMcDecChrGet(stmNo, &chr);
    // Counters of the receive path not kept in the decoder's quality image show 0.
    const uint64_t none = 0u;
    // Two kinds of fixed zero appear here: 0u for the entries from Jitter to ParseSrtpFail, and
    // the 64-bit none for the byte and packet counters after them. The remaining entries come from
    // the local chr.
    Fields(ctx, "---- Dec CHR Info :",
           {{"RcvFrameCounts", chr.RcvFrameCounts}, {"DecFrameCounts", chr.DecFrameCounts},
            {"DecBytesOut", chr.DecBytesOut}, {"RcvFirFrameCount", chr.RcvFirFrameCount},
            {"DecNonKeyFrameSize", chr.DecNonKeyFrameSize}, {"DecNonKeyFrameCnt", chr.DecNonKeyFrameCnt},
            {"DecKeyFrameSize", chr.DecKeyFrameSize}, {"DecKeyFrameCnt", chr.DecKeyFrameCnt}, {"Jitter", 0u},
            {"RTT", 0u}, {"FirstRcvSeq", 0u}, {"JBCurrentDepth", 0u}, {"ParseSrtpFail", 0u}, {"RcvBytes", none},
            {"RcvPkts", none}, {"JBDiscardBytes", none}, {"RealLostPktCounts", none}, {"NetLostPktCounts", none},
            {"MaxChannelDecodeDelay", chr.MaxChannelDecodeDelay}, {"MinChannelDecodeDelay", chr.MinChannelDecodeDelay},
            {"MeanChannelDecodeDelay", chr.MeanChannelDecodeDelay},
            {"CurrentChannelDecodeDelay", chr.CurrentChannelDecodeDelay}, {"RcvRedBytes", chr.RcvRedBytes},
            {"DecErrorCnt", chr.DecErrorCnt}, {"NoDecDataCnt", chr.NoDecDataCnt},
            {"ChannelDecodeOverTimeCnt", chr.ChannelDecodeOverTimeCnt}});
}

}  // namespace

// Lists the encoder streams, after a group of settings that are not tied to one stream. Streams
// are addressed by an index from 0, which the loop turns into a stream number by adding
// VIDEO_LOC_STREAM_FIRST.
void JBXV_DbgGetEncStmInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    // The limit is the number of encoder streams: 96 to 107 makes 12. The argument is therefore an
    // index and not a stream number, so 3 means stream 99. Select runs before the count is
    // checked, so it receives whatever argc the shell passed.
    Selection sel = Select(argc, argv, kEncStmCount);
    // A wrong argument count does not end the command as it does in the port listings. The usage
    // text is printed, the result of Select is replaced by a fixed selection, and the function
    // carries on.
    if (argc != 1u && argc != 2u) {
        JbxvDbgVidPrintShowHelp(replyA, replyB);
        sel = {false, 0u, false};
    }
    JbxvDbgOutCtx ctx{replyA, replyB, 0, 0u};
    (void)JbxvDbgPrintHelp(
        &ctx, "-------------------------------------STM_ENC_INFO---begin----------------------------------------\n");
    // The refused number is an index too, so the range in the message counts from 0. This path
    // flushes and leaves before the common settings are printed.
    if (sel.beyond) {
        (void)JbxvDbgPrintHelp(
            &ctx, "----------Input EncPort[%u] is NOT exist.\n    EncPort Range: 0~%u. If equal %u, print all.\n", sel.one,
            kEncStmCount, kEncStmCount);
        jbxv_dbg::Flush(&ctx);
        return;
    }
    (void)JbxvDbgPrintHelp(&ctx, "----------Input Global Variable .\n");
    // These values come from getters without a stream argument, plus one global, so they are
    // printed once and not per stream. SecCloseTime and MTU are cast to uint32_t to fit the list.
    // The relaxed atomic load reads g_ulJbxvTestSecCap in one piece but gives no ordering against
    // the other values.
    Fields(&ctx, nullptr,
           {{"SecSmallLostEnable", JBXV_GetSecSmallLostEnable()},
            {"SecCloseTime", static_cast<uint32_t>(JBXV_GetSecCloseTime())},
            {"MTU", static_cast<uint32_t>(JBXV_GetMTU())}, {"MultiSliceMode", JBXV_GetMultiSliceMode()},
            {"RtpMode", JBXV_GetRtpMode()}, {"AddMoreSkip", 0u}, {"H263TermType", JBXV_GetH263TermType()},
            {"H264TarCIFEnc", JBX_V_Encoder_GetH264TarCIFEnc()}, {"SuperDecodeMode", JBXV_GetSuperDecodeMode()},
            {"TestSecCap", __atomic_load_n(&g_ulJbxvTestSecCap, __ATOMIC_RELAXED)},
            {"bRestrictAusFmt", JBXV_GetRestrictAusFmt()}, {"isAuxDelay", JBXV_CodecGetIsAuxDelay()}});
    // Flushes the banner and the settings before the first stream is visited. The same context is
    // then filled again, so the flush at the end of the function is still needed for the streams.
    jbxv_dbg::Flush(&ctx);
    for (uint32_t i = 0; i < kEncStmCount; ++i) {
        const uint32_t stmNo = VIDEO_LOC_STREAM_FIRST + i;
        // Disabled streams are passed over without a line, even if one was asked for by index, so
        // a request for a disabled stream ends after the settings. The decoder listing prints a
        // "NOT Ready" line in this case.
        if (JBXV_Stm_IsEnabled(stmNo) == 0u) {
            continue;
        }
        const JbxvStmEncInfo *s = JBXV_StmEnc_GetStmInfoPtr(stmNo);
        const JbxvStmEncCfgInfo *c = JBXV_StmEnc_GetStmCfgInfoPtr(stmNo);
        // The record checks precede the selection test, so an enabled stream without a record is
        // reported even when another index was requested. Only the first missing record of a
        // stream gets a line.
        if (s == nullptr) {
            (void)JbxvDbgPrintHelp(&ctx, "----------Enc Stream Info[%u] is null .\n", stmNo);
            continue;
        }
        if (c == nullptr) {
            (void)JbxvDbgPrintHelp(&ctx, "----------Enc Cfg Stream Info[%u] is null .\n", stmNo);
            continue;
        }
        // Compared with the index i, not with stmNo. Using stmNo here would break single
        // selection, since 3 would have to match 99.
        if (!sel.all && sel.one != i) {
            continue;
        }
        // Both pointers have been checked by now, as the body printer requires. It is given the
        // full stream number, so the reply shows 99 where the user typed 3.
        EncStreamBody(&ctx, stmNo, s, c);
    }
    jbxv_dbg::Flush(&ctx);
}

// Lists the decoder streams along the same path as the encoder listing. Their numbers start at 0,
// so the loop index is the stream number and needs no offset.
void JBXV_DbgGetDecStmInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    Selection sel = Select(argc, argv, JBXV_DEC_PORT_BUTT);
    // Here too a wrong argument count prints the usage and goes on with a fixed selection. Its
    // first member differs from the one set in the encoder listing, so the two are not to be
    // merged without care.
    if (argc != 1u && argc != 2u) {
        JbxvDbgVidPrintShowHelp(replyA, replyB);
        sel = {true, 0u, false};
    }
    JbxvDbgOutCtx ctx{replyA, replyB, 0, 0u};
    (void)JbxvDbgPrintHelp(
        &ctx, "-------------------------------------STM_DEC_INFO---begin----------------------------------------\n");
    if (sel.beyond) {
        (void)JbxvDbgPrintHelp(
            &ctx, "----------Input DecPort[%u] is NOT exist.\n    DecPort Range: 0~%u. If equal %u, print all.\n", sel.one,
            JBXV_DEC_PORT_BUTT, JBXV_DEC_PORT_BUTT);
        jbxv_dbg::Flush(&ctx);
        return;
    }
    (void)JbxvDbgPrintHelp(&ctx, "----------Input Global Variable .\nDecOutputMode[%u].\n", JBXV_GetDecOutputMode());
    // The output mode goes out ahead of the streams, and the context is reused for them
    // afterwards.
    jbxv_dbg::Flush(&ctx);
    for (uint32_t i = 0; i < JBXV_DEC_PORT_BUTT; ++i) {
        // Comes before the selection test, so each disabled stream gets its "NOT Ready" line even
        // when a single other stream was requested.
        if (JBXV_Stm_IsEnabled(i) == 0u) {
            (void)JbxvDbgPrintHelp(&ctx, "---------- DecStm[%u] is NOT Ready.\n", i);
            continue;
        }
        const JbxvStreamInfo *info = JBXV_Stm_GetStreamInfoPtr(i);
        const JbxvStmDecInfo *s = JBXV_StmDec_GetStmInfoPtr(i);
        const JbxvStmDecCfgInfo *c = JBXV_StmDec_GetStmCfgInfoPtr(i);
        // The three pointers are tested in the order stream info, decoder record, configuration
        // record, and the first null one is named. DecStreamBody reads through all three, so none
        // of these tests can be dropped.
        if (info == nullptr) {
            (void)JbxvDbgPrintHelp(&ctx, "----------Stream Info[%u] is null .\n", i);
            continue;
        }
        if (s == nullptr) {
            (void)JbxvDbgPrintHelp(&ctx, "----------Dec Stream Info[%u] is null .\n", i);
            continue;
        }
        if (c == nullptr) {
            (void)JbxvDbgPrintHelp(&ctx, "----------Dec Cfg Stream Info[%u] is null .\n", i);
            continue;
        }
        // Tested last, after the state and record checks. Moving it up would remove the lines that
        // a request for one stream now prints about the others.
        if (!sel.all && sel.one != i) {
            continue;
        }
        DecStreamBody(&ctx, i, info, s, c);
    }
    // Sends what the stream loop has added since the earlier flush, including the "NOT Ready" and
    // null lines.
    jbxv_dbg::Flush(&ctx);
}
