// The decoder context: everything one decoder keeps, reached only by the thread driving it.
#ifndef H264D_CONTEXT_H
#define H264D_CONTEXT_H

#include <cstdint>

#include "h264d_kernels.h"
#include "iqv264d.h"
#include "mb/h264d_mb_layer.h"
#include "syntax/h264d_bitstream.h"
#include "syntax/h264d_dpb.h"
#include "syntax/h264d_dequant.h"
#include "syntax/h264d_mb.h"
#include "syntax/h264d_mm.h"
#include "syntax/h264d_nal.h"
#include "syntax/h264d_param_sets.h"

namespace h264d {

constexpr uint32_t kDecObjMagic = 0x11335577;
constexpr int kMaxListEntries = 33;
// No picture behind a quadrant (intra, or an index with no picture).
constexpr uint8_t kNoRefIdentity = 0xFF;

// Decoding state shared by the NAL, parameter-set, slice-header, picture-order and buffer
// layers.
struct Common {
    int32_t spsSeen;
    int32_t ppsSeen;
    NalFields nal;
    FrameStore *currentFs;
    StorablePicture *currentPic;
    int32_t newPicture;
    int32_t log2MaxFrameNum;
    int32_t frameNum;
    int32_t prevRefFrameNum;
    int32_t lastFrameNum;
    int32_t maxPicOrderCntLsb;
    int32_t prevPicOrderCntMsb;
    int32_t prevPicOrderCntLsb;
    int32_t picOrderCntMsb;
    int32_t prevFrameNumOffset;
    int32_t frameNumOffset;
    int32_t hadMmco5;             // the current picture carried memory_management_control_operation 5
    int32_t topFieldOrderCnt;
    int32_t bottomFieldOrderCnt;
    int32_t picOrderCnt;
    int32_t sliceGroupChangeRate;
    int32_t maxLongTermFrameIdx;  // -1: no long-term frame indices
    int32_t pictureBytes;         // one picture without border
    int32_t borderBytes;          // the border of one picture
    uint8_t *sliceGroupMap;       // 8 bytes per macroblock, all zero
    int32_t flush;
    Dpb *dpb;
};

// The arithmetic decoder of a CABAC slice: the offset kept scaled by 2^17 with the input bits
// not yet consumed below it, refilled two bytes at a time.
struct CabacEngine {
    uint8_t states[460];
    int32_t low;
    int32_t range;
    const uint8_t *start;
    int32_t pos;      // next input byte, as an index from start
    int32_t size;     // bytes of arithmetic-coded data
    int32_t overrun;
};

struct DecObj {
    void *userData;
    uint32_t magic;
    IQV264D_LOG_FXN logFxn;
    Bitstream *bitstream;
    Common *common;
    Sps *sps_list[kMaxSps];
    Pps *pps_list[kMaxPps];
    MmRecord mm;

    // Picture geometry the buffers are configured for.
    int32_t lumaWidth;
    int32_t lumaHeight;
    int32_t lumaPitch;
    int32_t chromaWidth;
    int32_t chromaHeight;
    int32_t chromaPitch;
    int32_t widthInMbs;
    int32_t heightInMbs;
    int32_t picMbCount;
    int32_t configuredNumRefFrames;

    uint64_t pictureCount;
    MbRecord *mbRecords;
    int32_t listLength[2];
    StorablePicture *refList[2][kMaxListEntries];
    int32_t sliceCount;
    SliceHeader slice;
    Sps *activeSps;
    Pps *activePps;
    int32_t nextMb;   // after the last decoded slice, -1 after an IDR NAL unit
    int32_t curMb;
    MbState mb;
    BlockLayout blocks;        // rebuilt at every slice header for the current pitches
    DequantTables dequant;
    IQV264D_OUTARGS outTemplate;
    uint32_t cpuFlags;
    H264dKernelTable kernels;  // chosen once per decoder from the processor's flags
    int32_t freeze;
    int32_t waiting;

    // The macroblock layer's own state beyond the specified members.
    CabacEngine cabac;
    // Per macroblock and quadrant: the picture predicted from, as its frame store's place in the
    // buffer (kNoRefIdentity for none), one byte each so that a picture's table is a few per cent
    // of its records (a pointer each was 32 bytes a macroblock written and read back).
    uint8_t (*refIdentity)[4];
    int32_t refIdentityCount;
    // The same identity by reference index as a byte (an intra quadrant's -1 is 255): that of
    // each entry of the slice's list 0, kNoRefIdentity for every other value.
    uint8_t refIdentityOf[256];
    NalScratch nalScratch;  // the copies of units with emulation-prevention bytes
    int32_t pictureConcealed;  // a macroblock of the current picture was concealed
    int32_t sliceConcealed;
    int32_t pictureStarted;    // the current picture has decoded macroblocks and is not complete
    // Macroblock rows of the current picture already through the loop filter, and whether rows
    // may still be filtered while the picture is decoded (not after a slice went back).
    int32_t deblockedRows;
    int32_t deblockAsDecoded;
    // Macroblock rows of the current picture whose border is filled (from the top, with the
    // rows above the picture once it is above 0).
    int32_t borderedRows;
    // Some macroblock of the current picture may be filtered: a slice of it leaves the filter
    // on, or a macroblock was concealed (its record may keep another picture's setting). When
    // neither, the filter's pass over the records is skipped.
    int32_t pictureMayFilter;
    int32_t pictureIsIdr;
    StorablePicture *pendingOutput;  // an interrupted picture completed by this call
};

// The reference picture of a ref_idx, or null when the index is outside the active list.
// Inline: every macroblock asks for it several times.
inline StorablePicture *GetRefPic(const DecObj *ctx, int32_t refIdx)
{
    if (refIdx < 0 || refIdx >= ctx->listLength[0]) {
        return nullptr;
    }
    return ctx->refList[0][refIdx];
}

inline LogSink LogOf(const DecObj *ctx)
{
    return LogSink{ctx->logFxn, ctx->userData};
}

}  // namespace h264d

#endif
