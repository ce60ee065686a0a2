// The value maps the converters between the client's records and the conference records
// apply: the FEC scheme and the stream type.
#include <cstddef>
#include <cstring>

#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "vyra_video_conf.h"

// Client values 0, 1 and 2 become 23, 12 and 13; any other becomes 0. VideoSwitchSecTypeToVyra is
// the inverse, so the two tables must be changed together.
uint32_t VideoSwitchSecTypeToJbxv(uint32_t northType)
{
    switch (northType) {
        case 0u: return 23u;
        case 1u: return 12u;
        case 2u: return 13u;
        default: return 0u;
    }
}

// An unlisted value becomes 3, which the forward map turns into 0. So 3 goes to 0 and back to 3,
// while an unlisted client value such as 5 comes back as 3.
uint32_t VideoSwitchSecTypeToVyra(uint32_t internalType)
{
    switch (internalType) {
        case 23u: return 0u;
        case 12u: return 1u;
        case 13u: return 2u;
        default: return 3u;
    }
}

// Since an unknown type writes nothing, a caller that reads the target afterwards sees whatever it
// held before and should have initialised it.
void VideoSwitchStrmType(uint32_t from, uint32_t *to)
{
    // Only the three stream types are carried; any other value leaves the target as it was.
    if (to != nullptr && from <= 2u) {
        *to = from;
    }
}

// A forced type from 0 to 2 overrides the client's choice; any other setting means nothing is
// forced. The requested value is returned unchecked: a request of 7 comes back as 7 and is then
// dropped by VideoSwitchStrmType.
uint32_t VideoForcedEncStrmType(uint32_t requested)
{
    uint32_t forced = JBXV_GetForceStrmType();
    return forced <= 2u ? forced : requested;
}

namespace {

// A frame rate as a whole number, truncated; false (and 0) for a negative, NaN or unrepresentable
// rate rather than an undefined conversion.
bool WholeFrameRate(float rate, uint32_t *whole)
{
    // The upper limit is 2 to the power 32, which a float holds exactly, so every rate below it
    // fits once truncated: 29.97 gives 29. NaN fails both comparisons, and -0.5 is refused
    // although it would truncate to 0.
    const bool inRange = rate >= 0.0f && rate < 4294967296.0f;
    *whole = inRange ? static_cast<uint32_t>(rate) : 0u;
    return inRange;
}

constexpr uint32_t kCodecH264 = 0u;
constexpr uint32_t kCodecH264High = 1u;
constexpr uint32_t kCodecMjpeg = 6u;
// Applied to codec type 0 only: a request of 12000 becomes 10000 there, while type 1 keeps 12000.
constexpr uint32_t kH264BitRateCap = 10000u;
constexpr uint32_t kMaxPktLen = 1200u;

}  // namespace

// Writes only the fields named below and leaves the rest of the destination as it was, so the
// caller must supply an initialised record. A null argument returns 1 before anything is written.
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
    // The forced type is applied before the range filter. If neither the forced nor the requested
    // type is 0 to 2, the record keeps its previous type, and the data channel test below works on
    // that.
    VideoSwitchStrmType(VideoForcedEncStrmType(srcParam->stmType), &dstParam->StmType);
    dstParam->eEffectPriority = srcParam->effect;
    // The quality is carried for this codec only; with another codec the destination's old value
    // stays.
    if (srcParam->codecType == kCodecMjpeg) {
        dstParam->EncQuality = srcParam->compQuality;
    }
    if (srcParam->codecType == kCodecH264 || srcParam->codecType == kCodecH264High) {
        dstParam->h264Profile = static_cast<uint32_t>(srcParam->profile);
    }
    dstParam->isDtFmtCfg = srcParam->isDtFmtCfg;
    // The two 32-bit halves are joined, so low 1 and high 2 give 0x200000001. The high half is
    // widened before the shift because shifting a 32-bit value by 32 is undefined.
    dstParam->dtFmtCap = static_cast<uint64_t>(srcParam->dtFmtCap) | (static_cast<uint64_t>(srcParam->dtFmtCapHigh) << 32);
    dstParam->MaxPktLen = kMaxPktLen;
    // The test reads the destination's type, not the request, so a forced type counts too. The
    // flag is only raised here and not lowered for type 0; a reused record has to arrive with it
    // cleared.
    if (dstParam->StmType == 1u || dstParam->StmType == 2u) {
        dstParam->bDataChannel = 1u;
        VM_TRACE_INFO("dstParam->bDataChannel=%d", static_cast<int>(dstParam->bDataChannel));
    }
    VM_TRACE_INFO("VideoSetEncParam: isDtFmtCfg=%d dtFmtCap[%llu]", static_cast<int>(dstParam->isDtFmtCfg),
                  static_cast<unsigned long long>(dstParam->dtFmtCap));
    return 0u;
}

