// The external bit-rate controller: per-frame QPs from the quantiser-step model, refusal of
// frames that came out too big, and the skip decisions of the encoder core.
#include "jbx_ext_brc.h"

#include <algorithm>
#include <cmath>

#include "codec_log.h"

namespace {

// Chooses a QP before each frame is encoded and judges the size afterwards. GetFrameCtrl answers
// from m_ctx; Update then either refuses the attempt and asks for another, or accepts it and folds
// its size into the averages, the deviation and the next QPs. The encoder core asks
// IsSkipThisFrame and reports a dropped frame with DoSkipThisFrame, which work on a skip model fed
// by SkipIn and read back by SkipOut. Init must succeed first, and the callbacks at the end
// forward oneVPL's calls to the object.
constexpr uint32_t kNoOrder = 0xFFFFFFFFu;
constexpr double kSceneChangeRatio = 5.0;

int32_t Clamp(int32_t v, int32_t lo, int32_t hi)
{
    return std::max(lo, std::min(v, hi));
}

// QPs are averaged as reciprocals. Zero and negative QPs, possible with a bit-depth offset in
// play, give the same 1.0 as QP 1 instead of dividing by zero.
double InverseQp(int32_t q)
{
    return q > 0 ? 1.0 / q : 1.0;
}

} // namespace

BrcFrameType GetFrameType(uint32_t frameTypeBits, uint32_t layer, uint32_t gopRefDist)
{
    if ((frameTypeBits & (MFX_FRAMETYPE_I | MFX_FRAMETYPE_IDR)) != 0) {
        return BrcFrameType::I;
    }
    if ((frameTypeBits & MFX_FRAMETYPE_P) != 0 ||
        ((frameTypeBits & MFX_FRAMETYPE_REF) != 0 && (layer == 0 || gopRefDist == 1))) {
        return BrcFrameType::P;
    }
    return BrcFrameType::B;
}

// The skip model keeps its own copies of these values, so this must run before a call that reads
// them and after m_ctx or m_par has changed.
void JbxExtBRC::SkipIn()
{
    m_skip.bitsPerFrame = m_par.inputBitsPerFrame;
    m_skip.frameRate = m_par.frameRate;
    m_skip.totalDeviation = m_ctx.totalDeviation;
    m_skip.encOrder = m_ctx.encOrder;
    m_skip.Quant = m_ctx.Quant;
    m_skip.quantMinP = m_par.quantMinP;
    m_skip.quantMaxP = m_par.quantMaxP;
}

// Returns the two shared values that the model itself changes; the others flow one way.
void JbxExtBRC::SkipOut()
{
    m_ctx.totalDeviation = m_skip.totalDeviation;
    m_ctx.Quant = m_skip.Quant;
}

void JbxExtBRC::LimitsOf(BrcFrameType type, int32_t &minQp, int32_t &maxQp) const
{
    if (type == BrcFrameType::I) {
        minQp = m_par.quantMinI;
        maxQp = m_par.quantMaxI;
    } else if (type == BrcFrameType::P) {
        minQp = m_par.quantMinP;
        maxQp = m_par.quantMaxP;
    } else {
        minQp = m_par.quantMinB;
        maxQp = m_par.quantMaxB;
    }
}

mfxStatus JbxExtBRC::Init(mfxVideoParam *par)
{
    return InitLocked(par);
}

mfxStatus JbxExtBRC::InitLocked(mfxVideoParam *par)
{
    // A second Init is refused; Reset clears the flag first to pass this point.
    if (m_bInit) {
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    }
    mfxStatus st = m_par.Init(par);
    if (st != MFX_ERR_NONE) {
        return st;
    }
    const double budget = m_par.inputBitsPerFrame;
    m_ctx = JbxBrcCtx{};
    // Starting both averages at the budget makes the controller begin with no apparent error.
    m_ctx.fAbLong = m_ctx.fAbShort = budget;
    // No frame has been judged yet, so GetFrameCtrl answers the first request from the per-type
    // QPs and not from Quant.
    m_ctx.encOrder = kNoOrder;
    uint32_t rawSize = GetRawFrameSize(static_cast<uint32_t>(m_par.width) * m_par.height, m_par.chromaFormat,
                                       m_par.bitDepthLuma);
    int32_t qp = GetNewQP(rawSize, budget, m_par.quantMinI, m_par.quantMaxI, 1, m_par.quantOffset, 0.5, false, false);
    m_ctx.Quant = qp;
    m_ctx.QuantMin = m_par.quantMinI;
    m_ctx.QuantMax = m_par.quantMaxI;
    m_ctx.QuantI = Clamp(qp, m_par.quantMinI, m_par.quantMaxI);
    m_ctx.QuantP = Clamp(qp + 1, m_par.quantMinI, m_par.quantMaxI);
    m_ctx.QuantB = Clamp(qp + 2, m_par.quantMinI, m_par.quantMaxI);
    m_ctx.dQuantAb = InverseQp(qp);
    CODEC_TRACE(JBXV_TRACE_DEBUG, "rawSize %d, fAbLong %lf, fAbShort %lf, encOrder %d, dQuantAb %lf, qp %d",
                static_cast<int>(rawSize), m_ctx.fAbLong, m_ctx.fAbShort, static_cast<int>(m_ctx.encOrder),
                m_ctx.dQuantAb, qp);
    // Without a window size no window is made, and Update skips its window steps on the null
    // pointer. The limit is per frame: 4000 kbps at 25 fps is 160000 bits.
    if (m_par.WinBRCSize != 0) {
        m_avgWindow = std::make_unique<AVGBitrate>(
            m_par.WinBRCSize, static_cast<uint32_t>(m_par.WinBRCMaxAvgKbps * 1000.0 / m_par.frameRate),
            static_cast<uint32_t>(budget));
    }
    QuantMaxExt = 0;
    // Also returns the model to fast motion and restarts its counters, so SetFastMotionState is
    // ignored again for a while.
    m_skip = BrcSkipModel{};
    SkipIn();
    m_bInit = true;
    return MFX_ERR_NONE;
}

