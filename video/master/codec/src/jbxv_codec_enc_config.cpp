// An encoder's configuration words turned into the plug-in's parameters, and the private
// parameters the plug-in takes beside them.

#include "jbxv_codec_enc_internal.h"

using namespace jbxv_enc;

namespace {

// Highest value of a creation counter; after it the counter starts again at 0.
constexpr uint32_t kMaxTsCounter = 10u;

void MbReport(int excess)
{
    (void)JBXV_ReportExMacblockPerSec(excess);
}

uint32_t ReturnBufferCb(void *buffer, uint32_t size, uint32_t bufType, const char *func, uint32_t line)
{
    return static_cast<uint32_t>(JBXV_ReturnBuffer_FuncLine(buffer, size, bufType, func, line));
}

// The plug-in record's private part by codec type.
void SetPrivateEncParam(JbxvEncMgnt *rec)
{
    // Reads the record's own copy of the configuration, so the caller must have copied and
    // adjusted it before this runs.
    uint32_t *cfg = Cfg(rec);
    VyraVideoCodecEncParam &p = rec->encParams.encParam;
    uint32_t type = rec->codecType;
    if (type == VYRA_VIDEO_CODEC_TYPE_H263) {
        p.encCallback.encDataOutProcess = JBXV_CodecH263EncOutPutStream;
        p.qp[0] = static_cast<int32_t>(cfg[kCfgH263Param]);
        p.qp[1] = 0;
        p.qp[2] = 0;
        return;
    }
    if (type >= VYRA_VIDEO_CODEC_TYPE_H264_SW && type <= VYRA_VIDEO_CODEC_TYPE_H265) {
        int32_t tv = JBXV_CodecGetTestValue(0u);
        // Test value 0 selects 2, 1 selects 0 and anything else selects 3.
        p.rcType = tv == 0 ? 2u : (tv == 1 ? 0u : 3u);
        // This wipes a key frame request not yet served; JBXV_CodecConvertConfig2EncParam saves it
        // before the call and puts it back afterwards.
        p.iFrmRequest = 0u;
        // The H.264 branch overwrites this; for H.265 it stays, and the profile goes into
        // h265Profile.
        p.profile = 0xFFFFu;
        // The QP lookups write here through the pointers in q. Their results are ignored, so these
        // zeros are what remains when a lookup writes nothing.
        int32_t qp[4] = {0, 0, 0, 0};
        JbxvEncQpQuery q{cfg[kCfgWidth], cfg[kCfgHeight], cfg[kCfgEncFrmRate], cfg[kCfgEncBitRate], cfg[kCfgStmType],
                         &qp[0], &qp[1], &qp[2], &qp[3]};
        // Relies on the numeric order of the type codes, with the H.264 ones up to H264_HW and the
        // H.265 ones behind; a new code in between would change branch.
        if (type <= VYRA_VIDEO_CODEC_TYPE_H264_HW) {
            p.encCallback.encDataOutProcess = JBXV_CodecEncOutPutStream;
            p.encCallback.recreateSwEnc = JBXV_CodecRecreateSWEnc;
            p.encCallback.realSizeReport = JBXV_CodecRealSizeReport;
            p.profile = cfg[kCfgH264Profile];
            p.h264Level = cfg[kCfgH264Level];
            p.h264SvcFlag = cfg[kCfgIsSvc];
            p.sliceMode = 0u;
            // Profile 66 is Baseline. Only there, and without SVC, is the slice size taken over,
            // and multi-slice mode further needs mode 1 or 2 and a stream type other than 2.
            if (cfg[kCfgH264Profile] == 66u && cfg[kCfgIsSvc] != 1u) {
                p.sliceSize = cfg[kCfgMaxSliceSize];
                uint32_t mode = cfg[kCfgMultiSliceMode];
                if ((mode == 1u || mode == 2u) && cfg[kCfgStmType] != 2u) {
                    p.sliceMode = 1u;
                }
            }
            (void)JBXV_CodecGetH264EncQpParam(0u, cfg[kCfgH264Profile], &q);
        } else {
            p.encCallback.encDataOutProcess = JBXV_CodecH265EncOutPutStream;
            p.h265Profile = cfg[kCfgH265Profile];
            p.h265Level = cfg[kCfgH265Level];
            p.h265SvcFlag = cfg[kCfgIsSvc];
            (void)JBXV_CodecGetH265EncQpParam(&q);
        }
        for (uint32_t i = 0; i < 4u; ++i) {
            // A negative QP becomes 0; 26 stays 26.
            p.qp[i] = qp[i] < 1 ? 0 : qp[i];
        }
        return;
    }
    if (type == VYRA_VIDEO_CODEC_TYPE_MJPEG) {
        p.encCallback.encDataOutProcess = JBXV_CodecMjpegEncOutPutStream;
        p.rcType = 0u;
        p.qp[0] = 76;
        p.qp[1] = 74;
        return;
    }
    // Nothing is returned, so the conversion goes on with the common parameters alone.
    CODEC_LOG_ERR("codecType[%u] ERROR", type);
}

}  // namespace

