// The intake of received frames on VDECSTM: gates, full-IDR and continuity checks, enhancement
// layers a decoder cannot take, the repeat decoder, and the frame handed to the plug-in.

#include "jbxv_codec_dec_internal.h"

using namespace jbxv_dec;

namespace {

// Takes received frames from their message to the decoder plug-in. JBXV_CodecDealDecPacketMsg
// finds the decoder of a frame, locks it and asks the repeat logic whether it may decode;
// JBXV_CodecDecPacketByProto then checks numbering, layers, frame rate and FEC failures and picks
// the path of the codec. The H.264 and H.265 paths hold back ordinary frames until a frame with
// parameter sets and a full IDR picture has set the flags that PassGates reads. A frame that
// breaks the sequence leads to an I-frame request, and the flags and counters in the decoder
// record carry the state from one frame to the next.
constexpr uint32_t kProtoH265 = 3u;

// ---- Decode --------------------------------------------------------------------------------------

void CountBytes(JbxvDecMgnt *d, uint32_t length)
{
    // The bit count takes the length times 8 while the byte count is widened to 64 bits, so a
    // frame of 1000 bytes adds 8000 to one and 1000 to the other.
    Add(d->bitCount, length * 8u);
    Add(d->bytesRecv, static_cast<uint64_t>(length));
}

// Last step of the H.264 and H.265 paths, reached once the checks are passed. saveRaw is true for
// H.264, which dumps just the frames that get this far; the H.265 path has dumped its frame on
// entry and passes false, or the frame would be written twice.
int DecodeFrame(uint32_t decIdx, JbxvDecMgnt *d, const JbxvDecPacketInfo *info, const uint8_t *frame,
                uint32_t length, const char *traceText, bool saveRaw)
{
    if (saveRaw) {
        JbxvCodecSaveDecRawStm(decIdx, frame, length);
    }
    d->decParams.decParam.frameSeq = info->frameSeq;
    VM_TRACE_DEBUG(traceText, decIdx, info->frameSeq);
    // Counted before the plug-in runs, so a frame that fails to decode is still in the received
    // totals, while one refused at a gate never gets here.
    CountBytes(d, length);
    uint32_t start = JbxvCodecNow();
    OsTraceNote(OS_TRACE_DECODER_IN, OS_TRACE_KEY_COUNT);
    int rc = JBXV_CodeciMediaDecOneStream(decIdx, frame, static_cast<int>(length), info->frameId);
    if (rc != 0) {
        JBXV_CodecIFrameReq(static_cast<int>(decIdx), 1);
        CODEC_LOG_ERR("DecIdx[%u] Decoder Error!", decIdx);
        return rc;
    }
    JBXV_CodecIFrameReq(static_cast<int>(decIdx), 0);
    // Covers the plug-in call and the small steps around it, not the parsing and gate checks
    // before it.
    St(d->decodeTime, JbxvCodecNow() - start);
    return 0;
}

// A frame that does not pass a gate: an I-frame request and a discard.
int Refuse(uint32_t decIdx, JbxvDecMgnt *d)
{
    JBXV_CodecIFrameReq(static_cast<int>(decIdx), 1);
    Add(d->discard, 1u);
    return 1;
}

// The gates of a frame that does not start with parameter sets.
bool PassGates(uint32_t decIdx, JbxvDecMgnt *d)
{
    // The remainder keeps the array index in range even when the record holds a decoder number
    // outside the table.
    uint32_t no = DecNoOf(d) % JBXV_DEC_NUM;
    bool idr = Ld(d->idrComplete) != 0u;
    // The two output modes read different full-IDR flags next to idrComplete: g_recvFullIFrame
    // when output freezes on loss, the codec-wide flag otherwise. With freezing on, a scalable
    // stream (svcFlag set) passes without any IDR having been seen.
    if (JBXV_CodecIsDecOutputFreeze(&d->stProcCfgInfo)) {
        if ((idr && Ld(g_recvFullIFrame[no]) != 0u) || d->stProcCfgInfo.svcFlag != 0u) {
            return true;
        }
        VM_TRACE_WARN("decIdx[%u] IDR is not Completed, discard P Frame.", decIdx);
        return false;
    }
    if (idr && JBXV_GetCodecRecvFullIFrameFlag(no) != 0u) {
        return true;
    }
    VM_TRACE_WARN("decIdx[%u] do not receive first Completed IDR, discard P Frame.", decIdx);
    return false;
}

// Opens the gates after a complete IDR frame. All three flags are set together because PassGates
// reads a different pair depending on the freeze mode; leaving one out would block the P frames of
// that mode.
void MarkFullIdr(uint32_t decIdx, JbxvDecMgnt *d, uint32_t length)
{
    uint32_t no = DecNoOf(d) % JBXV_DEC_NUM;
    St(d->idrComplete, 1u);
    JBXV_SetCodecRecvFullIFrameFlag(no, 1u);
    St(g_recvFullIFrame[no], 1u);
    VM_TRACE_INFO("Set Dec[%u] Flag to g_ulJbxvRecvFullIFrame %u g_ulJbxvRecvFullIFrame %u", decIdx,
                  JBXV_GetCodecRecvFullIFrameFlag(no), Ld(g_recvFullIFrame[no]));
    Add(d->normalI, 1u);
    Add(d->bytesIdr, static_cast<uint64_t>(length));
}

// The NAL type of the first NAL unit, reading the byte after a four-byte start code.
uint32_t FirstNalType(const uint8_t *frame, uint32_t length, uint32_t proto)
{
    if (length <= 4u) {
        // 0xFF lies above the 5-bit and 6-bit type ranges, so a frame too short to have a NAL
        // header matches none of the types the callers test for.
        return 0xFFu;
    }
    // H.264 keeps the type in the low five bits, H.265 in the six bits above the lowest: 0x67
    // gives 7 (SPS) and 0x40 gives 32 (VPS). A frame opening with a three-byte start code would
    // have the wrong byte read here.
    return proto == kProtoH264 ? (frame[4] & 0x1Fu) : ((frame[4] >> 1) & 0x3Fu);
}

// What an H.264 or H.265 packet must bring before its decoder is looked at: a decoder index in
// range and the packet's description and bytes. Logs what is wrong.
bool PacketArgsValid(uint32_t decIdx, const JbxvDecPacketInfo *info, const uint8_t *frame)
{
    if (decIdx >= JBXV_DEC_NUM) {
        LimitMsg("decIdx", decIdx, "(28)", JBXV_DEC_NUM);
        return false;
    }
    if (info == nullptr || frame == nullptr) {
        NullMsg(info == nullptr ? "rawInfo" : "rawStream");
        return false;
    }
    return true;
}

}  // namespace