// Keeps picture quality continuous across a parameter change: the running QP is held to the new P
// limits, spread to the per-type QPs as a layer 0 P frame, and becomes the new reciprocal average.
// m_par must already hold the new parameters.
void JbxExtBRC::CarryQuant(int32_t quant)
{
    m_ctx.Quant = Clamp(quant, m_par.quantMinP, m_par.quantMaxP);
    UpdateQPParams(m_ctx.Quant, BrcFrameType::P, m_ctx, m_par.quantMinP, m_par.quantMaxP, 0);
    m_ctx.dQuantAb = InverseQp(m_ctx.Quant);
}

mfxStatus JbxExtBRC::Reset(mfxVideoParam *par)
{
    if (par == nullptr) {
        return MFX_ERR_NULL_PTR;
    }
    std::lock_guard<std::mutex> lock(m_brcMutex);
    if (!m_bInit) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    const auto *ro = reinterpret_cast<const mfxExtEncoderResetOption *>(
        BrcFindExtBuffer(*par, MFX_EXTBUFF_ENCODER_RESET_OPTION));
    // An explicit new sequence rebuilds everything and may change size or method, which the path
    // below refuses.
    if (ro != nullptr && ro->StartNewSequence == MFX_CODINGOPTION_ON) {
        CODEC_INFO("pRO->StartNewSequence %d, m_ctx.Quant %d", ro->StartNewSequence, m_ctx.Quant);
        // Saved because InitLocked replaces m_ctx with a fresh one.
        const int32_t quant = m_ctx.Quant;
        // A refused sequence leaves the controller as it was, not half re-made and uninitialised.
        const JbxBRCParams oldPar = m_par;
        // The average window needs no copy, since InitLocked replaces it after its last error
        // return.
        const JbxBrcCtx oldCtx = m_ctx;
        const BrcSkipModel oldSkip = m_skip;
        m_bInit = false;
        mfxStatus st = InitLocked(par);
        if (st != MFX_ERR_NONE) {
            m_par = oldPar;
            m_ctx = oldCtx;
            m_skip = oldSkip;
            m_bInit = true;
            return st;
        }
        CarryQuant(quant);
        return MFX_ERR_NONE;
    }
    bool brcReset = false, windowReset = false;
    mfxStatus st = m_par.GetBRCResetType(par, brcReset, windowReset);
    if (st != MFX_ERR_NONE) {
        return st;
    }
    if (ro != nullptr) {
        CODEC_INFO("pRO->StartNewSequence %d, m_ctx.Quant %d, brcReset %d", ro->StartNewSequence, m_ctx.Quant,
                   brcReset ? 1 : 0);
    }
    // Nothing that matters to the controller changed, so the running state and m_par stay as they
    // are.
    if (!brcReset) {
        return MFX_ERR_NONE;
    }
    // Read into a separate object, so a failure leaves m_par untouched.
    JbxBRCParams fresh;
    st = fresh.Init(par);
    if (st != MFX_ERR_NONE) {
        return st;
    }
    m_par = fresh;
    CarryQuant(m_ctx.Quant);
    // The averages restart at the new budget, because sizes measured against the old one would
    // look like an error. The total deviation is kept.
    m_ctx.fAbLong = m_ctx.fAbShort = m_par.inputBitsPerFrame;
    CODEC_INFO("m_ctx.Quant%d, m_ctx.dQuantAb %.3f, m_ctx.fAbLong %.1f, m_ctx.fAbShort %.1f", m_ctx.Quant,
               m_ctx.dQuantAb, m_ctx.fAbLong, m_ctx.fAbShort);
    // The window's history survives a reset that leaves its bit-rate limit unchanged.
    if (windowReset) {
        m_avgWindow = std::make_unique<AVGBitrate>(
            m_par.WinBRCSize, static_cast<uint32_t>(m_par.WinBRCMaxAvgKbps * 1000.0 / m_par.frameRate),
            static_cast<uint32_t>(m_par.inputBitsPerFrame));
    }
    return MFX_ERR_NONE;
}

