// The encoders' output callbacks: each encoded frame is wrapped once into a pooled buffer with
// its 660-byte header, its parameter sets and, for scalable H.264, a PACSI unit, counted, fed to
// the rate-control buckets and sent to the stream-processing send task. MJPEG goes to the
// switch task instead.
#include "jbxv_codec_enc_stream.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "jbxv_codec_ctrl.h"
#include "jbxv_codec_enc_ctrl.h"
#include "video_master_internal.h"
#include "vyra_om_cust_util.h"
#include "vyra_video_buffer.h"
#include "vyra_video_debug_switches.h"
#include "vyra_video_device_info.h"

// The arguments appear twice in the expansion, so they must have no side effects. The do/while
// form makes a call one statement, also under an if without braces.
#define STM_LOG_ERR(...)           \
    do {                           \
        VM_TRACE_ERR(__VA_ARGS__); \
        VM_LOG_ERR(__VA_ARGS__);   \
    } while (0)

namespace {

constexpr uint32_t kHead = VYRA_VIDEO_ENC_FRAME_HEAD_LEN;
constexpr uint32_t kFrameP = 0u;
constexpr uint32_t kFrameI = 2u;
constexpr uint32_t kFramePs = 3u;
constexpr int32_t kBucketMax = 2147483647;

// Guards g_dumpDir, which is set from one call and read when a dump path is built.
std::mutex g_dumpLock;
std::string g_dumpDir;

const uint8_t kSeiUuid[16] = {0x13, 0x9F, 0xB1, 0xA9, 0x44, 0x6A, 0x4D, 0xEC,
                              0x8C, 0xBF, 0x65, 0xB1, 0xE1, 0x2D, 0x2C, 0xFD};

// Big-endian, low 16 bits only: 1920 is 0x0780 and is stored as 07 80.
void PutBe16(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

void PutBe32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

bool IsStartCode4(const uint8_t *p)
{
    return p[0] == 0u && p[1] == 0u && p[2] == 0u && p[3] == 1u;
}

// The first start code (3 or 4 bytes) at or after from whose NAL type (H.264) is one of the
// wanted ones; its offset and zero count. The NAL header byte must lie inside the data.
bool FindH264Nal(const uint8_t *d, uint32_t len, uint32_t from, uint32_t type, uint32_t *at, uint32_t *zeros)
{
    // The bound keeps the byte after a three-byte start code, which holds the NAL type, inside the
    // data.
    for (uint32_t i = from; i + 3u < len; ++i) {
        if (d[i] != 0u || d[i + 1u] != 0u) {
            continue;
        }
        if (d[i + 2u] == 1u && (d[i + 3u] & 0x1Fu) == type) {
            // The match is made on the last three bytes of a start code, then widened by a zero in
            // front. For 00 00 00 01 65 at offset 20 the loop matches at 21 and reports offset 20
            // with 3 zeros. Nothing before from is looked at, so the result cannot lie ahead of
            // it.
            bool four = i > from && d[i - 1u] == 0u;
            *at = four ? i - 1u : i;
            *zeros = four ? 3u : 2u;
            return true;
        }
    }
    return false;
}

// Same search as for H.264, but the H.265 type sits in bits 1 to 6 of the header byte: 0x42
// shifted right by one is 33, an SPS.
bool FindH265Nal(const uint8_t *d, uint32_t len, uint32_t from, uint32_t type, uint32_t *at, uint32_t *zeros)
{
    for (uint32_t i = from; i + 3u < len; ++i) {
        if (d[i] != 0u || d[i + 1u] != 0u) {
            continue;
        }
        if (d[i + 2u] == 1u && ((d[i + 3u] >> 1) & 0x3Fu) == type) {
            bool four = i > from && d[i - 1u] == 0u;
            *at = four ? i - 1u : i;
            *zeros = four ? 3u : 2u;
            return true;
        }
    }
    return false;
}

uint8_t *GetFrameBuffer(uint32_t total)
{
    return static_cast<uint8_t *>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QIEE, total, __func__, __LINE__));
}

// The buffer must go back with the same total and pool type it was taken with.
void ReturnFrameBuffer(uint8_t *buf, uint32_t total)
{
    (void)JBXV_ReturnBuffer_FuncLine(buf, total, JBXV_BUFFER_QIEE, __func__, __LINE__);
}

// Hands out the current stamp and then advances the record, so a call uses up a stamp. The
// builders call it after they hold a buffer; a frame dropped earlier leaves no step in the stamps.
uint32_t NextTimeStamp(JbxvEncMgnt *rec)
{
    uint32_t ts = rec->timeStamp;
    rec->timeStamp = ts + rec->timeStep;
    return ts;
}

// Gives 0 for a channel that is not scalable, 58 when the layout SEI is due and 11 otherwise. At
// 30 frames per second the period is 300, so counter values 0, 300 and 600 carry the SEI. This
// only looks at the counter; WritePacsi advances it, so the length must be taken before the unit
// is written.
uint32_t PacsiHeadLen(const JbxvEncMgnt *rec)
{
    if (rec->config[kCfgIsSvc] != 1u) {
        return 0u;
    }
    uint32_t fr = rec->config[kCfgEncFrmRate];
    // A frame rate of 0 gets the period 10, since a period of 0 would make the modulo below a
    // division by zero.
    uint32_t period = fr == 0u ? 10u : fr * 10u;
    return rec->ps.pacsiCounter % period == 0u ? JBXV_PACSI_SEI_LEN : JBXV_PACSI_LEN;
}

// The PACSI unit (with the stream-layout SEI when headLen is 58) at p.
void WritePacsi(JbxvEncMgnt *rec, uint8_t *p, uint32_t headLen, uint32_t frameType, uint32_t layer)
{
    p[0] = 0u;
    p[1] = 0u;
    p[2] = 0u;
    p[3] = 1u;
    JBXV_CodecSetPacsiNal(p + 4, frameType, layer, rec->ps.pacsiCounter);
    // The counter moves on after its value is in the unit, and wraps from 65535 to 0.
    rec->ps.pacsiCounter = static_cast<uint16_t>(rec->ps.pacsiCounter + 1u);
    // The pieces lie back to back: 11 bytes of PACSI, 31 of SEI and 16 of layer data make the 58
    // that the caller reserved.
    if (headLen == JBXV_PACSI_SEI_LEN) {
        JBXV_CodecSetSvcSeiNal(p + JBXV_PACSI_LEN, 0u);
        JBXV_CodecSetSvcSeiLayer(p + JBXV_PACSI_LEN + JBXV_SEI_LEN, rec->config);
    }
}

VyraVideoEncFrameHead *Head(uint8_t *buf)
{
    return reinterpret_cast<VyraVideoEncFrameHead *>(buf);
}

