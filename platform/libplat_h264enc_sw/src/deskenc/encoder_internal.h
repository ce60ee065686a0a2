// What the desktop encoder's picture, slice and macroblock code share.
#ifndef DESKENC_ENCODER_INTERNAL_H
#define DESKENC_ENCODER_INTERNAL_H

#include <cstdint>
#include <vector>

#include "bit_writer.h"
#include "encoder.h"
#include "rate_control.h"

namespace deskenc {

// Samples repeated around each reconstructed luma plane (half of it for chroma). A vector may take
// a block at most kMaxReach samples past an edge, so reads stay inside the padding (chroma
// interpolation reads one sample more).
constexpr int kLumaPad = 32;
constexpr int kMaxReach = 16;
constexpr uint8_t kNoChange = 0xFE;
// A macroblock that did not change keeps its reconstruction while that was coded at most this
// many steps coarser than the picture's QP; a coarser one is coded again (a still region grows
// finer while the rate allows).
constexpr int kRefineSlack = 3;

// Pages of their own for a picture's samples: given back to the system when freed, so that a
// stopped share leaves no pictures' worth of memory behind in the allocator's pools.
class PageBlock {
public:
    PageBlock() = default;
    ~PageBlock();
    PageBlock(PageBlock &&other) noexcept;
    PageBlock &operator=(PageBlock &&other) noexcept;
    PageBlock(const PageBlock &) = delete;
    PageBlock &operator=(const PageBlock &) = delete;
    // Zero-filled pages of at least `size` bytes (kept when the size is the same); false without memory.
    bool Allocate(size_t size);
    uint8_t *data() const { return m_data; }

private:
    void Release();
    uint8_t *m_data = nullptr;
    size_t m_size = 0;
};

// A plane with its padding: origin points at sample (0, 0).
struct Plane {
    PageBlock memory;
    uint8_t *origin = nullptr;
    int stride = 0;
    int width = 0;  // coded width (whole macroblocks)
    int height = 0; // coded height
    int pad = 0;
    bool Allocate(int w, int h, int padding);
    // Repeats the edge samples into the padding.
    void Extend();
};

struct Frame {
    Plane plane[3];
    bool Allocate(int codedWidth, int codedHeight);
};

// Per macroblock of the picture being coded.
struct MbInfo {
    int16_t mvx = 0, mvy = 0; // quarter samples (whole samples: multiples of 4)
    uint8_t intra = 0;
    uint8_t intra4 = 0;       // an Intra4x4 macroblock: modes4 holds its blocks' modes
    uint8_t modes4[16] = {};  // raster order of blocks
    uint8_t nnzLuma[16] = {}; // TotalCoeff of each 4x4 block, raster order of blocks
    uint8_t nnzCb[4] = {};
    uint8_t nnzCr[4] = {};
};

// A slice: whole rows of macroblocks, coded on one thread.
struct SliceJob {
    int firstRow = 0;
    int endRow = 0;
    BitWriter bits;
    uint32_t skipRun = 0; // skipped macroblocks not yet counted in the stream
    // Macroblocks coded by kind, for the picture's statistics.
    uint32_t skipped = 0, inter = 0, intra = 0, stillSkipped = 0;
    // Of a P slice's macroblocks: changed since the last picture, and found again exactly.
    uint32_t changed = 0, found = 0;
};

struct Encoder::State {
    Config config;
    bool open = false;
    int mbWidth = 0, mbHeight = 0;
    Frame ref;     // the reconstruction of the last picture
    Frame cur;     // the reconstruction being made
    Frame lastSrc; // the source of the last coded picture (while a picture is coded, still the last one's)
    bool haveLast = false;
    std::vector<MbInfo> mbs;
    std::vector<int16_t> lastMv;   // the last picture's vectors, x and y per macroblock
    std::vector<uint8_t> codedQp;  // QP the macroblock's reconstruction was coded at (0xFF: never)
    // What the picture being coded changes in codedQp, kept when the picture is taken (a picture
    // coded again at another QP starts from the same state).
    std::vector<uint8_t> pendingQp; // kNoChange: none
    // 1 where the picture's macroblock differs from the last picture's (the scan at the start of
    // each slice finds them; the new source is kept in lastSrc once the picture is taken).
    std::vector<uint8_t> changed;
    // 1 where both reconstruction buffers hold the same samples (a skip at no motion needs no copy).
    std::vector<uint8_t> sameInBoth;
    // The vectors the last picture used most (a scroll, a dragged window), tried everywhere.
    int16_t commonMv[3][2] = {};
    int commonMvCount = 0;
    // The last picture looked like a camera's: a P picture that changed nearly everywhere, whose
    // blocks were not found again as they were (a scrolled or dragged screen's are), and where at
    // least one in sixteen macroblocks had a vector (a fade has none).
    bool lastCameraLike = false;
    uint32_t frameNum = 0;  // of the next picture
    uint32_t pocLsb = 0;    // of the next picture
    uint32_t idrPicId = 0;
    bool forceIdr = true;
    RateControl rate;
    std::vector<SliceJob> slices;
    class Workers *workers = nullptr;
    // The picture being coded.
    const Picture *picture = nullptr;
    bool idr = false;
    int qp = 26;
};

// Parameter sets and slice headers.
void WriteSps(const Config &c, int mbWidth, int mbHeight, BitWriter &bw);
void WritePps(BitWriter &bw);
void WriteSliceHeader(const Encoder::State &s, int firstMb, BitWriter &bw);
// The smallest level whose limits the configured shape, frame rate and rate fit in.
int LevelIdc(const Config &c, int mbWidth, int mbHeight);

// Codes the job's rows of the picture in s (s.picture, s.idr, s.qp) into job.bits, the slice
// data after its header, trailing bits included.
void EncodeSliceData(Encoder::State &s, SliceJob &job);
// Keeps what the coded picture changed for the job's rows: the QPs of the reconstruction, and the
// source of the macroblocks that changed.
void KeepPicture(Encoder::State &s, SliceJob &job);
// Marks the job's macroblocks whose source differs from the last picture's.
void FindChanges(Encoder::State &s, const SliceJob &job);

} // namespace deskenc

#endif
