// The debug shell's printers of codec control's channels: per-frame timing rings (codecruninfo,
// the USB-camera streams' runs), the USB-camera write queues (getUvcStmInfo), the counter tables
// (codecinfo), one or all encoder and decoder channels' configuration (encparams, decparams) and
// the encoders' rate control (encrcinfo).
//
// The printers take none of the codec tasks' locks: they read plain fields of live records and a
// printout may combine values from different moments. Fields a printer names that codec control
// does not keep are shown as 0.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "jbxv_codec_ctrl.h"
#include "jbxv_codec_dec_ctrl.h"
#include "jbxv_codec_enc_ctrl.h"
#include "jbxv_codec_enc_records.h"
#include "jbxv_codec_uvc.h"
#include "jbxv_debug_fields.h"
#include "jbxv_debug_internal.h"
#include "video_master_internal.h"
#include "vyra_video_codec_debug.h"
#include "vyra_video_debug_cmd.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_timer.h"

namespace {

const char *const kSource = "jbxv_codec_debug";
constexpr uint32_t kRing = 30u;
constexpr uint32_t kDecNum = 28u;
constexpr uint32_t kUvcRunStreams = 3u;

const char kRunInfoHelp[] =
    "example:\r\njbxv codecruninfo 0 <enum1>\r\njbxv codecruninfo 1 <enum2>\r\n >> <enum1> : [0~11],print all if empty, "
    "enc channelNo, get enc run info\r\n >> <enum2> : [0~27],print all if empty, dec channelNo, get dec run info\r\n";
const char kUvcUsage[] =
    "example:\r\njbxv getUvcStmInfo <enum>\r\n >> <enum> : [0~7|null], uvcStmNo, print all if empty\r\n";
const char kDashes89[] =
    "-----------------------------------------------------------------------------------------";
const char kDashes75[] = "---------------------------------------------------------------------------";

struct MediaName {
    char name[8];
    uint32_t value;
};
const MediaName kMediaNames[] = {{"YUV", 0u}, {"MJPEG", 1u}, {"H263", 2u}, {"H264", 3u}, {"H265", 4u}};

const char *MediaTypeName(uint32_t value)
{
    for (const MediaName &m : kMediaNames) {
        if (m.value == value) {
            return m.name;
        }
    }
    return "UNKNOWN";
}

bool IsNumber(const char *text, uint32_t *value)
{
    const uint32_t v = JBXV_Char2Uint(text);
    if (v == JBXV_CHAR2UINT_INVALID) {
        return false;
    }
    *value = v;
    return true;
}

// A section title: the words centred in a line of 89 dashes.
void Title(JbxvDbgOutCtx *ctx, const char *words)
{
    const int len = static_cast<int>(std::strlen(words)) + 2;
    const int left = (89 - len) / 2;
    const int right = 89 - len - left;
    (void)JbxvDbgPrintHelp(ctx, "%.*s %s %.*s\r\n", left, kDashes89, words, right, kDashes89);
}

// Thirty values as two lines of fifteen "%4u ", then a line of 89 dashes.
void JbxvDbgMultiFramePrintHelp(JbxvDbgOutCtx *ctx, const uint32_t *values)
{
    for (uint32_t line = 0; line < 2u; ++line) {
        char text[128];
        int used = 0;
        for (uint32_t i = 0; i < 15u; ++i) {
            used += std::snprintf(text + used, sizeof text - static_cast<size_t>(used), "%4u ", values[line * 15u + i]);
        }
        (void)JbxvDbgPrintHelp(ctx, "%s\r\n", text);
    }
    (void)JbxvDbgPrintHelp(ctx, "%s\r\n", kDashes89);
}

// Formats the whole text into the shared buffer and sends it; false (traced) when it does not fit.
bool SendFormatted(uint32_t replyA, uint32_t replyB, const char *text)
{
    char *buf = JbxvDbgOutBuf();
    const int n = std::snprintf(buf, JBXV_DBG_OUT_BUF_LEN, "%s", text);
    if (n < 0 || n >= JBXV_DBG_OUT_BUF_LEN) {
        VM_TRACE_ERR("%s is %d.", "tempStrLen", n);
        return false;
    }
    JBXV_DebugSendToClient(replyA, replyB, buf, n);
    return true;
}

// ---- Run information ---------------------------------------------------------------------------

int JBXV_DbgShowEncRunInfo(uint32_t replyA, uint32_t replyB, uint32_t index)
{
    JbxvDbgOutCtx ctx{replyA, replyB, 0, 0u};
    for (uint32_t i = 0; i < JBXV_ENC_NUM; ++i) {
        if (index != JBXV_ENC_NUM && index != i) {
            continue;
        }
        const JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(i);
        if (rec == nullptr) {
            continue;
        }
        (void)JbxvDbgPrintHelp(&ctx,
                               "\r\n\r\n----------------------------------------IDX %2u  ENC %2u"
                               "-----------------------------------\r\n",
                               i, rec->encNo);
        Title(&ctx, "ENC IMG TRANSFER TIME");
        JbxvDbgMultiFramePrintHelp(&ctx, rec->runInfo.transfer);
        Title(&ctx, "ENC IMG TIME DIFF");
        JbxvDbgMultiFramePrintHelp(&ctx, rec->runInfo.diffs);
        Title(&ctx, "ENC STM TIME DIFF");
        JbxvDbgMultiFramePrintHelp(&ctx, rec->outRunInfo.diffs);
    }
    if (ctx.used == 0 && ctx.sends == 0u) {
        return -1;
    }
    jbxv_dbg::Flush(&ctx);
    return 0;
}

int JBXV_DbgShowDecRunInfo(uint32_t replyA, uint32_t replyB, uint32_t index)
{
    JbxvDbgOutCtx ctx{replyA, replyB, 0, 0u};
    for (uint32_t i = 0; i < kDecNum; ++i) {
        if (index != kDecNum && index != i) {
            continue;
        }
        const JbxvDecMgnt *rec = JBXV_CodecGetDecMgntByIdx(i);
        if (rec == nullptr) {
            continue;
        }
        (void)JbxvDbgPrintHelp(&ctx,
                               "\r\n\r\n----------------------------------------IDX %2d  DEC %2d"
                               "-----------------------------------\r\n",
                               static_cast<int>(i), static_cast<int>(rec->DecNo));
        Title(&ctx, "DEC IMG SEND TIME");
        JbxvDbgMultiFramePrintHelp(&ctx, rec->handOverRing);
        Title(&ctx, "DEC IMG TIME DIFF");
        JbxvDbgMultiFramePrintHelp(&ctx, rec->outStat.samples);
        Title(&ctx, "DEC STM TIME DIFF");
        JbxvDbgMultiFramePrintHelp(&ctx, rec->inStat.samples);
    }
    if (ctx.used == 0 && ctx.sends == 0u) {
        return 1;
    }
    jbxv_dbg::Flush(&ctx);
    return 0;
}

// ---- USB-camera streams ------------------------------------------------------------------------

// What the write-queue record of a stream holds, read field by field.
struct UvcWriteQueue {
    uint32_t start;
    uint32_t minTimeDiff, minFrame, maxTimeDiff, maxFrame;
    uint64_t timeDiff[kRing];
};
UvcWriteQueue ReadWriteQueue(const uint8_t *raw)
{
    UvcWriteQueue q{};
    q.start = raw[0];
    std::memcpy(&q.minTimeDiff, raw + 4, 4);
    std::memcpy(&q.minFrame, raw + 8, 4);
    std::memcpy(&q.maxTimeDiff, raw + 12, 4);
    std::memcpy(&q.maxFrame, raw + 16, 4);
    std::memcpy(q.timeDiff, raw + 24, sizeof q.timeDiff);
    return q;
}

int JbxvPrintUvcStmInfo(JbxvDbgOutCtx *ctx, uint32_t stream)
{
    const uint8_t *raw = JbxvCodecGetUvcWriteQueueInfo(stream);
    if (raw == nullptr) {
        VM_TRACE_ERR("JbxvCodecGetUvcWriteQueueInfo failed, stmNo[%u]", stream);
        return 1;
    }
    const UvcWriteQueue q = ReadWriteQueue(raw);
    (void)JbxvDbgPrintHelp(ctx, "stmNo: %u  start: %u  minTimeDiff: %u - PFrame: %u  maxTimeDiff: %u - PFrame: %u\r\n",
                           stream, q.start, q.minTimeDiff, q.minFrame, q.maxTimeDiff, q.maxFrame);
    (void)JbxvDbgPrintHelp(ctx, "stm timeDiff(ms):%.58s\r\n", kDashes75);
    for (uint32_t line = 0; line < 3u; ++line) {
        char text[128];
        int used = 0;
        for (uint32_t i = 0; i < 10u; ++i) {
            used += std::snprintf(text + used, sizeof text - static_cast<size_t>(used), "%6" PRIu64 " ",
                                  q.timeDiff[line * 10u + i]);
        }
        (void)JbxvDbgPrintHelp(ctx, "%s\r\n", text);
    }
    jbxv_dbg::Flush(ctx);
    if (JbxvCodecGetUvcMgnt(stream) == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "uvcInfo");
        VM_LOG_ERR("%s is NULL!", "uvcInfo");
        return 1;
    }
    // The stream record keeps no per-frame image rings: they show as zeros.
    const uint32_t none[kRing] = {};
    (void)JbxvDbgPrintHelp(ctx, "img timeDiff(ms):%.58s\r\n", kDashes75);
    JbxvDbgMultiFramePrintHelp(ctx, none);
    (void)JbxvDbgPrintHelp(ctx, "img transfer timeDiff(ms):%.49s\r\n", kDashes75);
    JbxvDbgMultiFramePrintHelp(ctx, none);
    (void)JbxvDbgPrintHelp(ctx, "%s\r\n", kDashes75);
    jbxv_dbg::Flush(ctx);
    return 0;
}