// Gate of the four output callbacks. The record is looked up last, so it is set only for a channel
// of 0 to 11 and a non-empty buffer. The three name arguments serve the log texts alone.
bool CommonChecks(int channel, const VyraVideoCodecEncStreamInfo *info, JbxvEncMgnt **rec, const char *infoName,
                  const char *bufName, const char *sizeName)
{
    // The sign is tested before the cast. The record getter would also accept index 23, which this
    // limit keeps out.
    if (channel < 0 || static_cast<uint32_t>(channel) >= JBXV_ENC_NUM) {
        STM_LOG_ERR("%s (%u) exceeds the limit (%s)!", "uiChannelID", static_cast<uint32_t>(channel), "(12)");
        return false;
    }
    if (info == nullptr) {
        STM_LOG_ERR("%s is NULL!", infoName);
        return false;
    }
    if (info->pStmBuffer == nullptr) {
        STM_LOG_ERR("%s is NULL!", bufName);
        return false;
    }
    if (info->stmBuffSize == 0u) {
        STM_LOG_ERR("%s is Invalid!", sizeName);
        return false;
    }
    *rec = JBXV_CodecGetEncMgntByIdx(static_cast<uint32_t>(channel));
    if (*rec == nullptr) {
        STM_LOG_ERR("%s is NULL!", "pstEncMgnt");
        return false;
    }
    return true;
}

// Steps every H.264 and H.265 output takes before it is built.
void CountOutput(int channel, JbxvEncMgnt *rec, const VyraVideoCodecEncStreamInfo *info, const char *kind)
{
    VM_TRACE_DEBUG("uiChannelID[%u] codec enc[%u] recv stream", static_cast<uint32_t>(channel), rec->encNo);
    if (JbxvAtomicLoad(rec->ps.firstOutput) == 0u) {
        JbxvAtomicStore(rec->ps.firstOutput, 1u);
        VM_LOG_INFO("%s Enc[%u] out Put first raw stm.", kind, static_cast<uint32_t>(channel));
    }
    JbxvAtomicAdd(rec->stat.ok);
    JbxvAtomicAdd(rec->stat.outFrames);
    JbxvAtomicStore(rec->ps.keptWord, info->uvcStatWord);
    if (__atomic_load_n(&g_udwJBXVSAVEEncSTM, __ATOMIC_RELAXED) != 0u) {
        (void)JBXV_CodecSaveRawStm(info->pStmBuffer, static_cast<int>(info->stmBuffSize), 1u, 0u,
                                   static_cast<uint32_t>(channel));
    }
    // Type 3 brings parameter sets and is not sent on by itself, so it counts neither as a sent
    // frame nor in the output intervals.
    if (info->eFrameType != kFramePs) {
        JbxvAtomicAdd(rec->stat.send);
        if (JbxvCodecEncRunTimeFlag() != 0u) {
            JBXV_CodecCalcEncStmTimeDiff(&rec->outRunInfo);
        }
    }
    // Multiplied in 64 bits, since a size above 536870911 bytes would overflow 32 bits; the result
    // is then held at the limit of the int32 buckets.
    uint64_t bits = static_cast<uint64_t>(info->stmBuffSize) * 8u;
    JbxvCodecEncAddBits(rec, bits > static_cast<uint64_t>(kBucketMax) ? static_cast<uint32_t>(kBucketMax)
                                                                       : static_cast<uint32_t>(bits));
}

void SendFrame(JbxvEncMgnt *rec, const JbxvEncFrameOut &out)
{
    // Counts what follows the header, including the PACSI unit and parameter sets, whereas the
    // buckets got the plug-in's raw size in CountOutput.
    JbxvAtomicAdd(rec->stat.bits, (out.total - kHead) * 8u);
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    req.ulWithData = 1u;
    req.ulBuffType = JBXV_BUFFER_QIEE;
    req.usMsgID = VYRA_VIDEO_MSG_ENC_FRAME;
    req.ulParam1 = reinterpret_cast<uintptr_t>(out.buffer);
    req.ulParam2 = out.total;
    uint32_t cpu = JBXV_GetLocalCpuId();
    // Once the message is accepted the receiver owns the buffer. On failure it is still ours and
    // goes back to the pool.
    if (JBXV_SendMsg(cpu, TASKIDX_VCODEC, cpu, TASKIDX_VSPS, req) != 0) {
        ReturnFrameBuffer(out.buffer, out.total);
        STM_LOG_ERR("codec enc[%u] fail to send stream to stmproc.", rec->encNo);
    }
}

// The builders ask this before taking a buffer, so an oversized frame fails with nothing to give
// back.
bool HeapFits(uint32_t total)
{
    return total <= JBXV_GetHeapSizeByBuffType(JBXV_BUFFER_QIEE);
}

bool HeapValid()
{
    uint32_t heap = JBXV_GetHeapSizeByBuffType(JBXV_BUFFER_QIEE);
    if (heap == 0u) {
        STM_LOG_ERR("invalid heapSize[%u]", heap);
        return false;
    }
    return true;
}

}  // namespace

// ---- Parameter sets ----------------------------------------------------------------------

int JBXV_CodecGetSpsLenByFindNalType(const uint8_t *data, uint32_t length, uint32_t *spsLen)
{
    if (data == nullptr || spsLen == nullptr) {
        return 1;
    }
    // Start codes of four bytes only; the search stops four bytes before the end.
    for (uint32_t i = 0; i + 4u < length; ++i) {
        // Type 8 is a PPS. The data is expected to begin with the SPS, so the offset of the PPS is
        // also the length of the SPS.
        if (IsStartCode4(data + i) && (data[i + 4u] & 0x1Fu) == 8u) {
            *spsLen = i;
            VM_TRACE_DEBUG("Find PPS Success! SpsLen[%d]", static_cast<int>(i));
            return 0;
        }
    }
    VM_TRACE_ERR("Can not Find PPS!");
    return 1;
}