// ==== Intake ======================================================================================

int JBXV_CodecFindNalTypeFirstStart(const uint8_t *buffer, unsigned length, unsigned nalType, int proto,
                                    uint32_t *zeroCount)
{
    // The result is the offset of the start code in front of the first NAL unit of the wanted
    // type, or -1 both for bad arguments and for a type not found. zeroCount is written just on
    // success.
    if (buffer == nullptr) {
        NullMsg("buffer");
        return -1;
    }
    if (length <= 4u) {
        VM_TRACE_ERR("input params err stmLen[%u]!", length);
        return -1;
    }
    if (proto != static_cast<int>(kProtoH264) && proto != static_cast<int>(kProtoH265)) {
        VM_TRACE_ERR("unsupported proto[%d]!", proto);
        return -1;
    }
    // Stops one byte early because the header byte at i + 1 is read after a start code; without
    // this a frame ending in 00 00 01 would be read past its end.
    uint32_t end = length - 1u;
    // The scan is also held within the size of the buffer type that frames arrive in, so a length
    // larger than such a buffer cannot lead it further. A size of 0 sets no such limit.
    uint32_t heap = JBXV_GetHeapSizeByBuffType(JBXV_BUFFER_QIDE);
    if (heap != 0u && heap - 1u < end) {
        end = heap - 1u;
    }
    uint32_t zeros = 0u;
    for (uint32_t i = 0; i < end; ++i) {
        uint8_t b = buffer[i];
        if (b == 0u) {
            // Zeros are capped at three, the longest start-code prefix counted. For 00 00 00 01 at
            // offset 0 the 01 is at i = 3 and the result is 0; with one more zero in front, i is 4
            // and the result is 1, which the IDR checks treat as a frame not starting with its
            // parameter set.
            zeros = zeros < 3u ? zeros + 1u : 3u;
            continue;
        }
        if (b == 1u && zeros >= 2u) {
            uint8_t h = buffer[i + 1u];
            uint32_t type = proto == static_cast<int>(kProtoH264) ? (h & 0x1Fu) : ((h & 0x7Eu) >> 1);
            if (type == nalType) {
                if (zeroCount != nullptr) {
                    *zeroCount = zeros;
                }
                VM_TRACE_DEBUG("Find NalType[%u] Success!", nalType);
                return static_cast<int>(i - zeros);
            }
        }
        // Reached for an ordinary byte and for a start code of another type, so the next start
        // code needs its own run of zeros.
        zeros = 0u;
    }
    VM_TRACE_DEBUG("Can not Find NalType[%u]!", nalType);
    return -1;
}

// Returns 1 when the frame must be dropped and 0 when it may go on. Missing arguments, streams
// that allow gaps in frame_num and slice headers that do not parse give 0, since nothing can be
// said about continuity there.
int JBXV_CodecCheckFrameNumContinuoues(int decIdx, JbxvDecMgnt *dec, const uint8_t *frame, int length)
{
    if (dec == nullptr || frame == nullptr || length <= 0) {
        return 0;
    }
    VyraVideoCodecDecParam &p = dec->decParams.decParam;
    if (p.ifrmInfo.gapsInFrmNumAllowed != 0u) {
        return 0;
    }
    H264Parser parser;
    JBXV_H264_SLICE_HEADER sh{};
    // The slice header can be read only with the field widths from the SPS, which H264IdrCheck
    // stored in ifrmInfo at the last IDR frame.
    JBXV_H264_SLICE_HEADER_PARSER_PARAM param{p.ifrmInfo.bitsInFrmNum, p.ifrmInfo.bitsInPocLsb};
    if (parser.DecodeSliceHeader(frame, static_cast<uint32_t>(length), param, sh) != 0) {
        VM_TRACE_DEBUG("decIdx[%u] DecodeSliceHeader fail", static_cast<uint32_t>(decIdx));
        return 0;
    }
    uint32_t prev = p.prevFrameNum;
    // 0xFFFFFFFF marks a stream that lost a frame while output freezes on loss. Frames are dropped
    // until H264IdrCheck sets prevFrameNum back to 0 with the next full IDR.
    if (prev == 0xFFFFFFFFu) {
        JBXV_CodecIFrameReq(decIdx, 1);
        VM_TRACE_INFO("decIdx[%u] wait for I frame, drop this frame[%d]", static_cast<uint32_t>(decIdx),
                      static_cast<int>(sh.frame_num));
        return 1;
    }
    uint32_t bits = p.ifrmInfo.bitsInFrmNum;
    // The highest value of the field: with 4 bits it is 15, so 15 followed by 0 counts as
    // continuous. The test for 32 bits avoids a shift as wide as the type, which is undefined.
    uint32_t maxNum = bits >= 32u ? 0xFFFFFFFFu : (1u << bits) - 1u;
    if (sh.frame_num == prev + 1u || (prev == maxNum && sh.frame_num == 0u)) {
        p.prevFrameNum = sh.frame_num;
        return 0;
    }
    CODEC_LOG_ERR("decIdx[%u] lost frame, prevFrameNum[%d] frameNum[%d].", static_cast<uint32_t>(decIdx),
                  static_cast<int>(prev), static_cast<int>(sh.frame_num));
    JBXV_CodecIFrameReq(decIdx, 1);
    Add(dec->decErr, 1u);
    if (JBXV_CodecIsDecOutputFreeze(&dec->stProcCfgInfo)) {
        p.prevFrameNum = 0xFFFFFFFFu;
        return 1;
    }
    VM_TRACE_INFO("decIdx[%u] lost frame, but still display frame", static_cast<uint32_t>(decIdx));
    return 0;
}