// ---- Counter tables ----------------------------------------------------------------------------

bool EncTable(JbxvDbgOutCtx *ctx)
{
    bool any = false;
    (void)JbxvDbgPrintHelp(ctx, "\r\n------------------------ Encoder Static Info Begin ------------------------\r\n");
    (void)JbxvDbgPrintHelp(ctx, "IDX  ENC  Discard     EncOK  EncERR   Skip  SendStm  IDR  IReq  ISuc  IReal  Pnum    "
                                "ImgNum  ImgFR  EncFR     EncBT    FQ\r\n");
    for (uint32_t i = 0; i < JBXV_ENC_NUM; ++i) {
        const JbxvEncMgnt *r = JBXV_CodecGetEncMgntByIdx(i);
        if (r == nullptr || r->created == 0u) {
            continue;
        }
        const JbxvEncStatistics &s = r->stat;
        (void)JbxvDbgPrintHelp(ctx, "%3u  %3u  %7u  %8u  %6u  %5u  %7u  %3u  %4u  %4u  %5u  %4u  %8u  %5u  %5u  %8u  %4u\r\n",
                               i, r->encNo, s.discard, s.ok, s.err, s.skip, s.send, s.idr, s.iReq, s.iSuc, s.iReal,
                               s.pNum, s.imgNum, s.imgFr, s.encFr, s.encBt, s.fq);
        any = true;
    }
    (void)JbxvDbgPrintHelp(ctx, "------------------------ Encoder Static Info End --------------------------\r\n");
    return any;
}