// The reverse of VideoSetEncParam, but not a full round trip: a bit rate capped on the way in
// reads back as the cap, a forced stream type reads back as the forced one, and quality, profile
// and format capabilities are not returned.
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
    // A rate that cannot be expressed does not fail the conversion: the client gets 0, a trace is
    // written, and the remaining fields are still filled in.
    if (!WholeFrameRate(srcParam->fFrameRate, &dstParam->frameRate)) {
        VM_TRACE_ERR("frame rate %f out of range, reported as 0", static_cast<double>(srcParam->fFrameRate));
    }
    dstParam->bitRate = srcParam->BitRate;
    // Any nonzero flag is reported as exactly 1.
    dstParam->isSvc = srcParam->bIsSvc != 0u ? 1u : 0u;
    dstParam->secType = VideoSwitchSecTypeToVyra(srcParam->AntiPktLoss);
    VideoSwitchStrmType(srcParam->StmType, &dstParam->stmType);
    dstParam->effect = srcParam->eEffectPriority;
    return 0u;
}

// The client's single width and height become the decoder's maximum size. The forced stream type
// is not consulted here; it applies to encoders only.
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
    // Only type 1 raises the flag for a decoder, whereas the encoder side raises it for type 2 as
    // well. As there, the type tested is the one now in the destination.
    if (dstParam->eStmType == 1u) {
        dstParam->bDataChannel = 1u;
        VM_TRACE_INFO("dstParam->bDataChannel=%d", static_cast<int>(dstParam->bDataChannel));
    }
    VM_TRACE_INFO("svc=%d sec=%d stmType=%d", static_cast<int>(dstParam->bIsSvc), static_cast<int>(dstParam->eAntiPktLoss),
                  static_cast<int>(dstParam->eStmType));
    return 0u;
}

// The maximum size goes back out as plain width and height. An internal stream type above 2 leaves
// the client's field untouched, so the trace below may show the value the client passed in.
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

namespace {

// One piece of a converter: `length` bytes from `src` of the source record to `dst` of the
// destination. The statistics records split the same bytes into fields of other widths on each
// side, so they are carried as byte runs rather than field by field.
struct ByteRun {
    // Offsets and length are in bytes. The destination comes first in a row, although CopyRuns
    // takes its source first.
    size_t dst;
    size_t src;
    size_t length;
};

// The number of runs is deduced from the array, so a row can be added without changing a count.
// The records arrive as untyped pointers and no bounds are checked: every run must fit inside
// both, and the two must not overlap.
template <size_t N>
void CopyRuns(const void *from, void *to, const ByteRun (&runs)[N])
{
    for (const ByteRun &r : runs) {
        std::memcpy(static_cast<uint8_t *>(to) + r.dst, static_cast<const uint8_t *>(from) + r.src, r.length);
    }
}

// Shared null check of the parameter converters, which turn false into a return of 1. The source
// is tested first, so when both are null only it is reported.
template <typename T>
bool ParamsPresent(const T *src, const void *dst)
{
    if (src == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "srcParam");
        return false;
    }
    if (dst == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "dstParam");
        return false;
    }
    return true;
}

