// The page-change detector of screen content: samples six row strips and six column strips of
// each picture's luma, classifies the change from the previous picture (static, move, page,
// scroll), keeps the per-second class statistics of the last 15 seconds and lowers the encode
// frame rate after a page turn or scroll in document-like content.
#ifndef H264SE_PAGE_DETECTION_H
#define H264SE_PAGE_DETECTION_H

#include <cstddef>
#include <cstdint>
#include <memory>

/* Class of a picture's change from the previous one. */
enum JbxvEncMotionType : uint32_t {
    MOTION_NONE = 0,
    MOTION_STATIC = 1,
    MOTION_MOVE = 2,
    MOTION_PAGE = 3,
    MOTION_SCROLL = 4,
    MOTION_INVALID = 5,
};

/* One picture as the rate controller sees it; only luma is sampled. */
struct RcFrameInfo {
    uint32_t width;
    uint32_t height;
    uint32_t compressMode;
    uint32_t pixelFormat;
    uint32_t dynamicRange;
    uint32_t stride[3];
    uint64_t planeAddr[3];
};
static_assert(sizeof(RcFrameInfo) == 56, "eight words, then three 64-bit plane addresses");
static_assert(offsetof(RcFrameInfo, planeAddr) == 32, "plane addresses after the strides");

/* The detector's answer for one picture. */
struct JbxvChangeDetectResult {
    uint8_t isPageMove;
    uint8_t isPageChange;
    uint8_t PageChangePlus; /* 1: document-like content */
    uint8_t isPageScroll;
    uint8_t reserved;
    uint8_t isDiscardImg;
    uint32_t modifyEncFr;
    uint32_t motionType;
};
static_assert(sizeof(JbxvChangeDetectResult) == 16, "six bytes, two words");
static_assert(offsetof(JbxvChangeDetectResult, modifyEncFr) == 8, "frame rate after the byte flags");

constexpr uint32_t kPageStripBytes = 49152;
constexpr uint32_t kPageStripCount = 6;
constexpr uint32_t kPageRingSize = 900;
constexpr uint32_t kPageShareRing = 60;
constexpr uint32_t kPageWindows = 15;
/* Pictures below these sizes (or with a luma stride below the width) are not sampled. */
constexpr uint32_t kPageMinWidth = 96, kPageMinHeight = 32;

/* One strip: its header and samples. */
struct JbxvStripRecord {
    uint32_t lumOffset;
    uint32_t cbOffset;
    uint32_t crOffset;
    uint32_t width;
    uint32_t height;
    uint32_t stride1;
    uint32_t stride2;
    uint8_t luma[kPageStripBytes];
};

/* Two slots of six strips; curSlot flips each time a picture is stored. */
struct JbxvEncMotionInfo {
    uint32_t curSlot;
    JbxvStripRecord slot[2][kPageStripCount];
};

/* One strip pair under comparison. */
struct JbxvEncImgCompare {
    const uint8_t *lum1;
    const uint8_t *cb1;
    const uint8_t *cr1;
    const uint8_t *lum2;
    const uint8_t *cb2;
    const uint8_t *cr2;
    uint32_t stride1;
    uint32_t stride2;
    uint32_t PieceWidthInMB;
    uint32_t PieceHeightInMB;
    uint32_t DifMBNum;
    uint32_t PieceSadSum;
};

/* Column-search counts of one picture. */
struct JbxvMbDirection {
    uint32_t zeroNum;
    uint32_t notFindNum;
    uint32_t posNum;
    uint32_t negNum;
    int32_t posDistDiff;
    int32_t negDistDiff;
};

class ExtRcPageDetection {
public:
    /* Null when the sample buffers cannot be had. */
    static std::unique_ptr<ExtRcPageDetection> Create(uint32_t id);
    explicit ExtRcPageDetection(uint32_t id);
    ~ExtRcPageDetection();
    ExtRcPageDetection(const ExtRcPageDetection &) = delete;
    ExtRcPageDetection &operator=(const ExtRcPageDetection &) = delete;
    bool Allocated() const { return m_rowKept != nullptr; }

    void InitParams();
    int InitPageDetection(uint32_t frameRate, uint32_t picMbNum);
    void SetFramerate(uint32_t fps);
    /* The per-picture step; returns the picture's class. */
    uint32_t GetPageChangeResult(const RcFrameInfo *info, JbxvChangeDetectResult *result);
    void ForceDiscardImg();

    /* The per-picture step without drop decision or result. */
    void DoPageChange(const RcFrameInfo &info);
    void ReturnPageDetectionResult(JbxvChangeDetectResult *result) const;
    static bool IsFrameDiscard(uint32_t frameRate, uint32_t encFr, uint32_t n);
    /* Sum of pixel differences above skip (2 rows; 4 columns: at least 4) of one 16x16 block;
     * the second picture's pixels go to the histogram when asked. */
    uint32_t CalcMBDiff(const uint8_t *a, uint32_t strideA, const uint8_t *b, uint32_t strideB, uint32_t minDiff,
                        bool histogram);
    /* The share of the two most frequent sampled luma values into the share ring. */
    void Histogram();
    void QuitPageTurnMode(uint32_t type);
    /* Formats the debug dump; returns it. */
    const char *GetPageDetectInfo();