bool DecTable(JbxvDbgOutCtx *ctx)
{
    bool any = false;
    (void)JbxvDbgPrintHelp(ctx, "\r\n------------------------ Decoder Static Info Begin ------------------------\r\n");
    (void)JbxvDbgPrintHelp(ctx, "IDX  DEC   DecOK   DecERR  Discard FstI  DecI  NormalI   OkI   ErrI  DecFR StmFr "
                                "VPOutNum VPFR  W  x  H  DecFreq LostPK IDR\r\n");
    for (uint32_t i = 0; i < kDecNum; ++i) {
        const JbxvDecMgnt *r = JBXV_CodecGetDecMgntByIdx(i);
        if (r == nullptr || r->bIsActive == 0u) {
            continue;
        }
        (void)JbxvDbgPrintHelp(ctx,
                               "%3u  %3u  %6u  %7u  %7u  %3u  %4u  %7u  %4u  %5u  %5u  %4u  %7u  %4u %4d%1s%4d  %6u  "
                               "%5u  %3u\r\n",
                               i, r->DecNo, r->decOk, r->decErr, r->discard, r->startFlag, r->decI, r->normalI, r->okI,
                               r->errI, r->decFr, r->stmFr, r->outCount, r->outFr, static_cast<int>(r->realWidth), "x",
                               static_cast<int>(r->realHeight), r->decodeTime, r->lostFrames, r->idrComplete);
        any = true;
    }
    (void)JbxvDbgPrintHelp(ctx, "------------------------ Decoder Static Info END --------------------------\r\n");
    return any;
}