// The variant for the statistics converters: the caller supplies the name to report, and the
// failure goes to the log as well as the trace.
bool StatisticsPresent(const void *p, const char *name)
{
    if (p == nullptr) {
        VM_TRACE_ERR("%s is NULL!", name);
        VM_LOG_ERR("%s is NULL!", name);
        return false;
    }
    return true;
}

// The H.264 and H.265 blocks carry the same four words each way, at other places.
template <typename S, typename D>
uint32_t CopyH26x(const S *src, D *dst)
{
    if (!ParamsPresent(src, dst)) {
        return 1u;
    }
    dst->rtpType = src->rtpType;
    dst->profile = src->profile;
    dst->level = src->level;
    dst->sliceMode = src->sliceMode;
    return 0u;
}

// Tells a reader of the statistics that a field has no source value, which 0 could not do because
// 0 is a possible measurement.
constexpr uint32_t kNotMeasured = 0xFFFFFFFFu;

// A run can cover more than the member it starts at: keyRR is logged as a 32-bit value but its run
// is 8 bytes, so the member after it is filled too. The source offsets are plain numbers that the
// compiler cannot check against the record, so a layout change on either side means revisiting
// this table. Source bytes 8 to 23 are not carried, and the furthest run ends at byte 192.
constexpr ByteRun kEncChrRuns[] = {
    {offsetof(VyraVideoEncChrStatistics, W), 0, 8},
    {offsetof(VyraVideoEncChrStatistics, keyRR), 24, 8},
    {offsetof(VyraVideoEncChrStatistics, noRRR), 32, 16},
    {offsetof(VyraVideoEncChrStatistics, sFIR), 68, 4},
    {offsetof(VyraVideoEncChrStatistics, sFIRKeyC), 72, 8},
    {offsetof(VyraVideoEncChrStatistics, sFIRFC), 84, 8},
    {offsetof(VyraVideoEncChrStatistics, minED), 92, 8},
    {offsetof(VyraVideoEncChrStatistics, curED), 100, 4},
    {offsetof(VyraVideoEncChrStatistics, eFC), 104, 8},
    {offsetof(VyraVideoEncChrStatistics, sFC), 112, 8},
    {offsetof(VyraVideoEncChrStatistics, eBO), 120, 8},
    {offsetof(VyraVideoEncChrStatistics, rBO), 152, 8},
    {offsetof(VyraVideoEncChrStatistics, eOTC), 184, 8},
    {offsetof(VyraVideoEncChrStatistics, meanEDShort), 56, 2},
    {offsetof(VyraVideoEncChrStatistics, eOTCWord), 168, 4},
    {offsetof(VyraVideoEncChrStatistics, eDOTC), 176, 4},
};

// Built like the encoder table. Source bytes 40 to 59 are contiguous yet take four runs (40, 48,
// 52 and 56), each placed by its own destination member. The last row reads up to byte 264, so the
// source record must be at least that long.
constexpr ByteRun kDecChrRuns[] = {
    {offsetof(VyraVideoDecChrStatistics, W), 8, 8},
    {offsetof(VyraVideoDecChrStatistics, maxDD), 40, 8},
    {offsetof(VyraVideoDecChrStatistics, meanDD), 48, 4},
    {offsetof(VyraVideoDecChrStatistics, dEC), 52, 4},
    {offsetof(VyraVideoDecChrStatistics, noDDC), 84, 8},
    {offsetof(VyraVideoDecChrStatistics, rFC), 136, 16},
    {offsetof(VyraVideoDecChrStatistics, BO), 152, 16},
    {offsetof(VyraVideoDecChrStatistics, rRB), 168, 8},
    {offsetof(VyraVideoDecChrStatistics, OTC), 56, 4},
    {offsetof(VyraVideoDecChrStatistics, NKFS), 192, 16},
    {offsetof(VyraVideoDecChrStatistics, meanDDWord), 208, 16},
    {offsetof(VyraVideoDecChrStatistics, secE), 224, 8},
    {offsetof(VyraVideoDecChrStatistics, shortA), 32, 2},
    {offsetof(VyraVideoDecChrStatistics, shortB), 176, 2},
    {offsetof(VyraVideoDecChrStatistics, IFE), 184, 4},
    {offsetof(VyraVideoDecChrStatistics, O200C), 68, 16},
    {offsetof(VyraVideoDecChrStatistics, O650C), 232, 16},
    {offsetof(VyraVideoDecChrStatistics, rKFC), 248, 16},
};

}  // namespace