int JBXV_GetH264SpsPpsByFindNalType(const uint8_t *data, uint32_t length, JbxvEncMgnt *rec)
{
    uint32_t ppsAt = 0u;
    uint32_t zeros = 0u;
    // The PPS must not sit at offset 0, because what lies ahead of it is stored as the SPS.
    if (!FindH264Nal(data, length, 0u, 8u, &ppsAt, &zeros) || ppsAt == 0u) {
        STM_LOG_ERR("%s is Invalid!", "spsLens");
        return 1;
    }
    uint32_t idrAt = 0u;
    // Starting three bytes further keeps the search off the PPS start code itself. Type 5 is the
    // IDR slice, which marks the end of the PPS.
    if (!FindH264Nal(data, length, ppsAt + 3u, 5u, &idrAt, &zeros) || idrAt <= ppsAt) {
        STM_LOG_ERR("%s is Invalid!", "ppsLens");
        return 1;
    }
    // Lengths come from the offsets and include the start codes: a PPS at 20 and an IDR slice at
    // 28 give an SPS of 20 bytes and a PPS of 8.
    uint32_t spsLen = ppsAt;
    uint32_t ppsLen = idrAt - ppsAt;
    // Both lengths are checked before the first copy, so a failure leaves the record's earlier
    // sets untouched.
    if (spsLen >= JBXV_H264_SPS_MAX) {
        STM_LOG_ERR("memcpy_s Err! sps[%d]", static_cast<int>(spsLen));
        return 1;
    }
    if (ppsLen >= JBXV_H264_PPS_MAX) {
        STM_LOG_ERR("memcpy_s Err! pps[%d]", static_cast<int>(ppsLen));
        return 1;
    }
    JbxvEncParamSets &ps = rec->ps;
    std::memcpy(ps.sps, data, spsLen);
    std::memcpy(ps.pps, data + spsLen, ppsLen);
    ps.spsLen = spsLen;
    ps.ppsLen = ppsLen;
    // The second search overwrote zeros, so this is the IDR slice's count, not the PPS's. The
    // I-frame builder uses it to decide on an extra zero byte.
    ps.zeroCount = zeros;
    ps.saved = 1u;
    // Restarting at 0 makes the next PACSI unit carry the layout SEI, so it goes out along with
    // new parameter sets.
    ps.pacsiCounter = 0u;
    return 0;
}

int JBXV_GetH265VpsSpsPpsByFindNalType(const uint8_t *data, uint32_t length, JbxvEncMgnt *rec)
{
    uint32_t spsAt = 0u;
    uint32_t ppsAt = 0u;
    uint32_t idrAt = 0u;
    uint32_t zeros = 0u;
    // Type 33 is the SPS. Whatever lies ahead of it is stored as the VPS, hence offset 0 is
    // refused.
    if (!FindH265Nal(data, length, 0u, 33u, &spsAt, &zeros) || spsAt == 0u) {
        STM_LOG_ERR("%s is Invalid!", "vpsLens");
        return 1;
    }
    if (!FindH265Nal(data, length, spsAt + 3u, 34u, &ppsAt, &zeros)) {
        STM_LOG_ERR("%s is Invalid!", "spsLens");
        return 1;
    }
    // Either IDR type ends the PPS. Type 20 is looked for only when the data has no type 19; a
    // failed search does not write its outputs.
    if (!FindH265Nal(data, length, ppsAt + 3u, 19u, &idrAt, &zeros) &&
        !FindH265Nal(data, length, ppsAt + 3u, 20u, &idrAt, &zeros)) {
        STM_LOG_ERR("find no IDR frame");
        return 1;
    }
    const struct {
        uint32_t len;
        const char *name;
        const char *limit;
    } parts[3] = {{spsAt, "vpsLens", "JBXV_CODEC_VPS_H265_MAX"},
                  {ppsAt - spsAt, "spsLens", "JBXV_CODEC_SPS_H265_MAX"},
                  {idrAt - ppsAt, "ppsLens", "JBXV_CODEC_PPS_H265_MAX"}};
    // Each part must have 1 to 63 bytes. The three are checked before the record is touched, so
    // old sets are not mixed with new ones.
    for (const auto &p : parts) {
        if (p.len == 0u || p.len >= JBXV_H265_PS_MAX) {
            STM_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", p.name, p.len, p.limit, JBXV_H265_PS_MAX - 1u);
            return 1;
        }
    }
    JbxvEncParamSets &ps = rec->ps;
    ps.vpsLen265 = parts[0].len;
    ps.spsLen265 = parts[1].len;
    ps.ppsLen265 = parts[2].len;
    std::memcpy(ps.vps265, data, ps.vpsLen265);
    std::memcpy(ps.sps265, data + spsAt, ps.spsLen265);
    std::memcpy(ps.pps265, data + ppsAt, ps.ppsLen265);
    // The count found with the IDR slice, the last successful search.
    ps.zeroCount265 = zeros;
    ps.saved265 = 1u;
    return 0;
}

// ---- Scalable H.264 ------------------------------------------------------------------------

void JBXV_CodecSetPacsiNal(uint8_t out[7], uint32_t frameType, uint32_t layer, uint16_t counter)
{
    bool iFrame = frameType == kFrameI || frameType == kFramePs;
    if (iFrame) {
        out[0] = 0x7Eu;
        out[1] = 0xC0u;
    } else if (layer == 2u) {
        out[0] = 0x1Eu;
        out[1] = 0x80u;
    } else {
        out[0] = 0x5Eu;
        out[1] = 0x80u;
    }
    out[2] = 0x80u;
    // The layer goes into the top three bits: layer 1 of a P frame gives 32 + 7 + 8 = 0x2F, layer
    // 2 gives 0x4F, and layer 0 gives 0x07.
    uint32_t b3 = (layer << 5) + 7u;
    if (!iFrame && (layer == 1u || layer == 2u)) {
        b3 += 8u;
    }
    out[3] = static_cast<uint8_t>(b3);
    out[4] = 0x22u;
    PutBe16(out + 5, counter);
}

// Fills the first 31 of 47 bytes; JBXV_CodecSetSvcSeiLayer fills the other 16. The size bytes
// cover both blocks: 0x2D is 45, the 47 less the two size bytes, and 0x2A is 42, what follows the
// first five bytes. Changing either block's length means changing both values.
void JBXV_CodecSetSvcSeiNal(uint8_t out[JBXV_SEI_LEN], uint32_t prid)
{
    std::memset(out, 0, JBXV_SEI_LEN);
    out[0] = 0x00u;
    out[1] = 0x2Du;
    out[2] = 0x06u;
    out[3] = 0x05u;
    out[4] = 0x2Au;
    std::memcpy(out + 5, kSeiUuid, sizeof kSeiUuid);
    // Sets one bit out of 64 in bytes 21 to 28: prid 0 sets bit 0 of byte 21, prid 10 sets bit 2
    // of byte 22. Values from 64 on wrap round.
    out[21 + (prid / 8u) % 8u] = static_cast<uint8_t>(1u << (prid % 8u));
    out[29] = 0x01u;
    out[30] = 0x10u;
}

void JBXV_CodecSetSvcSeiLayer(uint8_t out[JBXV_SEI_LAYER_LEN], const uint32_t *config)
{
    std::memset(out, 0, JBXV_SEI_LAYER_LEN);
    uint32_t w = config[kCfgWidth];
    uint32_t h = config[kCfgHeight];
    PutBe16(out, w);
    PutBe16(out + 2, h);
    PutBe16(out + 4, w);
    PutBe16(out + 6, h);
    PutBe32(out + 8, config[kCfgLayerBitRate]);
    uint32_t fr = config[kCfgEncFrmRate];
    // The upper bounds are exclusive: 25 frames per second give 24, while 30 already falls into
    // the next step and gives 32.
    uint8_t index = fr < 10u ? 0u : fr < 15u ? 8u : fr < 20u ? 16u : fr < 30u ? 24u : fr < 50u ? 32u : fr < 60u ? 40u : 48u;
    out[12] = index;
}

