/*
 * Allocates a decoder context on the test callbacks and builds the bit streams that are fed to it.
 * The writers take a plain struct and emit its syntax elements in bitstream order; earlier fields
 * decide which later ones are present, so a field whose condition is off has no effect. The
 * private Nal step then closes the payload, escapes it and puts the header byte in front, and the
 * parsing methods hand the result to the decoder and return its code. A slice header does not
 * describe its own layout, so the parameter sets must be parsed first and the slice fields must
 * agree with them.
 */
#include "decoder_fixture.h"

#include <cstdlib>
#include <stdexcept>

namespace h264d_test {

DecoderContext::DecoderContext()
{
    // The memory manager lives inside this block, so the block itself has to come straight from
    // the callbacks and is freed separately in the destructor.
    void *block = h264d::QV264dAlignMalloc(TestCallbacks::Malloc, &cb_, sizeof(h264d::DecObj), h264d::kMmAlign);
    if (block == nullptr) {
        throw std::runtime_error("no context");
    }
    ctx_ = static_cast<h264d::DecObj *>(block);
    ctx_->userData = &cb_;
    ctx_->logFxn = TestCallbacks::Log;
    h264d::InitMm(&ctx_->mm, &cb_, TestCallbacks::Malloc, TestCallbacks::Free);
    ctx_->common = static_cast<h264d::Common *>(h264d::MmMalloc(&ctx_->mm, sizeof(h264d::Common), 16));
    ctx_->bitstream = static_cast<h264d::Bitstream *>(h264d::MmMalloc(&ctx_->mm, sizeof(h264d::Bitstream), 16));
    ctx_->common->dpb = static_cast<h264d::Dpb *>(h264d::MmMalloc(&ctx_->mm, sizeof(h264d::Dpb), 16));
    h264d::InitDequantTables(&ctx_->dequant);
    // Draws on the manager and reports through the log callback, so both have to be in place by
    // now; anything but 0 is a failure.
    if (h264d::MbInit(&ctx_->mb, &ctx_->mm, ctx_->logFxn, ctx_->userData) != 0) {
        throw std::runtime_error("no coefficient buffer");
    }
    ctx_->common->newPicture = 1;
    ctx_->magic = h264d::kDecObjMagic;
}

DecoderContext::~DecoderContext()
{
    // The manager's state is part of the context block, so it must be torn down before that block
    // is freed.
    h264d::MmDestroy(&ctx_->mm);
    h264d::QV264dAlignFree(TestCallbacks::Free, &cb_, ctx_);
}

uint32_t DecoderContext::Sps(std::vector<uint8_t> nal)
{
    // The parsed id is dropped; tests reach the stored set through ctx() instead.
    int32_t id = -1;
    return h264d::DecodeSpsNal(ctx_, nal.data(), static_cast<int32_t>(nal.size()), &id);
}

uint32_t DecoderContext::Pps(std::vector<uint8_t> nal)
{
    return h264d::DecodePpsNal(ctx_, nal.data(), static_cast<int32_t>(nal.size()));
}

uint32_t DecoderContext::SliceHeader(std::vector<uint8_t> nal)
{
    h264d::NalFields &n = ctx_->common->nal;
    // The header byte splits into 1, 2 and 5 bits: 0x65 gives forbidden bit 0, reference idc 3 and
    // type 5.
    n.forbiddenZeroBit = nal[0] >> 7;
    n.nalRefIdc = (nal[0] >> 5) & 3;
    // Must run before the next assignment, which overwrites the type of the NAL unit before this
    // one.
    n.prevNalUnitType = n.nalUnitType;
    n.nalUnitType = nal[0] & 0x1F;
    h264d::BsInit(ctx_->bitstream, nal.data() + 1, static_cast<int32_t>(nal.size()) - 1);
    const uint32_t code = h264d::DecodeSliceHeader1(ctx_);
    // Stored whatever the parse returned, so check the code before relying on the count.
    lastHeaderBits_ = ctx_->bitstream->iConsumedBits;
    return code;
}

namespace {

// Both arrays need count entries. Each entry costs one present flag, and raw deltas win over a
// list at the same index.
void WriteLists(BitWriter &w, const std::vector<int> *lists, const std::vector<int64_t> *rawDeltas, int count)
{
    for (int i = 0; i < count; i++) {
        if (!rawDeltas[i].empty()) {
            w.Flag(true);
            for (int64_t d : rawDeltas[i]) {
                w.Se(d);
            }
            continue;
        }
        w.Flag(!lists[i].empty());
        if (lists[i].empty()) {
            continue;
        }
        // delta_scale from the values in scan order; a list shorter than its size ends with a
        // delta to 0, which repeats its last value to the end.
        std::vector<int> values = lists[i];
        // Entries 0 to 5 are 4x4 lists, the later ones 8x8.
        const size_t size = i < 6 ? 16 : 64;
        if (values.size() < size && values.back() != 0) {
            values.push_back(0);
        }
        // The decoder also starts its prediction at 8, so the list 6, 13 is coded as -2, 7 and
        // then -13 for the closing 0.
        int last = 8;
        for (int v : values) {
            int delta = v - last;
            // delta_scale must lie in -128 to 127 and the decoder adds it modulo 256. Going from 8
            // to 250 is 242, written as -14; 8 - 14 + 256 is 250 again.
            if (delta > 127) {
                delta -= 256;
            }
            if (delta < -128) {
                delta += 256;
            }
            w.Se(delta);
            // The decoder reads no further deltas after a 0, so more words here would be taken for
            // the next syntax element.
            if (v == 0) {
                break;
            }
            last = v;
        }
    }
}

std::vector<uint8_t> Nal(int refIdc, int type, BitWriter &w)
{
    // Changes the caller's writer, which is finished after this call.
    w.TrailingBits();
    std::vector<uint8_t> out = {static_cast<uint8_t>((refIdc << 5) | type)};
    const std::vector<uint8_t> ebsp = RbspToEbsp(w.Bytes());
    out.insert(out.end(), ebsp.begin(), ebsp.end());
    return out;
}

void WriteHrd(BitWriter &w, int cpbCnt)
{
    w.Ue(static_cast<uint64_t>(cpbCnt));
    w.Bits(4, 4);
    w.Bits(3, 4);
    // The coded count is one less than the number of entries, so 0 writes one entry. The cap keeps
    // an oversized count from writing more than 40.
    for (int i = 0; i <= cpbCnt && i < 40; i++) {
        w.Ue(4000000000u);  // a bit rate beyond 16 bits of code
        w.Ue(123456);
        w.Bit(1);
    }
    w.Bits(23, 5);
    w.Bits(22, 5);
    w.Bits(21, 5);
    w.Bits(24, 5);
}

}  // namespace

std::vector<uint8_t> WriteSps(const SpsFields &f)
{
    BitWriter w;
    w.Bits(static_cast<uint64_t>(f.profile), 8);
    w.Bits(0, 8);
    w.Bits(static_cast<uint64_t>(f.level), 8);
    w.Ue(static_cast<uint64_t>(f.id));
    // Other profiles have no such syntax: with the default 77, the chroma format, bit depths and
    // scaling lists are ignored.
    if (f.profile == 100 || f.profile == 110 || f.profile == 122 || f.profile == 144) {
        w.Ue(static_cast<uint64_t>(f.chromaFormat));
        if (f.chromaFormat == 3) {
            w.Bit(0);
        }
        w.Ue(static_cast<uint64_t>(f.bitDepthLuma));
        w.Ue(static_cast<uint64_t>(f.bitDepthChroma));
        w.Bit(f.bypass);
        w.Flag(f.scalingMatrix);
        if (f.scalingMatrix) {
            WriteLists(w, f.lists, f.rawDeltas, 8);
        }
    }
    w.Ue(static_cast<uint64_t>(f.log2MaxFrameNumMinus4));
    w.Ue(static_cast<uint64_t>(f.pocType));
    if (f.pocType == 0) {
        w.Ue(static_cast<uint64_t>(f.log2MaxPocLsbMinus4));
    } else if (f.pocType == 1) {
        w.Bit(f.deltaAlwaysZero);
        w.Se(f.offsetNonRef);
        w.Se(f.offsetTopBottom);
        // The count comes from the vector itself, so it cannot disagree with the offsets that
        // follow.
        w.Ue(f.offsetsForRefFrame.size());
        for (int64_t o : f.offsetsForRefFrame) {
            w.Se(o);
        }
    }
    w.Ue(static_cast<uint64_t>(f.numRefFrames));
    w.Bit(f.gaps);
    // Sizes are in macroblocks less one: 10 and 8 give 11 * 16 = 176 by 9 * 16 = 144. Without
    // frameMbsOnly the height unit is a macroblock pair, which doubles the height.
    w.Ue(f.widthMinus1);
    w.Ue(f.heightMinus1);
    w.Bit(f.frameMbsOnly);
    if (!f.frameMbsOnly) {
        w.Bit(f.mbaff);
    }
    w.Bit(1);  // direct_8x8_inference_flag
    w.Flag(f.crop);
    if (f.crop) {
        for (int c : f.crop4) {
            w.Ue(static_cast<uint64_t>(c));
        }
    }
    w.Flag(f.vui);
    if (f.vui) {
        w.Bit(1);      // aspect ratio info
        w.Bits(255, 8);
        w.Bits(16, 16);
        w.Bits(11, 16);
        w.Bit(0);      // overscan
        w.Bit(1);      // video signal type
        w.Bits(5, 3);
        w.Bit(0);
        w.Bit(1);
        w.Bits(1, 8);
        w.Bits(1, 8);
        w.Bits(1, 8);
        w.Bit(0);      // chroma location
        w.Flag(f.vuiTiming);
        if (f.vuiTiming) {
            // Both timing words have their top bit set, so they do not fit a signed 32-bit value.
            w.Bits(0x80000001u, 32);
            w.Bits(0xFFFFFFFEu, 32);
            w.Bit(1);
        }
        w.Flag(f.vuiHrd);
        if (f.vuiHrd) {
            WriteHrd(w, f.hrdCpbCnt);
        }
        w.Bit(0);      // vcl hrd
        if (f.vuiHrd) {
            w.Bit(0);  // low_delay_hrd_flag
        }
        w.Bit(1);      // pic_struct_present_flag
        w.Bit(1);      // bitstream restriction
        w.Bit(1);
        for (int i = 0; i < 6; i++) {
            w.Ue(static_cast<uint64_t>(i + 1));
        }
    }
    return Nal(3, 7, w);
}

std::vector<uint8_t> WritePps(const PpsFields &f)
{
    BitWriter w;
    w.Ue(static_cast<uint64_t>(f.id));
    w.Ue(static_cast<uint64_t>(f.spsId));
    w.Bit(f.cabac);
    w.Bit(f.bottomFieldPoc);
    w.Ue(static_cast<uint64_t>(f.sliceGroupsMinus1));
    if (f.sliceGroupsMinus1 > 0) {
        w.Ue(0);  // slice_group_map_type 0: run lengths
        for (int i = 0; i <= f.sliceGroupsMinus1; i++) {
            w.Ue(3);
        }
    }
    w.Ue(static_cast<uint64_t>(f.l0));
    w.Ue(static_cast<uint64_t>(f.l1));
    w.Bit(f.weightedPred);
    w.Bits(static_cast<uint64_t>(f.weightedBipred), 2);
    w.Se(f.qpMinus26);
    w.Se(f.qsMinus26);
    w.Se(f.chromaOffset);
    w.Bit(f.deblockingControl);
    w.Bit(f.constrainedIntra);
    w.Bit(f.redundant);
    // Without the tail the payload stops here, and the parser has to notice that only trailing
    // bits remain.
    if (f.tail) {
        w.Bit(f.transform8x8);
        w.Flag(f.scalingMatrix);
        if (f.scalingMatrix) {
            // The 8x8 lists exist only with the 8x8 transform: 6 lists without it, 8 with it.
            WriteLists(w, f.lists, f.rawDeltas, 6 + 2 * f.transform8x8);
        }
        w.Se(f.secondChromaOffset);
    }
    return Nal(3, 8, w);
}

void WriteSliceHeaderBits(BitWriter &w, const SliceFields &f)
{
    w.Ue(static_cast<uint64_t>(f.firstMb));
    w.Ue(static_cast<uint64_t>(f.sliceType));
    w.Ue(static_cast<uint64_t>(f.ppsId));
    // The width must equal the SPS's log2MaxFrameNumMinus4 + 4, and pocLsbBits its
    // log2MaxPocLsbMinus4 + 4; the defaults 4 and 6 match 0 and 2.
    w.Bits(static_cast<uint64_t>(f.frameNum), f.frameNumBits);
    if (f.nalType == 5) {
        w.Ue(static_cast<uint64_t>(f.idrPicId));
    }
    if (f.pocType == 0) {
        w.Bits(static_cast<uint64_t>(f.pocLsb), f.pocLsbBits);
        if (f.bottomFieldPoc) {
            w.Se(f.deltaPocBottom);
        }
    } else if (f.pocType == 1 && !f.deltaAlwaysZero) {
        w.Se(f.deltaPoc0);
        if (f.bottomFieldPoc) {
            w.Se(f.deltaPoc1);
        }
    }
    if (f.redundantPresent) {
        w.Ue(static_cast<uint64_t>(f.redundantCnt));
    }
    const int type = f.sliceType % 5;
    if (type == 0) {
        w.Flag(f.override);
        if (f.override) {
            w.Ue(static_cast<uint64_t>(f.l0));
        }
        w.Flag(f.reorder);
        if (f.reorder) {
            for (const auto &c : f.reorderCommands) {
                w.Ue(static_cast<uint64_t>(c.first));
                // Command 3 ends the list and carries no value, so its second member is ignored.
                if (c.first != 3) {
                    w.Ue(static_cast<uint64_t>(c.second));
                }
            }
        }
    }
    if (f.nalRefIdc != 0) {
        if (f.nalType == 5) {
            w.Bit(f.noOutputOfPriorPics);
            w.Bit(f.longTermReference);
        } else {
            w.Flag(f.adaptive);
            if (f.adaptive) {
                for (const auto &op : f.mmco) {
                    for (int v : op) {
                        w.Ue(static_cast<uint64_t>(v));
                    }
                }
            }
        }
    }
    if (f.cabac && type == 0) {
        w.Ue(static_cast<uint64_t>(f.cabacInitIdc));
    }
    w.Se(f.qpDelta);
    if (f.deblockingControl) {
        w.Ue(static_cast<uint64_t>(f.deblockingIdc));
        // An idc of 1 turns the filter off, and the syntax then has no offsets.
        if (f.deblockingIdc != 1) {
            w.Se(f.alpha);
            w.Se(f.beta);
        }
    }
}

std::vector<uint8_t> WriteSliceHeader(const SliceFields &f)
{
    BitWriter w;
    WriteSliceHeaderBits(w, f);
    // Slice data stands in as a few bytes of anything.
    w.Bits(0xA5, 8);
    return Nal(f.nalRefIdc, f.nalType, w);
}

}  // namespace h264d_test