uint32_t VideoSwitchH263Param(const VyraVideoH263Param *src, JBX_V_H263_PARAMS *dst)
{
    if (!ParamsPresent(src, dst)) {
        return 1u;
    }
    dst->multiGobMode = src->multiGobMode;
    // The same value under a different member name on each side, copied without conversion.
    dst->h263AuxFmt = src->auxFmt;
    return 0u;
}

uint32_t VideoChangeH263Param(const JBX_V_H263_PARAMS *src, VyraVideoH263Param *dst)
{
    if (!ParamsPresent(src, dst)) {
        return 1u;
    }
    dst->multiGobMode = src->multiGobMode;
    dst->auxFmt = src->h263AuxFmt;
    return 0u;
}

// The template pairs the members by name, so the two records may order them differently; a null on
// either side returns 1.
uint32_t VideoSwitchH264Param(const VyraVideoH26xParam *src, JBX_V_H264_PARAMS *dst)
{
    return CopyH26x(src, dst);
}

uint32_t VideoChangeH264Param(const JBX_V_H264_PARAMS *src, VyraVideoH26xParam *dst)
{
    return CopyH26x(src, dst);
}

// The client uses one record type for both H.264 and H.265 and nothing in it says which is meant,
// so the caller must pick the function that matches the codec.
uint32_t VideoSwitchH265Param(const VyraVideoH26xParam *src, JBX_V_H265_PARAMS *dst)
{
    return CopyH26x(src, dst);
}

uint32_t VideoChangeH265Param(const JBX_V_H265_PARAMS *src, VyraVideoH26xParam *dst)
{
    return CopyH26x(src, dst);
}

// Both values are copied as they are, with no range check on the loss rate.
uint32_t VideoSwitchFecParam(const VyraVideoFecParam *src, JBX_V_FEC_PARAMS *dst)
{
    if (!ParamsPresent(src, dst)) {
        return 1u;
    }
    dst->fLossRate = src->lossRate;
    dst->constLostNum = src->constLostNum;
    return 0u;
}

// The measured size and rates come from the statistics, but the codec is known only from the
// encoder parameters, so both records are needed and a null in any of the three returns 1 with
// nothing written.
uint32_t VideoSwitchEncStatistics(const JBX_V_ENC_STATISTICS *src, VyraVideoEncStatus *status,
                                  const JBX_V_ENC_PARAMS *encInfo)
{
    if (!StatisticsPresent(src, "src") || !StatisticsPresent(status, "status") ||
        !StatisticsPresent(encInfo, "encInfo")) {
        return 1u;
    }
    status->reserved0 = src->reserved0;
    status->width = src->RealWidth;
    status->height = src->RealHeight;
    status->frameRate = src->RealFR;
    status->bitRate = src->RealBR;
    // Codec types 0 and 1 form family 1, and types 4 and 5 family 2. Any other type, such as 6,
    // keeps family 0, and then neither codecFamily nor codecInfo is written, so the client's
    // earlier values remain.
    uint32_t family = 0u;
    if (encInfo->eCodecType == 0u || encInfo->eCodecType == 1u) {
        family = 1u;
    } else if (encInfo->eCodecType == 4u || encInfo->eCodecType == 5u) {
        family = 2u;
    }
    if (family != 0u) {
        status->codecFamily = family;
        // The encoder parameters' word at 44, inside the block the record carries unnamed.
        std::memcpy(&status->codecInfo, reinterpret_cast<const uint8_t *>(encInfo) + 44, 4);
    }
    return 0u;
}

