// Three temporal layers of the external rate controller: the layer of each P picture in a cycle
// of four, the layers' shares of the bit rate, opening and closing of the per-layer control, and
// the per-layer feedback windows.
#ifndef H264SE_TEMPORAL_LAYERS_H
#define H264SE_TEMPORAL_LAYERS_H

#include <cstdint>

constexpr uint32_t kRcLayers = 3;
constexpr uint32_t kRcLayerWindow = 4;
constexpr uint32_t kRcLayerOpenAfter = 20; // calm P decisions before the control opens

/* One layer's state, 16 signed words. */
struct tagExtRcLayerParam {
    int32_t lastQp;
    int32_t lastBits;
    int32_t frameCnt;
    int32_t acc; /* window error that left the window */
    int32_t bits[kRcLayerWindow];
    int32_t tar[kRcLayerWindow];
    int32_t target; /* per-picture budget */
    int32_t curRateDiff;
    int32_t preRateDiff;
    int32_t prePreRateDiff;
};
static_assert(sizeof(tagExtRcLayerParam) == 16 * 4, "16 words");

/* Feedback reference types. */
enum DoruRcRefType : uint32_t {
    DORU_REF_INTRA = 0,
    DORU_REF_LAYER0 = 2,
    DORU_REF_LAYER1 = 3,
    DORU_REF_LAYER2 = 5,
    DORU_REF_P = 6,
};

struct ExtRcLayerState {
    bool layerCtrlOpen;
    uint32_t openCnt;
    uint32_t svcCnt;
    uint32_t svcSkipCnt;
    uint32_t svcPos;
    uint32_t curLayer;
    tagExtRcLayerParam layer[kRcLayers];
};

/* The layers' per-picture budgets: 30 %, 25 % and 45 % of the rate over a quarter, a quarter and
 * a half of the pictures. */
void SetLayerBudgets(ExtRcLayerState &s, uint32_t bitRate, uint32_t frameRate);
/* An I decision starts the cycle again. */
void ResetLayerCycle(ExtRcLayerState &s);
/* The layer of the next P picture (after an I picture: 2, 1, 2, 0, ...). */
void FindSVClayer(ExtRcLayerState &s);
/* A picture the skip table turned into a discard: the next one gets the same layer. */
void SkipLayerPicture(ExtRcLayerState &s);
/* Opens the per-layer control after more than 20 P decisions at skip level 0 (the stream's
 * accumulated error shared out over the layers); closes it when the window error W passes 20
 * picture budgets. */
void JudgeIsOpenLayerCtrl(ExtRcLayerState &s, uint32_t skipLevel, int64_t bufErrAcc, int64_t w,
                          uint32_t tarAverBits);
/* Feedback of one encoded picture into its layer. */
void SetRcLayerInfo(ExtRcLayerState &s, uint32_t refType, uint32_t preBits, uint32_t qp, bool isSkip,
                    bool frameRateReduced);
/* The layer's accumulated error plus its window's error over the entries with bits. */
int64_t LayerWindowError(const tagExtRcLayerParam &l);

#endif