// ---- Configuration -------------------------------------------------------------------------

int JBXV_CodecConvertConfig2EncParam(JbxvEncMgnt *rec, uint32_t *config, bool create)
{
    if (rec == nullptr || config == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", rec == nullptr ? "encMgnt" : "params");
        return 1;
    }
    uint32_t type = JBXV_CodecTypeTransform(static_cast<int>(config[kCfgCodecType]));
    // The converted type is written back into the caller's array, which is thus an output too, and
    // reaches the record with the copy below.
    config[kCfgCodecType] = type;
    if (type > VYRA_VIDEO_CODEC_TYPE_YUV) {
        CODEC_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", "params->codecType", type, "VYRA_VIDEO_CODEC_TYPE_BUTT",
                      VYRA_VIDEO_CODEC_TYPE_BUTT);
        return 1;
    }
    const struct {
        uint32_t word;
        const char *name;
    } sizes[2] = {{kCfgWidth, "params->udwImgWidth"}, {kCfgHeight, "params->udwImgHeight"}};
    for (const auto &s : sizes) {
        // Both limits are allowed: 64 and 3840 pass, 63 and 3841 do not.
        if (config[s.word] < 64u || config[s.word] > 3840u) {
            CODEC_LOG_ERR("invalid %s: %u.", s.name, config[s.word]);
            return 1;
        }
    }
    // The frame rate divides 90000 further down, so a zero must stop here.
    if (config[kCfgEncFrmRate] == 0u || config[kCfgEncBitRate] == 0u) {
        CODEC_LOG_ERR("%s is Invalid!",
                      config[kCfgEncFrmRate] == 0u ? "params->udwEncFrmRate" : "params->udwEncBitRate");
        return 1;
    }
    VM_TRACE_INFO("Codec set EncNo[%u] params udwImgType[%u] callBitRate[%u]", config[kCfgEncNo], config[kCfgImgType],
                  config[kCfgCallBitRate]);
    // All checks on the input lie above, so a refused configuration leaves the record as it was.
    // From here on changes go to the copy.
    std::memcpy(rec->config, config, JBXV_ENC_CFG_LEN);
    uint32_t *cfg = rec->config;
    rec->codecType = type;
    rec->encIdx = cfg[kCfgEncNo];
    rec->encNo = cfg[kCfgEncNo];
    rec->inEngNo = cfg[kCfgInEngNo];
    rec->encLocation = cfg[kCfgEncLocation];
    rec->cfgWord16 = cfg[kCfgWord16];

    uint32_t real = JBXV_CodecGetRealBitrateByTotalBitrate(cfg[kCfgFlowCtrlMode], cfg[kCfgCallBitRate],
                                                           cfg[kCfgEncBitRate]);
    // A minimum for the computed rate, applied before it is stored, so every later use sees the
    // raised value.
    if (real < JBXV_ENC_MIN_BITRATE) {
        VM_TRACE_INFO("BR[%u] less than %u,change to %u", real, JBXV_ENC_MIN_BITRATE, JBXV_ENC_MIN_BITRATE);
        real = JBXV_ENC_MIN_BITRATE;
    }
    cfg[kCfgEncBitRate] = real;

    uint32_t fr = cfg[kCfgEncFrmRate];
    // Time stamps run on a 90 kHz clock: 30 frames per second give steps of 3000.
    rec->timeStep = 90000u / fr;
    // An index beyond the table uses counter 0, which keeps the access in bounds.
    uint32_t idx = rec->encIdx < JBXV_ENC_NUM ? rec->encIdx : 0u;
    if (create) {
        uint32_t n = g_tsCounter[idx].load();
        // Each creation starts at a different stamp: at 30 frames the first gives 3000, the second
        // 6000, up to 33000 at counter 10, then 3000 again. An update leaves timeStamp running, so
        // the stream sees no jump.
        rec->timeStamp = rec->timeStep * (n + 1u);
        g_tsCounter[idx].store(n < kMaxTsCounter ? n + 1u : 0u);
        VM_TRACE_INFO("EncCreate[%u] Reset TimeStamp[%u] Diff[%u] FrmRate[%u]", idx, rec->timeStamp, rec->timeStep, fr);
    } else {
        VM_TRACE_INFO("Encupdate[%u] Reset TimeStamp[%u] Diff[%u] FrmRate[%u]", idx, rec->timeStamp, rec->timeStep, fr);
    }

    VyraVideoEncAdaptInfo &a = rec->encParams;
    VyraVideoCodecEncParam &p = a.encParam;
    a.readyFlag = rec->ready;
    p.codecType = type;
    p.channel = rec->encIdx;
    p.bufTblAddr = 0u;
    p.encLocation = rec->encLocation;
    // These callbacks are the same for all types; the one that takes the encoded data is set by
    // type in SetPrivateEncParam.
    p.encCallback.inputRelease = JBXV_EncReleaseInputBuffer;
    p.encCallback.eventCallback = JBXV_CodecCallback;
    p.encCallback.annoImgOutput = JBXV_CodecAnnoImgNotifyOutput;
    p.encCallback.getClockTime = JBXV_CLK_getltime;
    p.encCallback.getAnnoMem = JBXV_IMG_GetAnnotationShareMemery;
    p.encCallback.getBuffer = JBXV_GetBuffer_FuncLine;
    p.encCallback.returnBuffer = ReturnBufferCb;
    p.encCallback.mbReport = MbReport;
    p.streamKind = cfg[kCfgStmType];
    p.width = cfg[kCfgWidth];
    p.height = cfg[kCfgHeight];
    p.widthAgain = cfg[kCfgWidth];
    p.effWidth = cfg[kCfgEffW];
    p.effHeight = cfg[kCfgEffH];
    p.posX = cfg[kCfgPosX];
    p.posY = cfg[kCfgPosY];
    p.frameRate = fr;
    // In thousands, rounded down: 1920500 becomes 1920.
    p.bitRate = real / 1000u;
    p.maxBitRate = MaxBitRateOf(real);
    p.rsv0 = 0u;
    p.extRcOn = JBXV_CodecGetTestValue(15u) == 0 ? 1u : 0u;
    p.pageDetectOn = 0u;
    if (p.extRcOn == 1u) {
        // Page detection needs the extended rate control. Test value 2 turns it on for any stream,
        // 0 leaves it to stream types 1 and 3, and other values keep it off.
        int32_t tv16 = JBXV_CodecGetTestValue(16u);
        uint32_t st = cfg[kCfgStmType];
        p.pageDetectOn = (tv16 == 2 || (tv16 == 0 && (st == 1u || st == 3u))) ? 1u : 0u;
    }
    VM_TRACE_INFO("encNo[%u] enExRC[%d] enAuxPaD[%d]", rec->encNo, static_cast<int>(p.extRcOn),
                  static_cast<int>(p.pageDetectOn));
    p.annoOn = cfg[kCfgAnnotation];
    p.annoPageSrc = cfg[kCfgAnnoPageSrc];
    p.colorGamut0 = cfg[kCfgColorGamut];
    p.colorGamut1 = cfg[kCfgColorGamut];
    p.graphLinkId = cfg[kCfgOsLinkId];
    p.cfgHandle = cfg[kCfgHandle];
    uint8_t flags[4];
    // Copied as bytes, so flags[0] is the first byte in memory whatever the byte order of the
    // word.
    std::memcpy(flags, &cfg[kCfgFlagBytes], sizeof flags);
    p.modeWord0 = flags[0];
    p.modeWord1 = flags[1];
    // An update converts the configuration again: a key frame asked for that no encode has read
    // yet is still owed (the record carries it to the plug-in at the next picture), or the device
    // that asked would wait for an IDR that never comes.
    const uint32_t owedIdr = create ? 0u : JbxvAtomicLoad(p.iFrmRequest);
    SetPrivateEncParam(rec);
    // Must follow SetPrivateEncParam, which clears the word for H.264 and H.265.
    if (owedIdr == 1u) {
        JbxvAtomicStore(p.iFrmRequest, 1u);
    }
    // Runs last; on failure the record already holds the new configuration, so a return of 1 from
    // here does not mean an unchanged record.
    int rc = JBXV_CodecInitRcMonitorParam(rec->encIdx);
    if (rc != 0) {
        CODEC_LOG_ERR("InitRcParam[%u] Fail!ret[0x%08x]", rec->encIdx, static_cast<uint32_t>(rc));
        return 1;
    }
    return 0;
}
