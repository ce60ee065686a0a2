// The debug shell's listings of main control's encoder and decoder ports (shows 1 and 3).
//
// The listings take none of main control's locks: they read plain fields of live records and a
// listing may combine values of different moments; no call on a handle is made from here.
#include <cstdio>

#include "conf_internal.h"
#include "jbxv_debug_fields.h"
#include "jbxv_main_ctrl_debug.h"
#include "video_master_internal.h"
#include "vyra_video_conf.h"
#include "vyra_video_main_ctrl.h"

using jbxv_dbg::Field;
using jbxv_dbg::Fields;
using jbxv_dbg::Select;
using jbxv_dbg::Selection;

namespace {

// Prints main control's decoder and encoder ports into a debug shell reply, either the whole table
// or a single port picked by the argument. Both commands check the argument count, let Select turn
// the argument into a selection, open a reply context on the stack and walk the port table by
// index, handing chosen ports to the line printers. The printers share that context and the port
// record; what they take from a stream is looked up through the port's ulStreamNo, with a
// substitute value where no stream record exists. Once the context is open, a command must flush
// it before returning.
const char kDecPortBegin[] = "-------------------------------begin------------------------------\n";
const char kEncPortBegin[] =
    "-----------------------------------ENC_PORT_INFO-----begin----------------------------------------\n";

// The stream line of a port: "<what>[n] is MAIN-stm, Channel[c].".
void StreamLine(JbxvDbgOutCtx *ctx, const char *what, uint32_t stmNo, uint32_t type, uint32_t channel)
{
    // Types 0 to 2 have names; other values print as a number, so type 5 reads "StmType[5]-stm"
    // and the port still gets its stream line. Decoder and encoder ports share this wording, and
    // what supplies the prefix, DecStm or EncStm.
    switch (type) {
    case 0u:
        (void)JbxvDbgPrintHelp(ctx, "%s[%u] is MAIN-stm, Channel[%u].\n", what, stmNo, channel);
        break;
    case 1u:
        (void)JbxvDbgPrintHelp(ctx, "%s[%u] is AUS1-stm, Channel[%u].\n", what, stmNo, channel);
        break;
    case 2u:
        (void)JbxvDbgPrintHelp(ctx, "%s[%u] is AirAux-stm, Channel[%u].\n", what, stmNo, channel);
        break;
    default:
        (void)JbxvDbgPrintHelp(ctx, "%s[%u] is StmType[%u]-stm, Channel[%u].\n", what, stmNo, type, channel);
        break;
    }
}

}  // namespace

// ---- Decoder ports -----------------------------------------------------------------------------

void JBXV_DbgGetMcDecStreamInfo(JbxvDbgOutCtx *ctx, const JbxvDecPortInfo *port)
{
    if (port == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstDecPortInfo");
        return;
    }
    // The channel is read from the stream record, not from the port. A port whose stream has no
    // record therefore shows Channel[0], which looks the same as a real channel 0.
    const JbxvStmDecInfo *stm = JBXV_StmDec_GetStmInfoPtr(port->ulStreamNo);
    StreamLine(ctx, "DecStm", port->ulStreamNo, port->ulStmType, stm != nullptr ? stm->ChannelNo : 0u);
}