uint32_t VideoSwitchDecStatistics(const JBX_V_DEC_RECV_STATISTICS *src, VyraVideoDecStatus *status)
{
    if (!StatisticsPresent(src, "src") || !StatisticsPresent(status, "status")) {
        return 1u;
    }
    status->width = src->uiImageWidth;
    status->height = src->uiImageHeight;
    // The rate is reported twice: here as measured, and below as a whole number, so 24.9 also
    // appears as 24. A rate out of range makes the whole number 0 without failing the call.
    status->frameRate = src->fDecFrameRate;
    status->bitRate = src->uiBitRate;
    (void)WholeFrameRate(src->fDecFrameRate, &status->frameRateWhole);
    status->payloadType = src->uiPT;
    status->profile = static_cast<uint32_t>(src->profile);
    return 0u;
}

uint32_t VideoSwitchEncChrStatistics(const JBX_V_ENC_CHR_STATISTICS *src, VyraVideoEncChrStatistics *dst)
{
    if (!StatisticsPresent(src, "src") || !StatisticsPresent(dst, "dst")) {
        return 1u;
    }
    CopyRuns(src, dst, kEncChrRuns);
    // These two words are set after the copy, so no run can overwrite the marker.
    dst->notMeasured[0] = kNotMeasured;
    dst->notMeasured[1] = kNotMeasured;
    VM_TRACE_INFO("ENC CHR: [W-H %u-%u] keyRR:%u refRR:%u noRRR:%u eMaxBRS:%u eMinBRS:%u eCurBRS:%u sFIR:%u "
                  "sFIRKeyC:%u sFIRArq:%u sFIRFC:%u",
                  dst->W, dst->H, dst->keyRR, dst->refRR, dst->noRRR, dst->eMaxBRS, dst->eMinBRS, dst->eCurBRS,
                  dst->sFIR, dst->sFIRKeyC, dst->sFIRArq, dst->sFIRFC);
    VM_TRACE_INFO("ENC CHR: maxED:%u minED:%u meanED:%u curED:%u eFC:%llu sFC:%llu eBO:%llu rBO:%llu eOTC:%llu "
                  "meanED:%u eOTC:%u eDOTC:%u",
                  dst->maxED, dst->minED, dst->meanED, dst->curED, static_cast<unsigned long long>(dst->eFC),
                  static_cast<unsigned long long>(dst->sFC), static_cast<unsigned long long>(dst->eBO),
                  static_cast<unsigned long long>(dst->rBO), static_cast<unsigned long long>(dst->eOTC),
                  static_cast<unsigned>(dst->meanEDShort), dst->eOTCWord, dst->eDOTC);
    return 0u;
}

uint32_t VideoSwitchDecChrStatistics(const JBX_V_DEC_CHR_STATISTICS *src, VyraVideoDecChrStatistics *dst)
{
    if (!StatisticsPresent(src, "src") || !StatisticsPresent(dst, "dst")) {
        return 1u;
    }
    CopyRuns(src, dst, kDecChrRuns);
    // Set after the runs for the same reason as on the encoder side; the trace below therefore
    // prints curDD as 4294967295.
    dst->curDD = kNotMeasured;
    VM_TRACE_INFO("DEC CHR: [W-H %u-%u] maxDD:%u minDD:%u meanDD:%u curDD:%u dEC:%u noDDC:%u rFC:%llu FC:%llu "
                  "BO:%llu rFFC:%llu rRB:%llu",
                  dst->W, dst->H, dst->maxDD, dst->minDD, dst->meanDD, dst->curDD, dst->dEC, dst->noDDC,
                  static_cast<unsigned long long>(dst->rFC), static_cast<unsigned long long>(dst->FC),
                  static_cast<unsigned long long>(dst->BO), static_cast<unsigned long long>(dst->rFFC),
                  static_cast<unsigned long long>(dst->rRB));
    VM_TRACE_INFO("DEC CHR: OTC:%u NKFS:%u NKFC:%u KFS:%u KFC:%u meanDD:%u OTC:%u DOTC:%u ptE:%u secE:%u pfE:%u "
                  "IFE:%u O200C:%llu O400C:%llu O650C:%llu OT:%llu rKFC:%u",
                  dst->OTC, dst->NKFS, dst->NKFC, dst->KFS, dst->KFC, dst->meanDDWord, dst->OTCWord, dst->DOTC,
                  dst->ptE, dst->secE, dst->pfE, dst->IFE, static_cast<unsigned long long>(dst->O200C),
                  static_cast<unsigned long long>(dst->O400C), static_cast<unsigned long long>(dst->O650C),
                  static_cast<unsigned long long>(dst->OT), dst->rKFC);
    return 0u;
}