// ---- Builders ------------------------------------------------------------------------------

int JbxvCodecEncOutputSetIdrParam(JbxvEncMgnt *rec, const uint8_t *data, uint32_t length)
{
    JbxvAtomicAdd(rec->stat.idr);
    uint32_t spsLen = 0u;
    if (JBXV_CodecGetSpsLenByFindNalType(data, length, &spsLen) != 0) {
        STM_LOG_ERR("%s is Invalid!", "ret");
        return 1;
    }
    if (spsLen >= JBXV_H264_SPS_MAX) {
        STM_LOG_ERR("%s (%u) exceeds the limit (%s)!", "spsLen", spsLen, "(48)");
        STM_LOG_ERR("memcpy_sp fail!");
        return 1;
    }
    // Everything from the PPS to the end counts as PPS, so a 30-byte packet with a 20-byte SPS
    // stores 10. It cannot go below zero, as the PPS was found inside the data.
    uint32_t ppsLen = length - spsLen;
    if (ppsLen >= JBXV_H264_PPS_MAX) {
        STM_LOG_ERR("%s (%u) exceeds the limit (%s)!", "ppsLen", ppsLen, "(32)");
        return 1;
    }
    JbxvEncParamSets &ps = rec->ps;
    std::memcpy(ps.sps, data, spsLen);
    std::memcpy(ps.pps, data + spsLen, ppsLen);
    ps.spsLen = spsLen;
    ps.ppsLen = ppsLen;
    // Tells the I-frame builder to use these sets instead of searching the frame for them.
    ps.saved = 1u;
    ps.pacsiCounter = 0u;
    return 0;
}

int JbxvCodecEncOutputSetIFrameParam(JbxvEncMgnt *rec, const VyraVideoCodecEncStreamInfo *info, JbxvEncFrameOut *out)
{
    uint32_t channel = rec->encIdx;
    if (JbxvAtomicLoad(rec->stat.idr) == 0u) {
        JbxvAtomicStore(rec->stat.idr, 1u);
    }
    JbxvAtomicAdd(rec->stat.iReal);
    rec->ps.iFrameSent = 1u;
    const uint8_t *data = info->pStmBuffer;
    uint32_t length = info->stmBuffSize;
    JbxvEncParamSets &ps = rec->ps;
    // Sets stored from a separate type 3 output are used as they are; otherwise they are cut from
    // the head of this frame.
    if (ps.saved != 1u && JBXV_GetH264SpsPpsByFindNalType(data, length, rec) != 0) {
        STM_LOG_ERR("channelID[%u] IDR Info is inValid!", channel);
        return 1;
    }
    ps.saved = 0u;
    // In both cases the frame is taken to begin with the sets, so this many bytes are cut off and
    // the stored copies are written instead. The sum is 64 bits wide so that it cannot wrap before
    // the comparison.
    uint64_t skipped = static_cast<uint64_t>(ps.spsLen) + ps.ppsLen;
    if (skipped > length) {
        // Saved parameter sets longer than the frame: there is no slice data to send.
        STM_LOG_ERR("channelID[%u] IDR Info is inValid!", channel);
        return 1;
    }
    uint32_t dataLen = length - static_cast<uint32_t>(skipped);
    // A slice with a three-byte start code gets one zero in front, which makes it a four-byte one.
    uint32_t extra = ps.zeroCount != 3u ? 1u : 0u;
    uint32_t headLen = PacsiHeadLen(rec);
    // With a PACSI unit of 11, an SPS of 20, a PPS of 8, one extra byte and 5000 bytes of slice
    // data the payload is 5040. The header comes on top and is not part of payloadLen.
    uint32_t payload = headLen + ps.spsLen + ps.ppsLen + extra + dataLen;
    uint32_t total = kHead + payload;
    if (!HeapFits(total)) {
        STM_LOG_ERR("memcpy_sp fail! heapSize[%u]", JBXV_GetHeapSizeByBuffType(JBXV_BUFFER_QIEE));
        return 1;
    }
    uint8_t *buf = GetFrameBuffer(total);
    if (buf == nullptr) {
        STM_LOG_ERR("Get QIEE Fail!Idx[%u] encTotalLen[%u]", channel, total);
        return 1;
    }
    // Clears the whole buffer, because the extra zero byte before the slice is not written below;
    // it is merely stepped over.
    std::memset(buf, 0, total);
    VyraVideoEncFrameHead *h = Head(buf);
    h->encNo = rec->encNo;
    h->timeStamp = NextTimeStamp(rec);
    h->payloadLen = payload;
    h->pacsiLen = headLen;
    h->spsLen = ps.spsLen;
    h->ppsLen = ps.ppsLen;
    h->frameSeq = info->rsv1[0];
    uint8_t *p = buf + kHead;
    if (headLen != 0u) {
        // Must use the headLen worked out earlier: this call advances the counter, and asking
        // PacsiHeadLen again could give another length than the one reserved.
        WritePacsi(rec, p, headLen, info->eFrameType, info->temporalLayer);
        p += headLen;
    }
    std::memcpy(p, ps.sps, ps.spsLen);
    p += ps.spsLen;
    std::memcpy(p, ps.pps, ps.ppsLen);
    // Stepping over extra leaves the cleared zero byte in front of the slice's start code.
    p += ps.ppsLen + extra;
    std::memcpy(p, data + skipped, dataLen);
    out->buffer = buf;
    out->total = total;
    return 0;
}