// Chooses the line by the stream's protocol and fills it from two records: the profile and payload
// type come from the port, the protocol and level from the stream. When the two disagree, the line
// shows the port's profile beside the stream's level.
void JBXV_DbgGetMcDecPortProInfo(JbxvDbgOutCtx *ctx, const JbxvDecPortInfo *port)
{
    if (port == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstDecPortInfo");
        return;
    }
    // The port keeps no protocol or level of its own: those of the stream it decodes.
    const JbxvStmDecInfo *stm = JBXV_StmDec_GetStmInfoPtr(port->ulStreamNo);
    // Without a stream record the protocol becomes JBXV_PROTO_NONE and the level 0, so the switch
    // still runs and the reply keeps a protocol line for the port.
    const uint32_t proto = stm != nullptr ? stm->Protocol : JBXV_PROTO_NONE;
    const uint32_t level = stm != nullptr ? stm->H264Level : 0u;
    // A constant that fills the RefFrmCnt column of the H.261, H.264 and H.265 lines; a 0 there is
    // not a measured count.
    const uint32_t refFrames = 0u;
    switch (proto) {
    case 0u:
        (void)JbxvDbgPrintHelp(ctx, "Proto is H261. RefFrmCnt[%u].\n", refFrames);
        break;
    case 1u:
        (void)JbxvDbgPrintHelp(ctx, "Proto is H263. 263PT[%u].\n", port->H263PT);
        break;
    case 2u: {
        const uint32_t p = port->H264Profile;
        // These are H.264 profile_idc values: 100 is High, 77 Main and 66 Baseline. Another value
        // leaves name null and is printed as a number, so 88 gives "Profile[88]".
        const char *name = p == 100u ? "HP" : p == 77u ? "MP" : p == 66u ? "BP" : nullptr;
        if (name != nullptr) {
            (void)JbxvDbgPrintHelp(ctx, "Proto is H264 %s. level[%u], 264PT[%u], RefFrmCnt[%u].\n", name, level,
                                   port->H264PT, refFrames);
        } else {
            (void)JbxvDbgPrintHelp(ctx, "Proto is H264 Profile[%u]. level[%u], 264PT[%u], RefFrmCnt[%u].\n", p, level,
                                   port->H264PT, refFrames);
        }
        break;
    }
    case 3u:
        (void)JbxvDbgPrintHelp(ctx, "Proto is H265 Profile[%u]. RefFrmCnt[%u].\n", port->H265Profile, refFrames);
        break;
    // A protocol without a case prints its bare number, for example "Proto is 7.". A new protocol
    // needs a case here and another in the encoder's switch, which is separate.
    default:
        (void)JbxvDbgPrintHelp(ctx, "Proto is %u.\n", proto);
        break;
    }
}

// Gives three lines per port: the loop state, which is read from the record, then two fixed ones.
// The encoder port number appears only while bRemLoop is set; otherwise the stored number is left
// out of the reply.
void VIDM_DbgGetMcDecPortExtendInfo(JbxvDbgOutCtx *ctx, const JbxvDecPortInfo *port)
{
    if (port == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstDecPortInfo");
        return;
    }
    if (port->bRemLoop != 0u) {
        (void)JbxvDbgPrintHelp(ctx, "DecPort is in Rem-Loop, RemEncPortNo is %u.\n", port->remLoopEncPort);
    } else {
        (void)JbxvDbgPrintHelp(ctx, "DecPort is NOT in Rem-Loop.\n");
    }
    // The port keeps neither a freeze start nor a TIP mark: both print as not set.
    (void)JbxvDbgPrintHelp(ctx, "DecPort is NOT in Freeze.\n");
    (void)JbxvDbgPrintHelp(ctx, "DecPort is in NOT TIP mode.\n");
}