void JBXV_CodecCheckPocContinuoues(int decIdx, JbxvDecMgnt *dec, const uint8_t *frame, int length)
{
    if (dec == nullptr || frame == nullptr || length <= 0) {
        return;
    }
    VyraVideoCodecDecParam &p = dec->decParams.decParam;
    uint32_t proto = dec->stProcCfgInfo.udwDecProto;
    uint32_t lsb = 0u;
    if (proto == kProtoH264) {
        H264Parser parser;
        JBXV_H264_SLICE_HEADER sh{};
        JBXV_H264_SLICE_HEADER_PARSER_PARAM param{p.ifrmInfo.bitsInFrmNum, p.ifrmInfo.bitsInPocLsb};
        if (parser.DecodeSliceHeader(frame, static_cast<uint32_t>(length), param, sh) != 0) {
            VM_TRACE_DEBUG("decIdx[%u] DecodeSliceHeader fail %s", static_cast<uint32_t>(decIdx),
                           "JBXV_CodecGet264SliceHeader");
            return;
        }
        lsb = sh.pic_order_cnt_lsb;
    } else if (proto == kProtoH265) {
        H265Parser parser;
        JBXV_H265_SLICE_HEADER sh{};
        JBXV_H265_SLICE_HEADER_PARSER_PARAM param{p.ifrmInfo.bitsInPocLsb};
        if (parser.DecodeSliceHeader(frame, static_cast<uint32_t>(length), param, sh) != 0) {
            VM_TRACE_DEBUG("decIdx[%u] DecodeSliceHeader fail %s", static_cast<uint32_t>(decIdx),
                           "JBXV_CodecGet265SliceHeader");
            return;
        }
        lsb = sh.slice_pic_order_cnt_lsb;
    } else {
        return;
    }
    uint32_t max = p.maxPocLsb;
    uint32_t prev = p.prevPocLsb;
    uint32_t oldMsb = p.pocMsb;
    uint32_t msb = oldMsb;
    // A jump of half the range or more is taken as a wrap. With max 256, prev 250 and lsb 4 the
    // distance is 246, so the high part grows by 256 and the count goes from 250 to 260. A drop
    // from 20 to 10 stays below 128 and is a real step back.
    if (lsb < prev && prev - lsb >= max / 2u) {
        msb = oldMsb + max;
    } else if (lsb > prev && lsb - prev > max / 2u) {
        msb = oldMsb - max;
    }
    uint32_t prevPoc = prev + oldMsb;
    uint32_t curPoc = msb + lsb;
    // Stored before the comparison, so after a step back the next picture is measured from the new
    // position and does not raise the same request again.
    p.pocMsb = msb;
    p.prevPocLsb = lsb;
    // H.264 sends these low bits just for order count type 0, so the other types are left out of
    // the comparison. A count of 0 is exempt too, so a picture that starts again at zero asks for
    // nothing.
    bool check = proto == kProtoH265 || p.pocType == 0u;
    if (check && curPoc < prevPoc && curPoc != 0u) {
        JBXV_CodecIFrameReq(decIdx, 1);
        VM_LOG_INFO("POC Flip, req I Frame. prePoc[%u] curPoc[%u] decIdx[%u]", prevPoc, curPoc,
                    static_cast<uint32_t>(decIdx));
    }
    VM_TRACE_DEBUG("prePoc[%u] curPoc[%u] curPocLsb[%u] curPocMsb[%u] decIdx[%u]", prevPoc, curPoc, lsb, msb,
                   static_cast<uint32_t>(decIdx));
}

bool JBXV_CodecDecIsNeedDiscardH264EnhancdLayer(const uint8_t *frame, unsigned length)
{
    // Tests nal_ref_idc in the NAL header. Zero means no other picture refers to this one, so it
    // can be left out without harm to later pictures: 0x01 is discarded, 0x41 is kept.
    return frame != nullptr && length > 4u && (frame[4] & 0x60u) == 0u;
}

bool JBXV_CodecDecIsNeedDiscardH265EnhancdLayer(const uint8_t *frame, unsigned length)
{
    // The low three bits of the second header byte hold the temporal layer number plus one, so the
    // value 3 is temporal layer 2.
    return frame != nullptr && length > 5u && (frame[5] & 7u) == 3u;
}

bool JBXV_CodecDecIsNeedDiscardH265EnhancdLayerSuper(const uint8_t *frame, unsigned length, uint32_t frameRate)
{
    if (frame == nullptr || length <= 5u) {
        return false;
    }
    uint32_t tid = frame[5] & 7u;
    // Works on the same layer field but cuts deeper at higher rates: below 28 frames a second
    // layer 2 and up are dropped, from 28 on layer 1 as well, leaving the base layer.
    return frameRate < 28u ? tid >= 3u : tid >= 2u;
}