bool UvcTable(JbxvDbgOutCtx *ctx)
{
    bool any = false;
    (void)JbxvDbgPrintHelp(ctx, "\r\n------------------------ UVC Static Info Begin ------------------------\r\n");
    (void)JbxvDbgPrintHelp(ctx, "ENC  StmNo  Media   Discard    EncOK   EncERR   Skip   SendStm    IDR    Pnum   ImgNum  "
                                "ImgFR  EncFR  EncBT  EncFreq  W  x  H\r\n");
    for (uint32_t n = 0; n < JBXV_UVC_STM_NUM; ++n) {
        const JbxvCodecUvcMgnt *u = JbxvCodecGetUvcMgnt(n);
        if (u == nullptr) {
            JBXV_Trace(JBXV_GetVideoTracLevel(), JBXV_TRACE_ERROR, "JBXV", "VyraVideoPrintUvcCodecInfo", __LINE__,
                       "%s is NULL!", "uvcInfo");
            VM_LOG_ERR("%s is NULL!", "uvcInfo");
            return any;
        }
        if (u->active == 0u) {
            continue;
        }
        const VyraVideoCodecEncParam &p = u->encParams.encParam;
        (void)JbxvDbgPrintHelp(ctx,
                               "%3u  %5u  %-6s  %7u  %7u  %7u  %5u  %8u  %5u  %6u  %7u  %5u  %5u  %5u  %7u %4u%1s%4u\r\n",
                               u->encIdx, u->stmNo, MediaTypeName(u->mediaType), 0u, u->outFrames, u->encFail, 0u,
                               u->outFrames, u->iFrames, u->pFrames, u->inFrames, u->outFr, u->outFr, u->outBr,
                               u->encodeTime, p.width, "x", p.height);
        any = true;
    }
    (void)JbxvDbgPrintHelp(ctx, "------------------------ UVC Static Info END --------------------------\r\n");
    return any;
}

// ---- One encoder or decoder channel ------------------------------------------------------------

void Label(JbxvDbgOutCtx *ctx, const char *name, uint32_t value)
{
    (void)JbxvDbgPrintHelp(ctx, "    %-20s = %u\r\n", name, value);
}

void EncConfigBlock(JbxvDbgOutCtx *ctx, const JbxvEncMgnt *r)
{
    const VyraVideoCodecEncParam &p = r->encParams.encParam;
    (void)JbxvDbgPrintHelp(ctx, "---------------------------- CONFIG  INFOMATION  START ----------------------------\r\n");
    const struct {
        const char *name;
        uint32_t value;
    } rows[] = {
        {"StmNo", r->encNo}, {"SndStmNo", r->encNo}, {"StmType", r->config[JBXV_ENC_CFG_STM_TYPE]},
        {"DstTaskID", 0u}, {"ViFramRate", 0u}, {"EncProto", r->codecType}, {"EncFormat", 0u},
        {"EncFrmRate", p.frameRate}, {"EncBitRate", p.bitRate}, {"RefFrameNum", 0u}, {"ImgWidth", p.width},
        {"ImgHeight", p.height}, {"IFrameInterval", p.iFrmInterval}, {"SecCap", 0u}, {"LostRate", 0u},
        {"SecEnable", 0u}, {"RTPPacketMode", 0u}, {"RtpHeadCC", 0u}, {"SendBlueFlag", 0u}, {"IsPlasterIcon", 0u},
        {"MaxSliceSize", p.sliceSize}, {"ClearOrSmooth", 0u}, {"MultiSliceMode", p.sliceMode}, {"FlowCtrlMode", 0u},
        {"CallBitRate", p.maxBitRate}, {"SuperDecodeMode", JBXV_GetSuperDecodeMode()},
        {"ImgNo", r->config[JBXV_ENC_CFG_IMG_TYPE]}, {"EncLinkNum", 0u}, {"OSFrameRate", 0u},
        {"bInnerReCreate", 0u}, {"bOmxReCreate", 0u}, {"bIsSvc", p.svcFlag}, {"eSvcResType", 0u},
        {"CodecH263TermType", JBXV_GetH263TermType()}, {"EncCpuId", 0u}, {"encColorDepth", 0u},
        {"cfgColorGamut", p.colorGamut0}, {"encColorGamut", p.colorGamut1}, {"dynamicRange", 0u},
        {"bAnnotation", p.annoOn}, {"isAnnoPageSrc", p.annoPageSrc}, {"isAuxDelay", JBXV_CodecGetIsAuxDelay()},
        {"constLostNum", 0u},
    };
    for (const auto &row : rows) {
        Label(ctx, row.name, row.value);
    }
    (void)JbxvDbgPrintHelp(ctx, "EncCap:\r\n");
    const struct {
        const char *name;
        uint32_t value;
    } cap[] = {
        {"MBTYPE", 0u},           {"EnableCABAC", 0u},          {"EnableTrans8x8Mode", 0u},
        {"H264EncLevel", p.h264Level}, {"H264EncProfile", p.profile}, {"H264EncPT", 0u},
        {"H263EncPT", 0u},        {"h265EncProfile", p.h265Profile},
    };
    for (const auto &row : cap) {
        Label(ctx, row.name, row.value);
    }
}