// Lists the decoder ports in index order, with a header line for each one visited and a detail
// block for those that are ready or were asked for by number. It runs entirely on the caller's
// thread and keeps no state between calls.
void JBXV_DbgGetMcDecPortInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    // One or two arguments are accepted. A wrong count gets the usage text and returns before the
    // context exists, so there is nothing to flush on this path.
    if (argc != 1u && argc != 2u) {
        JbxvDbgVidPrintShowHelp(replyA, replyB);
        return;
    }
    const Selection sel = Select(argc, argv, JBXV_DEC_PORT_BUTT);
    // The context lives on this stack frame and is lent to the printers by address, so none of
    // them may keep it. Its last two members start at 0 for a fresh reply.
    JbxvDbgOutCtx ctx{replyA, replyB, 0, 0u};
    (void)JbxvDbgPrintHelp(&ctx, "%s", kDecPortBegin);
    // The range text treats the table size as a special argument. With 28 ports, 0 to 27 name a
    // port, 28 asks for all of them, and a larger number is refused here.
    if (sel.beyond) {
        (void)JbxvDbgPrintHelp(&ctx,
                               "---------- DecPort[%u] is NOT exist.\n    DecPort Range: 0~%u. If equal %u, print all.\n",
                               sel.one, JBXV_DEC_PORT_BUTT, JBXV_DEC_PORT_BUTT);
        jbxv_dbg::Flush(&ctx);
        return;
    }
    for (uint32_t i = 0; i < JBXV_DEC_PORT_BUTT; ++i) {
        const JbxvDecPortInfo *p = JBXV_Dec_GetPortInfoPtr(i);
        // This test comes before the selection test, so a port without a record is reported even
        // when another one was asked for: a request for port 3 still prints the null line of port
        // 7. It also has to precede the reads of p below.
        if (p == nullptr) {
            (void)JbxvDbgPrintHelp(&ctx, "---------- DecPort[%u] is null .\n", i);
            continue;
        }
        if (!sel.all && sel.one != i) {
            continue;
        }
        // Only bit 0 decides, so a ready value of 3 counts as ready here. The encoder listing
        // compares the whole value with 1 instead, and the two tests are not interchangeable.
        if ((p->ready & 1u) != 0u) {
            (void)JbxvDbgPrintHelp(&ctx, "---------- DecPort[%u] is Ready. Create Time %d/%d/%d %d:%d:%d.\n", i,
                                   p->createTime[0], p->createTime[1], p->createTime[2], p->createTime[3],
                                   p->createTime[4], p->createTime[5]);
        } else {
            (void)JbxvDbgPrintHelp(&ctx, "---------- DecPort[%u] is NOT Ready.\n", i);
            // A port that is not ready is cut to its header line in a full listing. When it was
            // asked for by number the loop goes on, and its details print as the record holds them
            // at that moment.
            if (sel.all) {
                continue;
            }
        }
        // The record is known to be non-null from here on, which the direct reads below rely on.
        // The three format lines take their IsFiled value from fieldFlags by position: 0 for the
        // configured format, 1 for the created one and 2 for the real one.
        JBXV_DbgGetMcDecStreamInfo(&ctx, p);
        JBXV_DbgGetMcDecPortProInfo(&ctx, p);
        (void)JbxvDbgPrintHelp(&ctx, "PktChk[%u], SecCap[%u], RfcNum[%u].\n", p->PktChk, p->SecCap, p->RfcNum);
        (void)JbxvDbgPrintHelp(&ctx, "Video Info:\n");
        (void)JbxvDbgPrintHelp(&ctx, "    CfgFmt%u(%u, %u)P%u, IsFiled[%u], Bitrate[%u].\n", p->cfgFmt.format,
                               p->cfgFmt.width, p->cfgFmt.height, p->cfgFmt.frameRate, p->fieldFlags[0], p->cfgBitRate);
        (void)JbxvDbgPrintHelp(&ctx, " CreateFmt%u(%u, %u)P%u, IsFiled[%u].\n", p->createdFmt.format,
                               p->createdFmt.width, p->createdFmt.height, p->createdFmt.frameRate, p->fieldFlags[1]);
        (void)JbxvDbgPrintHelp(&ctx,
                               "   RealFmt%u(%u, %u)P%u, IsFiled[%u], realColorDepth[%u], realColorGamut[%u], "
                               "realDynamicRange[%u].\n",
                               p->realFmt.format, p->realFmt.width, p->realFmt.height, p->realFmt.frameRate,
                               p->fieldFlags[2], p->realColorDepth, p->realColorGamut, p->realDynamicRange);
        (void)JbxvDbgPrintHelp(&ctx, "  ulImageType[%u], bIsSTG[%u], bIsRemoteLyncGw[%u].\n", p->ulImageType,
                               p->bIsSTG, p->bIsRemoteGatewayPeer);
        (void)JbxvDbgPrintHelp(&ctx, "   bIsSvc[%u], eSvcResType[%u].\n", p->bIsSvc, p->eSvcResType);
        (void)JbxvDbgPrintHelp(&ctx, "   OutputMode[%u].\n", p->outputMode);
        (void)JbxvDbgPrintHelp(&ctx, "SEC Cap[%u].\n", p->SecCap);
        // The CPU line further down prints the first two cpuId entries regardless of actualIndex:
        // with a DecCpuIdSize of 1, DecCpuId[1] is shown all the same.
        VIDM_DbgGetMcDecPortExtendInfo(&ctx, p);
        (void)JbxvDbgPrintHelp(&ctx, "Num of I-Frame Req is %u.\n", p->IFrmReqNum);
        (void)JbxvDbgPrintHelp(&ctx, "OsDecPort:%u DecCpuIdSize:%u DecCpuId[0]:%u DecCpuId[1]:%u.\n", p->OsDecPort,
                               p->pstDecCpuIdArr.actualIndex, p->pstDecCpuIdArr.cpuId[0], p->pstDecCpuIdArr.cpuId[1]);
    }
    // The normal end of the loop flushes just as the refused-argument path does. A new early
    // return after the context is created needs the same call.
    jbxv_dbg::Flush(&ctx);
}