bool JBXV_CodecDecIsNeedDiscardEnhanceLayer(const JbxvDecMgnt *dec, const uint8_t *frame, unsigned length)
{
    if (dec == nullptr || frame == nullptr) {
        return false;
    }
    uint32_t mode = g_discardMode.load();
    uint32_t rate = Ld(dec->decFr);
    // Layers are kept in mode 2, for pictures wider than 640, and when the rate is already low:
    // under 10 in mode 1, under 20 in mode 0. A 640-wide stream at 15 frames a second is thus
    // thinned in mode 1 and left whole in mode 0.
    if (mode == 2u || Ld(dec->realWidth) > 640u || (mode == 1u && rate < 10u) || (mode == 0u && rate < 20u)) {
        return false;
    }
    if (dec->stProcCfgInfo.udwDecProto == kProtoH264) {
        return JBXV_CodecDecIsNeedDiscardH264EnhancdLayer(frame, length);
    }
    if (mode == 1u) {
        return JBXV_CodecDecIsNeedDiscardH265EnhancdLayerSuper(frame, length, rate);
    }
    if (mode == 0u) {
        return JBXV_CodecDecIsNeedDiscardH265EnhancdLayer(frame, length);
    }
    return true;
}

// H.263 has no separate parameter sets, so this path has no IDR gates and calls the plug-in
// directly with frame identifier 0. The frame pointer is not checked here;
// JBXV_CodecDecPacketByProto has done that.
int JBXV_CodecDealH263DecPacket(unsigned decIdx, const JbxvDecPacketInfo *info, const uint8_t *frame,
                                unsigned length)
{
    if (decIdx >= JBXV_DEC_NUM) {
        LimitMsg("decIdx", decIdx, "(28)", JBXV_DEC_NUM);
        return 1;
    }
    (void)info;
    JbxvCodecSaveDecRawStm(decIdx, frame, length);
    JbxvDecMgnt *d = Rec(decIdx);
    CountBytes(d, length);
    uint32_t start = JbxvCodecNow();
    int rc = JBXV_CodeciMediaDecOneStream(decIdx, frame, static_cast<int>(length), 0u);
    if (rc != 0) {
        Add(d->decErr, 1u);
        CODEC_LOG_ERR("JBXV_H263CodecDecode failed! DecIdx[%u]", decIdx);
        return 1;
    }
    JBXV_CodecIFrameReq(static_cast<int>(decIdx), 0);
    St(d->decodeTime, JbxvCodecNow() - start);
    return 0;
}

// The parameter-set frame of an H.264 stream: SPS at 0, then PPS and an IDR slice.
static int H264IdrCheck(uint32_t decIdx, JbxvDecMgnt *d, const JbxvDecPacketInfo *info, const uint8_t *frame,
                        uint32_t length)
{
    JBXV_CodecDecReportIFrame(static_cast<int>(decIdx));
    // Cleared before the frame is checked, so if it proves incomplete the request made further
    // down comes after the clearing and is not wiped by it.
    St(d->iFrmReqPending, 0u);
    bool ok = false;
    // The 16-bit lengths are widened first, so the sum cannot wrap. With an SPS of 20 and a PPS of
    // 8 bytes it is 40: a frame of 40 bytes is refused, one of 41 goes on to the NAL search.
    uint32_t sum = static_cast<uint32_t>(info->spsLen) + info->ppsLen + 12u;
    if (sum >= length) {
        CODEC_LOG_ERR("DecIdx[%u] input Len Error!Sps[%u] Pps[%u] StmLen[%u]", decIdx, info->spsLen, info->ppsLen,
                      length);
    } else {
        int sps = JBXV_CodecFindNalTypeFirstStart(frame, length, 7u, 2, nullptr);
        int pps = JBXV_CodecFindNalTypeFirstStart(frame, length, 8u, 2, nullptr);
        int idr = JBXV_CodecFindNalTypeFirstStart(frame, length, 5u, 2, nullptr);
        if (sps < 0) {
            CODEC_LOG_ERR("DecIdx[%u] NalType has no SPS! stmLen[%u]", decIdx, length);
        } else if (sps != 0) {
            St(d->idrComplete, 0u);
            CODEC_LOG_ERR("DecIdx[%u] receive incomplete IDR Frame, first nal not SPS, spsStart[%u]!", decIdx,
                          static_cast<uint32_t>(sps));
        } else if (pps < 0) {
            St(d->idrComplete, 0u);
            CODEC_LOG_ERR("DecIdx[%u] receive incomplete IDR Frame, PPS not found!", decIdx);
        } else if (idr < 0) {
            St(d->idrComplete, 0u);
            CODEC_LOG_ERR("DecIdx[%u] receive incomplete IDR Frame, IDR not found!", decIdx);
        } else {
            MarkFullIdr(decIdx, d, length);
            VM_LOG_INFO("DecIdx[%u] receive IDR Frame stmLen[%u] spsStart[%u] ppsStart[%u] idrStart[%u]!", decIdx,
                        length, static_cast<uint32_t>(sps), static_cast<uint32_t>(pps), static_cast<uint32_t>(idr));
            // The next frame is expected to carry frame_num 1. This also lifts the 0xFFFFFFFF wait
            // mark that JBXV_CodecCheckFrameNumContinuoues sets after a loss.
            d->decParams.decParam.prevFrameNum = 0u;
            H264Parser parser;
            VyraVideoCodecIfrmInfo ifrm{};
            // The field widths are replaced just when both calls succeed; otherwise the earlier
            // ones stay in use for the slice headers. The frame is decoded either way.
            if (parser.Decode(frame, length) == 0 && parser.GetIfrmInfo(ifrm) == 0) {
                d->decParams.decParam.ifrmInfo = ifrm;
            }
            ok = true;
        }
    }
    if (!ok) {
        JBXV_CodecIFrameReq(static_cast<int>(decIdx), 1);
        CODEC_LOG_ERR("decIdx[%u] receive IDR Frame not complete ", decIdx);
        Add(d->discard, 1u);
        return 1;
    }
    return DecodeFrame(decIdx, d, info, frame, length, "recv: h264 dec decIdx[%u] frameSeq[%u]", true);
}