mfxStatus JbxExtBRC::GetFrameCtrl(mfxBRCFrameParam *par, mfxBRCFrameCtrl *ctrl)
{
    if (par == nullptr || ctrl == nullptr) {
        return MFX_ERR_NULL_PTR;
    }
    // Under the lock: Reset rewrites the per-type QPs from the core's thread.
    std::lock_guard<std::mutex> lock(m_brcMutex);
    if (!m_bInit) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    int32_t qp;
    // An order that Update has already recorded belongs to a frame being encoded again, so it gets
    // the running QP and not the one for its type.
    if (par->EncodedOrder == m_ctx.encOrder) {
        qp = m_ctx.Quant;
    } else {
        qp = m_ctx.GetCurQP(GetFrameType(par->FrameType, par->PyramidLayer, m_par.gopRefDist), par->PyramidLayer);
    }
    // QpY excludes the bit-depth offset: with 10-bit video an internal 42 goes out as 30. Update
    // adds the offset back.
    ctrl->QpY = qp - m_par.quantOffset;
    CODEC_TRACE(JBXV_TRACE_DEBUG, "ctrl->QpY %d, qp %d, quantOffset %d", ctrl->QpY, qp, m_par.quantOffset);
    return MFX_ERR_NONE;
}

// Measures the finished frame, tests it against a soft target and then a hard limit, and only then
// commits it. A refusal returns before the deviation, window and rate history are touched, so each
// frame is counted once, at its accepted size.
mfxStatus JbxExtBRC::Update(mfxBRCFrameParam *par, mfxBRCFrameCtrl *ctrl, mfxBRCFrameStatus *status)
{
    if (par == nullptr || ctrl == nullptr || status == nullptr) {
        return MFX_ERR_NULL_PTR;
    }
    std::lock_guard<std::mutex> lock(m_brcMutex);
    if (!m_bInit) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    status->MinFrameSize = 0;
    CODEC_TRACE(JBXV_TRACE_DEBUG, "EncodedOrder %u, DisplayOrder %u, CodedFrameSize %u, FrameType %u, NumRecode %u, "
                "QpY %d, targetbps %u, frameRate %.1f",
                par->EncodedOrder, par->DisplayOrder, par->CodedFrameSize, par->FrameType, par->NumRecode,
                ctrl->QpY, m_par.targetbps, m_par.frameRate);
    SkipIn();
    const double budget = m_par.inputBitsPerFrame;
    const int32_t bits = static_cast<int32_t>(par->CodedFrameSize * 8u);
    if (static_cast<int64_t>(bits) > static_cast<int64_t>(m_frameSizeCeiling)) {
        CODEC_WARN("Attention! big daddy is comming! Frame size is %d", static_cast<int>(par->CodedFrameSize));
    }
    uint32_t frameSizeLim = static_cast<uint32_t>(m_frameSizeCeiling & 0xFFFFFFFFu);
    const BrcFrameType picType = GetFrameType(par->FrameType, par->PyramidLayer, m_par.gopRefDist);
    const int32_t layer = par->PyramidLayer;
    const int32_t qp = ctrl->QpY + m_par.quantOffset;
    const double qstep = QP2Qstep(qp, m_par.quantOffset);
    // Kept in locals until the frame is accepted. With a short average of 40000 and a period of 5,
    // a frame of 90000 bits gives 50000.
    double fAbLong = m_ctx.fAbLong + (bits - m_ctx.fAbLong) / m_par.fAbPeriodLong;
    double fAbShort = m_ctx.fAbShort + (bits - m_ctx.fAbShort) / m_par.fAbPeriodShort;
    // Size weighted by the quantiser step estimates how hard the picture is to code, which makes
    // frames coded at different QPs comparable.
    const double eRate = bits * std::sqrt(qstep);
    double reference = m_ctx.eRate;
    if (picType == BrcFrameType::I) {
        CODEC_INFO("picType %d, keyFrame!", static_cast<int>(picType));
        reference = m_ctx.eRateSH;
    }
    // With no reference yet, 6.0 lies above the scene threshold, so such a frame counts as a scene
    // start.
    const double e2pe = reference == 0 ? 6.0 : eRate / reference;
    // Applies to VBR with a frame limit under two budgets, once spending is more than one second
    // of budget below plan.
    const bool maxFrameSizeMode = m_par.maxFrameSizeInBits != 0 && m_par.method == MFX_RATECONTROL_VBR &&
                                  m_par.maxFrameSizeInBits < 2 * budget &&
                                  m_ctx.totalDeviation < -budget * m_par.frameRate;
    status->BRCStatus = MFX_BRC_OK;
    CODEC_TRACE(JBXV_TRACE_DEBUG,
                "picType %d, qstep %.3f, fAbLong %.1f, fAbShort %.1f, eRate %.1f, e2pe %.3f, bMaxFrameSizeMode %d, "
                "frameSizeLim %d, bitsEncoded %d",
                static_cast<int>(picType), qstep, fAbLong, fAbShort, eRate, e2pe, maxFrameSizeMode ? 1 : 0,
                static_cast<int>(frameSizeLim), bits);

    // After a refusal the next call must bring the same frame with a nonzero NumRecode. The check
    // stands ahead of the changes to m_ctx.
    if (m_ctx.bToRecode && (par->EncodedOrder != m_ctx.encOrder || par->NumRecode == 0)) {
        CODEC_TRACE(JBXV_TRACE_ERROR, "Frame must be recoded, but encoder calls BR for another frame");
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    }
    const bool fastMotion = m_skip.m_fastMotionState;
    bool needUpdateQP = false;
    // First attempt at a frame: limits and flags start afresh. A repeat skips this and keeps the
    // QuantMax widened by earlier attempts.
    if (par->NumRecode == 0 || par->EncodedOrder != m_ctx.encOrder) {
        m_ctx.encOrder = par->EncodedOrder;
        m_ctx.poc = par->DisplayOrder;
        m_ctx.bToRecode = false;
        m_ctx.bPanic = false;
        if (picType == BrcFrameType::I) {
            m_ctx.LastIEncOrder = par->EncodedOrder;
        }
        LimitsOf(picType, m_ctx.QuantMin, m_ctx.QuantMax);
        // Ceiling for all widening of QuantMax below: a maximum of 51 stays at 51, while 40 may
        // grow to 48.
        QuantMaxExt = std::min(m_ctx.QuantMax, 43) + 8;
        if (fastMotion) {
            m_ctx.QuantMax = std::min(m_ctx.QuantMax + 3, QuantMaxExt);
        }
        m_ctx.Quant = qp;
        // With a scene start at display order 20 the mark survives order 21 and is dropped at 22.
        // Order 0 also drops it.
        if (m_ctx.SceneChange != 0 && (m_ctx.poc == 0 || m_ctx.poc > m_ctx.SChPoc + 1)) {
            m_ctx.SceneChange &= ~0x10u;
        }
        CODEC_TRACE(JBXV_TRACE_DEBUG, "SceneChange %d, poc %d, SChPoc %d", m_ctx.SceneChange, m_ctx.poc,
                    m_ctx.SChPoc);
        // Stays false for a repeat, whose QP was already settled by the refusal, so acceptance
        // then leaves the averages and predicted QP alone.
        needUpdateQP = true;
    }
    m_skip.encOrder = m_ctx.encOrder;
    // The widening adds up over repeats: one step on the first recode, two more on the second.
    m_ctx.QuantMax = std::min(m_ctx.QuantMax + par->NumRecode, QuantMaxExt);
    // Runs before the size tests, so even a refused attempt can set the run of page skips.
    m_skip.UpdatePageSkipCnt(bits, picType);
    // Heavy skipping in fast motion buys extra QP room: one step at level 4, two at level 5.
    if (fastMotion && m_skip.SkipLevel >= 4) {
        m_ctx.QuantMax = std::min(m_ctx.QuantMax + static_cast<int32_t>(m_skip.SkipLevel) - 3, QuantMaxExt);
    }
    CODEC_TRACE(JBXV_TRACE_DEBUG, "MotionState %d, NumRecode %d, SkipLevel %d, QuantMax %d, QuantMaxExt %d",
                fastMotion ? 1 : 0, par->NumRecode, m_skip.SkipLevel, m_ctx.QuantMax, QuantMaxExt);

    bool sceneStart = false;
    if (e2pe > kSceneChangeRatio) {
        // Both the stored averages and the locals are reset; otherwise the commit on acceptance
        // would bring the old scene's values back.
        m_ctx.fAbLong = m_ctx.fAbShort = fAbLong = fAbShort = budget;
        m_ctx.SceneChange |= 0x01u;
        // A B frame marks the change but does not become the reference for the new scene.
        if (picType != BrcFrameType::B) {
            m_ctx.SceneChange |= 0x10u;
            m_ctx.eRateSH = eRate;
            m_ctx.dQuantAb = InverseQp(m_ctx.Quant);
            m_ctx.SChPoc = par->DisplayOrder;
            sceneStart = true;
            CODEC_TRACE(JBXV_TRACE_DEBUG, "EncodedOrder %d m_ctx.SceneChange %d, order %d", par->EncodedOrder,
                        m_ctx.SceneChange, par->DisplayOrder);
        }
    }
    if (m_avgWindow != nullptr) {
        frameSizeLim = std::min(frameSizeLim, m_avgWindow->FrameLimit(picType == BrcFrameType::I || sceneStart,
                                                                      m_ctx.bPanic, par->NumRecode));
    }
    // The hard limit is the smallest of the ceiling, the window's limit and the configured frame
    // size.
    if (m_par.maxFrameSizeInBits != 0) {
        frameSizeLim = std::min(frameSizeLim, m_par.maxFrameSizeInBits);
    }
    CODEC_TRACE(JBXV_TRACE_DEBUG, "frameSizeLim %d (%d)", static_cast<int>(frameSizeLim),
                static_cast<int>(m_par.maxFrameSizeInBits));

    bool refused = false;
    mfxStatus result = MFX_ERR_NONE;
    // Soft test, for the first attempt and three recodes; later attempts face just the hard limit,
    // which bounds the retries made for this reason.
    if (par->NumRecode <= 3) {
        const double recodeSize = m_skip.GetRecodeFrameSize(picType, budget, par->NumRecode);
        // The target never falls below one budget. With a budget of 40000 bits at 30 fps, a P
        // frame outside fast motion and without overspend may reach 1200000 bits on its first
        // attempt.
        const double targetSize = std::max(budget, std::min(static_cast<double>(frameSizeLim), recodeSize));
        if (bits > targetSize) {
            const int32_t overTimes = static_cast<int32_t>(bits / targetSize);
            // A frame four times over target widens the range by 4 in fast motion and by 1
            // otherwise.
            const int32_t add = fastMotion ? overTimes : overTimes / 3;
            m_ctx.QuantMax = std::min(m_ctx.QuantMax + add, QuantMaxExt);
            CODEC_TRACE(JBXV_TRACE_DEBUG,
                        "Order: %d, NumRecode %d, BitsPerFrame %.1f, targetSize %.1f, maxSize %.1f, bitsEncoded %d, "
                        "overTimes %d, add %d, quant %d(%d, %d, %d)",
                        par->EncodedOrder, par->NumRecode, budget, targetSize, static_cast<double>(frameSizeLim), bits,
                        overTimes, add, qp, m_ctx.Quant, m_ctx.QuantMin, m_ctx.QuantMax);
            int32_t quantNew = qp;
            if (qp < m_ctx.QuantMax) {
                quantNew = GetNewQP(bits, static_cast<uint32_t>(targetSize), m_ctx.QuantMin, m_ctx.QuantMax, qp,
                                    m_par.quantOffset, std::max(3.0 * par->NumRecode, 3.0), false, true);
                if (quantNew == m_skip.preAverQp) {
                    --quantNew;
                    CODEC_TRACE(JBXV_TRACE_DEBUG, "Recode frame need new Qp, preAverQp %d, quant_new %d",
                                m_skip.preAverQp, quantNew);
                }
            }
            // Refusal makes sense only if a higher QP is available. At the top of the range
            // quantNew equals qp and the frame goes on to the hard test.
            if (quantNew > qp) {
                CODEC_TRACE(JBXV_TRACE_DEBUG, "k %5f, fAbLong %5f, qp %d, new %d, QuantMaxExt %d", bits / targetSize,
                            m_ctx.fAbLong, qp, quantNew, QuantMaxExt);
                // The type's QP is raised here but not lowered. The averages restart at the
                // budget, so sizes from before the jump do not push the QP further.
                if (quantNew > m_ctx.GetCurQP(picType, layer)) {
                    UpdateQPParams(quantNew, picType, m_ctx, m_ctx.QuantMin, m_ctx.QuantMax, layer);
                    m_ctx.fAbLong = m_ctx.fAbShort = fAbLong = fAbShort = budget;
                    m_ctx.dQuantAb = InverseQp(quantNew);
                    m_skip.preAverQp = quantNew;
                }
                CODEC_TRACE(JBXV_TRACE_DEBUG,
                            "Drop this big frame, use new qp encode this frame again! old_qp[%d] new_qp[%d] "
                            "bytes[%d] tims[%d]",
                            qp, quantNew, bits / 8, overTimes);
                result = static_cast<mfxStatus>(SetRecodeParams(MFX_BRC_BIG_FRAME, qp, quantNew, m_ctx.QuantMin, m_ctx.QuantMax, m_ctx,
                                         &status->BRCStatus));
                refused = true;
            }
        }
    }
    // Hard test, reached when the soft test let the frame pass, whatever the number of recodes.
    if (!refused && bits > static_cast<int32_t>(frameSizeLim)) {
        CODEC_TRACE(JBXV_TRACE_DEBUG, "k %5f, fAbLong %5f, qp %d, new %d, QuantMaxExt %d",
                    frameSizeLim != 0 ? static_cast<double>(bits) / frameSizeLim : 0.0, m_ctx.fAbLong, qp,
                    m_ctx.Quant, QuantMaxExt);
        status->BRCStatus = MFX_BRC_BIG_FRAME;
        const int32_t quant = m_ctx.Quant;
        int32_t quantNew = GetNewQP(bits, frameSizeLim, m_ctx.QuantMin, m_ctx.QuantMax, quant, m_par.quantOffset, 3.0,
                                    true, true);
        // The product is positive when the new QP lies beyond both the one used and the type's
        // current one, on the same side. With 30 used and 32 current, 35 is stored but 31 is not.
        if (quantNew != quant && (quantNew - qp) * (quantNew - m_ctx.GetCurQP(picType, layer)) > 0) {
            UpdateQPParams(quantNew, picType, m_ctx, m_ctx.QuantMin, m_ctx.QuantMax, layer);
            m_skip.preAverQp = quantNew;
        }
        CODEC_TRACE(JBXV_TRACE_DEBUG, "SetRecodeParams brcSts[%d] old_qp[%d] new_qp[%d] bytes[%d] qpRage[%d, %d]",
                    status->BRCStatus, quant, quantNew, bits / 8, m_ctx.QuantMin, m_ctx.QuantMax);
        // The QP the frame was refused at, not the one just set: a step up is a plain re-encode,
        // only a refusal at the top of the range is a panic.
        result = static_cast<mfxStatus>(SetRecodeParams(MFX_BRC_BIG_FRAME, quant, quantNew, m_ctx.QuantMin, m_ctx.QuantMax, m_ctx,
                                 &status->BRCStatus));
        refused = true;
    }
    if (refused) {
        // A panic is reported as an ordinary big frame, so the caller sees one kind of refusal.
        if (status->BRCStatus == MFX_BRC_PANIC_BIG_FRAME) {
            CODEC_TRACE(JBXV_TRACE_DEBUG, "Avoid MFX_BRC_BIG_FRAME");
            status->BRCStatus = MFX_BRC_BIG_FRAME;
        }
        // The refusal may have changed the running QP, and the skip model must see it.
        SkipIn();
        return result;
    }

    // The frame is accepted.
    const double period = m_ctx.bToRecode ? (m_ctx.dQuantAb > InverseQp(m_ctx.Quant) ? 16.0 : 25.0)
                                          : m_par.dqAbPeriod;
    if (needUpdateQP) {
        m_ctx.dQuantAb += (InverseQp(m_ctx.Quant) - m_ctx.dQuantAb) / period;
        // Reciprocals reverse the order, so QuantMax gives the lower bound: limits 1 and 51 keep
        // the average between 1.0 and about 0.0196.
        m_ctx.dQuantAb = std::max(InverseQp(m_ctx.QuantMax), std::min(m_ctx.dQuantAb, InverseQp(m_ctx.QuantMin)));
        m_ctx.fAbLong = fAbLong;
        m_ctx.fAbShort = fAbShort;
    }
    // Recognises a cheap frame shown before the scene start but coded after it. It says nothing
    // about the new scene, so the QP update below is skipped.
    const bool oldScene = (m_ctx.SceneChange & 0x10u) != 0 && e2pe < 0.01 && m_ctx.poc < m_ctx.SChPoc &&
                          bits < 1.5 * fAbLong;
    CODEC_TRACE(JBXV_TRACE_DEBUG, "m_ctx.eRate %.1f,  eRate %.1f, e2pe %.3f", m_ctx.eRate, eRate, e2pe);
    // B frames leave the references alone, so their smaller sizes do not distort the next scene
    // test.
    if (picType != BrcFrameType::B) {
        m_ctx.LastNonBFrameSize = static_cast<uint32_t>(bits);
        if (picType == BrcFrameType::I) {
            m_ctx.eRateSH = eRate;
        } else {
            m_ctx.eRate = eRate;
        }
    }
    if (m_avgWindow != nullptr) {
        m_avgWindow->UpdateSlidingWindow(static_cast<uint32_t>(bits), m_ctx.encOrder, m_ctx.bPanic,
                                         picType == BrcFrameType::I || sceneStart, par->NumRecode);
    }
    m_skip.UpdateRateDiff();
    // A frame of 90000 bits against a budget of 40000 adds 50000.
    m_ctx.totalDeviation += bits - budget;
    // UpdateBuffRateDiff reads the model's copy, so it is refreshed first. This happens before
    // negative values are zeroed below, which lets SetSkipLevel see underspending and lower the
    // level.
    m_skip.totalDeviation = m_ctx.totalDeviation;
    ++m_skip.m_brcCount;
    // Must follow UpdateRateDiff, which reads the size of the previously accepted frame from this
    // field.
    m_skip.preBits = bits;
    m_skip.UpdateBuffRateDiff();
    CODEC_TRACE(JBXV_TRACE_DEBUG,
                "-- %d (%d)) Total deviation %.1f, bPanic %d, oldScene %d, bNeedUpdateQP %d, m_ctx.Quant %d, "
                "picType %d",
                par->EncodedOrder, par->DisplayOrder, m_ctx.totalDeviation, m_ctx.bPanic ? 1 : 0, oldScene ? 1 : 0,
                needUpdateQP ? 1 : 0, m_ctx.Quant, static_cast<int>(picType));
    if (needUpdateQP && !oldScene && !m_ctx.bPanic) {
        // Lowers the averaged reciprocal when frames run large: 10% over budget scales it by about
        // 0.89, turning QP 30 into roughly 33.6.
        const double dequantNew = m_ctx.dQuantAb * std::pow(budget / m_ctx.fAbLong, 1.2);
        int32_t quantNew;
        // The count already includes this frame, so the first four accepted after initialisation
        // use the averages and the fifth is the first to use the rate differences.
        if (m_skip.m_brcCount > 4) {
            quantNew = m_skip.GetNextQP(m_ctx.QuantMin, m_ctx.QuantMax);
        } else {
            quantNew = GetNewQPTotal(m_ctx.totalDeviation / m_par.bAbPeriod / budget, dequantNew, m_ctx.QuantMin,
                                     m_ctx.QuantMax, m_ctx.Quant, m_par.bPyr, sceneStart && !m_ctx.bToRecode);
            CODEC_TRACE(JBXV_TRACE_DEBUG,
                        "EncodedOrder %d, totDiv %.1f, bAbPreriod %.3f, dQuantAb %.5f, dequant_new %.5f, quant %d, "
                        "quant_new %d, qp(%d, %d)",
                        par->EncodedOrder, m_ctx.totalDeviation, m_par.bAbPeriod, m_ctx.dQuantAb, dequantNew,
                        m_ctx.Quant, quantNew, m_ctx.QuantMin, m_ctx.QuantMax);
            // Steers the QP into a band derived from the frame limit instead of jumping there; the
            // smaller share of the limit gives the upper end. One frame moves it up by at most
            // three steps or down by two.
            if (maxFrameSizeMode) {
                const bool big = picType == BrcFrameType::I || sceneStart;
                const double f1 = big ? 0.95 : 0.9, f2 = big ? 0.9 : 0.8;
                int32_t qMin = GetNewQP(bits, f1 * m_par.maxFrameSizeInBits, m_ctx.QuantMin, m_ctx.QuantMax,
                                        m_ctx.Quant, m_par.quantOffset, 1.0, false, false);
                int32_t qMax = GetNewQP(bits, f2 * m_par.maxFrameSizeInBits, m_ctx.QuantMin, m_ctx.QuantMax,
                                        m_ctx.Quant, m_par.quantOffset, 1.0, false, false);
                int32_t q = m_ctx.Quant;
                if (q < qMin - 3) {
                    q += 2;
                }
                if (q < qMin) {
                    q += 1;
                } else if (q > qMax + 3) {
                    q -= 2;
                } else if (q > qMax) {
                    q -= 1;
                }
                CODEC_TRACE(JBXV_TRACE_DEBUG, "QuantNewMin %d, QuantNewMax %d, m_ctx.Quant %d, new %d (%d)", qMin,
                            qMax, m_ctx.Quant, q, quantNew);
                quantNew = Clamp(q, m_ctx.QuantMin, m_ctx.QuantMax);
            }
        }
        // Passes layer 0, whereas the refusals above pass the frame's own layer.
        UpdateQPParams(quantNew, picType, m_ctx, m_ctx.QuantMin, m_ctx.QuantMax, 0);
        // GetNextQP takes its next step from this value.
        m_skip.preAverQp = quantNew;
    }
    m_ctx.bToRecode = false;
    // Cheap frames build no credit for later ones; between updates only skipped frames take the
    // deviation below zero.
    if (m_ctx.totalDeviation < 0) {
        m_ctx.totalDeviation = 0;
    }
    // Comes last so the skip model picks up the zeroed deviation and the new QP.
    SkipIn();
    return MFX_ERR_NONE;
}