// ---- Encoder ports -----------------------------------------------------------------------------

void JBXV_DbgGetMcEncStreamInfo(JbxvDbgOutCtx *ctx, const JbxvEncPortInfo *port)
{
    if (port == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstEncPortInfo");
        return;
    }
    // Unlike the decoder side, the channel comes from the port itself, so no stream lookup is
    // needed and a missing stream record does not change this line.
    StreamLine(ctx, "EncStm", port->ulStreamNo, port->ulStmType, port->ulSwhvChannel);
}

// Chooses the line by the port's own udwProto, where the decoder's counterpart asks the stream.
// The whole line is therefore built from one record and does not depend on a stream being present.
void JBXV_DbgGetMcEncPortProInfo(JbxvDbgOutCtx *ctx, const JbxvEncPortInfo *p)
{
    if (p == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstEncPortInfo");
        return;
    }
    const uint32_t level = 0u; // the port keeps no H.264 level of its own
    switch (p->udwProto) {
    case 0u:
        (void)JbxvDbgPrintHelp(ctx, "Proto is H261. MBType[%u].\n", p->MBType);
        break;
    case 1u:
        (void)JbxvDbgPrintHelp(ctx, "Proto is H263. MBType[%u], 263PT[%u].\n", p->MBType, p->H263PT);
        break;
    case 2u: {
        // 77 has no name on the encoder side.
        const char *name = p->H264Profile == 100u ? "HP" : p->H264Profile == 66u ? "BP" : nullptr;
        // Profile 77 takes the numeric branch and reads "Profile[77]", while the decoder listing
        // prints "MP" for the same value. Whoever compares both listings has to match the number
        // with the name.
        if (name != nullptr) {
            (void)JbxvDbgPrintHelp(ctx,
                                   "Proto is H264 %s. MBType[%u], level[%u], 264PT[%u], IsCABAC[%u], Is8x8Mode[%u].\n",
                                   name, p->MBType, level, p->H264PT, p->IsCABAC, p->Is8x8Mode);
        } else {
            (void)JbxvDbgPrintHelp(
                ctx, "Proto is H264 Profile[%u]. MBType[%u], level[%u], 264PT[%u], IsCABAC[%u], Is8x8Mode[%u].\n",
                p->H264Profile, p->MBType, level, p->H264PT, p->IsCABAC, p->Is8x8Mode);
        }
        break;
    }
    // The H.265 line takes its level from H265Level in the port, not from the constant used for
    // H.264. Its 264PT, IsCABAC and Is8x8Mode columns still show the fields that the H.264 line
    // prints.
    case 3u:
        (void)JbxvDbgPrintHelp(ctx,
                               "Proto is H265 Profile[%u]. MBType[%u], level[%u], 264PT[%u], IsCABAC[%u], "
                               "Is8x8Mode[%u].\n",
                               p->H265Profile, p->MBType, p->H265Level, p->H264PT, p->IsCABAC, p->Is8x8Mode);
        break;
    default:
        (void)JbxvDbgPrintHelp(ctx, "Proto is %u.\n", p->udwProto);
        break;
    }
}

