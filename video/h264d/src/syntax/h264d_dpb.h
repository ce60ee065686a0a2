// The decoded-picture buffer: num_ref_frames + 1 frame stores, each with one block holding the
// three bordered planes of a picture.
#ifndef H264D_DPB_H
#define H264D_DPB_H

#include <cstdint>

namespace h264d {

constexpr int kMaxFrameStores = 17;
constexpr int32_t kLumaBorder = 32;
constexpr int32_t kChromaBorder = 16;
constexpr int32_t kMbInfoBytes = 6;

// Status bits of a frame store.
constexpr int32_t kFsOutputDone = 1;
constexpr int32_t kFsNotForReference = 2;
constexpr int32_t kFsFree = kFsOutputDone | kFsNotForReference;
constexpr int32_t kMarked = 3;  // reference mark and long-term mark

struct FrameStore;

// The part of a frame store that reference lists and the output point at.
struct StorablePicture {
    uint8_t *y;
    uint8_t *cb;
    uint8_t *cr;
    int32_t isReference;
    int32_t isLongTerm;
    int32_t picNum;
    int32_t longTermPicNum;
    int32_t width;
    int32_t height;
    int32_t pitch;
    int32_t frameNum;
    int32_t frameNumWrap;
    int32_t longTermFrameIdx;
    int32_t poc;
    int32_t widthInMbs;
    int32_t heightInMbs;
    uint8_t *spare;      // always null
    uint8_t *mbInfo;     // 6 bytes per macroblock
    int32_t reserved;
    FrameStore *owner;
};

struct FrameStore {
    uint8_t *buffer;     // the planes, 64-byte aligned at the store's place in a page
    uint8_t *rawBase;    // the raw allocation behind buffer (the one freed)
    int32_t refMark;
    int32_t longTermMark;
    int32_t status;
    StorablePicture pic;
};

struct Dpb {
    int32_t totalBytes;
    int32_t allocatedBytes;
    int32_t size;        // num_ref_frames + 1
    FrameStore *fs[kMaxFrameStores];
};

inline bool ShortTermRef(const FrameStore *fs)
{
    return fs->refMark == kMarked && fs->longTermMark == 0;
}

inline bool LongTermRef(const FrameStore *fs)
{
    return fs->longTermMark == kMarked;
}

// Calls fn for every frame store in use, in table order.
template <typename Fn>
void ForEachStore(Dpb *dpb, Fn fn)
{
    for (int32_t i = 0; i < dpb->size; i++) {
        if (dpb->fs[i] != nullptr) {
            fn(dpb->fs[i]);
        }
    }
}

struct DecObj;
struct Common;
struct SliceHeader;

// Bytes of one bordered picture of widthInMbs x heightInMbs macroblocks.
inline int64_t PictureBlockBytes(int32_t widthInMbs, int32_t heightInMbs)
{
    return int64_t{3} * (16 * widthInMbs + 2 * kLumaBorder) * (16 * heightInMbs + 2 * kLumaBorder) / 2;
}

// Picture order count of the current picture (types 0, 1 and 2).
uint32_t DecodePoc(DecObj *ctx);

// A new picture: every store freed at an IDR, the current store chosen (given blocks when it
// has none: a store keeps its own from one picture to the next), its order count, and its
// set-up as a reference or not.
uint32_t DpbInitBuffer(Common *common);
uint32_t DpbInitBufferRealloc(DecObj *ctx, Common *common);
// Fresh sample and macroblock-information blocks of the current picture size for a store (its
// old ones freed); the store is left as it was when they cannot be had.
uint32_t DpbStoreRealloc(DecObj *ctx, Common *common, FrameStore *fs);
void DpbInitPic(DecObj *ctx, int32_t frameNum);
uint32_t NewPicture(DecObj *ctx);

// Reference marking after the picture, then the order-count predecessors and the dropping of
// older pictures that wait for output.
uint32_t StorePicInDpb(DecObj *ctx, Common *common);
uint32_t AdaptiveMemoryMarking(Common *common, Dpb *dpb, const SliceHeader &slice);
// The marking steps one by one. Unmarking is of every store but except; the short-term
// reference with the smallest FrameNumWrap (first in table order on ties) goes first.
void UnmarkForReference(Dpb *dpb, const FrameStore *except);
void UnmarkLongTermFrameForReferenceByFrameIdx(Dpb *dpb, int32_t longTermFrameIdx, const FrameStore *except);
FrameStore *OldestShortTerm(Dpb *dpb, const FrameStore *except);
uint32_t SlidingWindowProcess(Dpb *dpb, const FrameStore *current, int32_t numRefFrames);
void MemMgrCtrlOp1(Dpb *dpb, int32_t picNumX);
void MemMgrCtrlOp2(Dpb *dpb, int32_t longTermPicNum);
void MemMgrCtrlOp3(Dpb *dpb, int32_t picNumX, int32_t longTermFrameIdx);
void MemMgrCtrlOp4(Common *common, Dpb *dpb, int32_t maxLongTermFrameIdxPlus1);
// Leaves the current picture's frame_num and order count as they are.
void MemMgrCtrlOp5(Common *common, Dpb *dpb);
void MemMgrCtrlOp6(Common *common, Dpb *dpb, int32_t longTermFrameIdx);
// Inserts a frame for every frame_num skipped between the previous reference picture and the
// current slice (at most num_ref_frames of them: earlier ones would leave the window again),
// each a short-term reference never output, its samples those of the latest reference before
// the gap (mid-grey when there is none), so that a picture predicting from a lost one shows the
// last picture that arrived and the reference indices after the gap mean what the sender meant.
uint32_t FillFrameNumGap(DecObj *ctx, Common *common);
void EndOfPicture(DecObj *ctx);
// The picture a completed picture returns: its store's index and whether it is no longer a
// reference.
uint32_t GetDecodeOutput(DecObj *ctx, int32_t *index, int32_t *unreferenced, StorablePicture **pic);

// List 0 of the current slice.
int32_t ref_list_init(DecObj *ctx);
void SortPicByPicNum(StorablePicture **list, int32_t count);
void long_term_store_by_frame_num(StorablePicture **list, int32_t count);
StorablePicture *GetShortTermPic(Common *common, int32_t picNum);
StorablePicture *GetLongTermPic(Common *common, int32_t longTermPicNum);
uint32_t reorder_short_term(DecObj *ctx, int32_t picNum, int32_t *index);
uint32_t ReorderLongTerm(DecObj *ctx, int32_t longTermPicNum, int32_t *index);
uint32_t reorder_list(DecObj *ctx);
uint32_t reorder_ref_list(DecObj *ctx);
// GetRefPic, the picture of a ref_idx, is inline beside the decoder record.

uint32_t FrameReset(DecObj *ctx, int32_t widthInMbs, int32_t heightInMbs, bool reallocate);
uint32_t ConfigureSequence(DecObj *ctx, Common *common, bool withBorder);
uint32_t InitDpb(DecObj *ctx, Common *common, bool withBorder);
void CleanupDpb(DecObj *ctx, Common *common);
void UnmarkFrameStore(FrameStore *fs);
// Points the picture record's planes into the frame store's block.
void SetPlanePointers(FrameStore *fs, int32_t widthInMbs, int32_t heightInMbs);
// Where the sample block of store index of stores begins within a page: the stores are spread
// evenly over it (see AllocStoreSamples).
int32_t StorePageOffset(int32_t index, int32_t stores);
// A sample block of blockBytes for store index (its buffer and rawBase set; the old block, if
// any, is the caller's to free). Returns false when the memory cannot be had.
bool AllocStoreSamples(DecObj *ctx, FrameStore *fs, int32_t index, int32_t blockBytes);

}  // namespace h264d

#endif