int JBXV_CodecDealH264DecPacket(unsigned decIdx, const JbxvDecPacketInfo *info, const uint8_t *frame,
                                unsigned length)
{
    if (!PacketArgsValid(decIdx, info, frame)) {
        return 1;
    }
    JbxvDecMgnt *d = Rec(decIdx);
    if (!Active(d)) {
        CODEC_LOG_ERR("Dec Mgnt is not active!DecIdx[%u], DecNo[%u]", decIdx, DecNoOf(d));
        CODEC_LOG_ERR("JBXV_CodecCheckH264DecPacket failed! DecIdx[%u], DecNo[%u]", decIdx, DecNoOf(d));
        return 1;
    }
    uint32_t type = FirstNalType(frame, length, kProtoH264);
    // A frame opening with a PPS is checked and then goes on to the gates like an ordinary frame.
    // One opening with an SPS ends in H264IdrCheck and never reaches them.
    if (type == 8u) {
        int rc = CheckPps(frame, length);
        if (rc != 0) {
            CODEC_LOG_ERR("DecNo[%u] get pps param set fail!lRet[0x%08x]", DecNoOf(d), static_cast<uint32_t>(rc));
            JBXV_CodecIFrameReq(static_cast<int>(decIdx), 1);
            return 1;
        }
    } else if (type == 7u) {
        SpsValues sps{};
        int rc = CheckSps(frame, length, &sps);
        if (rc != 0) {
            CODEC_LOG_ERR("DecNo[%u] get seq param set fail!lRet[0x%08x]", DecNoOf(d), static_cast<uint32_t>(rc));
            JBXV_CodecIFrameReq(static_cast<int>(decIdx), 1);
            return 1;
        }
        St(d->freezeFlag, 0u);
        // On the first SPS the picture size is reported from the SPS itself, ahead of the first
        // decoded picture. paramSetFlag is set further down, so this test must stay before it.
        if (Ld(d->paramSetFlag) != 1u) {
            VM_TRACE_INFO("Dec[%u] decode IDR Frame first!", decIdx);
            (void)JBXV_CodecH264ReportSizeBySps(d, sps.widthInMbsMinus1, sps.heightInMapUnitsMinus1);
        }
        VyraVideoCodecDecParam &p = d->decParams.decParam;
        p.profileIdc = sps.profileIdc;
        p.pocType = sps.pocType;
        // With log2MaxPocLsbMinus4 at 4 this is 1 << 8, or 256. A width that does not fit 32 bits
        // gives 0, and the order-count check then leaves pocMsb where it is.
        p.maxPocLsb = sps.log2MaxPocLsbMinus4 + 4u < 32u ? 1u << (sps.log2MaxPocLsbMinus4 + 4u) : 0u;
        p.pocMsb = 0u;
        p.prevPocLsb = 0u;
        St(d->paramSetFlag, 1u);
        Add(d->decI, 1u);
        VM_LOG_INFO("profile_idc[%d] pocType[%d] maxPocLsb[%d] log2_max_pic_order_cnt_lsb_minus4[%d]",
                    static_cast<int>(sps.profileIdc), static_cast<int>(sps.pocType), static_cast<int>(p.maxPocLsb),
                    static_cast<int>(sps.log2MaxPocLsbMinus4));
        return H264IdrCheck(decIdx, d, info, frame, length);
    } else if (Ld(d->paramSetFlag) != 1u || Ld(d->freezeFlag) == 1u) {
        JBXV_CodecIFrameReq(static_cast<int>(decIdx), 1);
        VM_TRACE_WARN("Dec[%u] have no sps/pps nalType[%u]", decIdx, type);
        return 1;
    }
    if (!PassGates(decIdx, d)) {
        return Refuse(decIdx, d);
    }
    // Frame-number continuity is enforced for wireless auxiliary streams alone. The order-count
    // check that follows runs for all H.264 frames that pass the gates.
    if (d->stProcCfgInfo.streamType == kStreamWaux &&
        JBXV_CodecCheckFrameNumContinuoues(static_cast<int>(decIdx), d, frame, static_cast<int>(length)) != 0) {
        return 1;
    }
    JBXV_CodecCheckPocContinuoues(static_cast<int>(decIdx), d, frame, static_cast<int>(length));
    return DecodeFrame(decIdx, d, info, frame, length, "recv: h264 dec decIdx[%u] frameSeq[%u]", true);
}