// Asking advances the cadence, so call it once per frame. A true answer must be followed by
// DoSkipThisFrame when the frame is dropped. Before initialisation it answers false, so frames are
// encoded.
bool JbxExtBRC::IsSkipThisFrame()
{
    std::lock_guard<std::mutex> lock(m_brcMutex);
    if (!m_bInit) {
        CODEC_ERR("m_bInit %d, not ready yet", 0);
        return false;
    }
    SkipIn();
    bool skip = m_skip.IsSkipThisFrame();
    SkipOut();
    return skip;
}

// The repaid budget and lowered QP are copied back to m_ctx, where the next Update and
// GetFrameCtrl find them.
void JbxExtBRC::DoSkipThisFrame()
{
    std::lock_guard<std::mutex> lock(m_brcMutex);
    if (!m_bInit) {
        CODEC_ERR("m_bInit %d, not ready yet", 0);
        return;
    }
    SkipIn();
    m_skip.DoSkipThisFrame();
    SkipOut();
    CODEC_TRACE(JBXV_TRACE_DEBUG,
                "skip %lld, brc %lld, MotionState %d, pageSkipCount %d, pageSkipTarget %d, SkipLevel %d, "
                "BitsPerFrame %.1f, totalDiv %.1f, Quant %d, preAverQp %d",
                static_cast<long long>(m_skip.m_skipCount), static_cast<long long>(m_skip.m_brcCount),
                m_skip.m_fastMotionState ? 1 : 0, m_skip.pageSkipCount, m_skip.pageSkipTarget, m_skip.SkipLevel,
                m_skip.bitsPerFrame, m_ctx.totalDeviation, m_ctx.Quant, m_skip.preAverQp);
}