void JBXV_DbgGetMcEncPortExtendInfo(JbxvDbgOutCtx *ctx, const JbxvEncPortInfo *p)
{
    if (p == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstEncPortInfo");
        return;
    }
    (void)JbxvDbgPrintHelp(ctx, "%s", p->bEncBlue != 0u ? "Encode Blue.\n" : "NOT Encode Blue.\n");
    (void)JbxvDbgPrintHelp(ctx, "%s", p->bPlasterIcon != 0u ? "Plaster ICON.\n" : "NOT Plaster ICON.\n");
    // Loop-out is tested first, so a port with both flags set is reported as loop-out alone. The
    // destination decoder port is printed only in the loop-in case.
    if (p->bLocLoopOut != 0u) {
        (void)JbxvDbgPrintHelp(ctx, "EncPort is in local-loop out conf.\n");
    } else if (p->bLocLoopIn != 0u) {
        (void)JbxvDbgPrintHelp(ctx, "EncPort is in local-loop in conf. ulDstDecPort[%u].\n", p->dstDecPort);
    } else {
        (void)JbxvDbgPrintHelp(ctx, "EncPort is NOT in local-loop.\n");
    }
}

namespace {

// Prints the detail block of one encoder port. The caller must pass a non-null record: the two
// printers called first check it again, but the reads after them do not.
void EncPortBody(JbxvDbgOutCtx *ctx, const JbxvEncPortInfo *p)
{
    JBXV_DbgGetMcEncStreamInfo(ctx, p);
    JBXV_DbgGetMcEncPortProInfo(ctx, p);
    Fields(ctx, nullptr,
           {{"PktChk", p->PktChk}, {"RfcNum", p->RfcNum}, {"MaxNaluSize", p->MaxNaluSize},
            {"ulMultiSliceMode", p->ulMultiSliceMode}, {"rtpFlowCtrlMode", p->rtpFlowCtrlMode},
            {"SuperDecodeMode", p->SuperDecodeMode}, {"bInnerReCreate", p->bInnerReCreate}});
    (void)JbxvDbgPrintHelp(ctx, "Video Info:\n");
    // Looked up once and reused down to the region lines. Without a stream record FluentLevel,
    // EncLinkNum, SupportHarq, VIDBitrate and the region show 0, while the values read from the
    // port stay as they are.
    const JbxvStmEncInfo *stm = JBXV_StmEnc_GetStmInfoPtr(p->ulStreamNo);
    // IsFiled and CameraIdx are constants here. FrameRate and ViFramerate both read
    // inputFmt.frameRate, so they are one value under two names and not two measurements.
    Fields(ctx, "  VinFmt:",
           {{"Width", p->inputFmt.width}, {"Height", p->inputFmt.height}, {"FrameRate", p->inputFmt.frameRate},
            {"IsFiled", 0u}, {"AdaptMode", p->adaptMode}, {"CameraIdx", 0u}, {"ViFramerate", p->inputFmt.frameRate},
            {"FluentLevel", stm != nullptr ? stm->udwFluentLevel : 0u}});
    Fields(ctx, "  CfgFmt:",
           {{"Fmt", p->cfgFmt.format}, {"Width", p->cfgFmt.width}, {"Height", p->cfgFmt.height},
            {"FrameRate", p->cfgFmt.frameRate}, {"Bitrate", p->cfgFmt.bitRate}});
    Fields(ctx, "  TarFmt:",
           {{"Fmt", p->targetFmt.format}, {"Width", p->targetFmt.width}, {"Height", p->targetFmt.height},
            {"FrameRate", p->targetFmt.frameRate}, {"Bitrate", p->targetFmt.bitRate}});
    // Puts the frame rates side by side: input, target, configured and real, in that order.
    // FrAdaptMode comes from a getter that takes no port, so it is a setting common to the ports
    // and not a property of this one.
    Fields(ctx, "All FR Info:",
           {{"ViFr", p->inputFmt.frameRate}, {"MCFr", p->targetFmt.frameRate}, {"CfgFr", p->cfgFmt.frameRate},
            {"OSFr", p->realFrameRate}, {"ImageType", 0u}, {"EncLinkNum", stm != nullptr ? stm->udwEncLinkNum : 0u},
            {"FrAdaptMode", JBXV_GetFrAdaptMode()}});
    // The small (10 per cent) FEC switch of high profile is always shown off.
    Fields(ctx, "SEC Info:",
           {{"Enable", p->FecEnable}, {"Cap", p->FecCap}, {"RemLostRete", p->FecRemLossRate},
            {"OpenSec", p->FecOpenSec}, {"HP10PerSec", 0u}, {"AudioDelay", p->audioDelay},
            {"SupportHarq", stm != nullptr ? stm->stFecParams.bSupportHarq : 0u}});
    Fields(ctx, "SVC Info:", {{"bIsSvc", p->bIsSvc}, {"eSvcResType", p->eSvcResType}});
    Fields(ctx, "Create info:", {{"Fmt", p->createFormat}, {"AdaptMode", p->adaptMode}});
    // The two bit rates have different sources: Bitrate is the port's realBitRate and VIDBitrate
    // is RealBR from the stream's statistics. They may differ, and VIDBitrate is 0 when the stream
    // has no record.
    Fields(ctx, "Real Info:",
           {{"Fmt", p->format}, {"Interlaced", 0u}, {"Bitrate", p->realBitRate},
            {"VIDBitrate", stm != nullptr ? stm->stStatistics.RealBR : 0u}});
    JBXV_DbgGetMcEncPortExtendInfo(ctx, p);
    (void)JbxvDbgPrintHelp(ctx, "ROI State is %u.(1:Open;0:Close)\n", p->RoiState);
    (void)JbxvDbgPrintHelp(ctx, "TIP State is %u.(1:Open;0:Close)\n", p->TipState);
    (void)JbxvDbgPrintHelp(ctx, "AddExtraByteInPayload State is %u.(1:Open;0:Close)\n", p->bAddExtraByte);
    (void)JbxvDbgPrintHelp(ctx, "InEncryptConf State is %u.(1:Open;0:Close)\n", p->bInEncryptConf);
    (void)JbxvDbgPrintHelp(ctx, "4E1 Conf State is %u.(1:Open;0:Close)\n", p->bIs4E1);
    (void)JbxvDbgPrintHelp(ctx, "STG Conf State is %u.(1:Open;0:Close)\n", p->bIsSTG);
    (void)JbxvDbgPrintHelp(ctx, "Inner ReCreate State is %u.(1:True;0:False)\n", p->bInnerReCreate);
    (void)JbxvDbgPrintHelp(ctx,
                           "FastIFrTime[%u], KXUP[%u] include VID[%u], RTP[%u], RemLp[%u], KXUP total [%u], "
                           "TotalReq[%u], RealEncIFrame[%u].\n",
                           p->FastIFrTime, p->IFrmReqCallCtrl, p->IFrmReqVideo, p->IFrmReqRtp, p->IFrmReqRemLoop,
                           p->IFrmTotals[0], p->IFrmReqTotal, p->IFrmRealEncoded);
    // Gives the reference below an object to bind to when there is no stream record, so the region
    // prints as zeros. It must be declared before win and live as long as win is used.
    const JBX_V_IMG_ENCORRENDER_INUT_PARAM none{};
    // Both operands are const lvalues of one type, so win refers to the live region itself and
    // nothing is copied. The four numbers are read when the line is printed.
    const JBX_V_IMG_ENCORRENDER_INUT_PARAM &win = stm != nullptr ? stm->stEncRegion : none;
    (void)JbxvDbgPrintHelp(ctx, "Create info: PoxX(%u), PoxY(%u), Width(%u), Height(%u).\n", win.uiPosX, win.uiPosY,
                           win.uiWidth, win.uiHeight);
    (void)JbxvDbgPrintHelp(ctx, "Create info: MaxBitRate(%u), MinBitRate[%u].\n", p->MaxBitRate, p->MinBitRate);
    (void)JbxvDbgPrintHelp(ctx, "EncCpuId[%u].\n", p->EncCpuId);
    Fields(ctx, nullptr,
           {{"encColorDepth", p->colorDepth}, {"cfgColorGamut", p->cfgColorGamut},
            {"encColorGamut", p->encColorGamut}, {"realColorGamut", p->realColorGamut},
            {"dynamicRange", p->dynamicRange}, {"bAnnotation", p->bAnnotation}, {"isAnnoPageSrc", p->isAnnoPageSrc}});
}

}  // namespace