// A null argument returns 2 here, not the 1 of the parameter converters. The picture's DZ is not
// written; VideoSwitchVoMultiPicInfo fills it in afterwards.
uint32_t VideoSwitchSubPicInfo(const VyraVideoSubPicFullParam *north, VIO_S_BASE_PIC_INFO *vio)
{
    if (north == nullptr || vio == nullptr) {
        VM_TRACE_ERR("%s is NULL!", north == nullptr ? "srcParam" : "dstParam");
        return 2u;
    }
    vio->ucDecFlag = north->df;
    // The client supplies one handle, and it goes into both the capture and the original handle.
    vio->CapHandle = north->vi;
    vio->oriHandle = north->vi;
    vio->isSurface = north->isSf;
    vio->isMirror = north->isMr;
    vio->surfaceId = north->sf;
    vio->subFlag = north->flag29;
    vio->ColorSpace = north->cs;
    // The array p holds position and then size in the order x, y, width, height; p2 below has the
    // same order for the second rectangle.
    vio->DX = north->p[0];
    vio->DY = north->p[1];
    vio->destWidth = north->p[2];
    vio->destHeight = north->p[3];
    vio->BX = north->p2[0];
    vio->BY = north->p2[1];
    vio->BWidth = north->p2[2];
    vio->BHeight = north->p2[3];
    return 0u;
}

// Converts every slot of the array, not only the first picNum, so the client's record must be
// readable over its full length even when few pictures are in use.
uint32_t VideoSwitchVoMultiPicInfo(const VyraVideoOutMultiPic *north, VIO_S_VO_MULTIPIC *vio)
{
    if (north == nullptr || vio == nullptr) {
        VM_TRACE_ERR("%s is NULL!", north == nullptr ? "srcParam" : "dstParam");
        return 2u;
    }
    vio->bMpSrcSetByMC = 1u;
    vio->udwSubPicNum = north->picNum;
    const auto *base = reinterpret_cast<const uint8_t *>(north);
    for (uint32_t i = 0; i < VYRA_VIDEO_MAX_SUBPIC_NUM; ++i) {
        VyraVideoSubPicFullParam sub;
        // Sub-pictures are found by byte offset: slot 2 starts at VYRA_VIDEO_SUBPIC_OFFSET plus
        // twice VYRA_VIDEO_SUBPIC_LEN. Copying into a local avoids reading through a pointer that
        // may not be aligned for the structure.
        std::memcpy(&sub, base + VYRA_VIDEO_SUBPIC_OFFSET + VYRA_VIDEO_SUBPIC_LEN * i, sizeof sub);
        uint32_t layer = 0;
        // The layer has its own starting offset but the same stride, so it stays in step with the
        // sub-picture of the same slot.
        std::memcpy(&layer, base + VYRA_VIDEO_SUBPIC_LAYER_OFFSET + VYRA_VIDEO_SUBPIC_LEN * i, sizeof layer);
        VIO_S_MP_SOURCE &src = vio->astSource[i];
        // The mode is spread over three flags of which at most one is set: mode 3 gives 0, 1, 0,
        // and a mode outside 2 to 4 gives three zeros.
        src.bModeFlag2 = sub.md == 2u ? 1u : 0u;
        src.bModeFlag3 = sub.md == 3u ? 1u : 0u;
        src.bModeFlag4 = sub.md == 4u ? 1u : 0u;
        (void)VideoSwitchSubPicInfo(&sub, &src.stBasePicInfo);
        // Added here because VideoSwitchSubPicInfo gets no layer. Its result can be ignored, since
        // both pointers passed to it are addresses of existing objects and null is its only
        // failure.
        src.stBasePicInfo.DZ = layer;
    }
    return 0u;
}