int EncoderDetail(JbxvDbgOutCtx *ctx, uint32_t idx)
{
    const JbxvEncMgnt *r = JBXV_CodecGetEncMgntByIdx(idx);
    if (r == nullptr) {
        return 1;
    }
    (void)JbxvDbgPrintHelp(ctx, "\r\n------------------------------ IDX %2d  ENC %2d ------------------------------\r\n",
                           static_cast<int>(idx), static_cast<int>(r->encNo));
    (void)JbxvDbgPrintHelp(ctx,
                           "IsActive = %-8u  IsReady = %-8u timeStampDiff = %-8u  EncFrmRate = %-8u  udwEncNo = %d\r\n",
                           r->created, r->ready, r->timeStep, r->stat.encFr, static_cast<int>(r->encParams.encNo));
    if (r->created == 0u) {
        return 0;
    }
    EncConfigBlock(ctx, r);
    const VyraVideoCodecEncParam &p = r->encParams.encParam;
    (void)JbxvDbgPrintHelp(ctx, "IQVCODEC_PUBLIC_PARAM: codecType[%u], channel[%u], width[%u], height[%u]\r\n",
                           p.codecType, p.channel, p.width, p.height);
    (void)JbxvDbgPrintHelp(ctx, "H264 IDR: Valid = %u, SPSLen = %u, PPSLen = %u\r\n", r->ps.saved, r->ps.spsLen,
                           r->ps.ppsLen);
    (void)JbxvDbgPrintHelp(ctx, "H265 IDR: Valid = %u, VPSLen = %u, SPSLen = %u, PPSLen = %u\r\n", r->ps.saved265,
                           r->ps.vpsLen265, r->ps.spsLen265, r->ps.ppsLen265);
    (void)JbxvDbgPrintHelp(ctx, "---------------------------- CONFIG  INFOMATION  END ------------------------------\r\n");
    return 0;
}

void DecConfigBlock(JbxvDbgOutCtx *ctx, const JbxvDecMgnt *r)
{
    const JbxvDecProcCfg &c = r->stProcCfgInfo;
    const VyraVideoCodecDecParam &d = r->decParams.decParam;
    (void)JbxvDbgPrintHelp(ctx, "---------------------------- CONFIG  INFOMATION  START ----------------------------\r\n");
    const struct {
        const char *name;
        uint32_t value;
    } rows[] = {
        {"DecNo", c.udwDecNo}, {"StmType", c.streamType}, {"DstTaskID", 0u}, {"SndTaskID", 0u},
        {"DecProto", c.udwDecProto}, {"DecFormat", 0u}, {"DecBitRate", 0u}, {"DecViFrmRate", c.frameRate},
        {"DecVoFrmRate", r->outFr}, {"RefFrameNum", 0u}, {"ImgWidth", c.udwDecImgWidth},
        {"ImgHeight", c.udwDecImgHeight}, {"EnableDecDT", 0u}, {"DTSrcDecNo", 0u}, {"SecCap", c.udwSecCap},
        {"SecEnable", 0u}, {"RTPPacketMode", 0u}, {"DecTIP", 0u}, {"FreezeFlag", r->freezeFlag},
        {"Private4CIF", 0u}, {"FreezeFrame", 0u}, {"FrzStartTime", r->freezeTime}, {"ConfType", 0u},
        {"PolycomMCU", 0u}, {"udwImageType", 0u}, {"bSTG", 0u}, {"DiscardMode", JbxvCodecGetDecDiscardMode()},
        {"IsRemoteLyncGw", 0u}, {"bIsSvc", c.svcFlag}, {"eSvcResType", 0u}, {"OutputMode", c.OutputMode},
        {"bAnnotation", 0u}, {"OsDecPort", c.osDecPort}, {"DecCpuId", 0u},
    };
    for (const auto &row : rows) {
        Label(ctx, row.name, row.value);
    }
    (void)JbxvDbgPrintHelp(ctx, "DecCap:\r\n");
    Label(ctx, "H264DecProfile", r->profile);
    Label(ctx, "H264DecLevel", 0u);
    Label(ctx, "H264DecPT", 0u);
    Label(ctx, "H263DecPT", 0u);
    Label(ctx, "h265DecProfile", 0u);
    const struct {
        const char *name;
        uint32_t value;
    } stat[] = {
        {"ulIDRcompleteFlag", r->idrComplete}, {"ulBufferSizeErrCnt", 0u}, {"ulReseverFailCnt", 0u},
        {"ulTimeStapDiff", 0u}, {"ulFRByTSDiff", r->tsFr}, {"ulDecTSChangeNum", r->tsFrChanges},
        {"bFRByTSDiffFlag", r->tsFrValid}, {"ulReportIFrameCnt", r->iFrmReportNum}, {"colorDepth", r->colorDepth},
        {"colorGamut", r->colorGamut}, {"dynamicRange", r->dynamicRange},
    };
    for (const auto &row : stat) {
        Label(ctx, row.name, row.value);
    }
    (void)JbxvDbgPrintHelp(ctx, "    %-20s = %4d-%02d-%02d %02d:%02d:%02d.%03d\r\n", "stLastUpdateIFTime", 0, 0, 0, 0, 0,
                           0, 0);
    (void)JbxvDbgPrintHelp(ctx, "IQVCODEC_PARAM:\r\n");
    Label(ctx, "uiChannelID", d.channel);
    Label(ctx, "eCodecType", d.codecType);
    Label(ctx, "bIsSvc", d.isSVC);
    Label(ctx, "bDecFreeze", d.decFreeze);
    Label(ctx, "bAnnotation", 0u);
    (void)JbxvDbgPrintHelp(ctx, "Dec Frame Error:\r\n");
    const char *const errNames[] = {"DecSPSErrCnt",      "DecPPSErrCnt",       "DecSliceHdrErrCnt", "DecMissRefFrCnt",
                                    "DecVPSErrCnt",      "DecFatalErrCnt",     "DecMBSyntaxErrCnt", "DecMissSliceErrCnt",
                                    "DecPrevLostErrCnt", "DecRequestIFrame",   "DecOtherErrCnt"};
    for (uint32_t i = 0; i < 11u; ++i) {
        Label(ctx, errNames[i], r->decErrCnt[i]);
    }
    (void)JbxvDbgPrintHelp(ctx, "---------------------------- CONFIG  INFOMATION  END ------------------------------\r\n");
}

}  // namespace