int JBXV_CodecDealH265DecPacket(unsigned decIdx, const JbxvDecPacketInfo *info, const uint8_t *frame,
                                unsigned length)
{
    if (!PacketArgsValid(decIdx, info, frame)) {
        return 1;
    }
    // Dumped before any check on the decoder, so the file also holds H.265 frames that are refused
    // below.
    JbxvCodecSaveDecRawStm(decIdx, frame, length);
    JbxvDecMgnt *d = Rec(decIdx);
    if (!Active(d)) {
        CODEC_LOG_ERR("Dec Mgnt is not active!DecIdx[%u], DecNo[%u]", decIdx, DecNoOf(d));
        return 1;
    }
    uint32_t type = FirstNalType(frame, length, kProtoH265);
    // Type 32 is the VPS, which must open an H.265 parameter-set frame. Anything else needs
    // paramSetFlag already set and no freeze in force.
    if (type == 32u) {
        St(d->freezeFlag, 0u);
        if (Ld(d->paramSetFlag) != 1u) {
            VM_TRACE_INFO("Dec[%u] decode IDR Frame first!", decIdx);
        }
        St(d->paramSetFlag, 1u);
        Add(d->decI, 1u);
    } else if (Ld(d->paramSetFlag) != 1u || Ld(d->freezeFlag) == 1u) {
        JBXV_CodecIFrameReq(static_cast<int>(decIdx), 1);
        VM_TRACE_WARN("Dec[%u] have no sps/pps nalType[%u]", decIdx, type);
        VM_TRACE_WARN("JBXV_CodecCheckH264DecPacket failed! DecIdx[%u], DecNo[%u]", decIdx, DecNoOf(d));
        return 1;
    }
    // The same test as for type 32 above, made on the unshifted byte: 32 << 1 is 0x40. Frames that
    // pass it return inside this block and skip the gates.
    if (length > 4u && (frame[4] & 0x7Eu) == 0x40u) {
        JBXV_CodecDecReportIFrame(static_cast<int>(decIdx));
        St(d->iFrmReqPending, 0u);
        bool ok = false;
        // Works as in the H.264 check with the VPS added: lengths of 24, 40 and 8 give 88, so the
        // frame must have at least 89 bytes.
        uint32_t sum = static_cast<uint32_t>(info->vpsLen) + info->spsLen + info->ppsLen + 16u;
        if (sum >= length) {
            CODEC_LOG_ERR("DecIdx[%u] input Len Error!Vps[%u] Sps[%u] Pps[%u] stmLen[%u]", decIdx, info->vpsLen,
                          info->spsLen, info->ppsLen, length);
        } else {
            // Closed first and opened again by MarkFullIdr, so a frame that fails any of the NAL
            // checks below leaves the gate shut for the P frames after it.
            St(d->idrComplete, 0u);
            int vps = JBXV_CodecFindNalTypeFirstStart(frame, length, 32u, 3, nullptr);
            int sps = JBXV_CodecFindNalTypeFirstStart(frame, length, 33u, 3, nullptr);
            int pps = JBXV_CodecFindNalTypeFirstStart(frame, length, 34u, 3, nullptr);
            int idr = JBXV_CodecFindNalTypeFirstStart(frame, length, 19u, 3, nullptr);
            // H.265 has two IDR picture types, 19 with leading pictures allowed and 20 without;
            // either makes the frame complete.
            if (idr < 0) {
                idr = JBXV_CodecFindNalTypeFirstStart(frame, length, 20u, 3, nullptr);
            }
            if (vps < 0) {
                CODEC_LOG_ERR("DecIdx[%u] NalType has no VPS! stmLen[%u]", decIdx, length);
            } else if (vps != 0) {
                CODEC_LOG_ERR("DecIdx[%u] vpsStart[%u] != 0! stmLen[%u]", decIdx, static_cast<uint32_t>(vps), length);
            } else if (sps < 0) {
                CODEC_LOG_ERR("DecIdx[%u] NalType has no SPS! stmLen[%u]", decIdx, length);
            } else if (pps < 0) {
                CODEC_LOG_ERR("DecIdx[%u] NalType has no PPS! stmLen[%u]", decIdx, length);
            } else if (idr < 0) {
                CODEC_LOG_ERR("DecIdx[%u] NalType has no IDR! stmLen[%u]", decIdx, length);
            } else {
                MarkFullIdr(decIdx, d, length);
                VM_LOG_INFO("DecIdx[%u] recv IDR stmLen[%u] vpsStart[%u] spsStart[%u] ppsStart[%u] idrStart[%u]!",
                            decIdx, length, static_cast<uint32_t>(vps), static_cast<uint32_t>(sps),
                            static_cast<uint32_t>(pps), static_cast<uint32_t>(idr));
                H265Parser parser;
                VyraVideoCodecIfrmInfo ifrm{};
                VyraVideoCodecDecParam &p = d->decParams.decParam;
                if (parser.Decode(frame, length) == 0 && parser.GetIfrmInfo(ifrm) == 0) {
                    p.ifrmInfo = ifrm;
                }
                uint32_t log2 = parser.GetLog2MaxPocLsbMinus4();
                p.maxPocLsb = log2 + 4u < 32u ? 1u << (log2 + 4u) : 0u;
                p.pocMsb = 0u;
                p.prevPocLsb = 0u;
                VM_LOG_INFO("maxPocLsb[%d] log2_max_pic_order_cnt_lsb_minus4[%d]", static_cast<int>(p.maxPocLsb),
                            static_cast<int>(log2));
                ok = true;
            }
        }
        if (!ok) {
            JBXV_CodecIFrameReq(static_cast<int>(decIdx), 1);
            CODEC_LOG_ERR("DecIdx[%u] receive IDR Frame not complete ", decIdx);
            Add(d->discard, 1u);
            return 1;
        }
        return DecodeFrame(decIdx, d, info, frame, length, "recv: dec decIdx[%u] frameSeq[%u]", false);
    }
    // Runs before the gates, unlike in the H.264 path, so the order count also follows frames that
    // are then refused.
    JBXV_CodecCheckPocContinuoues(static_cast<int>(decIdx), d, frame, static_cast<int>(length));
    if (!PassGates(decIdx, d)) {
        return Refuse(decIdx, d);
    }
    return DecodeFrame(decIdx, d, info, frame, length, "recv: dec decIdx[%u] frameSeq[%u]", false);
}

