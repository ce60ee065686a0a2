// Picture order count (8.2.1) for the three types an SPS may choose.
#include "syntax/h264d_syntax.h"

namespace h264d {

namespace {

// Keeps the low 32 bits, so a sum computed in 64 bits wraps instead of overflowing a signed int:
// 2147483648 becomes -2147483648.
int32_t Wrap32(int64_t v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// FrameNumOffset of types 1 and 2.
int64_t FrameNumOffset(const Common &c, bool idr, int32_t frameNum)
{
    // An IDR picture restarts the numbering, whatever lastFrameNum still holds.
    if (idr) {
        return 0;
    }
    const int64_t maxFrameNum = int64_t{1} << c.log2MaxFrameNum;
    // A frame_num below the last one means the counter has wrapped. With log2MaxFrameNum 4, going
    // from 15 to 0 adds 16, so offset plus frame_num keeps rising.
    return int64_t{c.prevFrameNumOffset} + (frameNum < c.lastFrameNum ? maxFrameNum : 0);
}

}  // namespace

// Works in 64 bits and narrows only when storing into Common. An unknown order count type returns
// before the three order count fields are written.
uint32_t DecodePoc(DecObj *ctx)
{
    Common &c = *ctx->common;
    const Sps &sps = *ctx->activeSps;
    const SliceHeader &sh = ctx->slice;
    const bool idr = c.nal.nalUnitType == 5;
    const bool reference = c.nal.nalRefIdc != 0;
    int64_t top = 0, bottom = 0;
    switch (sps.pic_order_cnt_type) {
    case 0: {
        if (idr) {
            c.prevPicOrderCntMsb = 0;
            c.prevPicOrderCntLsb = 0;
        }
        const int64_t maxLsb = c.maxPicOrderCntLsb;
        const int64_t lsb = sh.pic_order_cnt_lsb, prevLsb = c.prevPicOrderCntLsb;
        int64_t msb = c.prevPicOrderCntMsb;
        // The lsb is taken to have moved by the shorter way round. With maxLsb 16, prevLsb 14 and
        // lsb 2, the drop of 12 is at least 8, so msb gains 16 and an msb of 0 gives top 18. From
        // 2 to 14 msb loses 16, giving -2.
        if (lsb < prevLsb && prevLsb - lsb >= maxLsb / 2) {
            msb += maxLsb;
        } else if (lsb > prevLsb && lsb - prevLsb > maxLsb / 2) {
            msb -= maxLsb;
        }
        c.picOrderCntMsb = Wrap32(msb);
        top = msb + lsb;
        bottom = top + sh.delta_pic_order_cnt_bottom;
        break;
    }
    case 1: {
        const int64_t offset = FrameNumOffset(c, idr, sh.frame_num);
        c.frameNumOffset = Wrap32(offset);
        const int64_t cycle = sps.num_ref_frames_in_pic_order_cnt_cycle;
        // A cycle of 0 forces abs to 0, which also keeps the division below from dividing by zero.
        int64_t abs = cycle != 0 ? offset + sh.frame_num : 0;
        if (!reference && abs > 0) {
            abs--;
        }
        int64_t deltaPerCycle = 0;
        for (int64_t i = 0; i < cycle; i++) {
            deltaPerCycle += sps.offset_for_ref_frame[i];
        }
        int64_t expected = 0;
        // abs counts from 1, hence the abs - 1. With offsets {2, 4} and abs 5, cycleCnt is 2 and
        // inCycle 0, so expected is 2 * 6 + 2 = 14.
        if (abs > 0) {
            const int64_t cycleCnt = (abs - 1) / cycle;
            const int64_t inCycle = (abs - 1) % cycle;
            expected = cycleCnt * deltaPerCycle;
            for (int64_t i = 0; i <= inCycle; i++) {
                expected += sps.offset_for_ref_frame[i];
            }
        }
        if (!reference) {
            expected += sps.offset_for_non_ref_pic;
        }
        top = expected + sh.delta_pic_order_cnt[0];
        bottom = top + sps.offset_for_top_to_bottom_field + sh.delta_pic_order_cnt[1];
        break;
    }
    case 2: {
        const int64_t offset = FrameNumOffset(c, idr, sh.frame_num);
        c.frameNumOffset = Wrap32(offset);
        // Reference pictures get even counts and the others the odd count just below: 16 + 3 gives
        // 38 or 37. Output order is thus decoding order.
        const int64_t temp = idr ? 0 : 2 * (offset + sh.frame_num) - (reference ? 0 : 1);
        top = bottom = temp;
        break;
    }
    default:
        return IQV264D_ERR_SYNTAX;
    }
    c.topFieldOrderCnt = Wrap32(top);
    c.bottomFieldOrderCnt = Wrap32(bottom);
    c.picOrderCnt = c.topFieldOrderCnt < c.bottomFieldOrderCnt ? c.topFieldOrderCnt : c.bottomFieldOrderCnt;
    return IQV264D_OK;
}

}  // namespace h264d