// ---- Handlers ----------------------------------------------------------------------------------

int JBXV_DbgShowCodecRunErrInfo(uint32_t, char **, uint32_t replyA, uint32_t replyB)
{
    (void)SendFormatted(replyA, replyB, kRunInfoHelp);
    return 0;
}

int JBXV_DbgShowCodecRunInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    uint32_t side = 0u;
    if ((argc != 1u && argc != 2u) || argv == nullptr || !IsNumber(argv[0], &side) || side > 1u) {
        return JBXV_DbgShowCodecRunErrInfo(argc, argv, replyA, replyB);
    }
    const uint32_t count = side == 0u ? JBXV_ENC_NUM : kDecNum;
    uint32_t index = count;
    if (argc == 2u) {
        if (!IsNumber(argv[1], &index) || index >= count) {
            return 1;
        }
    }
    const int printed = side == 0u ? JBXV_DbgShowEncRunInfo(replyA, replyB, index)
                                   : JBXV_DbgShowDecRunInfo(replyA, replyB, index);
    if (printed != 0) {
        (void)JBXV_DbgShowCodecRunErrInfo(argc, argv, replyA, replyB);
    }
    return 0;
}

int JBXV_DbgShowUvcEncRunInfo(uint32_t replyA, uint32_t replyB)
{
    for (uint32_t n = 0; n < kUvcRunStreams; ++n) {
        const JbxvCodecUvcMgnt *u = JbxvCodecGetUvcMgnt(n);
        if (u == nullptr) {
            VM_TRACE_ERR("%s is NULL!", "uvcMgnt");
            VM_LOG_ERR("%s is NULL!", "uvcMgnt");
            return -1;
        }
        JbxvDbgOutCtx ctx{replyA, replyB, 0, 0u};
        (void)JbxvDbgPrintHelp(&ctx,
                               "\r\n\r\n----------------------------------------UVC %2u  ENC %2u"
                               "-----------------------------------\r\n",
                               u->encIdx, n);
        // The stream record keeps no per-frame rings: each section shows zeros.
        const uint32_t none[kRing] = {};
        Title(&ctx, "ENC IMG TRANSFER TIME");
        jbxv_dbg::Flush(&ctx);
        JbxvDbgMultiFramePrintHelp(&ctx, none);
        jbxv_dbg::Flush(&ctx);
        Title(&ctx, "ENC IMG TIME DIFF");
        JbxvDbgMultiFramePrintHelp(&ctx, none);
        jbxv_dbg::Flush(&ctx);
        Title(&ctx, "ENC STM TIME DIFF");
        JbxvDbgMultiFramePrintHelp(&ctx, none);
        jbxv_dbg::Flush(&ctx);
    }
    return 0;
}

int JbxvDbgUvcRunInfo(uint32_t, char **, uint32_t replyA, uint32_t replyB)
{
    return JBXV_DbgShowUvcEncRunInfo(replyA, replyB);
}

int JbxvDbugGetUvcStmInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    const char kHead[] = "\r\n---------------------------- uvc stm info ---------------------------------\r\n";
    JbxvDbgOutCtx ctx{replyA, replyB, 0, 0u};
    if (argc == 0u) {
        (void)SendFormatted(replyA, replyB, kHead);
        for (uint32_t n = 0; n < JBXV_UVC_STM_NUM; ++n) {
            if (JbxvPrintUvcStmInfo(&ctx, n) != 0) {
                VM_TRACE_ERR("JbxvPrintUvcStmInfo failed, stmNo[%u]", n);
            }
        }
        JbxvDbgOperLogAt(1u, 1, kSource, "jbxv getUvcStmInfo");
        return 0;
    }
    uint32_t n = 0u;
    if (argc == 1u && argv != nullptr && IsNumber(argv[0], &n) && n < JBXV_UVC_STM_NUM) {
        (void)SendFormatted(replyA, replyB, kHead);
        if (JbxvPrintUvcStmInfo(&ctx, n) == 0) {
            JbxvDbgOperLogAt(1u, 1, kSource, "jbxv getUvcStmInfo %u", n);
            return 0;
        }
    }
    (void)SendFormatted(replyA, replyB, kUvcUsage);
    // Both outcomes of this command are logged at level 1.
    JbxvDbgOperLogAt(1u, 0, kSource, "jbxv getUvcStmInfo");
    return 0;
}

int JbxvDbgShowCodecsStaticInfo(uint32_t argc, char **, uint32_t replyA, uint32_t replyB)
{
    if (argc != 0u) {
        (void)SendFormatted(replyA, replyB, "example:\njbxv codecinfo : get codec info\n");
        return 0;
    }
    JbxvDbgOutCtx ctx{replyA, replyB, 0, 0u};
    const bool enc = EncTable(&ctx);
    const bool dec = DecTable(&ctx);
    jbxv_dbg::Flush(&ctx);
    const bool uvc = UvcTable(&ctx);
    jbxv_dbg::Flush(&ctx);
    if (!enc && !dec && !uvc) {
        (void)SendFormatted(replyA, replyB,
                            "\r\nNo any used enc or dec channel, please check whether codecs have been created!\r\n\r\n");
    }
    return 0;
}

int JbxvDbgShowEncoderParams(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    JbxvDbgOutCtx ctx{replyA, replyB, 0, 0u};
    if (argc == 1u) {
        uint32_t idx = 0u;
        if (argv == nullptr || !IsNumber(argv[0], &idx) || idx >= JBXV_ENC_NUM) {
            return 1;
        }
        const int rc = EncoderDetail(&ctx, idx);
        jbxv_dbg::Flush(&ctx);
        return rc;
    }
    if (argc != 0u) {
        return 1;
    }
    bool any = false;
    for (uint32_t i = 0; i < JBXV_ENC_NUM; ++i) {
        const JbxvEncMgnt *r = JBXV_CodecGetEncMgntByIdx(i);
        if (r == nullptr || r->created == 0u) {
            continue;
        }
        (void)JbxvDbgPrintHelp(&ctx, "\r\nIDX  ENC  ACT  Ready   udwEncNo\r\n%3d  %3d  %3d  %5d  0x%d   \r\n",
                               static_cast<int>(i), static_cast<int>(r->encNo), 1, static_cast<int>(r->ready),
                               static_cast<int>(r->encParams.encNo));
        any = true;
    }
    for (uint32_t n = 0; n < JBXV_UVC_STM_NUM; ++n) {
        const JbxvCodecUvcMgnt *u = JbxvCodecGetUvcMgnt(n);
        if (u == nullptr) {
            VM_TRACE_ERR("%s is NULL!", "uvcInfo");
            VM_LOG_ERR("%s is NULL!", "uvcInfo");
            jbxv_dbg::Flush(&ctx);
            return 1;
        }
        if (u->active == 0u) {
            continue;
        }
        (void)JbxvDbgPrintHelp(&ctx, "\r\nuvcType mediaType outFR  width  height  bitRate\r\n%3d  %3d  %3d  %3d  %3d  %3d",
                               static_cast<int>(u->portType), static_cast<int>(u->mediaType),
                               static_cast<int>(u->outFr), static_cast<int>(u->encParams.encParam.width),
                               static_cast<int>(u->encParams.encParam.height), static_cast<int>(u->outBr));
        any = true;
    }
    if (!any) {
        (void)JbxvDbgPrintHelp(&ctx,
                               "\r\nNo any used enc channel, please check whether encoder have been created.\r\n");
    }
    jbxv_dbg::Flush(&ctx);
    return 0;
}

