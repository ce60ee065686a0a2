// Sequence parameters of the external bit-rate controller.
#include "brc_params.h"

#include <algorithm>

#include "codec_log.h"

namespace {

// Turns a oneVPL encode parameter block into the numbers the bit-rate controller runs on, and
// judges what a changed block means for a running one. Init checks the method and frame rate,
// fills in defaults and derives the per-frame budgets. GetBRCResetType puts the new block through
// the same Init into a temporary object and compares results, so rounding and defaults apply
// equally to both sides.
constexpr int32_t kMaxQp = 51;

// The cast works because oneVPL extension structures begin with an mfxExtBuffer header. T and id
// must belong together; nothing here checks that.
template <typename T>
const T *Find(const mfxVideoParam &par, mfxU32 id)
{
    return reinterpret_cast<const T *>(BrcFindExtBuffer(par, id));
}

// One unusable pair rejects all three, and Init then falls back to its default range for every
// frame type. Limits are tested before the bit-depth offset is added, hence the fixed bound of 52.
bool LimitsUsable(const mfxExtCodingOption2 &o)
{
    auto ok = [](mfxU8 minQp, mfxU8 maxQp) { return maxQp < 52 && minQp != 0 && minQp < maxQp; };
    return ok(o.MinQPI, o.MaxQPI) && ok(o.MinQPP, o.MaxQPP) && ok(o.MinQPB, o.MaxQPB);
}

void LogParams(const char *tag, const JbxBRCParams &p)
{
    CODEC_INFO("%s Method %d, HRD %d, width %d, height %d, frameRate %.1f, chroma %d, bitDepth %d, targetbps %d, "
               "WinBRCMaxAvgKbps %d, maxFrameSize %d",
               tag, p.method, p.HRDConformance, p.width, p.height, p.frameRate, p.chromaFormat, p.bitDepthLuma,
               static_cast<int>(p.targetbps), p.WinBRCMaxAvgKbps, static_cast<int>(p.maxFrameSizeInBits));
}

} // namespace

// Tolerates a missing array and null entries. With duplicate ids the first one wins, and the
// result points into the caller's own buffers.
mfxExtBuffer *BrcFindExtBuffer(const mfxVideoParam &par, mfxU32 id)
{
    if (par.ExtParam == nullptr) {
        return nullptr;
    }
    for (mfxU16 i = 0; i < par.NumExtParam; ++i) {
        mfxExtBuffer *b = par.ExtParam[i];
        if (b != nullptr && b->BufferId == id) {
            return b;
        }
    }
    return nullptr;
}