int JBXV_CodecDecPacketByProto(unsigned decIdx, const JbxvDecPacketInfo *info, const uint8_t *frame, unsigned length)
{
    if (info == nullptr || frame == nullptr) {
        NullMsg(info == nullptr ? "rawInfo" : "rawStream");
        return 1;
    }
    if (decIdx >= JBXV_DEC_NUM) {
        OutOfRange(decIdx);
        return 1;
    }
    JbxvDecMgnt *d = Rec(decIdx);
    uint32_t decNo = DecNoOf(d);
    if (decNo >= JBXV_DEC_NUM) {
        CODEC_LOG_ERR("%s (%u) exceeds the limit (%s)!", "decNo", decNo, "(28)");
        return 1;
    }
    // Frames for a decoder not yet started are dropped before any numbering or rate state is
    // touched.
    if (Ld(d->startFlag) != 1u) {
        VM_TRACE_ERR("Dec[%u] start flag is false", decIdx);
        return 1;
    }
    if (info->frameNo != 1u) {
        // Frame 1 starts a new count and is not compared. Otherwise, with 7 seen last and 10 now,
        // the gap is 3 and two frames are counted as lost; the unsigned difference stays right
        // when the number wraps to 0. The frame itself still goes on.
        uint32_t gap = info->frameNo - d->prevFrameNo;
        if (gap != 1u) {
            Add(d->lostFrames, gap - 1u);
            JBXV_CodecIFrameReq(static_cast<int>(decIdx), 1);
            VM_TRACE_WARN("DecIdx %d check stream is lost packet!ulFrmNo[%u], PreNo[%u]", static_cast<int>(decIdx),
                          info->frameNo, d->prevFrameNo);
        }
    }
    // Stored before the checks that may drop the frame, so an enhancement layer left out on
    // purpose is not taken for a loss when the next frame comes.
    d->prevFrameNo = info->frameNo;
    if (d->stProcCfgInfo.svcFlag != 0u && JBXV_CodecDecIsNeedDiscardEnhanceLayer(d, frame, length)) {
        return 1;
    }
    Add(g_rawStmInfo[decNo], 1u);
    // The first frame after tsFrValid was cleared sets the rate at once and reports it; later
    // frames refine it through JBXV_CodecCheckDecFRByTimeStamp. A tsDiff of 3000 in 90 kHz units
    // corresponds to 30 frames a second.
    if (Ld(d->tsFrValid) == 0u) {
        St(d->tsFr, JBXV_CodecGetFrameRateByTimeStampDiff(info->tsDiff, CfgRate(d), 0u, 1u));
        St(d->tsFrValid, 1u);
        St(d->decFr, JBXV_CodecChooseCorrectFrame(decIdx));
        if (ReportFrameRate(d) != 0) {
            CODEC_LOG_ERR("decIdx[%u] JBXV_CodecRePortDecFormat Error!", decIdx);
        }
    } else {
        JBXV_CodecCheckDecFRByTimeStamp(d, info->tsDiff);
    }
    for (uint32_t &slot : g_ecDecErr[decNo]) {
        if (Ld(slot) == info->frameId) {
            St(slot, JBXV_EC_ERR_EMPTY);
            JBXV_CodecIFrameReq(static_cast<int>(decIdx), 1);
            VM_TRACE_WARN("decIdx[%u] Current frame[%u] EcDec err, return!", decIdx, info->frameId);
            return 1;
        }
    }
    uint32_t proto = d->stProcCfgInfo.udwDecProto;
    int rc;
    if (proto == kProtoH263) {
        rc = JBXV_CodecDealH263DecPacket(decIdx, info, frame, length);
    } else if (proto == kProtoH264) {
        rc = JBXV_CodecDealH264DecPacket(decIdx, info, frame, length);
    } else {
        rc = JBXV_CodecDealH265DecPacket(decIdx, info, frame, length);
    }
    if (rc != 0) {
        VM_TRACE_DEBUG("deal dec packet fail!pro[%u] ret[%u]", proto, static_cast<uint32_t>(rc));
    }
    return rc;
}

// Feeds a frame of the source decoder to the other active, receiving decoders with stream type 0
// and the same protocol. The source is skipped because its own decode follows in
// JBXV_CodecDealDecPacketMsg; including it would decode the frame twice.
void JBXV_CodecRepeatDecoderDo(JbxvDecMgnt *dec, const JbxvDecPacketInfo *info, const uint8_t *frame,
                               unsigned length)
{
    if (dec == nullptr || info == nullptr || frame == nullptr) {
        NullMsg(dec == nullptr ? "decMgnt" : info == nullptr ? "rawInfo" : "rawStream");
        return;
    }
    uint32_t self = dec->decIdx;
    for (uint32_t i = 0; i < JBXV_DEC_NUM; ++i) {
        if (i == self) {
            continue;
        }
        JbxvDecMgnt *o = Rec(i);
        if (!Active(o) || Ld(o->receiving) == 0u || o->stProcCfgInfo.streamType != 0u ||
            o->stProcCfgInfo.udwDecProto != dec->stProcCfgInfo.udwDecProto) {
            continue;
        }
        // Done once until JBXV_CodecIsRepeatDecoder clears repeatFlag. With the codec-wide flags
        // at 0, PassGates refuses P frames in the mode without freezing until a full IDR of the
        // repeated stream arrives.
        if (Ld(dec->repeatFlag) == 0u) {
            JBXV_SetCodecRecvFullIFrameFlag(DecNoOf(dec) % JBXV_DEC_NUM, 0u);
            JBXV_SetCodecRecvFullIFrameFlag(DecNoOf(o) % JBXV_DEC_NUM, 0u);
            St(dec->repeatFlag, 1u);
        }
        (void)JBXV_CodecDecPacketByProto(i, info, frame, length);
    }
}