int JbxvDbgShowDecoderParams(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    JbxvDbgOutCtx ctx{replyA, replyB, 0, 0u};
    if (argc == 1u) {
        uint32_t idx = 0u;
        const JbxvDecMgnt *r = nullptr;
        if (argv == nullptr || !IsNumber(argv[0], &idx) || idx >= kDecNum ||
            (r = JBXV_CodecGetDecMgntByIdx(idx)) == nullptr) {
            return 1;
        }
        (void)JbxvDbgPrintHelp(&ctx, "\r\n------------------------------ IDX %2d  DEC %2d ------------------------------\r\n",
                               static_cast<int>(idx), static_cast<int>(r->DecNo));
        (void)JbxvDbgPrintHelp(&ctx, "bIsActive = %-8u  Platform = *  isDecodering = %-8u  isRepeating = %-8u\r\n",
                               r->bIsActive, r->receiving, r->repeatFlag);
        if (r->bIsActive != 0u) {
            DecConfigBlock(&ctx, r);
        }
        jbxv_dbg::Flush(&ctx);
        return 0;
    }
    if (argc != 0u) {
        return 1;
    }
    bool any = false;
    for (uint32_t i = 0; i < kDecNum; ++i) {
        const JbxvDecMgnt *r = JBXV_CodecGetDecMgntByIdx(i);
        if (r == nullptr || r->bIsActive == 0u) {
            continue;
        }
        (void)JbxvDbgPrintHelp(&ctx, "\r\nIDX  DEC  ACT  bFstIFrm\r\n%3d  %3d  %3d  %8d\r\n", static_cast<int>(i),
                               static_cast<int>(r->DecNo), 1, static_cast<int>(r->startFlag));
        any = true;
    }
    if (!any) {
        (void)JbxvDbgPrintHelp(&ctx, "\r\nNo any used dec channel, please check whether codecs have been created.\r\n");
    }
    jbxv_dbg::Flush(&ctx);
    return any ? 0 : 1;
}

int JBXV_DbgShowEncRCInfo(uint32_t argc, char **, uint32_t replyA, uint32_t replyB)
{
    if (argc != 0u) {
        return 1;
    }
    JbxvDbgOutCtx ctx{replyA, replyB, 0, 0u};
    (void)JbxvDbgPrintHelp(&ctx, "\r\n----------Encoder RC Info Begin----------\r\n");
    bool any = false;
    for (uint32_t i = 0; i < JBXV_ENC_NUM; ++i) {
        const JbxvEncMgnt *r = JBXV_CodecGetEncMgntByIdx(i);
        if (r == nullptr || r->created == 0u) {
            continue;
        }
        const JbxvEncRcMonitor &m = r->rc;
        jbxv_dbg::Fields(&ctx, nullptr,
                         {{"ulEncIdx", i}, {"ulEncNo", r->encNo}, {"slEncTargetFR", m.slEncTargetFR},
                          {"slEncTargetBitR", m.slEncTargetBitR}, {"slEncMinQpI", m.slEncMinQpI},
                          {"slEncMaxQpI", m.slEncMaxQpI}, {"slEncMinQpP", m.slEncMinQpP}, {"slEncMaxQpP", m.slEncMaxQpP},
                          {"PreFrameBits", m.PreFrameBits}, {"slCurRateDiff", m.slCurRateDiff},
                          {"slPreRateDiff", m.slPreRateDiff}, {"CurBuffRateDiff", m.CurBuffRateDiff},
                          {"PreBuffRateDiff", m.PreBuffRateDiff}, {"slHisRealBuff", m.slHisRealBuff},
                          {"slHisRefBuff", m.slHisRefBuff}, {"slPeriodHisBuff", m.slPeriodHisBuff},
                          {"AttenuationCoeff", m.AttenuationCoeff}, {"ulRcPrcTimes", m.ulRcPrcTimes},
                          {"ulOverBitsFlag", m.ulOverBitsFlag}, {"slBitsPeriod", m.slBitsPeriod},
                          {"slPeriodFrameNum", m.slPeriodFrameNum}, {"slCurOverTimes", m.slCurOverTimes},
                          {"ulIFrameDisMs", m.ulIFrameDisMs}, {"ulRcOutRatio", m.ulRcOutRatio},
                          {"fLastOverRatio", m.fLastOverRatio}, {"fMaxOverRatio", m.fMaxOverRatio}});
        any = true;
    }
    (void)JbxvDbgPrintHelp(&ctx, "\r\n-----------------Encoder RC Info END---------------------\r\n\r\n");
    if (!any) {
        (void)JbxvDbgPrintHelp(&ctx,
                               "\r\nNo any used enc channel, please check whether codecs have been created!\r\n\r\n");
    }
    jbxv_dbg::Flush(&ctx);
    return 0;
}
