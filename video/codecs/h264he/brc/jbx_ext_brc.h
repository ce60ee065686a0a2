// The external bit-rate controller oneVPL's H.264 encoder asks for each frame's QP and tells each
// encoded frame's size, with the frame-skipping extension the encoder core asks before it encodes
// an input frame. It reaches oneVPL through an "EBRC" extension buffer whose callbacks forward to
// the object.
#ifndef H264HE_JBX_EXT_BRC_H
#define H264HE_JBX_EXT_BRC_H

#include <vpl/mfxbrc.h>

#include <cstdint>
#include <memory>
#include <mutex>

#include "avg_bitrate.h"
#include "brc_math.h"
#include "brc_params.h"
#include "brc_skip.h"

// The running state, in the record's order (the QP part is shared with the QP operations).
struct JbxBrcCtx : BrcFrameCtx {
    uint32_t encOrder = 0;
    uint32_t poc = 0;
    uint32_t SceneChange = 0;
    uint32_t SChPoc = 0;
    uint32_t LastIEncOrder = 0;
    uint32_t LastNonBFrameSize = 0;
    double fAbLong = 0;
    double fAbShort = 0;
    double dQuantAb = 0;
    double totalDeviation = 0;
    double eRate = 0;
    double eRateSH = 0;
};

// I for the I or IDR bits, P for the P bit or a reference at layer 0 (or without B frames), else B.
BrcFrameType GetFrameType(uint32_t frameTypeBits, uint32_t layer, uint32_t gopRefDist);

class JbxExtBRC {
public:
    // frameSizeCeiling: bits no single frame can exceed (the encoder's bitstream capacity).
    explicit JbxExtBRC(uint64_t frameSizeCeiling) : m_frameSizeCeiling(frameSizeCeiling) {}

    mfxStatus Init(mfxVideoParam *par);
    mfxStatus Reset(mfxVideoParam *par);
    mfxStatus GetFrameCtrl(mfxBRCFrameParam *par, mfxBRCFrameCtrl *ctrl);
    mfxStatus Update(mfxBRCFrameParam *par, mfxBRCFrameCtrl *ctrl, mfxBRCFrameStatus *status);

    bool IsSkipThisFrame();
    void DoSkipThisFrame();
    bool GetFastMotionState();
    void SetFastMotionState(bool state);

    // Copies for the tests and the traces, taken under the lock.
    JbxBrcCtx Ctx();
    BrcSkipModel Skip();
    JbxBRCParams Params();
    bool IsInit();
    uint64_t FrameSizeCeiling() const { return m_frameSizeCeiling; }

private:
    // The skip model shares the frame budget, the deviation and the QP with the running state.
    void SkipIn();
    void SkipOut();
    void LimitsOf(BrcFrameType type, int32_t &minQp, int32_t &maxQp) const;
    void CarryQuant(int32_t quant);
    mfxStatus InitLocked(mfxVideoParam *par);

    JbxBRCParams m_par;
    bool m_bInit = false;
    JbxBrcCtx m_ctx;
    std::unique_ptr<AVGBitrate> m_avgWindow;
    int32_t QuantMaxExt = 0;
    BrcSkipModel m_skip; // m_skipCount .. m_pageSkipFlag
    std::mutex m_brcMutex;
    const uint64_t m_frameSizeCeiling;
};

// Bits of the task bitstream of the encoder core: nothing larger can be delivered.
constexpr uint64_t kJbxBrcFrameSizeCeiling = 1500000ull * 8;

// Fills an "EBRC" buffer whose callbacks forward to brc (Close has no work).
void JbxExtBrcFillBuffer(mfxExtBRC &buffer, JbxExtBRC *brc);
// The controller an "EBRC" buffer points at, or null.
JbxExtBRC *JbxExtBrcOf(const mfxExtBRC *buffer);

#endif