    /* State the rate controller and the tests read. */
    uint32_t FrameRate() const { return m_frameRate; }
    uint32_t ModifyEncFr() const { return m_modifyEncFr; }
    uint32_t DiscardNum() const { return m_discardNum; }
    uint32_t FrameNum() const { return m_frameNum; }
    bool PageDectOpen() const { return m_isPageDectOpen; }
    bool ScrollDectOpen() const { return m_isScrollDectOpen; }
    bool MoveVideo() const { return m_bIsMoveVideo; }
    bool PageTurnMode() const { return m_pageTurnMode; }
    bool ScrollMode() const { return m_scrollMode; }
    bool ReduceEncFr() const { return m_reduceEncFr; }
    uint32_t PageMoveCnt() const { return m_pageMoveCnt; }
    uint32_t SceneCount(uint32_t seconds, uint32_t type) const { return m_sceneCnt[seconds][type]; }
    /* The share of the two most frequent luma values in the last picture's search. */
    uint32_t LastShare() const
    {
        return m_shareRing[(m_detectIdx + kPageRingSize - 1) % kPageRingSize % kPageShareRing];
    }
    const JbxvMbDirection &Direction() const { return m_dir; }
    const int32_t *MbDist() const { return m_mbDist; }
    const JbxvEncImgCompare &Compare(uint32_t i) const { return m_cmp[i]; }

private:
    uint32_t BlockDiff(const uint8_t *a, uint32_t strideA, const uint8_t *b, uint32_t strideB, uint32_t minDiff,
                       uint32_t stopAt);
    void AddToHistogram(const uint8_t *b, uint32_t strideB);
    void CopyRowStrips(const RcFrameInfo &info, JbxvEncMotionInfo &buf);
    void CopyImgToCompare(const RcFrameInfo &info);
    int PrepareRowCompare(JbxvEncMotionInfo &buf, uint32_t i);
    uint32_t ClassifyRowStrip(JbxvEncImgCompare &cmp);
    uint32_t RowClass(JbxvEncMotionInfo &buf);
    int32_t CalcMBDist(uint32_t i);
    void CountMbDirectionNum();
    uint32_t IdentifyImgMotion(JbxvEncMotionInfo &rows);
    uint32_t IdentifyImgByPiece(uint32_t rowClass);
    void DectionSwitch();
    void UpdateSceneChgState(uint32_t t);
    void DetectImgMotion(uint32_t t);
    void ProcessMotionPage();
    void ProcessMotionScroll();
    void AutoModifyAuxEncFr();

    uint32_t m_id;
    uint32_t m_picMbNum = 0;
    // Rate and flag block, cleared together.
    uint32_t m_frameRate = 0;
    uint32_t m_modifyEncFr = 0;
    uint32_t m_auxEncLowFr = 1;
    uint32_t m_lowFrTime = 1;
    uint32_t m_cntInLowFr = 0;
    uint32_t m_frameNum = 0;
    uint32_t m_discardNum = 0;
    uint32_t m_pageMoveCnt = 0;
    uint32_t m_staticCnt = 0;
    uint32_t m_motionType = MOTION_NONE;
    bool m_reduceEncFr = false;
    bool m_discardImg = false;
    bool m_scrollLowFr = false;
    bool m_scrollMode = false;
    bool m_pageLowFr = false;
    bool m_pageTurnMode = false;
    bool m_detectPage = false;
    bool m_isPageMove = false;
    bool m_isPageScroll = false;
    bool m_isPageChange = false;
    // Switches and content judgement.
    bool m_isPageDectOpen = false;
    bool m_isScrollDectOpen = false;
    bool m_bIsMoveVideo = true;
    // Row-strip thresholds, set when the first row-strip pair is prepared.
    bool m_thresholdsSet = false;
    uint32_t m_mbDiffThr = 0, m_bigMbDiffThr = 0, m_minDifMbNum = 0, m_pageMbNum = 0;
    // Statistics, never reset.
    uint32_t m_detectIdx = 0;
    uint8_t m_ring[kPageRingSize] = {};
    uint32_t m_sceneCnt[kPageWindows + 1][MOTION_INVALID + 1] = {};
    uint32_t m_hist[256] = {};
    uint32_t m_histSamples = 0;
    uint32_t m_shareRing[kPageShareRing] = {};
    int32_t m_mbDist[kPageStripCount] = {};
    JbxvMbDirection m_dir = {};
    JbxvEncImgCompare m_cmp[2 * kPageStripCount] = {};
    std::unique_ptr<JbxvEncMotionInfo> m_rowKept, m_rowDropped, m_columns, m_spare;
    char m_auxPageParam[3072] = {};
};

#endif