mfxStatus JbxBRCParams::Init(const mfxVideoParam *par)
{
    if (par == nullptr) {
        return MFX_ERR_NULL_PTR;
    }
    const mfxInfoMFX &mfx = par->mfx;
    if (mfx.RateControlMethod != MFX_RATECONTROL_CBR && mfx.RateControlMethod != MFX_RATECONTROL_VBR) {
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    }
    method = mfx.RateControlMethod;
    const uint32_t k = std::max<uint32_t>(mfx.BRCParamMultiplier, 1);
    const uint32_t bpsScale = mfx.CodecId == MFX_CODEC_AVC ? 10 : 6;
    // Rounds rates down to a multiple of 1024 bits for AVC and 64 otherwise: 1000 kbps becomes
    // 999424 for AVC and stays 1000000 for the rest.
    const uint32_t mask = ~((1u << bpsScale) - 1u);
    targetbps = (mfx.TargetKbps * k * 1000u) & mask;
    maxbps = (mfx.MaxKbps * k * 1000u) & mask;
    // In VBR a MaxKbps of zero, or one below the target, is raised to the target.
    maxbps = method == MFX_RATECONTROL_CBR ? targetbps : std::max(maxbps, targetbps);

    HRDConformance = 0;
    // Without this buffer the value stays 0. An unset NalHrdConformance counts as 2 unless the VUI
    // parameters are switched off; 2 is the value that later forbids rate changes.
    if (const auto *cdop = Find<mfxExtCodingOption>(*par, MFX_EXTBUFF_CODING_OPTION)) {
        bool vuiOff = cdop->VuiNalHrdParameters == MFX_CODINGOPTION_OFF;
        if (cdop->NalHrdConformance == MFX_CODINGOPTION_OFF) {
            HRDConformance = 0;
        } else if (cdop->NalHrdConformance == MFX_CODINGOPTION_ON) {
            HRDConformance = vuiOff ? 1 : 2;
        } else {
            HRDConformance = vuiOff ? 0 : 2;
        }
    }

    const mfxFrameInfo &fi = mfx.FrameInfo;
    // Guards the divisions below. Rates and method are already written by now, so a caller that
    // must survive a failure needs a copy or a temporary object.
    if (fi.FrameRateExtD == 0 || fi.FrameRateExtN == 0) {
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    }
    frameRate = static_cast<double>(fi.FrameRateExtN) / fi.FrameRateExtD;
    width = fi.Width;
    height = fi.Height;
    chromaFormat = fi.ChromaFormat == 0 ? 1 : fi.ChromaFormat;
    bitDepthLuma = fi.BitDepthLuma == 0 ? 8 : fi.BitDepthLuma;
    // 8-bit video gives 0 and 10-bit gives 12. QPs inside the controller include this offset.
    quantOffset = 6 * bitDepthLuma - 48;
    maxInputBitsPerFrame = maxbps / frameRate;
    inputBitsPerFrame = targetbps / frameRate;
    gopPicSize = mfx.GopPicSize;
    gopRefDist = mfx.GopRefDist;
    CODEC_INFO("Method %d, BRCParamMultiplier %d, k %d, bpsScale %d, width %d, height %d, TargetKbps %d, maxbps %d, "
               "frameRate %f, BitsPerFrame(%f, %f)",
               method, mfx.BRCParamMultiplier, static_cast<int>(k), static_cast<int>(bpsScale), width, height,
               mfx.TargetKbps, static_cast<int>(maxbps), frameRate, maxInputBitsPerFrame, inputBitsPerFrame);

    const auto *cdo2 = Find<mfxExtCodingOption2>(*par, MFX_EXTBUFF_CODING_OPTION2);
    bPyr = cdo2 != nullptr && cdo2->BRefType == MFX_B_REF_PYRAMID;
    maxFrameSizeInBits = cdo2 != nullptr ? cdo2->MaxFrameSize * 8 : 0;

    // Half a second of frames: at 30 fps each new frame moves the long average by 1/15 of its
    // difference.
    fAbPeriodLong = dqAbPeriod = bAbPeriod = frameRate / 2;
    fAbPeriodShort = 5.0;
    bRec = 1;
    bPanic = 0;

    if (cdo2 != nullptr && LimitsUsable(*cdo2)) {
        quantMaxI = cdo2->MaxQPI + quantOffset;
        quantMaxP = cdo2->MaxQPP + quantOffset;
        quantMaxB = cdo2->MaxQPB + quantOffset;
        quantMinI = cdo2->MinQPI;
        quantMinP = cdo2->MinQPP;
        quantMinB = cdo2->MinQPB;
    } else {
        quantMaxI = quantMaxP = quantMaxB = kMaxQp + quantOffset;
        quantMinI = quantMinP = quantMinB = 1;
    }
    if (const auto *cdo3 = Find<mfxExtCodingOption3>(*par, MFX_EXTBUFF_CODING_OPTION3)) {
        WinBRCMaxAvgKbps = static_cast<uint16_t>(k * cdo3->WinBRCMaxAvgKbps);
        WinBRCSize = cdo3->WinBRCSize;
    }
    return MFX_ERR_NONE;
}

// The flags are meaningful on MFX_ERR_NONE; both start false, so unchanged parameters ask for
// nothing.
mfxStatus JbxBRCParams::GetBRCResetType(const mfxVideoParam *par, bool &brcReset, bool &windowReset) const
{
    brcReset = false;
    windowReset = false;
    JbxBRCParams n;
    mfxStatus st = n.Init(par);
    if (st != MFX_ERR_NONE) {
        return st;
    }
    LogParams("new_par:", n);
    LogParams("old:", *this);
    if (n.method != method || n.HRDConformance != HRDConformance || n.width != width || n.height != height ||
        n.chromaFormat != chromaFormat || n.bitDepthLuma != bitDepthLuma) {
        return MFX_ERR_INCOMPATIBLE_VIDEO_PARAM;
    }
    // Compares rounded rates, so for AVC a move from 938 to 939 kbps is no change: both become
    // 937984.
    bool rates = n.targetbps != targetbps || n.maxbps != maxbps;
    if (HRDConformance == 2 && rates) {
        return MFX_ERR_INCOMPATIBLE_VIDEO_PARAM;
    }
    brcReset = rates;
    // A new window limit needs both flags, since Reset looks at windowReset after brcReset has let
    // it through.
    if (n.WinBRCMaxAvgKbps != WinBRCMaxAvgKbps) {
        brcReset = true;
        windowReset = true;
    }
    if (n.frameRate != frameRate || n.maxFrameSizeInBits != maxFrameSizeInBits || n.gopPicSize != gopPicSize ||
        n.gopRefDist != gopRefDist || n.bPyr != bPyr || n.quantMaxP != quantMaxP || n.quantMinP != quantMinP ||
        n.quantMaxI != quantMaxI || n.quantMinI != quantMinI || n.quantMaxB != quantMaxB ||
        n.quantMinB != quantMinB) {
        brcReset = true;
    }
    CODEC_INFO("bBRCReset %d, bSlidingWindowReset %d", brcReset ? 1 : 0, windowReset ? 1 : 0);
    return MFX_ERR_NONE;
}
