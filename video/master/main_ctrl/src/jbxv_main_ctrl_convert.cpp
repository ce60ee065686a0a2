// The value maps the converters between the client's records and the conference records
// apply: the FEC scheme and the stream type.
#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "vyra_video_conf.h"

uint32_t VideoSwitchSecTypeToJbxv(uint32_t northType)
{
    switch (northType) {
        case 0u: return 23u;
        case 1u: return 12u;
        case 2u: return 13u;
        default: return 0u;
    }
}

uint32_t VideoSwitchSecTypeToVyra(uint32_t internalType)
{
    switch (internalType) {
        case 23u: return 0u;
        case 12u: return 1u;
        case 13u: return 2u;
        default: return 3u;
    }
}

void VideoSwitchStrmType(uint32_t from, uint32_t *to)
{
    // Only the three stream types are carried; any other value leaves the target as it was.
    if (to != nullptr && from <= 2u) {
        *to = from;
    }
}

uint32_t VideoForcedEncStrmType(uint32_t requested)
{
    uint32_t forced = JBXV_GetForceStrmType();
    return forced <= 2u ? forced : requested;
}

namespace {

constexpr uint32_t kCodecH264 = 0u;
constexpr uint32_t kCodecH264High = 1u;
constexpr uint32_t kCodecMjpeg = 6u;
constexpr uint32_t kH264BitRateCap = 10000u;
constexpr uint32_t kMaxPktLen = 1200u;

}  // namespace

uint32_t VideoSetEncParam(const VyraVideoEncParam *srcParam, JBX_V_ENC_PARAMS *dstParam)
{
    if (srcParam == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "srcParam");
        return 1u;
    }
    if (dstParam == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "dstParam");
        return 1u;
    }
    dstParam->eCodecType = srcParam->codecType;
    dstParam->uiPayloadType = srcParam->payloadType;
    dstParam->uiWidth = srcParam->width;
    dstParam->uiHeight = srcParam->height;
    dstParam->fFrameRate = static_cast<float>(srcParam->frameRate);
    dstParam->BitRate = srcParam->bitRate;
    if (srcParam->codecType == kCodecH264 && dstParam->BitRate > kH264BitRateCap) {
        dstParam->BitRate = kH264BitRateCap;
    }
    dstParam->AntiPktLoss = VideoSwitchSecTypeToJbxv(srcParam->secType);
    dstParam->bIsSvc = srcParam->isSvc;
    VideoSwitchStrmType(VideoForcedEncStrmType(srcParam->stmType), &dstParam->StmType);
    dstParam->eEffectPriority = srcParam->effect;
    if (srcParam->codecType == kCodecMjpeg) {
        dstParam->EncQuality = srcParam->compQuality;
    }
    if (srcParam->codecType == kCodecH264 || srcParam->codecType == kCodecH264High) {
        dstParam->h264Profile = static_cast<uint32_t>(srcParam->profile);
    }
    dstParam->isDtFmtCfg = srcParam->isDtFmtCfg;
    dstParam->dtFmtCap = static_cast<uint64_t>(srcParam->dtFmtCap) | (static_cast<uint64_t>(srcParam->dtFmtCapHigh) << 32);
    dstParam->MaxPktLen = kMaxPktLen;
    if (dstParam->StmType == 1u || dstParam->StmType == 2u) {
        dstParam->bDataChannel = 1u;
        VM_TRACE_INFO("dstParam->bDataChannel=%d", static_cast<int>(dstParam->bDataChannel));
    }
    VM_TRACE_INFO("VideoSetEncParam: isDtFmtCfg=%d dtFmtCap[%llu]", static_cast<int>(dstParam->isDtFmtCfg),
                  static_cast<unsigned long long>(dstParam->dtFmtCap));
    return 0u;
}

uint32_t VideoGetEncParam(const JBX_V_ENC_PARAMS *srcParam, VyraVideoEncParam *dstParam)
{
    if (srcParam == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "srcParam");
        return 1u;
    }
    if (dstParam == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "dstParam");
        return 1u;
    }
    dstParam->codecType = srcParam->eCodecType;
    dstParam->payloadType = srcParam->uiPayloadType;
    dstParam->width = srcParam->uiWidth;
    dstParam->height = srcParam->uiHeight;
    dstParam->frameRate = static_cast<uint32_t>(srcParam->fFrameRate);
    dstParam->bitRate = srcParam->BitRate;
    dstParam->isSvc = srcParam->bIsSvc != 0u ? 1u : 0u;
    dstParam->secType = VideoSwitchSecTypeToVyra(srcParam->AntiPktLoss);
    VideoSwitchStrmType(srcParam->StmType, &dstParam->stmType);
    dstParam->effect = srcParam->eEffectPriority;
    return 0u;
}

uint32_t VideoSetDecParam(const VyraVideoDecParam *srcParam, JBX_V_DEC_PARAMS *dstParam)
{
    if (srcParam == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "srcParam");
        return 1u;
    }
    if (dstParam == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "dstParam");
        return 1u;
    }
    dstParam->eCodecType = srcParam->codecType;
    dstParam->uiPayloadType = srcParam->payloadType;
    dstParam->uiMaxWidth = srcParam->width;
    dstParam->uiMaxHeight = srcParam->height;
    dstParam->eAntiPktLoss = VideoSwitchSecTypeToJbxv(srcParam->secType);
    dstParam->bIsSvc = srcParam->isSvc;
    VideoSwitchStrmType(srcParam->strmTyp, &dstParam->eStmType);
    if (dstParam->eStmType == 1u) {
        dstParam->bDataChannel = 1u;
        VM_TRACE_INFO("dstParam->bDataChannel=%d", static_cast<int>(dstParam->bDataChannel));
    }
    VM_TRACE_INFO("svc=%d sec=%d stmType=%d", static_cast<int>(dstParam->bIsSvc), static_cast<int>(dstParam->eAntiPktLoss),
                  static_cast<int>(dstParam->eStmType));
    return 0u;
}

uint32_t VideoGetDecParam(const JBX_V_DEC_PARAMS *srcParam, VyraVideoDecParam *dstParam)
{
    if (srcParam == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "srcParam");
        return 1u;
    }
    if (dstParam == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "dstParam");
        return 1u;
    }
    dstParam->codecType = srcParam->eCodecType;
    dstParam->payloadType = srcParam->uiPayloadType;
    dstParam->width = srcParam->uiMaxWidth;
    dstParam->height = srcParam->uiMaxHeight;
    dstParam->secType = VideoSwitchSecTypeToVyra(srcParam->eAntiPktLoss);
    dstParam->isSvc = srcParam->bIsSvc != 0u ? 1u : 0u;
    VideoSwitchStrmType(srcParam->eStmType, &dstParam->strmTyp);
    VM_TRACE_INFO("svc=%d sec=%d stmType=%d", static_cast<int>(dstParam->isSvc), static_cast<int>(dstParam->secType),
                  static_cast<int>(dstParam->strmTyp));
    return 0u;
}
