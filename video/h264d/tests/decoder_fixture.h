// A decoder context set up the way creation sets it up, over the test callbacks, for the tests
// of the syntax layer; and writers of the parameter sets and slice headers those tests feed it.
#ifndef H264D_DECODER_FIXTURE_H
#define H264D_DECODER_FIXTURE_H

#include <cstdint>
#include <vector>

#include "syntax/h264d_syntax.h"
#include "test_callbacks.h"
#include "tools/bit_writer.h"

namespace h264d_test {

class DecoderContext {
public:
    DecoderContext();
    ~DecoderContext();
    DecoderContext(const DecoderContext &) = delete;
    DecoderContext &operator=(const DecoderContext &) = delete;

    h264d::DecObj *ctx() { return ctx_; }
    TestCallbacks &callbacks() { return cb_; }

    // Feeds one NAL unit (header byte first) to the parser of its type.
    uint32_t Sps(std::vector<uint8_t> nal);
    uint32_t Pps(std::vector<uint8_t> nal);
    // Records the NAL header like the slice flow and parses the slice header.
    uint32_t SliceHeader(std::vector<uint8_t> nal);
    // RBSP bits the last slice header took.
    int32_t lastSliceHeaderBits() const { return lastHeaderBits_; }

private:
    TestCallbacks cb_;
    h264d::DecObj *ctx_ = nullptr;
    int32_t lastHeaderBits_ = 0;
};

// The fields of an SPS as the tests vary them; the defaults make a valid 176 x 144 Main SPS.
struct SpsFields {
    int profile = 77;
    int level = 30;
    int id = 0;
    int chromaFormat = 1;
    int bitDepthLuma = 0;
    int bitDepthChroma = 0;
    int bypass = 0;
    bool scalingMatrix = false;
    // Lists at scan order (the way the syntax carries them); empty: not present.
    std::vector<int> lists[8];
    // delta_scale words written as they stand, in place of lists[i] (for steps no list makes).
    std::vector<int64_t> rawDeltas[8];
    int log2MaxFrameNumMinus4 = 0;
    int pocType = 0;
    int log2MaxPocLsbMinus4 = 2;
    int deltaAlwaysZero = 0;
    int64_t offsetNonRef = 0;
    int64_t offsetTopBottom = 0;
    std::vector<int64_t> offsetsForRefFrame = {1};
    int numRefFrames = 1;
    int gaps = 0;
    uint64_t widthMinus1 = 10;
    uint64_t heightMinus1 = 8;
    int frameMbsOnly = 1;
    int mbaff = 0;
    bool crop = false;
    int crop4[4] = {0, 0, 0, 0};
    bool vui = false;
    bool vuiTiming = false;
    bool vuiHrd = false;
    int hrdCpbCnt = 0;
};
std::vector<uint8_t> WriteSps(const SpsFields &f);  // the NAL unit without start code, escaped

struct PpsFields {
    int id = 0;
    int spsId = 0;
    int cabac = 0;
    int bottomFieldPoc = 0;
    int sliceGroupsMinus1 = 0;
    int l0 = 0;
    int l1 = 0;
    int weightedPred = 0;
    int weightedBipred = 0;
    int qpMinus26 = 0;
    int qsMinus26 = 0;
    int chromaOffset = 0;
    int deblockingControl = 1;
    int constrainedIntra = 0;
    int redundant = 0;
    bool tail = false;  // transform_8x8_mode_flag onwards
    int transform8x8 = 0;
    bool scalingMatrix = false;
    std::vector<int> lists[8];
    std::vector<int64_t> rawDeltas[8];
    int secondChromaOffset = 0;
};
std::vector<uint8_t> WritePps(const PpsFields &f);

struct SliceFields {
    int nalType = 5;
    int nalRefIdc = 3;
    int firstMb = 0;
    int sliceType = 7;  // I, all slices of the picture alike
    int ppsId = 0;
    int frameNum = 0;
    int frameNumBits = 4;
    int idrPicId = 0;
    int pocLsb = 0;
    int pocLsbBits = 6;
    int pocType = 0;
    bool bottomFieldPoc = false;
    int64_t deltaPocBottom = 0;
    bool deltaAlwaysZero = false;
    int64_t deltaPoc0 = 0;
    int64_t deltaPoc1 = 0;
    bool redundantPresent = false;
    int redundantCnt = 0;
    bool override = false;
    int l0 = 0;
    bool reorder = false;
    std::vector<std::pair<int, int>> reorderCommands;  // idc, value; the closing 3 is written as given
    int noOutputOfPriorPics = 0;
    int longTermReference = 0;
    bool adaptive = false;
    std::vector<std::vector<int>> mmco;  // op then its values; the closing 0 as given
    bool cabac = false;
    int cabacInitIdc = 0;
    int qpDelta = 0;
    bool deblockingControl = true;
    int deblockingIdc = 0;
    int alpha = 0;
    int beta = 0;
};
std::vector<uint8_t> WriteSliceHeader(const SliceFields &f);
void WriteSliceHeaderBits(BitWriter &w, const SliceFields &f);  // the header alone

}  // namespace h264d_test

#endif
