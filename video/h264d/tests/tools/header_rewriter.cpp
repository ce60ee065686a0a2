/*
 * Turns parsed parameter sets and slice headers back into writable fields, changes the fields a
 * test asks for and emits the units again. A walker decodes the input and hands over each unit,
 * and the decoder's context serves as the parsed form of that unit. SPS and PPS changes have to
 * agree with the slice fields written later, because the context still describes the input and not
 * the output. Counters kept across units track pictures, IDR pictures and the renumbering after a
 * reset.
 */
#include "tools/header_rewriter.h"

#include "tools/stream_walker.h"

namespace h264d_test {

namespace {

// Scaling lists are coded in zigzag order while the decoder keeps them by position, so entry k is
// fetched from position scan[k]. A size other than 16 selects the 8x8 scan and has to be 64.
std::vector<int> ScanOrder(const int32_t *positions, int size)
{
    const uint8_t *scan = size == 16 ? h264d::AC_ZIGZAG_SCAN_4x4 : h264d::AC_ZIGZAG_SCAN_8x8;
    std::vector<int> values;
    for (int k = 0; k < size; k++) {
        values.push_back(positions[scan[k]]);
    }
    return values;
}

SpsFields SpsToFields(const h264d::Sps &s)
{
    SpsFields f;
    f.profile = s.profile_idc;
    f.level = s.level_idc;
    f.id = s.seq_parameter_set_id;
    f.scalingMatrix = s.seq_scaling_matrix_present_flag != 0;
    for (int i = 0; i < 8 && f.scalingMatrix; i++) {
        if (!s.seq_scaling_list_present_flag[i]) {
            continue;
        }
        // A lone 0 stands for the default matrix, as a first scale of 0 does in the syntax. Lists
        // that are not present were skipped above and stay empty.
        f.lists[i] = s.use_default_scaling_matrix_flag[i]
                         ? std::vector<int>{0}
                         : (i < 6 ? ScanOrder(s.scaling_list_4x4[i], 16) : ScanOrder(s.scaling_list_8x8[i - 6], 64));
    }
    f.log2MaxFrameNumMinus4 = s.log2_max_frame_num_minus4;
    f.pocType = s.pic_order_cnt_type;
    f.log2MaxPocLsbMinus4 = s.log2_max_pic_order_cnt_lsb_minus4;
    f.deltaAlwaysZero = s.delta_pic_order_always_zero_flag;
    f.offsetNonRef = s.offset_for_non_ref_pic;
    f.offsetTopBottom = s.offset_for_top_to_bottom_field;
    f.offsetsForRefFrame.assign(s.offset_for_ref_frame, s.offset_for_ref_frame + s.num_ref_frames_in_pic_order_cnt_cycle);
    f.numRefFrames = s.num_ref_frames;
    f.widthMinus1 = static_cast<uint64_t>(s.pic_width_in_mbs_minus1);
    f.heightMinus1 = static_cast<uint64_t>(s.pic_height_in_map_units_minus1);
    f.crop = s.frame_cropping_flag != 0;
    f.crop4[0] = s.frame_crop_left_offset;
    f.crop4[1] = s.frame_crop_right_offset;
    f.crop4[2] = s.frame_crop_top_offset;
    f.crop4[3] = s.frame_crop_bottom_offset;
    return f;
}

PpsFields PpsToFields(const h264d::Pps &p)
{
    PpsFields f;
    f.id = p.pic_parameter_set_id;
    f.spsId = p.seq_parameter_set_id;
    f.cabac = p.entropy_coding_mode_flag;
    f.bottomFieldPoc = p.bottom_field_pic_order_in_frame_present_flag;
    f.l0 = p.num_ref_idx_l0_default_active_minus1;
    f.l1 = p.num_ref_idx_l1_default_active_minus1;
    f.qpMinus26 = p.pic_init_qp_minus26;
    f.qsMinus26 = p.pic_init_qs_minus26;
    f.chromaOffset = p.chroma_qp_index_offset;
    f.deblockingControl = p.deblocking_filter_control_present_flag;
    f.constrainedIntra = p.constrained_intra_pred_flag;
    f.redundant = p.redundant_pic_cnt_present_flag;
    f.transform8x8 = p.transform_8x8_mode_flag;
    f.scalingMatrix = p.pic_scaling_matrix_present_flag != 0;
    // The syntax has six 4x4 lists, and two 8x8 lists more only when the 8x8 transform is on.
    for (int i = 0; i < 6 + 2 * f.transform8x8 && f.scalingMatrix; i++) {
        if (!p.pic_scaling_list_present_flag[i]) {
            continue;
        }
        f.lists[i] = p.use_default_scaling_matrix_flag[i]
                         ? std::vector<int>{0}
                         : (i < 6 ? ScanOrder(p.scaling_list_4x4[i], 16) : ScanOrder(p.scaling_list_8x8[i - 6], 64));
    }
    f.secondChromaOffset = p.second_chroma_qp_index_offset;
    // The fields at the end of a PPS are optional. Without them the second chroma offset is
    // inferred equal to the first, so a differing offset alone is reason enough to write them.
    f.tail = f.transform8x8 || f.scalingMatrix || f.secondChromaOffset != f.chromaOffset;
    return f;
}

void AppendNal(Stream &out, int refIdc, int type, const std::vector<uint8_t> &rbsp)
{
    const std::vector<uint8_t> nal = AnnexBNal(refIdc, type, rbsp);
    out.bytes.insert(out.bytes.end(), nal.begin(), nal.end());
}

// The given pictures as reordering commands from CurrPicNum, in the no-wrap domain.
std::vector<std::pair<int, int>> CommandsFor(const h264d::DecObj *ctx, const std::vector<const h264d::StorablePicture *> &pics)
{
    const int32_t maxPicNum = 1 << ctx->common->log2MaxFrameNum;
    const int32_t curr = ctx->slice.frame_num;
    std::vector<std::pair<int, int>> commands;
    int32_t pred = curr;
    for (const h264d::StorablePicture *pic : pics) {
        // Long-term pictures are named by their own number and leave the short-term prediction
        // alone, so pred must not change here.
        if (pic->isLongTerm) {
            commands.push_back({2, pic->longTermPicNum});
            continue;
        }
        const int32_t noWrap = pic->picNum < 0 ? pic->picNum + maxPicNum : pic->picNum;
        // Distance downwards from the prediction, modulo maxPicNum. With maxPicNum 16 and pred 2,
        // picNum -1 becomes 15 and down is 3, giving {0, 2}. From pred 15 to picture 1, down is
        // 14, more than half, so the command goes up by 2 instead: {1, 1}.
        const int32_t down = ((pred - noWrap) % maxPicNum + maxPicNum) % maxPicNum;
        if (down <= maxPicNum / 2) {
            commands.push_back({0, down - 1});
        } else {
            commands.push_back({1, maxPicNum - down - 1});
        }
        // Each short-term command is relative to the picture named before it, not to the current
        // one.
        pred = noWrap;
    }
    commands.push_back({3, 0});
    return commands;
}

// The list 0 entries, whole or the first, as reordering commands.
std::vector<std::pair<int, int>> ReorderCommands(const h264d::DecObj *ctx, bool whole)
{
    // An empty list gives count 0, and the result is then the end command alone.
    const int32_t count = whole ? ctx->listLength[0] : (ctx->listLength[0] > 0 ? 1 : 0);
    return CommandsFor(ctx, std::vector<const h264d::StorablePicture *>(ctx->refList[0], ctx->refList[0] + count));
}

}  // namespace

Stream RewriteStream(const Stream &in, const Rewrite &how, std::string *error)
{
    Stream out;
    StreamWalker walker;
    int sliceIndex = 0;
    int idrCount = -1, lastIdrAu = -1;
    int lastAu = -1, refPicturesSinceIdr = 0;
    int32_t resetFrameNum = 0, resetPocLsb = 0;  // subtracted after an operation 5
    bool mmco5Done = false, afterMmco5 = false;
    walker.onUnit = [&](const std::vector<uint8_t> &nal, int au) {
        // The first unit of an access unit records the offset, before anything is appended for it,
        // so a prefix unit or parameter set counts as part of the picture.
        if (out.accessUnits.size() <= static_cast<size_t>(au)) {
            out.accessUnits.push_back(out.bytes.size());
        }
        const h264d::DecObj *ctx = walker.dec.ctx();
        // The low five bits are the type and the two above them nal_ref_idc: 0x67 is type 7 with
        // nal_ref_idc 3.
        const int type = nal[0] & 0x1F;
        const int refIdc = (nal[0] >> 5) & 3;
        if (type == 7) {
            const h264d::Sps &sps = *ctx->sps_list[0];  // x264 writes sps_id 0
            SpsFields f = SpsToFields(sps);
            // Order counts now follow from frame_num alone. Before any wrap, a reference frame
            // with frame_num 3 gets 3 * 2 = 6, and a non-reference one gets 3, one below the
            // reference before it at 4.
            if (how.pocType == 1) {
                f.pocType = 1;
                f.deltaAlwaysZero = 1;
                f.offsetNonRef = -1;
                f.offsetsForRefFrame = {2};
            } else if (how.pocType == 2) {
                f.pocType = 2;
            }
            // Only the copy in f loses its matrices. The PPS branch still finds them in the
            // decoder's SPS.
            if (how.scalingToPps) {
                f.scalingMatrix = false;
            }
            if (how.cropLeftTop) {
                // For 4:2:0 frames the offsets count in steps of two luma samples, hence 4 for 8.
                // The right and bottom offsets are kept.
                f.crop = true;
                f.crop4[0] = 4;
                f.crop4[2] = 4;
            }
            std::vector<uint8_t> nalOut = WriteSps(f);
            out.bytes.insert(out.bytes.end(), {0, 0, 0, 1});
            out.bytes.insert(out.bytes.end(), nalOut.begin(), nalOut.end());
            return;
        }
        if (type == 8) {
            PpsFields f = PpsToFields(*ctx->activePps);
            const h264d::Sps *sps = ctx->sps_list[f.spsId];
            if (how.scalingToPps && sps != nullptr && sps->seq_scaling_matrix_present_flag) {
                // The weights the SPS's lists stand for, explicit in the PPS.
                h264d::DequantTables t{};
                h264d::Pps plain{};
                plain.transform_8x8_mode_flag = 1;
                // The plain PPS carries no matrices of its own, so the resulting weights come from
                // the SPS.
                h264d::AssignQuantParams(&t, *sps, plain);
                f.tail = true;
                f.scalingMatrix = true;
                for (int i = 0; i < 6; i++) {
                    f.lists[i] = ScanOrder(t.weight4x4[i], 16);
                }
                for (int i = 0; i < 2 * f.transform8x8; i++) {
                    f.lists[6 + i] = ScanOrder(t.weight8x8[i], 64);
                }
            }
            // Counted from the first chroma offset, not from the old second one: an offset of -2
            // and a delta of 3 give 1. The tail has to be on for the field to be written.
            if (how.crOffsetDelta != 0) {
                f.tail = true;
                f.secondChromaOffset = f.chromaOffset + how.crOffsetDelta;
            }
            std::vector<uint8_t> nalOut = WritePps(f);
            out.bytes.insert(out.bytes.end(), {0, 0, 0, 1});
            out.bytes.insert(out.bytes.end(), nalOut.begin(), nalOut.end());
            return;
        }
        if (type != 1 && type != 5) {
            // The unit still has its emulation prevention bytes, so it is copied directly;
            // AppendNal would escape it a second time.
            out.bytes.insert(out.bytes.end(), {0, 0, 0, 1});
            out.bytes.insert(out.bytes.end(), nal.begin(), nal.end());
            return;
        }
        if (how.svcPrefix) {
            const uint8_t idr = type == 5 ? 1 : 0;
            std::vector<uint8_t> prefix = {static_cast<uint8_t>(0x80 | (idr << 6)), 0x80, 0x07};
            prefix.push_back(refIdc != 0 ? 0x20 : 0x80);
            AppendNal(out, refIdc, 14, prefix);
        }
        const h264d::SliceHeader &sh = ctx->slice;
        const h264d::Sps &sps = *ctx->activeSps;
        const h264d::Pps &pps = *ctx->activePps;
        // Counted once per access unit, because all slices of an IDR picture share one idr_pic_id.
        // The parity taken below makes consecutive IDR pictures differ.
        if (type == 5 && lastIdrAu != au) {
            idrCount++;
            lastIdrAu = au;
        }
        if (lastAu != au) {
            lastAu = au;
            if (type == 5) {
                refPicturesSinceIdr = 0;
                mmco5Done = afterMmco5 = false;
            } else if (refIdc != 0) {
                refPicturesSinceIdr++;
            }
            // The reset becomes effective one picture late: the slices of the picture carrying
            // operation 5 keep their own frame_num, and renumbering starts with the next access
            // unit. An IDR picture ends it.
            afterMmco5 = afterMmco5 || mmco5Done;
        }
        SliceFields f;
        f.nalType = type;
        f.nalRefIdc = refIdc;
        f.firstMb = sh.first_mb_in_slice;
        f.sliceType = sh.slice_type_coded;
        f.ppsId = sh.pic_parameter_set_id;
        f.frameNum = sh.frame_num;
        const int32_t maxFrameNum = 1 << (sps.log2_max_frame_num_minus4 + 4);
        const int32_t maxPocLsb = 1 << (sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
        if (afterMmco5 && type == 1) {
            // Operation 5 leaves its picture with frame_num 0, so later ones count from there.
            // With maxFrameNum 16 and a reset at 14, an original frame_num of 1 becomes (1 - 14 +
            // 16) % 16 = 3.
            f.frameNum = (sh.frame_num - resetFrameNum + maxFrameNum) % maxFrameNum;
        }
        f.frameNumBits = sps.log2_max_frame_num_minus4 + 4;
        f.idrPicId = idrCount % 2;
        // Has to match the SPS as rewritten, not as decoded, since the type decides which order
        // count fields a slice header contains. A mismatch would shift the bits after them.
        f.pocType = how.pocType >= 0 ? how.pocType : sps.pic_order_cnt_type;
        f.pocLsb = sh.pic_order_cnt_lsb;
        if (afterMmco5 && type == 1 && sps.pic_order_cnt_type == 0) {
            f.pocLsb = (sh.pic_order_cnt_lsb - resetPocLsb + maxPocLsb) % maxPocLsb;
        }
        f.pocLsbBits = sps.log2_max_pic_order_cnt_lsb_minus4 + 4;
        f.bottomFieldPoc = pps.bottom_field_pic_order_in_frame_present_flag != 0;
        f.deltaPocBottom = sh.delta_pic_order_cnt_bottom;
        f.deltaAlwaysZero = how.pocType == 1 || sps.delta_pic_order_always_zero_flag;
        f.deltaPoc0 = sh.delta_pic_order_cnt[0];
        f.deltaPoc1 = sh.delta_pic_order_cnt[1];
        f.override = sh.num_ref_idx_active_override_flag != 0;
        f.l0 = sh.num_ref_idx_l0_active_minus1;
        f.reorder = sh.ref_pic_list_reordering_flag_l0 != 0;
        // The end command 3 is copied along with the others and is what stops the loop.
        for (int i = 0; f.reorder; i++) {
            const int idc = sh.reordering_of_pic_nums_idc[i];
            f.reorderCommands.push_back({idc, idc == 2 ? sh.long_term_pic_num_reorder[i] : sh.abs_diff_pic_num_minus1[i]});
            if (idc == 3) {
                break;
            }
        }
        // Replaces the commands copied above. Slices with an even index in the stream name the
        // whole list, the odd ones only its first entry.
        if (how.reorder && sh.slice_type == 0) {
            f.reorder = true;
            f.reorderCommands = ReorderCommands(ctx, sliceIndex % 2 == 0);
        }
        // Comes after the plain reordering, so the swap wins when both are requested.
        if (how.swapInLaterSlices && sh.slice_type == 0 && sh.first_mb_in_slice != 0 && ctx->listLength[0] >= 2) {
            f.reorder = true;
            f.reorderCommands = CommandsFor(ctx, {ctx->refList[0][1], ctx->refList[0][0]});
        }
        f.noOutputOfPriorPics = sh.no_output_of_prior_pics_flag;
        f.longTermReference = sh.long_term_reference_flag;
        f.adaptive = sh.adaptive_ref_pic_marking_mode_flag != 0;
        // A difference coded as 0 means one picture number below the current picture. The {0}
        // entry ends the operations.
        if (how.mmco1AtAccessUnit == au && type == 1 && refIdc != 0) {
            f.adaptive = true;
            f.mmco = {{1, 0}, {0}};
        }
        if (how.mmco5AtAccessUnit == au && type == 1 && refIdc != 0) {
            f.adaptive = true;
            f.mmco = {{5}, {0}};
            // The values come from the input header, as later slices subtract them from input
            // values.
            resetFrameNum = sh.frame_num;
            resetPocLsb = sh.pic_order_cnt_lsb;
            mmco5Done = true;
        }
        if (how.noOutputOfPriorPics && type == 5) {
            f.noOutputOfPriorPics = 1;
        }
        if (how.longTerm == 1 && refIdc != 0) {
            // An IDR picture has no operations and uses its long-term flag; the other reference
            // pictures carry operation 6.
            f.longTermReference = type == 5;
            f.adaptive = type == 1;
            f.mmco = {{6, 0}, {0}};
        }
        if (how.longTerm == 2 && refIdc != 0 && type == 1) {
            f.adaptive = true;
            // Operation 4 first permits one long-term index, then operation 3 gives index 0 to the
            // previous picture. For later pictures operation 2 first frees the old holder: with
            // references A, B, C, B turns A into long-term, and C drops A and converts B.
            if (refPicturesSinceIdr == 1) {
                f.mmco = {{4, 1}, {3, 0, 0}, {0}};
            } else {
                f.mmco = {{2, 0}, {3, 0, 0}, {0}};
            }
        }
        f.cabac = pps.entropy_coding_mode_flag != 0;
        f.cabacInitIdc = sh.cabac_init_idc;
        f.qpDelta = sh.slice_qp_delta;
        f.deblockingControl = pps.deblocking_filter_control_present_flag != 0;
        f.deblockingIdc = sh.disable_deblocking_filter_idc;
        f.alpha = sh.slice_alpha_c0_offset_div2;
        f.beta = sh.slice_beta_offset_div2;
        if (how.deblockingIdc2 && f.deblockingControl && f.deblockingIdc == 0) {
            f.deblockingIdc = 2;
        }
        // Placed after the idc 2 change, so later slices end up unfiltered when both are set.
        // Without deblocking control in the PPS the header has no such field to change.
        if (how.noDeblockInLaterSlices && f.deblockingControl && sh.first_mb_in_slice != 0) {
            f.deblockingIdc = 1;
        }
        sliceIndex++;

        // Where the original header ends in the RBSP.
        std::vector<uint8_t> rbsp(nal.begin() + 1, nal.end());
        int32_t length = static_cast<int32_t>(rbsp.size());
        // Unescaping has to come first, as headerBits is used as an index into the payload without
        // emulation prevention bytes and without the NAL header byte.
        h264d::EbspToRbsp(rbsp.data(), &length);
        rbsp.resize(static_cast<size_t>(length));
        const size_t headerBits = static_cast<size_t>(walker.dec.lastSliceHeaderBits());

        BitWriter w;
        WriteSliceHeaderBits(w, f);
        // CABAC data starts on a byte boundary, so the new header is filled up with 1 bits and
        // whole bytes follow. An old header of 35 bits puts the data at byte 5; a new one of 42
        // bits is padded to 48. The old trailing bits come along with the data.
        if (f.cabac) {
            while (w.BitCount() % 8 != 0) {
                w.Bit(1);
            }
            std::vector<uint8_t> bytes = w.Bytes();
            bytes.insert(bytes.end(), rbsp.begin() + static_cast<ptrdiff_t>((headerBits + 7) / 8), rbsp.end());
            AppendNal(out, refIdc, type, bytes);
            return;
        }
        // CAVLC data follows at any bit position, so the end is found by searching backwards for
        // the stop bit. If the tenth and last byte is 0xB0, the stop bit is bit 75 and lastOne is
        // 76.
        size_t lastOne = rbsp.size() * 8;
        while (lastOne > 0 && !((rbsp[(lastOne - 1) / 8] >> (7 - (lastOne - 1) % 8)) & 1)) {
            lastOne--;
        }
        // Stops short of the old stop bit, since TrailingBits writes a new one and aligns to the
        // new length.
        for (size_t b = headerBits; b + 1 < lastOne; b++) {
            w.Bit((rbsp[b / 8] >> (7 - b % 8)) & 1);
        }
        w.TrailingBits();
        AppendNal(out, refIdc, type, w.Bytes());
    };
    walker.Run(in);
    // The error string is written only on a refusal, and the units rewritten so far are still
    // returned, so callers have to look at the string.
    if (walker.walk.firstRefusal != 0) {
        *error = "the original stream was refused";
    }
    return out;
}

}  // namespace h264d_test