// Answers false before initialisation, although a freshly initialised controller starts in fast
// motion.
bool JbxExtBRC::GetFastMotionState()
{
    std::lock_guard<std::mutex> lock(m_brcMutex);
    if (!m_bInit) {
        CODEC_ERR("m_bInit %d, not ready yet", 0);
        return false;
    }
    return m_skip.m_fastMotionState;
}

void JbxExtBRC::SetFastMotionState(bool state)
{
    std::lock_guard<std::mutex> lock(m_brcMutex);
    if (!m_bInit) {
        CODEC_ERR("m_bInit %d, not ready yet", 0);
        return;
    }
    // Supplies the frame rate that decides how long requests are ignored. No SkipOut is needed,
    // because the call changes just the model's own flag.
    SkipIn();
    m_skip.SetFastMotionState(state);
}

// Returns a copy made under the lock, so the fields agree with each other but may be outdated as
// soon as the caller reads them.
JbxBrcCtx JbxExtBRC::Ctx()
{
    std::lock_guard<std::mutex> lock(m_brcMutex);
    return m_ctx;
}

BrcSkipModel JbxExtBRC::Skip()
{
    std::lock_guard<std::mutex> lock(m_brcMutex);
    return m_skip;
}

JbxBRCParams JbxExtBRC::Params()
{
    std::lock_guard<std::mutex> lock(m_brcMutex);
    return m_par;
}