// Follows the same path as the decoder listing: argument count, selection, context, range check,
// loop and flush. The detail block is delegated to EncPortBody.
void JBXV_DbgGetMcEncPortInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    if (argc != 1u && argc != 2u) {
        JbxvDbgVidPrintShowHelp(replyA, replyB);
        return;
    }
    const Selection sel = Select(argc, argv, JBXV_ENC_PORT_BUTT);
    JbxvDbgOutCtx ctx{replyA, replyB, 0, 0u};
    (void)JbxvDbgPrintHelp(&ctx, "%s", kEncPortBegin);
    if (sel.beyond) {
        (void)JbxvDbgPrintHelp(&ctx,
                               "---------- EncPort[%u] is NOT exist.\n    EncPort Range: 0~%u. If equal %u, print all.\n",
                               sel.one, JBXV_ENC_PORT_BUTT, JBXV_ENC_PORT_BUTT);
        jbxv_dbg::Flush(&ctx);
        return;
    }
    for (uint32_t i = 0; i < JBXV_ENC_PORT_BUTT; ++i) {
        const JbxvEncPortInfo *p = JBXV_Enc_GetPortInfoPtr(i);
        if (p == nullptr) {
            (void)JbxvDbgPrintHelp(&ctx, "----------EncPort[%u] is null .\n", i);
            continue;
        }
        if (!sel.all && sel.one != i) {
            continue;
        }
        // The value must be exactly 1. The time is zero-padded and carries milliseconds from the
        // seventh element, so 9, 5, 3 and 7 read "09:05:03.007", where the decoder listing would
        // print "9:5:3".
        if (p->ready == 1u) {
            (void)JbxvDbgPrintHelp(&ctx, "---------- EncPort[%u] is Ready. Create Time %4d-%02d-%02d %02d:%02d:%02d.%03d.\n",
                                   i, static_cast<int>(p->createTime[0]), static_cast<int>(p->createTime[1]),
                                   static_cast<int>(p->createTime[2]), static_cast<int>(p->createTime[3]),
                                   static_cast<int>(p->createTime[4]), static_cast<int>(p->createTime[5]),
                                   static_cast<int>(p->createTime[6]));
        } else {
            (void)JbxvDbgPrintHelp(&ctx, "----------EncPort[%u] is NOT Ready.\n", i);
            // As with decoder ports, one that is not ready ends here in a full listing, but still
            // gets its detail block when it was requested by number.
            if (sel.all) {
                continue;
            }
        }
        EncPortBody(&ctx, p);
    }
    jbxv_dbg::Flush(&ctx);
}
