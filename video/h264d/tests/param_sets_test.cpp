// Parameter sets and slice headers written by the bit writer: every refusal with its code and
// text, the edge values that pass, slots, and the picture buffer a header configures.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "decoder_fixture.h"

using namespace h264d_test;

namespace {

// One case of the SPS table: change edits a default set before it is written, and text is the last
// line expected in the log, empty for silence. A text does not imply a refusal, since the row with
// 33 schedules logs its line and still expects code 0.
struct SpsRow {
    const char *name;
    std::function<void(SpsFields &)> change;
    uint32_t code;
    std::string text;
};

// Writes a sequence parameter set per row and compares code, log and slot. Rows on chroma format,
// bit depth, lossless coding and scaling lists switch to profile 100 first, because of the three
// accepted profiles only High carries those fields.
TEST(Sps, RefusalsAndEdges)
{
    // Shared by the rows whose width and height are each allowed at the lower end but not together
    // at the upper. 120 x 75 and 2 x 4500 are both 9000 macroblocks and pass; 128 x 71 is 9088 and
    // does not.
    const std::string kSize = "DecodeSps : pic_width_in_mbs_minus1 and pic_height_in_map_units_minus1  exceeds the range!\n";
    // The limits are probed from both sides where possible: level 51 passes, while 52 is refused
    // by range and 14 as a value in range that is no level. rawDeltas puts delta_scale values into
    // the stream as given, which allows 128 and -129, just outside the range.
    const SpsRow rows[] = {
        {"Main", [](SpsFields &) {}, 0, ""},
        {"Baseline", [](SpsFields &f) { f.profile = 66; }, 0, ""},
        {"High", [](SpsFields &f) { f.profile = 100; }, 0, ""},
        {"profile 88", [](SpsFields &f) { f.profile = 88; }, 0xF0204001, "DecodeSps : profile_idc is not 66/77/100!\n"},
        {"level 1b", [](SpsFields &f) { f.level = 9; }, 0, ""},
        {"level 51", [](SpsFields &f) { f.level = 51; }, 0, ""},
        {"level 52", [](SpsFields &f) { f.level = 52; }, 0xF0204002, "DecodeSps : level_idc exceeds 51!\n"},
        {"level 14", [](SpsFields &f) { f.level = 14; }, 0xF0204008,
         "DecodeSps : level_idc is not the value in h.264 white paper ANEX. A!\n"},
        {"sps_id 32", [](SpsFields &f) { f.id = 32; }, 0xF0204008, "DecodeSps : sps_id exceeds 31!\n"},
        {"4:2:2", [](SpsFields &f) { f.profile = 100; f.chromaFormat = 2; }, 0xF0204008,
         "DecodeSps : chroma_format_idc is not 1!\n"},
        {"10-bit luma", [](SpsFields &f) { f.profile = 100; f.bitDepthLuma = 2; }, 0xF0204008,
         "DecodeSps : bit_depth_luma_minus8 is not 0!\n"},
        {"10-bit chroma", [](SpsFields &f) { f.profile = 100; f.bitDepthChroma = 2; }, 0xF0204008,
         "DecodeSps : bit_depth_chroma_minus8 is not 0!\n"},
        {"lossless", [](SpsFields &f) { f.profile = 100; f.bypass = 1; }, 0xF0204008,
         "DecodeSps : qpprime_y_zero_transform_bypass_flag is not 0!\n"},
        {"frame_num of 17 bits", [](SpsFields &f) { f.log2MaxFrameNumMinus4 = 13; }, 0xF0204008,
         "DecodeSps : log2_max_frame_num_minus4 exceeds 12!\n"},
        {"POC type 3", [](SpsFields &f) { f.pocType = 3; }, 0xF0204008, "DecodeSps : pic_order_cnt_type exceeds 2!\n"},
        {"POC lsb of 17 bits", [](SpsFields &f) { f.log2MaxPocLsbMinus4 = 13; }, 0xF0204008,
         "DecodeSps : log2_max_pic_order_cnt_lsb_minus4 exceeds 12!\n"},
        {"POC type 1", [](SpsFields &f) { f.pocType = 1; f.offsetsForRefFrame = {2, -2147483647, 2147483647}; }, 0, ""},
        {"POC type 1, empty cycle", [](SpsFields &f) { f.pocType = 1; f.offsetsForRefFrame = {}; }, 0xF020400B,
         "DecodeSps : num_ref_frames_in_pic_order_cnt_cycle can't equal to 0!\n"},
        {"POC type 1, cycle of 256", [](SpsFields &f) { f.pocType = 1; f.offsetsForRefFrame.assign(256, 1); },
         0xF0204008, "DecodeSps : num_ref_frames_in_pic_order_cnt_cycle exceeds 255!\n"},
        {"POC type 2", [](SpsFields &f) { f.pocType = 2; }, 0, ""},
        {"delta_scale -128 and 127", [](SpsFields &f) { f.profile = 100; f.scalingMatrix = true; f.rawDeltas[0] = {-128, 127, -7}; }, 0, ""},
        {"delta_scale 128", [](SpsFields &f) { f.profile = 100; f.scalingMatrix = true; f.rawDeltas[0] = {128}; }, 0xF0204008,
         "DecodeSps : delta_scale exceeds range [-128,127]!\n"},
        {"delta_scale -129 in an 8x8 list", [](SpsFields &f) { f.profile = 100; f.scalingMatrix = true; f.rawDeltas[6] = {4, -129}; },
         0xF0204008, "DecodeSps : delta_scale exceeds range [-128,127]!\n"},
        {"16 reference frames", [](SpsFields &f) { f.numRefFrames = 16; }, 0, ""},
        {"17 reference frames", [](SpsFields &f) { f.numRefFrames = 17; }, 0xF0204005,
         "DecodeSps : num_ref_frames exceeds 16!\n"},
        {"one macroblock wide", [](SpsFields &f) { f.widthMinus1 = 0; }, 0xF0204003,
         "DecodeSps : pic_width_in_mbs_minus1 exceeds the range!\n"},
        {"one macroblock high", [](SpsFields &f) { f.heightMinus1 = 0; }, 0xF0204003,
         "DecodeSps : pic_height_in_map_units_minus1 exceeds the range!\n"},
        {"1920 x 1200", [](SpsFields &f) { f.widthMinus1 = 119; f.heightMinus1 = 74; }, 0, ""},
        {"2 x 4500", [](SpsFields &f) { f.widthMinus1 = 1; f.heightMinus1 = 4499; }, 0, ""},
        {"128 x 71", [](SpsFields &f) { f.widthMinus1 = 127; f.heightMinus1 = 70; }, 0xF0204003, kSize},
        {"9000 x 2", [](SpsFields &f) { f.widthMinus1 = 8999; f.heightMinus1 = 1; }, 0xF0204003, kSize},
        {"2048 x 1152", [](SpsFields &f) { f.widthMinus1 = 127; f.heightMinus1 = 71; }, 0xF0204003, kSize},
        {"fields", [](SpsFields &f) { f.frameMbsOnly = 0; }, 0xF0204006, "DecodeSps : frame_mbs_only_flag indicates field!\n"},
        {"crop to half", [](SpsFields &f) { f.crop = true; f.crop4[0] = 44; f.crop4[1] = 44; f.crop4[2] = 36; f.crop4[3] = 36; }, 0, ""},
        {"crop beyond half across", [](SpsFields &f) { f.crop = true; f.crop4[0] = 44; f.crop4[1] = 45; }, 0xF0204008,
         "DecodeSps : crop offsets exceeds limits!\n"},
        {"crop beyond half down", [](SpsFields &f) { f.crop = true; f.crop4[3] = 73; }, 0xF0204008,
         "DecodeSps : crop offsets exceeds limits!\n"},
        {"VUI with timing and HRD", [](SpsFields &f) { f.vui = f.vuiTiming = f.vuiHrd = true; f.hrdCpbCnt = 2; }, 0, ""},
        {"VUI with 33 schedules", [](SpsFields &f) { f.vui = f.vuiHrd = true; f.hrdCpbCnt = 33; }, 0,
         "cpb_cnt_minus1 exceeds 32!\n"},
    };
    for (const SpsRow &r : rows) {
        // A fresh decoder starts with an empty slot, so finding null after a refusal really says
        // that nothing was stored, and the log holds this row's lines only.
        DecoderContext dec;
        SpsFields f;
        r.change(f);
        EXPECT_EQ(dec.Sps(WriteSps(f)), r.code) << r.name;
        EXPECT_EQ(dec.callbacks().LastLine(), r.text) << r.name;
        if (!r.text.empty()) {
            // The messages of the parser come with level 0, including the one that does not refuse
            // the set.
            EXPECT_EQ(dec.callbacks().lines.back().first, 0) << r.name;
        }
        // The id is tested before it is used as an index, because the row with sps_id 32 would
        // reach past the slots. The other branch repeats the test for the same reason.
        if (r.code == 0 && f.id < 32) {
            const h264d::Sps *sps = dec.ctx()->sps_list[f.id];
            ASSERT_NE(sps, nullptr) << r.name;
            EXPECT_EQ(sps->profile_idc, f.profile) << r.name;
            EXPECT_EQ(sps->num_ref_frames, f.numRefFrames) << r.name;
            EXPECT_EQ(sps->pic_width_in_mbs_minus1, static_cast<int32_t>(f.widthMinus1)) << r.name;
            // Main and Baseline sets do not carry this field, so the reader has to fill in 1
            // (4:2:0) by itself.
            EXPECT_EQ(sps->chroma_format_idc, 1) << r.name;
            if (f.hrdCpbCnt <= 32) {  // past a refused HRD the VUI reads on, unchecked
                EXPECT_EQ(sps->pic_struct_present_flag, f.vui ? 1 : 0) << r.name;
            }
            // Among the accepted rows only one has POC type 1. Its second and third offsets are
            // the ends of the signed Exp-Golomb range, -(2^31 - 1) and 2^31 - 1, which a narrower
            // read or a wrong sign step would damage.
            if (f.pocType == 1) {
                EXPECT_EQ(sps->offset_for_ref_frame[1], -2147483647) << r.name;
                EXPECT_EQ(sps->offset_for_ref_frame[2], 2147483647) << r.name;
            }
            if (f.vuiHrd && f.hrdCpbCnt <= 32) {
                EXPECT_EQ(sps->nal_hrd.cpb_removal_delay_length_minus1, 22) << r.name;
                // time_offset_length is the last field of the HRD block, so a match shows that the
                // reader was still in step after both schedules.
                EXPECT_EQ(sps->nal_hrd.time_offset_length, 24) << r.name;
            }
        } else if (f.id < 32) {
            EXPECT_EQ(dec.ctx()->sps_list[f.id], nullptr) << r.name;  // a refused set has no slot
        }
    }
}

TEST(Sps, NalHeaderChecks)
{
    DecoderContext dec;
    std::vector<uint8_t> nal = WriteSps(SpsFields{});
    // Sets the top bit of the NAL header, the forbidden bit, and leaves the type at 7.
    nal[0] |= 0x80;
    EXPECT_EQ(dec.Sps(nal), 0xF020400Au);
    EXPECT_EQ(dec.callbacks().LastLine(), "DecodeSpsNal : forbidden_bit is not 0!\n");
    // Replaces the whole byte: 0x68 has the forbidden bit clear again and type 8, so this time the
    // type check is reached.
    nal[0] = 0x68;
    EXPECT_EQ(dec.Sps(nal), 0xF020400Au);
    EXPECT_EQ(dec.callbacks().LastLine(), "DecodeSpsNal : nal_unit_type is not 7!\n");
    // An accepted SPS has to bring the slice count back to 0. The slice header parser relies on
    // that count when it decides whether a change of SPS falls inside a picture.
    dec.ctx()->sliceCount = 3;
    EXPECT_EQ(dec.Sps(WriteSps(SpsFields{})), 0u);
    EXPECT_EQ(dec.ctx()->sliceCount, 0);
}

// Stores a High set with scaling lists and then a default Main set under the same id. The Main set
// has no scaling syntax, so the zeros found afterwards can only come from clearing the slot before
// parsing.
TEST(Sps, AReusedSlotIsAFreshSet)
{
    DecoderContext dec;
    SpsFields high;
    high.profile = 100;
    high.scalingMatrix = true;
    high.lists[0] = {4, 9, 16, 25};
    high.lists[6] = {12};
    ASSERT_EQ(dec.Sps(WriteSps(high)), 0u);
    const h264d::Sps *slot = dec.ctx()->sps_list[0];
    EXPECT_EQ(slot->seq_scaling_matrix_present_flag, 1);
    // Lists are sent in zigzag order but stored by position, so the third value, 16, is looked up
    // through the scan table.
    EXPECT_EQ(slot->scaling_list_4x4[0][h264d::AC_ZIGZAG_SCAN_4x4[2]], 16);
    EXPECT_EQ(slot->scaling_list_4x4[0][15], 25);  // the last value repeats to the end
    ASSERT_EQ(dec.Sps(WriteSps(SpsFields{})), 0u);
    // The slot's memory is reused, which is why the pointer taken before the second set can still
    // be read here.
    EXPECT_EQ(dec.ctx()->sps_list[0], slot);
    EXPECT_EQ(slot->seq_scaling_matrix_present_flag, 0);
    EXPECT_EQ(slot->seq_scaling_list_present_flag[0], 0);
    EXPECT_EQ(slot->scaling_list_4x4[0][0], 0);
}

// The PPS counterpart of the SPS rows, with the change applied to a default picture parameter set.
struct PpsRow {
    const char *name;
    std::function<void(PpsFields &)> change;
    uint32_t code;
    std::string text;
};

// A PPS is checked on its own, without its SPS: id 31 passes although no such set was sent, and
// the slice header is what notices the gap. In the same way an l1 default of 16 passes here and
// fails there.
TEST(Pps, RefusalsAndEdges)
{
    // QP values are sent relative to 26, so 26 stands for 52 and -27 for -1, one step outside 0 to
    // 51 on either side. The 8x8 transform flag, the scaling matrix and the second chroma offset
    // belong to the optional tail, so rows that use them set tail too.
    const PpsRow rows[] = {
        {"plain", [](PpsFields &) {}, 0, ""},
        {"with the tail", [](PpsFields &f) { f.tail = true; f.transform8x8 = 1; f.secondChromaOffset = -12; }, 0, ""},
        {"delta_scale 30000", [](PpsFields &f) { f.tail = true; f.scalingMatrix = true; f.rawDeltas[1] = {30000}; }, 0xF0204009,
         "DecodePps : delta_scale exceeds range [-128,127]!\n"},
        {"pps_id 256", [](PpsFields &f) { f.id = 256; }, 0xF0204009, "DecodePps : pps_id exceeds 255!\n"},
        {"sps_id 32", [](PpsFields &f) { f.spsId = 32; }, 0xF0204009, "DecodePps : sps_id exceeds 31!\n"},
        {"another SPS not yet seen", [](PpsFields &f) { f.spsId = 31; }, 0, ""},
        {"8 slice groups", [](PpsFields &f) { f.sliceGroupsMinus1 = 8; }, 0xF0204009,
         "DecodePps : num_slice_groups_minus1 exceeds 7!\n"},
        {"2 slice groups", [](PpsFields &f) { f.sliceGroupsMinus1 = 1; }, 0xF0204009,
         "DecodePps : num_slice_groups_minus1 is not 0!\n"},
        {"l0 of 32", [](PpsFields &f) { f.l0 = 32; }, 0xF0204009, "DecodePps : num_ref_idx_l0_active_minus1 exceeds 31!\n"},
        {"l1 of 32", [](PpsFields &f) { f.l1 = 32; }, 0xF0204009, "DecodePps : num_ref_idx_l1_active_minus1 exceeds 31!\n"},
        {"l1 of 16", [](PpsFields &f) { f.l1 = 16; }, 0, ""},
        {"weighted prediction", [](PpsFields &f) { f.weightedPred = 1; }, 0xF0204007,
         "DecodePps : weighted_pred_flag is not 0!\n"},
        {"weighted bi-prediction", [](PpsFields &f) { f.weightedBipred = 2; }, 0xF0204007,
         "DecodePps : weighted_bipred_idc is not 0!\n"},
        {"QP 52", [](PpsFields &f) { f.qpMinus26 = 26; }, 0xF0204009, "DecodePps : pic_init_qp_minus26 exceeds range!\n"},
        {"QP -1", [](PpsFields &f) { f.qpMinus26 = -27; }, 0xF0204009, "DecodePps : pic_init_qp_minus26 exceeds range!\n"},
        {"QS 52", [](PpsFields &f) { f.qsMinus26 = 26; }, 0xF0204009, "DecodePps : pic_init_qs_minus26 exceeds range!\n"},
        {"chroma offset 13", [](PpsFields &f) { f.chromaOffset = 13; }, 0xF0204009,
         "DecodePps : chroma_qp_index_offset exceeds range!\n"},
        {"second chroma offset -13", [](PpsFields &f) { f.tail = true; f.secondChromaOffset = -13; }, 0xF0204009,
         "DecodePps : chroma_qp_index_offset2 exceeds range!\n"},
    };
    for (const PpsRow &r : rows) {
        DecoderContext dec;
        PpsFields f;
        r.change(f);
        EXPECT_EQ(dec.Pps(WritePps(f)), r.code) << r.name;
        EXPECT_EQ(dec.callbacks().LastLine(), r.text) << r.name;
        // Keeps pps_id 256 from indexing past the list.
        if (f.id < 256) {
            const h264d::Pps *pps = dec.ctx()->pps_list[f.id];
            EXPECT_EQ(pps != nullptr, r.code == 0) << r.name;
            // Holds for both outcomes: an accepted set becomes the active one, and after a refusal
            // the slot and the active pointer are both null.
            EXPECT_EQ(dec.ctx()->activePps, pps) << r.name;
        }
    }
    DecoderContext dec;
    PpsFields f;
    f.chromaOffset = -5;
    ASSERT_EQ(dec.Pps(WritePps(f)), 0u);
    EXPECT_EQ(dec.ctx()->pps_list[0]->second_chroma_qp_index_offset, -5);  // no tail: the first offset
    // With a single slice group the PPS has no change rate, and the value is expected to be 1.
    EXPECT_EQ(dec.ctx()->common->sliceGroupChangeRate, 1);
    std::vector<uint8_t> nal = WritePps(f);
    // 0x67 is a NAL header of type 7, an SPS handed to the PPS entry point.
    nal[0] = 0x67;
    EXPECT_EQ(dec.Pps(nal), 0xF020400Au);
    EXPECT_EQ(dec.callbacks().LastLine(), "DecodePpsNal : nal_unit_type is not 8!\n");
}

// A slice case edits all three structures, since the sets decide which header fields exist and how
// wide they are.
struct SliceRow {
    const char *name;
    std::function<void(SpsFields &, PpsFields &, SliceFields &)> change;
    uint32_t code;
    std::string text;
};

// The slice's header fields follow from its parameter sets.
void Align(const SpsFields &s, const PpsFields &p, SliceFields &h)
{
    // The sets store these widths less 4, so a stored 0 means 4 bits. If writer and decoder
    // disagreed on a width or on the presence of a field, all later fields of the header would be
    // read from the wrong bit.
    h.frameNumBits = s.log2MaxFrameNumMinus4 + 4;
    h.pocLsbBits = s.log2MaxPocLsbMinus4 + 4;
    h.pocType = s.pocType;
    h.deltaAlwaysZero = s.deltaAlwaysZero != 0;
    h.bottomFieldPoc = p.bottomFieldPoc != 0;
    h.redundantPresent = p.redundant != 0;
    h.cabac = p.cabac != 0;
    h.deblockingControl = p.deblockingControl != 0;
}

// The parser reports different faults inside reordering or marking with one text each, so the
// row's name is what tells the causes apart.
const char *const kReorderFailed = "DecodeSliceHeader1 : RefPicListReordering failed!\n";
const char *const kMarkingFailed = "DecodeSliceHeader1 : DecRefPicMarking failed!\n";

// Turns the default IDR header into a P slice: NAL type 1 is a non-IDR slice, and slice_type 5
// means P for all slices of the picture. frame_num can then be 1, which an IDR slice may not have.
void PSlice(SliceFields &h)
{
    h.nalType = 1;
    h.sliceType = 5;
    h.frameNum = 1;
}

TEST(SliceHeader, RefusalsAndEdges)
{
    const SliceRow rows[] = {
        {"IDR I slice", [](SpsFields &, PpsFields &, SliceFields &) {}, 0, ""},
        {"P slice", [](SpsFields &, PpsFields &, SliceFields &h) { PSlice(h); }, 0, ""},
        {"B slice", [](SpsFields &, PpsFields &, SliceFields &h) { h.sliceType = 6; }, 0xF020400B,
         "DecodeSliceHeader1 : slice_type is not i or p slice!\n"},
        {"SI slice", [](SpsFields &, PpsFields &, SliceFields &h) { h.sliceType = 4; }, 0xF020400B,
         "DecodeSliceHeader1 : slice_type is not i or p slice!\n"},
        {"unknown PPS", [](SpsFields &, PpsFields &, SliceFields &h) { h.ppsId = 5; }, 0xF020400B,
         "DecodeSliceHeader1 : pps_id exceeds 255 or pps_list is null!\n"},
        {"PPS of a missing SPS", [](SpsFields &, PpsFields &p, SliceFields &) { p.spsId = 3; }, 0xF020400B,
         "DecodeSliceHeader1 : sps_list is null!\n"},
        {"IDR with frame_num 3", [](SpsFields &, PpsFields &, SliceFields &h) { h.frameNum = 3; }, 0xF020400B,
         "DecodeSliceHeader1 : frame_num must be 0 when idr slice!\n"},
        {"POC type 1 with a negative delta", [](SpsFields &s, PpsFields &, SliceFields &h) {
             // Only the SPS and the delta are touched; Align copies the POC type into the header
             // later.
             s.pocType = 1; h.deltaPoc0 = -1; }, 0xF020400B,
         "DecodeSliceHeader1 : delta_pic_order_cnt is minus when pic_order_cnt_type equal to 1!\n"},
        {"POC type 1 with both deltas", [](SpsFields &s, PpsFields &p, SliceFields &h) {
             // The second delta is in the stream only with bottomFieldPoc set. Its negative value
             // passes here, next to a first delta of 7.
             s.pocType = 1; p.bottomFieldPoc = 1; h.deltaPoc0 = 7; h.deltaPoc1 = -3; }, 0, ""},
        {"redundant slice", [](SpsFields &, PpsFields &p, SliceFields &h) { p.redundant = 1; h.redundantCnt = 1; },
         0xF020400B, "DecodeSliceHeader1 : don't support redundant slice!\n"},
        {"redundant count 0", [](SpsFields &, PpsFields &p, SliceFields &) { p.redundant = 1; }, 0, ""},
        {"l0 override 3 under 4 frames", [](SpsFields &s, PpsFields &, SliceFields &h) {
             // The count is sent less 1 and may reach num_ref_frames - 1, so 3 passes under 4
             // frames and 4 does not. With no reference frames at all even 0 is above the limit of
             // -1, which is why such a P slice is refused.
             s.numRefFrames = 4; PSlice(h); h.override = true; h.l0 = 3; }, 0, ""},
        {"l0 override 4 under 4 frames", [](SpsFields &s, PpsFields &, SliceFields &h) {
             s.numRefFrames = 4; PSlice(h); h.override = true; h.l0 = 4; }, 0xF020400B,
         "DecodeSliceHeader1 : num_ref_idx_l0_active_minus1 exceeds num_ref_frames - 1!\n"},
        {"l0 default 16", [](SpsFields &s, PpsFields &p, SliceFields &h) { s.numRefFrames = 16; p.l0 = 16; PSlice(h); },
         0xF020400B, "DecodeSliceHeader1 : num_ref_idx_l0_active_minus1 exceeds 15!\n"},
        {"l0 default 1 under 1 frame", [](SpsFields &, PpsFields &p, SliceFields &h) { p.l0 = 1; PSlice(h); },
         0xF020400B, "DecodeSliceHeader1 : num_ref_idx_l0_active_minus1 exceeds num_ref_frames - 1!\n"},
        {"P slice without reference frames", [](SpsFields &s, PpsFields &, SliceFields &h) { s.numRefFrames = 0; PSlice(h); },
         0xF020400B, "DecodeSliceHeader1 : num_ref_idx_l0_active_minus1 exceeds num_ref_frames - 1!\n"},
        {"l1 default 16", [](SpsFields &, PpsFields &p, SliceFields &) { p.l1 = 16; }, 0xF020400B,
         "DecodeSliceHeader1 : num_ref_idx_l0/l1_active_minus1 exceeds 15!\n"},
        {"reordering, short and long", [](SpsFields &s, PpsFields &, SliceFields &h) {
             // A command is an idc and its value: 0 and 1 move a short-term picture, 2 a long-term
             // one, and 3 ends the list. The override to l0 = 1 gives two active entries, enough
             // for the two moves.
             s.numRefFrames = 2; PSlice(h); h.override = true; h.l0 = 1; h.reorder = true; h.reorderCommands = {{0, 15}, {2, 0}, {3, 0}}; }, 0, ""},
        {"reordering idc 4", [](SpsFields &, PpsFields &, SliceFields &h) {
             PSlice(h); h.reorder = true; h.reorderCommands = {{4, 0}, {3, 0}}; }, 0xF020400B, kReorderFailed},
        {"reordering ends at once", [](SpsFields &, PpsFields &, SliceFields &h) {
             // The flag announces at least one move, so an end marker in first place is an error.
             PSlice(h); h.reorder = true; h.reorderCommands = {{3, 0}}; }, 0xF020400B, kReorderFailed},
        {"reordering beyond MaxFrameNum", [](SpsFields &, PpsFields &, SliceFields &h) {
             // The value is sent less 1: 15 in the accepted row means a distance of 16, equal to
             // MaxFrameNum, and 16 here means 17.
             PSlice(h); h.reorder = true; h.reorderCommands = {{1, 16}, {3, 0}}; }, 0xF020400B, kReorderFailed},
        {"reordering without an end", [](SpsFields &, PpsFields &, SliceFields &h) {
             // No idc 3 follows, and three moves are more than the single active entry allows. The
             // parser has to stop by count and not wait for the end marker.
             PSlice(h); h.reorder = true; h.reorderCommands = {{0, 0}, {0, 0}, {0, 0}}; }, 0xF020400B, kReorderFailed},
        {"MMCO 1 to 6", [](SpsFields &, PpsFields &, SliceFields &h) {
             PSlice(h); h.adaptive = true;
             // An entry is an operation with its operands: 3 takes two, 5 takes none, and 0 ends
             // the list.
             h.mmco = {{1, 0}, {2, 1}, {3, 0, 1}, {4, 2}, {6, 1}, {5}, {0}}; }, 0, ""},
        {"MMCO 7", [](SpsFields &, PpsFields &, SliceFields &h) {
             PSlice(h); h.adaptive = true; h.mmco = {{7}, {0}}; }, 0xF020400B, kMarkingFailed},
        {"63 MMCO entries", [](SpsFields &, PpsFields &, SliceFields &h) {
             // 62 operations and the end marker make 63 entries, the most that is accepted. The
             // next row has one operation more.
             PSlice(h); h.adaptive = true; h.mmco.assign(62, {4, 1}); h.mmco.push_back({0}); }, 0, ""},
        {"64 MMCO entries", [](SpsFields &, PpsFields &, SliceFields &h) {
             // 63 operations and the end marker make 64 entries. The marker counts, so the list is
             // refused although it is properly ended.
             PSlice(h); h.adaptive = true; h.mmco.assign(63, {4, 1}); h.mmco.push_back({0}); }, 0xF020400B, kMarkingFailed},
        {"cabac_init_idc 2", [](SpsFields &, PpsFields &p, SliceFields &h) { p.cabac = 1; PSlice(h); h.cabacInitIdc = 2; },
         0, ""},
        {"cabac_init_idc 3", [](SpsFields &, PpsFields &p, SliceFields &h) { p.cabac = 1; PSlice(h); h.cabacInitIdc = 3; },
         0xF020400B, "DecodeSliceHeader1 : cabac_init_idc exceeds 2!\n"},
        {"QP 52", [](SpsFields &, PpsFields &, SliceFields &h) { h.qpDelta = 26; }, 0xF020400B,
         "DecodeSliceHeader1 : slice_qp is exceeds range [0,51]!\n"},
        {"QP -1", [](SpsFields &, PpsFields &, SliceFields &h) { h.qpDelta = -27; }, 0xF020400B,
         "DecodeSliceHeader1 : slice_qp is exceeds range [0,51]!\n"},
        {"deblocking idc 3", [](SpsFields &, PpsFields &, SliceFields &h) { h.deblockingIdc = 3; }, 0xF020400B,
         "DecodeSliceHeader1 : disable_deblocking_filter_idc exceeds 2 !\n"},
        {"offsets +-6", [](SpsFields &, PpsFields &, SliceFields &h) { h.deblockingIdc = 2; h.alpha = 6; h.beta = -6; },
         0, ""},
        {"alpha 7", [](SpsFields &, PpsFields &, SliceFields &h) { h.alpha = 7; }, 0xF020400B,
         "DecodeSliceHeader1 : slice_alpha_c0_offset_div2 exceeds range [-6,6]!\n"},
        {"beta -7", [](SpsFields &, PpsFields &, SliceFields &h) { h.beta = -7; }, 0xF020400B,
         "DecodeSliceHeader1 : slice_beta_offset_div_2 exceeds range [-6,6]!\n"},
        {"last macroblock", [](SpsFields &, PpsFields &, SliceFields &h) { h.firstMb = 98; }, 0, ""},
        {"first_mb beyond the picture", [](SpsFields &, PpsFields &, SliceFields &h) { h.firstMb = 99; }, 0xF020400B,
         "DecodeSliceHeader1 : first_mb_in_slice exceeds pic_mb_count!\n"},
    };
    for (const SliceRow &r : rows) {
        DecoderContext dec;
        SpsFields s;
        PpsFields p;
        SliceFields h;
        r.change(s, p, h);
        // Has to run after the row's change and before anything is written, so that the header
        // follows the edited sets.
        Align(s, p, h);
        ASSERT_EQ(dec.Sps(WriteSps(s)), 0u) << r.name;
        ASSERT_EQ(dec.Pps(WritePps(p)), 0u) << r.name;
        // Drops what the two sets may have logged, so the check for at most one line concerns the
        // slice header alone.
        dec.callbacks().lines.clear();
        EXPECT_EQ(dec.SliceHeader(WriteSliceHeader(h)), r.code) << r.name;
        EXPECT_EQ(dec.callbacks().LastLine(), r.text) << r.name;
        EXPECT_LE(dec.callbacks().lines.size(), 1u) << r.name;
        if (r.code == 0) {
            const h264d::SliceHeader &sh = dec.ctx()->slice;
            EXPECT_EQ(sh.first_mb_in_slice, h.firstMb) << r.name;
            // Types 5 to 9 repeat 0 to 4 with the promise that the whole picture has that type;
            // the decoder stores the reduced value, so 5 becomes 0.
            EXPECT_EQ(sh.slice_type, h.sliceType % 5) << r.name;
            EXPECT_EQ(sh.frame_num, h.frameNum) << r.name;
            EXPECT_EQ(sh.slice_qp, 26 + h.qpDelta) << r.name;
            EXPECT_EQ(sh.slice_alpha_c0_offset_div2, h.alpha) << r.name;
            // Without POC type 1 and the bottom field flag the second delta is not in the stream
            // and has to read as 0.
            EXPECT_EQ(sh.delta_pic_order_cnt[1], s.pocType == 1 && p.bottomFieldPoc ? h.deltaPoc1 : 0) << r.name;
            EXPECT_EQ(sh.cabac_init_idc, h.cabacInitIdc) << r.name;
        }
    }
}

// The chroma QP is the slice QP plus the offset, clipped to 0 to 51 and mapped through the
// standard's table, which leaves values below 30 alone. Third row: 26 + 25 = 51; Cb takes 51 + 12,
// clipped to 51, which maps to 39; Cr takes 51 - 12 = 39, which maps to 35. Fourth row: the QP is
// 0, Cb clips -12 to 0 and Cr stays at 12.
TEST(SliceHeader, ChromaQpFollowsBothOffsets)
{
    struct Row {
        int qpDelta, offset, second, qpCb, qpCr;
    } rows[] = {{0, 0, 0, 26, 26}, {13, 0, 0, 35, 35}, {25, 12, -12, 39, 35}, {-26, -12, 12, 0, 12}, {10, 3, 5, 35, 36}, {4, 0, 0, 29, 29}};
    for (const Row &r : rows) {
        DecoderContext dec;
        SpsFields s;
        PpsFields p;
        p.chromaOffset = r.offset;
        // Without the tail the second offset would not be written, and Cr would follow the first
        // one.
        p.tail = true;
        p.secondChromaOffset = r.second;
        SliceFields h;
        h.qpDelta = r.qpDelta;
        Align(s, p, h);
        ASSERT_EQ(dec.Sps(WriteSps(s)), 0u);
        ASSERT_EQ(dec.Pps(WritePps(p)), 0u);
        ASSERT_EQ(dec.SliceHeader(WriteSliceHeader(h)), 0u);
        EXPECT_EQ(dec.ctx()->slice.qp_cb, r.qpCb) << r.qpDelta;
        EXPECT_EQ(dec.ctx()->slice.qp_cr, r.qpCr) << r.qpDelta;
    }
}

// Follows one decoder through a change of SPS inside a picture, a refused SPS, a refused PPS and
// the recovery. The steps build on each other, so their order matters.
TEST(SliceHeader, SlotsAndTheSecondSpsOfAPicture)
{
    DecoderContext dec;
    SpsFields s;
    PpsFields p;
    SliceFields h;
    Align(s, p, h);
    ASSERT_EQ(dec.Sps(WriteSps(s)), 0u);
    SpsFields other = s;
    // Only the id differs. The refusal further down is therefore about which set is named, not
    // about its contents.
    other.id = 1;
    ASSERT_EQ(dec.Sps(WriteSps(other)), 0u);
    ASSERT_EQ(dec.Pps(WritePps(p)), 0u);
    PpsFields p1 = p;
    p1.id = 1;
    p1.spsId = 1;
    ASSERT_EQ(dec.Pps(WritePps(p1)), 0u);
    ASSERT_EQ(dec.SliceHeader(WriteSliceHeader(h)), 0u);
    // Only headers are parsed in this test, so the count of decoded slices is set by hand.
    dec.ctx()->sliceCount = 1;  // the picture has a decoded slice
    SliceFields second = h;
    second.ppsId = 1;
    second.firstMb = 20;
    EXPECT_EQ(dec.SliceHeader(WriteSliceHeader(second)), 0xF020400Bu);
    EXPECT_EQ(dec.callbacks().LastLine(), "DecodeSliceHeader1 : more than 1 sps in one frame!\n");
    // The refusal comes before the switch, so the picture in progress keeps its SPS.
    EXPECT_EQ(dec.ctx()->activeSps, dec.ctx()->sps_list[0]);
    // With no slice decoded the same header opens a new picture, and naming another SPS is
    // allowed.
    dec.ctx()->sliceCount = 0;
    EXPECT_EQ(dec.SliceHeader(WriteSliceHeader(second)), 0u);

    // A refused SPS gives up its slot: slices naming it fail until a good one comes.
    SpsFields bad = s;
    bad.numRefFrames = 17;
    EXPECT_EQ(dec.Sps(WriteSps(bad)), 0xF0204005u);
    EXPECT_EQ(dec.ctx()->sps_list[0], nullptr);
    EXPECT_EQ(dec.SliceHeader(WriteSliceHeader(h)), 0xF020400Bu);
    EXPECT_EQ(dec.callbacks().LastLine(), "DecodeSliceHeader1 : sps_list is null!\n");
    // SPS slot 0 is still empty at this point, so the text expected below also shows that the PPS
    // is looked up before the SPS.
    PpsFields badPps = p;
    badPps.weightedPred = 1;
    EXPECT_EQ(dec.Pps(WritePps(badPps)), 0xF0204007u);
    EXPECT_EQ(dec.SliceHeader(WriteSliceHeader(h)), 0xF020400Bu);
    EXPECT_EQ(dec.callbacks().LastLine(), "DecodeSliceHeader1 : pps_id exceeds 255 or pps_list is null!\n");
    // Sending both sets again refills the slots, and the header that failed before is accepted
    // unchanged.
    ASSERT_EQ(dec.Sps(WriteSps(s)), 0u);
    ASSERT_EQ(dec.Pps(WritePps(p)), 0u);
    EXPECT_EQ(dec.SliceHeader(WriteSliceHeader(h)), 0u);
}

// A stream may be entered in the middle. For a first picture with frame_num 9 the predecessor is
// taken to be 8, so 9 follows it directly and no gap in frame_num appears.
TEST(SliceHeader, FirstPictureWithALaterFrameNumSeedsThePredecessor)
{
    DecoderContext dec;
    SpsFields s;
    PpsFields p;
    SliceFields h;
    PSlice(h);
    h.frameNum = 9;
    Align(s, p, h);
    ASSERT_EQ(dec.Sps(WriteSps(s)), 0u);
    ASSERT_EQ(dec.Pps(WritePps(p)), 0u);
    ASSERT_EQ(dec.SliceHeader(WriteSliceHeader(h)), 0u);
    EXPECT_EQ(dec.ctx()->common->prevRefFrameNum, 8);
    EXPECT_EQ(dec.ctx()->common->lastFrameNum, 8);
    EXPECT_EQ(dec.ctx()->common->frameNum, 9);
}

// A level 5.1 sequence of the size and references given, set up through its first slice header.
void StartSequence(DecoderContext &dec, uint64_t wMinus1, uint64_t hMinus1, int refs)
{
    SpsFields s;
    s.widthMinus1 = wMinus1;
    s.heightMinus1 = hMinus1;
    s.numRefFrames = refs;
    // In the standard, level 5.1 allows 184320 macroblocks of reference storage, enough for the
    // largest case used here: 120 x 68 x 16 = 130560.
    s.level = 51;
    PpsFields p;
    SliceFields h;
    Align(s, p, h);
    // A failed ASSERT leaves only this helper, not the test that called it; the test runs on with
    // whatever state there is.
    ASSERT_EQ(dec.Sps(WriteSps(s)), 0u);
    ASSERT_EQ(dec.Pps(WritePps(p)), 0u);
    ASSERT_EQ(dec.SliceHeader(WriteSliceHeader(h)), 0u);
}

// An allocator that maps whole pages starts every block at the same place in a page; the
// stores' planes must still lie at different places, spread over the page, or a sample and the
// same sample of the reference picture alias for the processor (a skipped macroblock copies
// between them).
TEST(PictureBuffer, StoresLieApartInAPageWhateverTheAllocator)
{
    for (int refs : {1, 2, 4, 16}) {
        DecoderContext dec;
        // Has to be set before the sequence starts, because parsing the first slice header is what
        // allocates the stores.
        dec.callbacks().wholePages = true;
        StartSequence(dec, 119, 67, refs);
        const h264d::Dpb *dpb = dec.ctx()->common->dpb;
        // One store more than the reference frames, for the picture being decoded.
        ASSERT_EQ(dpb->size, refs + 1);
        std::vector<int> offsets;
        for (int i = 0; i < dpb->size; i++) {
            const h264d::FrameStore *fs = dpb->fs[i];
            ASSERT_NE(fs, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(fs->buffer) % 64, 0u) << refs;
            // rawBase is the address the callback returned and the one to free. buffer may lie
            // further in, which is how the stores are moved apart.
            EXPECT_TRUE(dec.callbacks().blocks.count(fs->rawBase)) << refs;
            offsets.push_back(static_cast<int>(reinterpret_cast<uintptr_t>(fs->buffer) % 4096));
        }
        // Evenly spread, to the cache line: no two stores nearer than a share of the page.
        const int nearest = (4096 / dpb->size) & ~63;
        for (size_t a = 0; a < offsets.size(); a++) {
            for (size_t b = a + 1; b < offsets.size(); b++) {
                // Adding 4096 keeps the dividend positive. The smaller way round the page counts:
                // offsets 0 and 4032 are 64 apart, not 4032. With 17 stores the bound is 4096 / 17
                // = 240, cut down to 192.
                const int apart = (offsets[a] - offsets[b] + 4096) % 4096;
                EXPECT_GE(std::min(apart, 4096 - apart), nearest) << refs << " stores " << a << " and " << b;
            }
        }
    }
}

// Runs four sequences through one decoder, so each header after the first has to replace the
// buffer of another size. The number of stores goes 2, 5, 1, 17, which covers both shrinking and
// growing.
TEST(PictureBuffer, LayoutAndRebuild)
{
    struct Row {
        uint64_t wMinus1, hMinus1;
        int refs;
    } rows[] = {{10, 8, 1}, {119, 74, 4}, {1, 1, 0}, {119, 67, 16}};
    DecoderContext dec;
    for (const Row &r : rows) {
        StartSequence(dec, r.wMinus1, r.hMinus1, r.refs);
        const h264d::DecObj *ctx = dec.ctx();
        const int32_t w = static_cast<int32_t>(r.wMinus1 + 1) * 16, hgt = static_cast<int32_t>(r.hMinus1 + 1) * 16;
        // Luma has a border of 32 samples on each side and chroma one of 16, so a width of 176
        // gives pitches of 240 and 120.
        EXPECT_EQ(ctx->lumaPitch, w + 64);
        EXPECT_EQ(ctx->chromaPitch, w / 2 + 32);
        EXPECT_EQ(ctx->picMbCount, w * hgt / 256);
        const h264d::Dpb *dpb = ctx->common->dpb;
        ASSERT_EQ(dpb->size, r.refs + 1);
        // A store is the bordered luma plane plus two chroma planes of a quarter each, or 3/2 of
        // luma. For 176 x 144 that is 240 * 208 * 3 / 2 = 74880 bytes, and twice that for the two
        // stores.
        EXPECT_EQ(dpb->totalBytes, (r.refs + 1) * 3 * (w + 64) * (hgt + 64) / 2);
        for (int i = 0; i < h264d::kMaxFrameStores; i++) {
            const h264d::FrameStore *fs = dpb->fs[i];
            // Also checks the entries past the new size: after the row with 5 stores the next one
            // keeps a single store, and the other pointers have to be null.
            ASSERT_EQ(fs != nullptr, i < dpb->size);
            if (fs == nullptr) {
                continue;
            }
            EXPECT_EQ(reinterpret_cast<uintptr_t>(fs->buffer) % 16, 0u);
            EXPECT_EQ(fs->status, 3);
            // The reference list has to follow the rebuild, or it would go on pointing at pictures
            // of the previous sequence.
            EXPECT_EQ(ctx->refList[0][i], &fs->pic);
            EXPECT_TRUE(dec.callbacks().blocks.count(fs->rawBase));
            // The plane pointers are set in a copy, so the decoder's own store stays as it was.
            h264d::FrameStore copy = *fs;
            h264d::SetPlanePointers(&copy, w / 16, hgt / 16);
            // The first picture sample lies 32 rows down and 32 samples in: 32 * 240 + 32 = 7712
            // for the first row.
            EXPECT_EQ(copy.pic.y - fs->buffer, 32 * (w + 64) + 32);
            // Cb follows the whole luma plane and has its own border of 16: 49920 + 16 * 120 + 16
            // = 51856.
            EXPECT_EQ(copy.pic.cb - fs->buffer, (w + 64) * (hgt + 64) + 16 * (w / 2 + 32) + 16);
            // Cr has the same layout one chroma plane later, 120 * 104 = 12480 bytes for 176 x
            // 144.
            EXPECT_EQ(copy.pic.cr - copy.pic.cb, (w / 2 + 32) * (hgt / 2 + 32));
            // The last chroma sample of the bottom-right border is the block's last byte.
            EXPECT_EQ(copy.pic.cr + (hgt / 2 + 15) * (w / 2 + 32) + w / 2 + 15 - fs->buffer,
                      3 * (w + 64) * (hgt + 64) / 2 - 1);
        }
    }
}

}  // namespace