bool JbxExtBRC::IsInit()
{
    std::lock_guard<std::mutex> lock(m_brcMutex);
    return m_bInit;
}

namespace {

// The handle must be the pointer stored by JbxExtBrcFillBuffer; a cast from void cannot verify it.
JbxExtBRC *Self(mfxHDL pthis)
{
    return static_cast<JbxExtBRC *>(pthis);
}

// oneVPL calls these from its encoding thread; no exception may leave them.
template <typename Work>
mfxStatus Forward(mfxHDL pthis, Work &&work)
{
    if (pthis == nullptr) {
        return MFX_ERR_NULL_PTR;
    }
    try {
        return work(Self(pthis));
    } catch (...) {
        CODEC_ERR("external BRC callback failed by exception");
        return MFX_ERR_UNKNOWN;
    }
}

mfxStatus MFX_CDECL BrcInit(mfxHDL pthis, mfxVideoParam *par)
{
    return Forward(pthis, [&](JbxExtBRC *b) { return b->Init(par); });
}

mfxStatus MFX_CDECL BrcReset(mfxHDL pthis, mfxVideoParam *par)
{
    return Forward(pthis, [&](JbxExtBRC *b) { return b->Reset(par); });
}

// Leaves the controller alone. Its lifetime belongs to its creator, and DestroyController in the
// registration code deletes it.
mfxStatus MFX_CDECL BrcClose(mfxHDL pthis)
{
    return pthis == nullptr ? MFX_ERR_NULL_PTR : MFX_ERR_NONE;
}

mfxStatus MFX_CDECL BrcGetFrameCtrl(mfxHDL pthis, mfxBRCFrameParam *par, mfxBRCFrameCtrl *ctrl)
{
    return Forward(pthis, [&](JbxExtBRC *b) { return b->GetFrameCtrl(par, ctrl); });
}

mfxStatus MFX_CDECL BrcUpdate(mfxHDL pthis, mfxBRCFrameParam *par, mfxBRCFrameCtrl *ctrl, mfxBRCFrameStatus *status)
{
    return Forward(pthis, [&](JbxExtBRC *b) { return b->Update(par, ctrl, status); });
}

} // namespace

// Overwrites the whole buffer, including whatever it held before. The buffer borrows the
// controller, which must outlive its use by oneVPL.
void JbxExtBrcFillBuffer(mfxExtBRC &buffer, JbxExtBRC *brc)
{
    buffer = mfxExtBRC{};
    buffer.Header.BufferId = MFX_EXTBUFF_BRC;
    buffer.Header.BufferSz = sizeof(mfxExtBRC);
    buffer.pthis = brc;
    buffer.Init = BrcInit;
    buffer.Reset = BrcReset;
    buffer.Close = BrcClose;
    buffer.GetFrameCtrl = BrcGetFrameCtrl;
    buffer.Update = BrcUpdate;
}

JbxExtBRC *JbxExtBrcOf(const mfxExtBRC *buffer)
{
    // The id marks any external controller, so the callback address is compared as well; a match
    // shows that the buffer was filled here and that pthis has the expected type.
    if (buffer == nullptr || buffer->Header.BufferId != MFX_EXTBUFF_BRC || buffer->GetFrameCtrl != BrcGetFrameCtrl) {
        return nullptr;
    }
    return Self(buffer->pthis);
}