int JbxvCodecEncOutputSetPFrameParam(JbxvEncMgnt *rec, const VyraVideoCodecEncStreamInfo *info, JbxvEncFrameOut *out)
{
    JbxvAtomicAdd(rec->stat.pNum);
    uint32_t headLen = PacsiHeadLen(rec);
    // A P frame is copied whole, with no search for parameter sets and no added start-code byte.
    uint32_t total = kHead + headLen + info->stmBuffSize;
    if (!HeapFits(total)) {
        STM_LOG_ERR("memcpy_sp fail! heapSize[%u]", JBXV_GetHeapSizeByBuffType(JBXV_BUFFER_QIEE));
        return 1;
    }
    uint8_t *buf = GetFrameBuffer(total);
    if (buf == nullptr) {
        STM_LOG_ERR("Get QIEE Fail!Idx[%u] encTotalLen[%u]", rec->encIdx, total);
        return 1;
    }
    // Only the header and the PACSI area are cleared; the copy below overwrites the rest
    // completely.
    std::memset(buf, 0, kHead + headLen);
    VyraVideoEncFrameHead *h = Head(buf);
    h->encNo = rec->encNo;
    h->timeStamp = NextTimeStamp(rec);
    h->payloadLen = headLen + info->stmBuffSize;
    h->pacsiLen = headLen;
    h->frameSeq = info->rsv1[0];
    VM_TRACE_DEBUG("send: h264 frameSeq[%u]", h->frameSeq);
    (void)JBXV_CodecSetTimeStepByIdx(rec->encIdx, 0u);
    uint8_t *p = buf + kHead;
    if (headLen != 0u) {
        WritePacsi(rec, p, headLen, info->eFrameType, info->temporalLayer);
        p += headLen;
    }
    std::memcpy(p, info->pStmBuffer, info->stmBuffSize);
    out->buffer = buf;
    out->total = total;
    return 0;
}

int JbxvCodec265EncOutputSetIFrameParam(JbxvEncMgnt *rec, const VyraVideoCodecEncStreamInfo *info,
                                        JbxvEncFrameOut *out)
{
    if (JbxvAtomicLoad(rec->stat.idr) == 0u) {
        JbxvAtomicStore(rec->stat.idr, 1u);
    }
    JbxvAtomicAdd(rec->stat.iReal);
    rec->ps.iFrameSent = 1u;
    const uint8_t *data = info->pStmBuffer;
    uint32_t length = info->stmBuffSize;
    JbxvEncParamSets &ps = rec->ps;
    if (ps.saved265 != 1u && JBXV_GetH265VpsSpsPpsByFindNalType(data, length, rec) != 0) {
        STM_LOG_ERR("IDR Info is inValid!");
        return 1;
    }
    ps.saved265 = 0u;
    uint64_t skip = static_cast<uint64_t>(ps.vpsLen265) + ps.spsLen265 + ps.ppsLen265;
    // Must come before the subtraction below, which would wrap if the sets were longer than the
    // frame.
    if (skip > length) {
        STM_LOG_ERR("IDR Info is inValid!");
        return 1;
    }
    uint32_t extra = ps.zeroCount265 != 3u ? 1u : 0u;
    // The cut-off sets are replaced by copies of equal length, so the payload is the frame's own
    // length plus the extra byte: 5000 becomes 5001 after a three-byte start code. H.265 gets no
    // PACSI unit.
    uint32_t payload = static_cast<uint32_t>(skip) + extra + (length - static_cast<uint32_t>(skip));
    uint32_t total = kHead + payload;
    if (!HeapFits(total)) {
        STM_LOG_ERR("memcpy_sp fail! heapSize[%u]", JBXV_GetHeapSizeByBuffType(JBXV_BUFFER_QIEE));
        return 1;
    }
    uint8_t *buf = GetFrameBuffer(total);
    if (buf == nullptr) {
        STM_LOG_ERR("Get QIEE Fail!Idx[%u] encTotalLen[%u]", rec->encIdx, total);
        return 1;
    }
    // The extra byte ahead of the slice relies on this clearing, as in the H.264 builder.
    std::memset(buf, 0, total);
    VyraVideoEncFrameHead *h = Head(buf);
    h->encNo = rec->encNo;
    h->timeStamp = NextTimeStamp(rec);
    h->payloadLen = payload;
    h->vpsLen = ps.vpsLen265;
    h->spsLen = ps.spsLen265;
    h->ppsLen = ps.ppsLen265;
    h->temporalLayer = info->temporalLayer;
    h->frameSeq = info->rsv1[0];
    VM_TRACE_DEBUG("send: seq frameSeq[%u]", h->frameSeq);
    uint8_t *p = buf + kHead;
    std::memcpy(p, ps.vps265, ps.vpsLen265);
    p += ps.vpsLen265;
    std::memcpy(p, ps.sps265, ps.spsLen265);
    p += ps.spsLen265;
    std::memcpy(p, ps.pps265, ps.ppsLen265);
    p += ps.ppsLen265 + extra;
    std::memcpy(p, data + skip, length - static_cast<uint32_t>(skip));
    out->buffer = buf;
    out->total = total;
    return 0;
}

int JbxvCodec265EncOutputSetPFrameParam(JbxvEncMgnt *rec, const VyraVideoCodecEncStreamInfo *info,
                                        JbxvEncFrameOut *out)
{
    JbxvAtomicAdd(rec->stat.pNum);
    // No PACSI unit here, so the layer travels in the header's temporalLayer field alone.
    uint32_t total = kHead + info->stmBuffSize;
    if (!HeapFits(total)) {
        STM_LOG_ERR("memcpy_sp fail ! heapSize[%u]", JBXV_GetHeapSizeByBuffType(JBXV_BUFFER_QIEE));
        return 1;
    }
    uint8_t *buf = GetFrameBuffer(total);
    if (buf == nullptr) {
        STM_LOG_ERR("Get QIEE Fail!Idx[%u] encTotalLen[%u]", rec->encIdx, total);
        return 1;
    }
    std::memset(buf, 0, kHead);
    VyraVideoEncFrameHead *h = Head(buf);
    h->encNo = rec->encNo;
    h->timeStamp = NextTimeStamp(rec);
    h->payloadLen = info->stmBuffSize;
    h->temporalLayer = info->temporalLayer;
    h->frameSeq = info->rsv1[0];
    VM_TRACE_DEBUG("send: h265 frameSeq[%u]", h->frameSeq);
    (void)JBXV_CodecSetTimeStepByIdx(rec->encIdx, 0u);
    std::memcpy(buf + kHead, info->pStmBuffer, info->stmBuffSize);
    out->buffer = buf;
    out->total = total;
    return 0;
}

