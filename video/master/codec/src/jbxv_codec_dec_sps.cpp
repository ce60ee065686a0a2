// The decoder intake's checks of an H.264 SPS and PPS: each field read in order, every read
// checked, the values the intake needs given back.

#include "jbxv_codec_dec_internal.h"

namespace jbxv_dec {

namespace {

// The NAL unit's payload after a start code of 3 or 4 bytes and the one-byte header.
bool NalPayload(const uint8_t *frame, uint32_t length, const uint8_t **out, uint32_t *outLen)
{
    // The start code is expected at the first byte; there is no search, so a buffer beginning with
    // anything else is refused.
    uint32_t sc = 0u;
    if (length >= 4u && frame[0] == 0u && frame[1] == 0u && frame[2] == 0u && frame[3] == 1u) {
        sc = 4u;
    } else if (length >= 3u && frame[0] == 0u && frame[1] == 0u && frame[2] == 1u) {
        sc = 3u;
    } else {
        return false;
    }
    // At least one payload byte must follow the header: after a 4-byte start code a length of 5 is
    // refused and 6 gives one byte. This also keeps the unsigned subtraction below from wrapping.
    if (sc + 1u >= length) {
        return false;
    }
    *out = frame + sc + 1u;
    *outLen = length - sc - 1u;
    return true;
}

// Both macros need a local reader named r and leave the enclosing function with 1 when the data
// runs out, so they fit only functions where 1 means rejected.
#define RD_UE(v)                                  \
    do {                                          \
        if (jbxv_read_ue(&r, &(v)) == 0) {        \
            return 1;                             \
        }                                         \
    } while (0)
#define RD_BITS(n, v)                             \
    do {                                          \
        if (jbxv_read_n_bits(&r, (n), &(v)) == 0) { \
            return 1;                             \
        }                                         \
    } while (0)

int SkipScaling(tagJBXV_BIT_READER &r, int size)
{
    // The values are not kept; they are computed because they decide how many deltas follow in the
    // stream. Both start at 8, as H.264 prescribes.
    int32_t last = 8;
    int32_t next = 8;
    for (int j = 0; j < size; ++j) {
        // Once next is 0 the rest of the list has no bits. A first delta of -8 gives 0, and the
        // other 15 entries of a 16-entry list read nothing.
        if (next != 0) {
            int32_t delta = 0;
            if (jbxv_read_se(&r, &delta) == 0) {
                return 1;
            }
            // The delta comes from the stream: kept in 64 bits, no overflow for any value read.
            next = static_cast<int32_t>(((static_cast<int64_t>(last) + delta) % 256 + 256) % 256);
        }
        last = next == 0 ? last : next;
    }
    return 0;

}  // namespace

}

int CheckSps(const uint8_t *frame, uint32_t length, SpsValues *out)
{
    const uint8_t *p = nullptr;
    uint32_t n = 0u;
    if (!NalPayload(frame, length, &p, &n)) {
        return 1;
    }
    tagJBXV_BIT_READER r;
    (void)bit_reader_init(&r, p, n);
    // From here on the fields must be read in stream order, including those nobody uses: most have
    // variable length, so skipping one would misplace everything after it.
    uint32_t profile = 0u;
    uint32_t v = 0u;
    RD_BITS(8u, profile);
    RD_BITS(8u, v); // constraint flags
    RD_BITS(8u, v); // level_idc
    uint32_t seqId = 0u;
    RD_UE(seqId);
    if (seqId >= 32u) {
        LimitMsg("seqId", seqId, "(32)", 32u);
        return 1;
    }
    VM_TRACE_DEBUG("SPS Param Set! code1 [%u]", profile);
    // Only these profiles have the chroma, bit depth and scaling fields here; for any other the
    // parser goes straight on to the frame number field.
    if (profile == 100u || profile == 110u || profile == 122u || profile == 144u) {
        uint32_t chroma = 0u;
        RD_UE(chroma);
        if (chroma == 3u) {
            RD_BITS(1u, v);
        }
        uint32_t luma = 0u;
        uint32_t chr = 0u;
        RD_UE(luma);
        RD_UE(chr);
        // The fields hold the depth minus 8, so only 8-bit video passes; a 10-bit stream has 2
        // here and is refused.
        if (luma != 0u) {
            CODEC_LOG_ERR("%s is Invalid![0x%x][0x%x]", "bitDepthLumaMinus8", luma, 0u);
            return 1;
        }
        if (chr != 0u) {
            CODEC_LOG_ERR("%s is Invalid![0x%x][0x%x]", "bitDepthChromaMinus8", chr, 0u);
            return 1;
        }
        RD_BITS(1u, v); // qpprime_y_zero_transform_bypass_flag
        uint32_t scaling = 0u;
        RD_BITS(1u, scaling);
        if (scaling != 0u) {
            // A 4:4:4 stream carries four more 8x8 lists than the others.
            int lists = chroma != 3u ? 8 : 12;
            for (int i = 0; i < lists; ++i) {
                uint32_t present = 0u;
                RD_BITS(1u, present);
                // The first six lists are 4x4 with 16 entries, the rest 8x8 with 64. A list that
                // is not present has only its flag bit.
                if (present != 0u && SkipScaling(r, i < 6 ? 16 : 64) != 0) {
                    return 1;
                }
            }
        }
    }
    uint32_t log2MaxFrameNum = 0u;
    RD_UE(log2MaxFrameNum);
    uint32_t pocType = 0u;
    RD_UE(pocType);
    uint32_t log2Poc = 0u;
    // Type 2 has no fields of its own, so log2Poc keeps its 0 for every type but 0.
    if (pocType == 0u) {
        RD_UE(log2Poc);
    } else if (pocType == 1u) {
        RD_BITS(1u, v);
        int32_t s = 0;
        // Two signed offsets, read into one variable because only the reader's position matters.
        if (jbxv_read_se(&r, &s) == 0 || jbxv_read_se(&r, &s) == 0) {
            return 1;
        }
        uint32_t cycle = 0u;
        RD_UE(cycle);
        // Checked before the loop, as this count from the stream sets the number of reads.
        if (cycle > 256u) {
            LimitMsg("picOrderCntCycle", cycle, "(256) + 1", 257u);
            return 1;
        }
        for (uint32_t i = 0; i < cycle; ++i) {
            if (jbxv_read_se(&r, &s) == 0) {
                return 1;
            }
        }
    }
    uint32_t refs = 0u;
    RD_UE(refs);
    if (refs > 16u) {
        LimitMsg("seqParamSet->numRefFrames", refs, "16 + 1", 17u);
        return 1;
    }
    RD_BITS(1u, v); // gaps_in_frame_num_value_allowed_flag
    uint32_t w = 0u;
    uint32_t h = 0u;
    // Both are in units less one: a width value of 119 means 120 macroblocks, or 1920 pixels.
    RD_UE(w);
    RD_UE(h);
    VM_TRACE_DEBUG("SPS Param Set!bits[%u]", r.pos * 8u);
    // Written after the last check, so a rejected SPS leaves *out unchanged. The fields behind the
    // height are not read.
    out->profileIdc = profile;
    out->pocType = pocType;
    out->log2MaxPocLsbMinus4 = log2Poc;
    out->widthInMbsMinus1 = w;
    out->heightInMapUnitsMinus1 = h;
    return 0;
}

int CheckPps(const uint8_t *frame, uint32_t length)
{
    const uint8_t *p = nullptr;
    uint32_t n = 0u;
    if (!NalPayload(frame, length, &p, &n)) {
        return 1;
    }
    tagJBXV_BIT_READER r;
    (void)bit_reader_init(&r, p, n);
    uint32_t ppsId = 0u;
    uint32_t spsId = 0u;
    RD_UE(ppsId);
    if (ppsId >= 256u) {
        LimitMsg("ppsId", ppsId, "((255) + 1)", 256u);
        return 1;
    }
    RD_UE(spsId);
    uint32_t entropy = 0u;
    uint32_t order = 0u;
    RD_BITS(1u, entropy);
    RD_BITS(1u, order);
    VM_TRACE_DEBUG("PPS: entropy_coding_mode:%d, %d, %d", entropy, 0, 0);
    VM_TRACE_DEBUG("PPS: pic_order_present_flag:%d, %d, %d", order, 0, 0);
    uint32_t groups = 0u;
    RD_UE(groups);
    if (groups > 0u) {
        uint32_t mapType = 0u;
        RD_UE(mapType);
        // Type 6 would be followed by a group number for each map unit, which this parser does not
        // read, so it could not find the next field.
        if (mapType == 6u) {
            CODEC_LOG_ERR("pps: the slice_group_map_type is 6, not support");
            return 1;
        }
        uint32_t v = 0u;
        if (mapType == 0u) {
            // groups is the number of slice groups less one, hence <=: a value of 1 reads two run
            // lengths.
            for (uint32_t i = 0; i <= groups && i < 8u; ++i) {
                RD_UE(v);
            }
        } else if (mapType == 2u) {
            // One rectangle, given by two corners, for each group but the last, hence < here.
            for (uint32_t i = 0; i < groups && i < 8u; ++i) {
                RD_UE(v);
                RD_UE(v);
            }
        } else if (mapType >= 3u && mapType <= 5u) {
            RD_BITS(1u, v);
            VM_TRACE_DEBUG("PPS: slice_group_change_direction_flag:%d, %d, %d", v, 0, 0);
            RD_UE(v);
        }
    }
    uint32_t l0 = 0u;
    uint32_t l1 = 0u;
    RD_UE(l0);
    RD_UE(l1);
    // Also a count less one, so 15 stands for 16 reference pictures.
    if (l0 > 15u) {
        LimitMsg("picParamSet->numRefIdxL0ActiveMinus1", l0, "((15) + 1)", 16u);
        return 1;
    }
    if (l1 > 15u) {
        LimitMsg("picParamSet->numRefIdxL1ActiveMinus1", l1, "((15) + 1)", 16u);
        return 1;
    }
    uint32_t wp = 0u;
    uint32_t wb = 0u;
    RD_BITS(1u, wp);
    RD_BITS(2u, wb);
    VM_TRACE_DEBUG("PPS: weighted_pred_flag:%d, %d, %d", wp, 0, 0);
    VM_TRACE_DEBUG("PPS: weighted_bipred_idc:%d, %d, %d", wb, 0, 0);
    int32_t s = 0;
    // Two start QPs and the chroma QP offset; they must be consumed to reach the flags behind
    // them.
    if (jbxv_read_se(&r, &s) == 0 || jbxv_read_se(&r, &s) == 0 || jbxv_read_se(&r, &s) == 0) {
        return 1;
    }
    uint32_t dbf = 0u;
    uint32_t cip = 0u;
    uint32_t rpc = 0u;
    RD_BITS(1u, dbf);
    RD_BITS(1u, cip);
    RD_BITS(1u, rpc);
    VM_TRACE_DEBUG("PPS: deblocking_filter_control_present_flag:%d", dbf);
    VM_TRACE_DEBUG("PPS: constrained_intra_pred_flag:%d", cip);
    VM_TRACE_DEBUG("PPS: redundant_pic_cnt_present_flag:%d", rpc);
    VM_TRACE_DEBUG("PPS: code:%d, bits[%u]", 0, r.pos * 8u);
    return 0;
}

#undef RD_UE
#undef RD_BITS

}  // namespace jbxv_dec
