// The sequence parameters of the external bit-rate controller, read from a oneVPL encode
// parameter block (its rate fields and the coding-option buffers), and what a change of them
// asks of a running controller.
#ifndef H264HE_BRC_PARAMS_H
#define H264HE_BRC_PARAMS_H

#include <vpl/mfxstructures.h>

#include <cstdint>

struct JbxBRCParams {
    uint16_t method = 0;
    uint16_t bRec = 0;
    uint16_t HRDConformance = 0;
    uint16_t bPanic = 0;
    uint16_t WinBRCSize = 0;
    uint16_t WinBRCMaxAvgKbps = 0;
    uint32_t targetbps = 0;
    uint32_t maxbps = 0;
    uint32_t maxFrameSizeInBits = 0;
    double frameRate = 0;
    double maxInputBitsPerFrame = 0;
    double inputBitsPerFrame = 0;
    uint16_t chromaFormat = 0;
    uint16_t bitDepthLuma = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    bool bPyr = false;
    uint16_t gopPicSize = 0;
    uint16_t gopRefDist = 0;
    double dqAbPeriod = 0;
    double bAbPeriod = 0;
    double fAbPeriodLong = 0;
    double fAbPeriodShort = 0;
    int32_t quantOffset = 0;
    int32_t quantMaxP = 0, quantMinP = 0, quantMaxI = 0, quantMinI = 0, quantMaxB = 0, quantMinB = 0;

    // 0, or -2 (null), -16 (method or frame rate unusable).
    mfxStatus Init(const mfxVideoParam *par);
    // Which resets the new parameters ask for; -14 when they cannot apply to a running controller.
    mfxStatus GetBRCResetType(const mfxVideoParam *par, bool &brcReset, bool &windowReset) const;
};

// The extension buffer of the given id in par, or null.
mfxExtBuffer *BrcFindExtBuffer(const mfxVideoParam &par, mfxU32 id);

#endif