int JbxvCodecH263ReadPacket(const uint8_t *pkt, uint32_t size, VyraVideoH263FrameHead *head, uint32_t *dataLenOut,
                            const uint8_t **data)
{
    // The plug-in's packet record: data length, segment count, two flags, the segments' bit
    // lengths, then the data. Every length is checked against what the plug-in handed over.
    if (pkt == nullptr || dataLenOut == nullptr || data == nullptr || size < 16u) {
        STM_LOG_ERR("%s is Invalid!", "stream->stmBuffSize");
        return 1;
    }
    uint32_t dataLen = 0u;
    uint32_t count = 0u;
    // Copied bytewise because the plug-in's buffer need not be aligned for 32-bit reads.
    std::memcpy(&dataLen, pkt, 4);
    std::memcpy(&count, pkt + 8, 4);
    // Bounds the loop below, which writes one entry of the header's segment array per count.
    if (count > VYRA_VIDEO_H263_SEG_MAX) {
        STM_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", "segCount", count, "(2048)", VYRA_VIDEO_H263_SEG_MAX);
        return 1;
    }
    // Formed in 64 bits so that a huge length cannot wrap: 10 segments and 1000 data bytes need 16
    // + 20 + 1000 = 1036. The second test keeps the callback's sum of data and header within 32
    // bits.
    uint64_t need = 16u + 2ull * count + dataLen;
    if (need > size || dataLen > 0xFFFFFFFFu - VYRA_VIDEO_H263_HEAD_LEN) {
        STM_LOG_ERR("%s is Invalid!", "stream->stmBuffSize");
        return 1;
    }
    *dataLenOut = dataLen;
    *data = pkt + 16u + 2u * count;
    // The length and data pointer are already set at this point, so a caller can size its buffer
    // first and have the header filled by a second call.
    if (head == nullptr) {
        return 0;
    }
    std::memset(head, 0, sizeof *head);
    head->dataLen = dataLen;
    head->segCount = count;
    head->flag0 = pkt[12];
    head->flag1 = pkt[13];
    head->one0 = 1u;
    head->one1 = 1u;
    uint32_t sum = 0u;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t bits = 0u;
        std::memcpy(&bits, pkt + 16u + 2u * i, 2);
        // endBits is a running total, while bytes is rounded up per segment. Lengths of 12 and 20
        // bits give ends of 12 and 32 and sizes of 2 and 3 bytes. The byte both segments share is
        // counted twice, so the sizes may add up to more than the data.
        sum += bits;
        head->seg[i].endBits = sum;
        head->seg[i].bytes = (static_cast<uint32_t>(bits) + 7u) / 8u;
    }
    return 0;
}

// ---- Callbacks -----------------------------------------------------------------------------

int JBXV_CodecEncOutPutStream(int channel, VyraVideoCodecEncStreamInfo *info, int)
{
    JbxvEncMgnt *rec = nullptr;
    if (!CommonChecks(channel, info, &rec, "pstStreamInfo", "pstStreamInfo->pStmBuffer", "pstStreamInfo->stmBuffSize")) {
        return 1;
    }
    CountOutput(channel, rec, info, "H264");
    // Comes after the counting, so an output refused here still shows in the statistics.
    if (!HeapValid()) {
        return 1;
    }
    JbxvEncFrameOut out{nullptr, 0u};
    int rc = 1;
    switch (info->eFrameType) {
    case kFrameP:
        rc = JbxvCodecEncOutputSetPFrameParam(rec, info, &out);
        break;
    case kFrameI:
        VM_TRACE_DEBUG("H264 Enc[%u] codec_ctrl OUT_PUT I_FRAME.", static_cast<uint32_t>(channel));
        rc = JbxvCodecEncOutputSetIFrameParam(rec, info, &out);
        break;
    case kFramePs:
        (void)JbxvCodecEncOutputSetIdrParam(rec, info->pStmBuffer, info->stmBuffSize);
        return 0;
    default:
        STM_LOG_ERR("EncIdx[%u] Send Stm FrmType[%u] is Invalid", static_cast<uint32_t>(channel), info->eFrameType);
        return 1;
    }
    if (rc != 0) {
        STM_LOG_ERR("%s is Invalid!", "lRet");
        return 1;
    }
    // From here on SendFrame is responsible for the buffer, whether the send works or not.
    SendFrame(rec, out);
    return 0;
}

int JBXV_CodecH265EncOutPutStream(int channel, VyraVideoCodecEncStreamInfo *info, int)
{
    JbxvEncMgnt *rec = nullptr;
    if (!CommonChecks(channel, info, &rec, "pstStreamInfo", "pstStreamInfo->pStmBuffer", "pstStreamInfo->stmBuffSize")) {
        return 1;
    }
    CountOutput(channel, rec, info, "H265");
    if (!HeapValid()) {
        return 1;
    }
    JbxvEncFrameOut out{nullptr, 0u};
    int rc = 1;
    switch (info->eFrameType) {
    case kFrameP:
        rc = JbxvCodec265EncOutputSetPFrameParam(rec, info, &out);
        break;
    case kFrameI:
        rc = JbxvCodec265EncOutputSetIFrameParam(rec, info, &out);
        break;
    case kFramePs:
        VM_TRACE_ERR("JBXV_CodecH265EncOutPutStream into JBXVCODEC_FRAME_IDR, should not go into this branch \n");
        return 1;
    default:
        STM_LOG_ERR("EncIdx[%u] Send Stm FrmType[%u] is Invalid", static_cast<uint32_t>(channel), info->eFrameType);
        return 1;
    }
    if (rc != 0) {
        STM_LOG_ERR("%s is Invalid!", "lRet");
        return 1;
    }
    SendFrame(rec, out);
    return 0;
}

int JBXV_CodecH263EncOutPutStream(int channel, VyraVideoCodecEncStreamInfo *info, int)
{
    JbxvEncMgnt *rec = nullptr;
    if (!CommonChecks(channel, info, &rec, "stream", "stream->pStmBuffer", "stream->stmBuffSize")) {
        return 1;
    }
    const uint8_t *pkt = info->pStmBuffer;
    uint32_t size = info->stmBuffSize;
    const uint8_t *payload = nullptr;
    uint32_t dataLen = 0u;
    // First pass without a header: it checks the packet and gives the length needed for the
    // buffer. A malformed packet ends here, before any statistic is counted.
    if (JbxvCodecH263ReadPacket(pkt, size, nullptr, &dataLen, &payload) != 0) {
        return 1;
    }
    if (JbxvAtomicLoad(rec->ps.firstOutput) == 0u) {
        JbxvAtomicStore(rec->ps.firstOutput, 1u);
        VM_LOG_INFO("H263 Enc[%u] out Put first raw stm.", static_cast<uint32_t>(channel));
    }
    if (__atomic_load_n(&g_udwJBXVSAVEEncSTM, __ATOMIC_RELAXED) != 0u) {
        (void)JBXV_CodecSaveRawStm(pkt, static_cast<int>(size), 1u, 0u, static_cast<uint32_t>(channel));
    }
    JbxvAtomicAdd(rec->stat.ok);
    JbxvAtomicAdd(rec->stat.send);
    JbxvAtomicAdd(rec->stat.outFrames);
    uint32_t total = dataLen + VYRA_VIDEO_H263_HEAD_LEN;
    uint8_t *buf = GetFrameBuffer(total);
    if (buf == nullptr) {
        STM_LOG_ERR("Get QIEE Fail!Idx[%d] ulEncTotalLen[%u]", channel, total);
        return 1;
    }
    if (JbxvCodecEncRunTimeFlag() != 0u) {
        JBXV_CodecCalcEncStmTimeDiff(&rec->outRunInfo);
    }
    // The buffer is already held at this point, unlike in the H.264 and H.265 builders, so this
    // path has to return it.
    if (JBXV_GetHeapSizeByBuffType(JBXV_BUFFER_QIEE) <= VYRA_VIDEO_H263_HEAD_LEN || !HeapFits(total)) {
        ReturnFrameBuffer(buf, total);
        STM_LOG_ERR("codec enc[%u] fail to memcpy_s.", rec->encNo);
        return 1;
    }
    // The second pass clears and fills the header inside the pooled buffer. It must precede the
    // next assignments, since its memset would wipe encNo and timeStamp.
    auto *h = reinterpret_cast<VyraVideoH263FrameHead *>(buf);
    (void)JbxvCodecH263ReadPacket(pkt, size, h, &dataLen, &payload);
    h->encNo = rec->encNo;
    h->timeStamp = NextTimeStamp(rec);
    std::memcpy(buf + VYRA_VIDEO_H263_HEAD_LEN, payload, dataLen);
    // Both figures use the bare data length, without the plug-in's segment table or our header.
    JbxvAtomicAdd(rec->stat.bits, dataLen * 8u);
    JbxvCodecEncAddBits(rec, dataLen * 8u);
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    req.ulWithData = 1u;
    req.ulBuffType = JBXV_BUFFER_QIEE;
    req.usMsgID = VYRA_VIDEO_MSG_ENC_FRAME;
    req.ulParam1 = reinterpret_cast<uintptr_t>(buf);
    req.ulParam2 = total;
    uint32_t cpu = JBXV_GetLocalCpuId();
    if (JBXV_SendMsg(cpu, TASKIDX_VCODEC, cpu, TASKIDX_VSPS, req) != 0) {
        ReturnFrameBuffer(buf, total);
        STM_LOG_ERR("codec enc[%u] fail to send stream to stmproc.", rec->encNo);
        return 1;
    }
    return 0;
}