// Returns 0 when the caller should decode the frame for this decoder and 1 when it should not, be
// it for bad arguments or because this decoder is fed by the source.
int JBXV_CodecIsRepeatDecoder(JbxvDecMgnt *dec, const JbxvDecPacketInfo *info, const uint8_t *frame,
                              unsigned length)
{
    if (JBXV_CodecGetIsRepeatDec() != 1u) {
        // JBXV_DEC_NUM, one above the highest index, stands for no source. Resetting it while
        // repeating is off makes the next switch-on choose a source afresh.
        JBXV_CodecSetRepeatDecPort(JBXV_DEC_NUM);
        return 0;
    }
    if (dec == nullptr || info == nullptr || frame == nullptr) {
        NullMsg(dec == nullptr ? "decMgnt" : info == nullptr ? "rawInfo" : "rawStream");
        return 1;
    }
    if (dec->decIdx >= JBXV_DEC_NUM) {
        LimitMsg("decIdx", dec->decIdx, "(28)", JBXV_DEC_NUM);
        return 1;
    }
    if (dec->stProcCfgInfo.streamType != 0u) {
        St(dec->repeatFlag, 0u);
        return 0;
    }
    // Held while the source is chosen and while the copies are fed, so two decoders receiving at
    // once cannot both claim the role. The first one to arrive with no source set takes it.
    std::lock_guard<std::mutex> g(g_repeatLock);
    if (JBXV_CodecGetRepeatDecPort() == JBXV_DEC_NUM) {
        JBXV_CodecSetRepeatDecPort(dec->decIdx);
        St(dec->repeatFlag, 0u);
    }
    // Another decoder is the source. This one gets its pictures through JBXV_CodecRepeatDecoderDo,
    // so its own frame is dropped.
    if (JBXV_CodecGetRepeatDecPort() != dec->decIdx) {
        return 1;
    }
    JBXV_CodecRepeatDecoderDo(dec, info, frame, length);
    return 0;
}

// Owns the buffer named by the message: once the pointer is known to be set, each way out hands it
// back exactly once. A new early return must call giveBack too, or the buffer is lost.
void JBXV_CodecDealDecPacketMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0u) {
        NullMsg(msg == nullptr ? "userMsg" : "userMsg->ulParam1");
        return;
    }
    auto *buf = reinterpret_cast<uint8_t *>(msg->ulParam1);
    uint32_t total = msg->ulParam2;
    auto giveBack = [&] { (void)JBXV_ReturnBuffer_FuncLine(buf, total, JBXV_BUFFER_QIDE, __func__, __LINE__); };
    // At least 41 bytes are needed, the 40-byte head and one byte of frame, so the length computed
    // further down is never 0 and cannot wrap.
    if (total < JBXV_DEC_FRAME_HEAD_LEN + 1u) {
        VM_TRACE_ERR("frame message length[%u] too short", total);
        giveBack();
        return;
    }
    JbxvDecFrameHead head;
    // Copied out instead of read through a cast pointer, so the buffer needs no particular
    // alignment.
    std::memcpy(&head, buf, sizeof head);
    uint32_t decIdx = JBXV_CodecGetDecIdxByDecNo(static_cast<int>(head.decNo));
    if (decIdx >= JBXV_DEC_NUM) {
        giveBack();
        return;
    }
    if (head.decNo < JBXV_DEC_NUM) {
        Add(g_recvRawStmInfo[head.decNo], 1u);
    } else {
        CODEC_LOG_ERR("%s (%u) exceeds the limit (%s)!", "decNo", head.decNo, "(28)");
    }
    VM_TRACE_DEBUG("Recv Frame Data stmLen=%d decNo=%d", static_cast<int>(total), static_cast<int>(head.decNo));
    JbxvDecMgnt *d = Rec(decIdx);
    // Looked at before the lock is taken, so a frame for a decoder being deleted is given back
    // without waiting for the delete to finish.
    if (Ld(d->bIsDeleting) == 1u) {
        VM_TRACE_ERR("decIdx[%u] is bIsDeleting[%u]!", decIdx, 1u);
        giveBack();
        return;
    }
    {
        DecLock lock(decIdx);
        // Marks the decoder as having a stream; JBXV_CodecRepeatDecoderDo copies frames just to
        // decoders with this flag set.
        St(d->receiving, 1u);
        if (Ld(g_bCodecRunTime) != 0u) {
            std::lock_guard<std::mutex> g(g_fmtLock[decIdx]);
            JBXV_CodecCalcDecStmTimeDiff(&d->inStat);
        }
        JbxvDecPacketInfo info;
        // Skips the decoder number and the reserved word, so the copy begins at frameId and ends
        // with frameSeq at byte 40.
        std::memcpy(&info, buf + 8u, sizeof info);
        // Points into the message buffer, not to a copy, so the buffer must not be given back
        // until decoding has returned.
        const uint8_t *frame = buf + JBXV_DEC_FRAME_HEAD_LEN;
        uint32_t length = total - JBXV_DEC_FRAME_HEAD_LEN;
        // A delete may have run between the look-up and the lock: the record is checked again.
        if (Active(d) && Ld(g_bCloseDec) == 0u && JBXV_CodecIsRepeatDecoder(d, &info, frame, length) == 0) {
            (void)JBXV_CodecDecPacketByProto(decIdx, &info, frame, length);
        }
        giveBack();
    }
}

void JbxvCodecSaveDecRawStm(uint32_t channel, const uint8_t *frame, uint32_t length)
{
    // The switch may be changed from another thread while frames arrive. Relaxed order is enough
    // because no other data depends on it; a change takes effect from one of the next frames.
    if (__atomic_load_n(&g_udwJBXVSAVEDecSTM, __ATOMIC_RELAXED) != 0u) {
        (void)JBXV_CodecSaveRawStm(frame, static_cast<int>(length), 0u, 0u, channel);
    }
}

void JbxvCodecSeamSetSaveDecStm(uint32_t value)
{
    __atomic_store_n(&g_udwJBXVSAVEDecSTM, value, __ATOMIC_RELAXED);
}

uint32_t JBXV_CodecGetRecvFullIFrame(uint32_t decNo)
{
    // A number outside the table reads as 0, the same as a decoder that has had no full IDR. The
    // setter below ignores such a number.
    return decNo < JBXV_DEC_NUM ? Ld(g_recvFullIFrame[decNo]) : 0u;
}

void JBXV_CodecSetRecvFullIFrame(uint32_t decNo, uint32_t value)
{
    if (decNo < JBXV_DEC_NUM) {
        St(g_recvFullIFrame[decNo], value);
    }
}