int JBXV_CodecMjpegEncOutPutStream(int channel, VyraVideoCodecEncStreamInfo *info, int)
{
    JbxvEncMgnt *rec = nullptr;
    if (!CommonChecks(channel, info, &rec, "pstStreamInfo", "pstStreamInfo->pStmBuffer", "pstStreamInfo->stmBuffSize")) {
        return 1;
    }
    // MJPEG frames use a buffer of fixed size from another pool, whatever the frame's length.
    // Every return to the pool therefore names the fixed size, while the message carries the real
    // one.
    auto *buf = static_cast<uint8_t *>(
        JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QWEB, VYRA_VIDEO_MJPEG_FRAME_LEN, __func__, __LINE__));
    if (buf == nullptr) {
        STM_LOG_ERR("imageBuffer is null! channelID[%u]", static_cast<uint32_t>(channel));
        return 1;
    }
    VM_TRACE_DEBUG("chnNo=%u imgNo=%u eFrameType=%u stmBuffSize=%zu", static_cast<uint32_t>(channel), info->imageNo,
                   info->eFrameType, static_cast<size_t>(info->stmBuffSize));
    // Tested before the copy, which would otherwise run past the fixed buffer.
    if (info->stmBuffSize > VYRA_VIDEO_MJPEG_FRAME_LEN) {
        (void)JBXV_ReturnBuffer_FuncLine(buf, VYRA_VIDEO_MJPEG_FRAME_LEN, JBXV_BUFFER_QWEB, __func__, __LINE__);
        STM_LOG_ERR("memcpy_s failed!");
        return 1;
    }
    std::memcpy(buf, info->pStmBuffer, info->stmBuffSize);
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    req.ulWithData = 1u;
    req.ulBuffType = JBXV_BUFFER_QWEB;
    req.usMsgID = SWITCH_MSG_MJPEG_STREAM_SWHV;
    // The receiver gets the encoder number in the sub-message field, cut to its low 16 bits.
    req.usSubMsgID = static_cast<uint16_t>(rec->encNo);
    req.ulParam1 = reinterpret_cast<uintptr_t>(buf);
    req.ulParam2 = info->stmBuffSize;
    // Goes to the master CPU, whereas the other callbacks send to a task on the local CPU. A
    // refused message leaves the buffer here to be returned.
    if (JBXV_SendMsg(JBXV_GetLocalCpuId(), TASKIDX_VCODEC, JBXV_GetMasterCpuId(), TASKIDX_SWHV, req) != 0) {
        (void)JBXV_ReturnBuffer_FuncLine(buf, VYRA_VIDEO_MJPEG_FRAME_LEN, JBXV_BUFFER_QWEB, __func__, __LINE__);
        STM_LOG_ERR("failed to send SWITCH_MSG_MJPEG_STREAM to TASKIDX_SWHV");
        return 1;
    }
    return 0;
}

// ---- Raw-stream dump ---------------------------------------------------------------------

int JBXV_CodecSaveRawStm(const uint8_t *data, int length, uint32_t isEnc, uint32_t isAirAux, uint32_t channel)
{
    if (data == nullptr || length < 0) {
        VM_TRACE_ERR("save enc stm input data err!");
        return 1;
    }
    VM_TRACE_DEBUG("JBXV_CodecSaveRawStm begin channel = %u", channel);
    char name[260];
    int n = isAirAux == 1u ? std::snprintf(name, sizeof name, "jbxv_%sstm_airaux.264", isEnc == 1u ? "enc" : "dec")
                           : std::snprintf(name, sizeof name, "jbxv_%sstm_chn_%u.264", isEnc == 1u ? "enc" : "dec",
                                           channel);
    // snprintf returns the length the full name needs, so a value of at least the array size means
    // the name was cut short.
    if (n < 0 || static_cast<size_t>(n) >= sizeof name) {
        VM_TRACE_ERR("%s is Invalid!", "sdwLen");
        return 1;
    }
    std::string path;
    {
        // The lock covers just the choice of the folder and ends with this block, so slow file
        // work does not hold up a change of the folder.
        std::lock_guard<std::mutex> g(g_dumpLock);
        std::string dir = g_dumpDir;
        if (dir.empty()) {
            const char *storage = VyraOmCustUtilGetStoragePath();
            dir = std::string(storage != nullptr ? storage : "") + "/log";
        }
        path = dir + "/" + name;
    }
    VM_TRACE_DEBUG("save stm path is %s", path.c_str());
    // Append mode: successive frames of a channel add up to one continuous stream, and a later run
    // continues an existing file.
    FILE *f = std::fopen(path.c_str(), "ab+");
    if (f == nullptr) {
        VM_TRACE_ERR("open file failed! bEnc[%u], bAirAux[%u], udwChannelID[%u]", isEnc, isAirAux, channel);
        return 1;
    }
    size_t w = std::fwrite(data, 1u, static_cast<size_t>(length), f);
    int rc = 0;
    // A short write is noted without returning at once, because the file still has to be closed.
    if (w != static_cast<size_t>(length)) {
        VM_TRACE_ERR("write data err! sdwLen[%u] != size[%d]", static_cast<uint32_t>(w), length);
        rc = 1;
    }
    // Buffered data may not be written until the close, so a failure here also makes the dump
    // fail.
    if (std::fclose(f) != 0) {
        VM_TRACE_ERR("close file failed!");
        rc = 1;
    }
    if (rc == 0) {
        VM_TRACE_DEBUG("save stm success, channel = %u", channel);
    }
    return rc;
}

namespace {

constexpr uint32_t kH265NalPps = 34u;
constexpr uint32_t kH265NalVps = 32u;
constexpr uint32_t kH265NalSps = 33u;
constexpr uint32_t kH265NalSeiPrefix = 39u;
constexpr uint32_t kH265NalSeiSuffix = 40u;
constexpr uint32_t kH265NalFirstNonSlice = 22u;

// Reads four bytes without a length check; the loops calling it keep at least seven bytes
// available from i.
bool StartCodeAt(const uint8_t *d, uint32_t i)
{
    return d[i] == 0u && d[i + 1] == 0u && d[i + 2] == 0u && d[i + 3] == 1u;
}

// A slice NAL unit (behind a four-byte start code at i) that begins a picture.
bool FirstSliceAt(const uint8_t *d, uint32_t i, uint32_t type)
{
    // Behind the four-byte start code and the two-byte NAL header, the top bit of byte 6 is set in
    // the first slice of a picture. Later slices have it clear and so do not start a new frame.
    return type < kH265NalFirstNonSlice && (d[i + 6] & 0x80u) != 0u;
}

}  // namespace

int JBXV_CodecReadH265Stm(JbxvRawStmInfo *info, VyraVideoCodecEncStreamInfo *out)
{
    if (info == nullptr || info->buffer == nullptr) {
        VM_TRACE_ERR("%s is NULL!", info == nullptr ? "rawStmInfo" : "rawStmInfo->buffer");
        return 1;
    }
    if (info->protocol != JBXV_RAW_STM_PROTO_H265) {
        VM_TRACE_ERR("encIdx %d, proto %d is error!\n", static_cast<int>(info->encIdx), static_cast<int>(info->protocol));
        return 1;
    }
    // At the end of the data the position returns to the beginning, so repeated calls play the
    // stream in a loop. An empty stream leaves nothing to search and ends in the not-found branch
    // below.
    if (info->usedBytes >= info->stmLength) {
        info->usedBytes = 0u;
    }
    const uint8_t *d = info->buffer + info->usedBytes;
    const uint32_t len = info->stmLength - info->usedBytes;
    // The frame starts at a picture's first slice or, when frames are sent, at a PPS.
    uint32_t start = len;
    uint32_t frameType = 0u;
    // Seven bytes are the start code, the NAL header and the first slice byte, which is as far as
    // the tests below read.
    for (uint32_t i = 0; len >= 7u && i + 7u <= len; ++i) {
        if (!StartCodeAt(d, i)) {
            continue;
        }
        const uint32_t type = (d[i + 4] >> 1) & 0x3Fu;
        if (FirstSliceAt(d, i, type) || (info->mode == 0u && type == kH265NalPps)) {
            start = i;
            // A PPS gives type 3, the IDR types 19 and 20 give type 2, and other pictures give 0.
            frameType = type == kH265NalPps ? 3u : (type == 19u || type == 20u) ? 2u : 0u;
            break;
        }
    }
    if (start == len) {
        VM_TRACE_ERR("encIdx %d can not find H264 start code! readLen %d, stmLength %d, usedBytes %d.\n",
                     static_cast<int>(info->encIdx), static_cast<int>(len), static_cast<int>(info->stmLength),
                     static_cast<int>(info->usedBytes));
        if (out != nullptr) {
            *out = VyraVideoCodecEncStreamInfo{};
            out->eFrameType = 4u;
        }
        // The rest is marked as used, so the next call starts again from the beginning instead of
        // failing at the same place.
        info->usedBytes = info->stmLength;
        return 1;
    }
    // It ends at the next parameter set, SEI or picture start; else with the data.
    uint32_t end = len;
    // Starts behind the frame's own start code, which would otherwise end the frame at length
    // zero. Further slices of the same picture do not match and stay in the frame.
    for (uint32_t i = start + 4u; len >= 7u && i + 7u <= len; ++i) {
        if (!StartCodeAt(d, i)) {
            continue;
        }
        const uint32_t type = (d[i + 4] >> 1) & 0x3Fu;
        if (type == kH265NalVps || type == kH265NalSps || type == kH265NalPps || type == kH265NalSeiPrefix ||
            type == kH265NalSeiSuffix || FirstSliceAt(d, i, type)) {
            end = i;
            break;
        }
    }
    VyraVideoCodecEncStreamInfo frame{};
    // Points into the caller's stream buffer and copies nothing, so the frame is valid only as
    // long as that buffer.
    frame.pStmBuffer = const_cast<uint8_t *>(d + start);
    // Both offsets count from the old usedBytes: with 100 used, a start of 40 and an end of 540,
    // the frame has 500 bytes and usedBytes becomes 640.
    frame.stmBuffSize = end - start;
    frame.eFrameType = frameType;
    frame.temporalLayer = 0u;
    frame.uvcStatWord = 1u;
    VM_TRACE_DEBUG("encIdx %d find frame! eFrameType %d, readLen %d, stmLength %d, usedBytes %d.\n",
                   static_cast<int>(info->encIdx), static_cast<int>(frameType), static_cast<int>(end - start),
                   static_cast<int>(info->stmLength), static_cast<int>(info->usedBytes));
    // The next search starts at this frame's end: whatever came before its start (parameter sets
    // ahead of the first picture) stays with this frame for a caller that cuts by position.
    info->usedBytes += end;
    if (out != nullptr) {
        *out = frame;
    }
    // Done after the position has moved on. The callback's result is not passed back, so 0 tells
    // the caller that a frame was cut, not that it was sent.
    if (info->mode == 0u) {
        (void)JBXV_CodecH265EncOutPutStream(static_cast<int>(info->encIdx), &frame, 0);
    }
    return 0;
}

void JbxvCodecSeamSetSaveEncStm(uint32_t value)
{
    __atomic_store_n(&g_udwJBXVSAVEEncSTM, value, __ATOMIC_RELAXED);
}

void JbxvCodecSeamSetDumpDir(const char *dir)
{
    std::lock_guard<std::mutex> g(g_dumpLock);
    // Null is stored as an empty string, which makes the dump fall back to the log folder under
    // the storage path.
    g_dumpDir = dir != nullptr ? dir : "";
}
