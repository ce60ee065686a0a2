// USB-camera stream encoding: up to eight extra streams (YUV, MJPEG, H.264, H.265) started,
// modified, stopped and given I-frames by the input/output logic, fed by the capture graph's
// type-15 frames, with output callbacks that keep the parameter sets and assemble I-frames.
// This platform has no USB video-class output: assembled frames go back to their pool.
#include "jbxv_codec_uvc.h"

#include <atomic>
#include <cstring>

#include "jbxv_codec_api_adapt.h"
#include "jbxv_codec_ctrl.h"
#include "jbxv_codec_enc_ctrl.h"
#include "jbxv_codec_enc_stream.h"
#include "jbxv_img_msg.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_timer.h"

#define UVC_LOG_ERR(...)           \
    do {                           \
        VM_TRACE_ERR(__VA_ARGS__); \
        VM_LOG_ERR(__VA_ARGS__);   \
    } while (0)

namespace {

constexpr uint32_t kMaxEncIdx = 30u; // JBXV_CODEC_DORU_MAX_ID
constexpr uint32_t kWriteQueueLen = 392u;

// Read when CodecSetUvcQP works out an H.264 slice size, so a new value reaches a running stream
// with its next modify request.
std::atomic<uint32_t> g_mtu{1500u};
// A one-time override of the MJPEG quality, where zero means none is waiting. It is shared by all
// streams: the first MJPEG start or modify after it is set uses it up.
std::atomic<uint32_t> g_mjpegQfactor{0u};
// Either 0 or 1. At zero, an H.264 start replaces its first two QP values with fixed ones.
std::atomic<uint32_t> g_priProto{0u};
// One block per stream whose first byte is 1 from a successful start until a successful stop.
// JbxvCodecGetUvcWriteQueueInfo hands out pointers into it.
uint8_t g_writeQueue[JBXV_UVC_STM_NUM][kWriteQueueLen];

// Word and byte offsets of the 112-byte start or modify request.
enum : uint32_t {
    kUvcStmNo = 1,
    kUvcImgNo = 3,
    kUvcPortType = 6,
    kUvcMediaType = 7,
    kUvcChannel = 9,
    kUvcFrameRate = 10,
    kUvcWidth = 11,
    kUvcHeight = 12,
    kUvcKbps = 13,
    kUvcIFrameInterval = 14,
    kUvcQp2 = 15,
    kUvcQp3 = 16,
    kUvcQuality = 18,
    kUvcProfile = 19,
    kUvcSlicing = 21,
    kUvcRcMode = 24,
};
// These three count bytes while the enum above counts words: byte 69 is the second byte of word
// 17. Read them through a byte pointer, never as an index into w.
constexpr uint32_t kUvcSvcByte = 69u;
constexpr uint32_t kUvcLevelByte = 80u;
constexpr uint32_t kUvcModeByte = 100u;

// Private copy of a request. Storing it as words keeps the word reads aligned, and the byte view
// of the same memory is allowed because uint8_t may alias any type.
struct UvcParam {
    uint32_t w[JBXV_UVC_PARAM_LEN / 4u];
    uint8_t byte(uint32_t off) const
    {
        return reinterpret_cast<const uint8_t *>(w)[off];
    }
};

// Holds one stream's semaphore for a scope, so every early return in the handlers releases it. The
// output callbacks must not take it: a stop holds it while the plug-in's delete waits for those
// callbacks to end, and the two would block each other. That is why the callbacks use atomics
// instead.
class StmLock {
public:
    explicit StmLock(uint32_t stm) : sem_(JbxvCodecGetUvcSem(stm))
    {
        // Without a semaphore the scope runs unlocked, and the destructor makes the same test so
        // that take and release stay paired.
        if (sem_ != nullptr) {
            JBXV_sm_p(sem_);
        }
    }
    ~StmLock()
    {
        if (sem_ != nullptr) {
            JBXV_sm_v(sem_);
        }
    }
    // A copy would release the same semaphore a second time.
    StmLock(const StmLock &) = delete;
    StmLock &operator=(const StmLock &) = delete;

private:
    OsSem *sem_;
};

uint32_t MaxBitRate(uint32_t kbps)
{
    // One and a half times the rate, in bits per second, capped at 64000000. The test multiplies
    // in 64 bits so that a large request cannot wrap to a small number: 4000 gives 6000000, 42666
    // gives 63999000, and 42667 and above give the cap.
    return static_cast<uint64_t>(kbps) * 3000u >= 128000000u ? 64000000u : kbps * 1500u;
}

// An unknown mode gets the same answer as mode 0, which agrees with the start handler turning
// extRcOn on for mode 0 and for modes above 4.
uint32_t RcType(uint32_t mode)
{
    switch (mode) {
    case 0u:
        return 2u;
    case 1u:
        return 0u;
    case 2u:
        return 1u;
    case 3u:
        return 4u;
    case 4u:
        return 3u;
    default:
        VM_TRACE_ERR("Invalid rcMode[%u].", mode);
        return 2u;
    }
}

// Copies the request out of its type-1 buffer, which goes back at once.
bool TakeParam(JBXV_S_MESSAGE *msg, UvcParam *p)
{
    if (msg == nullptr) {
        UVC_LOG_ERR("%s is NULL!", "userMsg");
        return false;
    }
    if (msg->ulParam1 == 0u) {
        UVC_LOG_ERR("%s is NULL!", "vioUvcParam");
        return false;
    }
    // Cleared first so that the words a short request does not reach read as zero and not as stack
    // contents.
    std::memset(p, 0, sizeof *p);
    // A longer request is cut to the size of the copy; the full length is still what the buffer is
    // returned with.
    uint32_t len = msg->ulParam2 < JBXV_UVC_PARAM_LEN ? msg->ulParam2 : JBXV_UVC_PARAM_LEN;
    std::memcpy(p->w, reinterpret_cast<const void *>(msg->ulParam1), len);
    (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(msg->ulParam1), msg->ulParam2, JBXV_BUFFER_QMSG,
                                     __func__, __LINE__);
    // The stream number indexes the per-stream arrays, so it is checked before any caller uses it.
    // The buffer has gone back by now even on this failure, so callers must not touch or return it
    // again.
    if (p->w[kUvcStmNo] >= JBXV_UVC_STM_NUM) {
        UVC_LOG_ERR("%s (%u) exceeds the limit (%s)!", "uvcParamBackup.uvcStmNo", p->w[kUvcStmNo], "UVC_MAX_STM_NUM");
        return false;
    }
    return true;
}

uint32_t MjpegQuality(const UvcParam &p)
{
    // Reading and clearing in one step lets a single request use the override. With 80 waiting,
    // the next call returns 80 and the one after it returns the request's own quality.
    uint32_t q = g_mjpegQfactor.exchange(0u);
    return q != 0u ? q : p.w[kUvcQuality];
}

void SetMjpegQp(JbxvCodecUvcMgnt *u, uint32_t quality)
{
    // The second value sits one below the first: quality 60 gives 60 and 59.
    u->encParams.encParam.qp[0] = static_cast<int32_t>(quality);
    u->encParams.encParam.qp[1] = static_cast<int32_t>(quality) - 1;
}

uint32_t StmOfEncIdx(int encIdx)
{
    // Runs in output callbacks without the stream's lock. The acquire load of active pairs with
    // the release store that ends a start, so a stream seen as active has its other fields filled
    // in.
    for (uint32_t n = 0; n < JBXV_UVC_STM_NUM; ++n) {
        JbxvCodecUvcMgnt *u = JbxvCodecGetUvcMgnt(n);
        // A stop may be clearing the stream meanwhile: an encoder index no longer found is fine.
        if (__atomic_load_n(&u->active, __ATOMIC_ACQUIRE) != 0u &&
            JbxvAtomicLoad(u->encIdx) == static_cast<uint32_t>(encIdx)) {
            return n;
        }
    }
    VM_TRACE_ERR("Can not find encIdx[%u] in g_codecUvcInfo.", static_cast<uint32_t>(encIdx));
    VM_TRACE_ERR("%s is NULL!", "uvcInfo");
    return JBXV_UVC_STM_NUM;
}

// The steps every output callback takes; null when the stream is not found.
JbxvCodecUvcMgnt *CountOutput(int encIdx, const VyraVideoCodecEncStreamInfo *info)
{
    uint32_t n = StmOfEncIdx(encIdx);
    // An index equal to the stream count is the search's way of saying not found, and it must not
    // reach JbxvCodecGetUvcMgnt.
    if (n >= JBXV_UVC_STM_NUM || info == nullptr) {
        return nullptr;
    }
    JbxvCodecUvcMgnt *u = JbxvCodecGetUvcMgnt(n);
    VM_TRACE_DEBUG("uvc output stream, uvcStmNo[%u] mediaType[%u].", n, u->mediaType);
    if (JbxvAtomicLoad(u->firstOut) == 0u) {
        JbxvAtomicStore(u->firstOut, 1u);
        VM_TRACE_INFO("uvc output first frame, uvcStmNo[%u] mediaType[%u].", n, u->mediaType);
    }
    // The two totals grow here and are taken and reset by the timer handler, which derives the
    // output rates from them. Size is counted in bits, hence the factor of 8.
    JbxvAtomicAdd(u->outFrames);
    JbxvAtomicAdd(u->outBits, info->stmBuffSize * 8u);
    JbxvAtomicStore(u->keptWord, info->uvcStatWord);
    return u;
}

// Offsets of the first start code's payload at or after from, with 2 or 3 zero bytes; len when none.
uint32_t NextNal(const uint8_t *d, uint32_t len, uint32_t from)
{
    uint32_t zeros = 0u;
    for (uint32_t i = from; i < len; ++i) {
        if (d[i] == 0u) {
            // Only two or more matters, so the count stops at 3 and a long run of zeros cannot
            // overflow it.
            zeros = zeros < 3u ? zeros + 1u : 3u;
            continue;
        }
        // For the bytes 00 00 00 01 67 this is reached at index 3 and returns 4, the position of
        // 67. A start code that ends the data returns len, the same as none found.
        if (d[i] == 1u && zeros >= 2u) {
            return i + 1u;
        }
        zeros = 0u;
    }
    return len;
}

// An I-frame assembled with its parameter sets in a type-6 buffer, then given back: there is
// no consumer of USB-camera streams on this platform.
bool Assemble(const uint8_t *const parts[], const uint32_t lens[], uint32_t count, uint32_t layer, bool h265)
{
    // Summed in 64 bits because the lengths could wrap a 32-bit total, which would give a buffer
    // smaller than the copies below need.
    uint64_t total = 0u;
    for (uint32_t i = 0; i < count; ++i) {
        total += lens[i];
    }
    if (total > 0xFFFFFFFFu) {
        return false;
    }
    auto *buf = static_cast<uint8_t *>(
        JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QIEE, static_cast<uint32_t>(total), __func__, __LINE__));
    if (buf == nullptr) {
        UVC_LOG_ERR("%s is NULL!", "stmAddr");
        return false;
    }
    uint32_t at = 0u;
    for (uint32_t i = 0; i < count; ++i) {
        std::memcpy(buf + at, parts[i], lens[i]);
        if (h265) {
            // The layer goes into our copy, never into the plug-in's buffer.
            uint32_t nal = NextNal(buf + at, lens[i], 0u);
            // The two-byte NAL header must lie wholly inside this part. Where no start code was
            // found, nal equals the length and the part is copied unmarked.
            if (nal + 2u <= lens[i]) {
                (void)UvcStmSetH265FrameLayer(buf + at + nal, lens[i] - nal, layer);
            }
        }
        at += lens[i];
    }
    (void)JBXV_ReturnBuffer_FuncLine(buf, static_cast<uint32_t>(total), JBXV_BUFFER_QIEE, __func__, __LINE__);
    return true;
}

}  // namespace

// Puts the layer into the last three bits of the two-byte H.265 NAL header, where the standard
// keeps the temporal id plus one. Layer 2 turns 26 01 into 26 03; the NAL type and the other bits
// stay. The pointer must be at the header itself, past the start code.
int UvcStmSetH265FrameLayer(uint8_t *nal, uint32_t length, uint32_t layer)
{
    if (nal == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pBuffer");
        return 1;
    }
    if (length < 2u) {
        VM_TRACE_ERR("bufferLen[%u] is invalid", length);
        return 1;
    }
    // The header is big-endian, so it is built and written back byte by byte and does not depend
    // on the processor's byte order.
    uint16_t h = static_cast<uint16_t>((nal[0] << 8) | nal[1]);
    h = static_cast<uint16_t>((h & ~0x7u) | ((layer + 1u) % 8u));
    nal[0] = static_cast<uint8_t>(h >> 8);
    nal[1] = static_cast<uint8_t>(h);
    return 0;
}

void JbxvSetMjpegQfactor(uint32_t q)
{
    g_mjpegQfactor.store(q);
}

// Takes 70 bytes off the MTU and keeps the result between 200 and 1400. The limits join without a
// step: 270 gives 200, 1470 gives 1400, and 1500 stays at 1400.
uint32_t JbxvCodecUvcSliceSize(uint32_t mtu)
{
    if (mtu < 270u) {
        return 200u;
    }
    if (mtu >= 1471u) {
        return 1400u;
    }
    return mtu - 70u;
}

// Fills the four QP values from the tables, then lets the request override two of them, then
// lowers the first two for SVC, and clamps last. The stream's media type must be set before the
// call; types other than H.264 and H.265 return 1 with nothing changed.
int CodecSetUvcQP(const uint32_t *param, JbxvCodecUvcMgnt *u)
{
    if (param == nullptr) {
        UVC_LOG_ERR("%s is NULL!", "vioUvcParam");
        return 1;
    }
    if (u == nullptr) {
        UVC_LOG_ERR("%s is NULL!", "uvcInfo");
        return 1;
    }
    VyraVideoCodecEncParam &p = u->encParams.encParam;
    int32_t qp[4] = {0, 0, 0, 0};
    // The query points into the local array, so the stream's own values stay untouched until the
    // final loop. The rate is passed on multiplied by 1000.
    JbxvEncQpQuery q{param[kUvcWidth], param[kUvcHeight], param[kUvcFrameRate], param[kUvcKbps] * 1000u,
                     p.streamKind, &qp[0], &qp[1], &qp[2], &qp[3]};
    if (u->mediaType == JBXV_UVC_MEDIA_H265) {
        (void)JBXV_CodecGetH265EncQpParam(&q);
    } else if (u->mediaType == JBXV_UVC_MEDIA_H264) {
        // Slices are sized to the MTU for H.264 with profile 66 and slicing requested; in other
        // cases the slice fields stay as the caller left them.
        if (param[kUvcProfile] == 66u && param[kUvcSlicing] != 0u) {
            p.sliceMode = 1u;
            p.sliceSize = JbxvCodecUvcSliceSize(g_mtu.load());
        }
        (void)JBXV_CodecGetH264EncQpParam(0u, param[kUvcProfile], &q);
    } else {
        return 1;
    }
    // Zero means not given and keeps the table's value; the same holds for the next one.
    if (param[kUvcQp2] != 0u) {
        qp[2] = static_cast<int32_t>(param[kUvcQp2]);
    }
    if (param[kUvcQp3] != 0u) {
        qp[3] = static_cast<int32_t>(param[kUvcQp3]);
    }
    // Applies to the first two values only, and may take them below zero: 22 becomes 17, while 3
    // becomes -2 and is stored as 0 by the loop below.
    if (reinterpret_cast<const uint8_t *>(param)[kUvcSvcByte] != 0u) {
        qp[0] -= 5;
        qp[1] -= 5;
    }
    for (uint32_t i = 0; i < 4u; ++i) {
        p.qp[i] = qp[i] < 0 ? 0 : qp[i];
    }
    return 0;
}

// Builds the stream's state from the request, creates the encoder, and marks the stream active
// last. A failure on the way leaves active at zero, so a later start for the same stream is
// accepted and begins from a cleared block.
void JbxvCodecDealStartUvcMsg(JBXV_S_MESSAGE *msg)
{
    UvcParam p;
    if (!TakeParam(msg, &p)) {
        return;
    }
    uint32_t n = p.w[kUvcStmNo];
    VM_TRACE_INFO("Receive start UVC message, uvcStmNo[%u]", n);
    StmLock lock(n);
    JbxvCodecUvcMgnt *u = JbxvCodecGetUvcMgnt(n);
    // Clearing the block under a running encoder would pull its parameters and callbacks away, so
    // a running stream has to be stopped first.
    if (u->active != 0u) {
        UVC_LOG_ERR("Stop uvc before applying new key parameters, uvcStmNo[%u].", n);
        return;
    }
    uint32_t media = p.w[kUvcMediaType];
    std::memset(u, 0, sizeof *u);
    u->stmNo = n;
    u->channel = p.w[kUvcChannel];
    u->imgNo = p.w[kUvcImgNo];
    u->mediaType = media;
    u->portType = p.w[kUvcPortType];
    VyraVideoCodecEncParam &e = u->encParams.encParam;
    e.width = p.w[kUvcWidth];
    e.widthAgain = p.w[kUvcWidth];
    e.height = p.w[kUvcHeight];
    e.frameRate = p.w[kUvcFrameRate];
    e.bitRate = p.w[kUvcKbps];
    e.maxBitRate = MaxBitRate(p.w[kUvcKbps]);
    e.rcType = RcType(p.w[kUvcRcMode]);
    // On for exactly those modes where RcType answers 2: mode 0 and anything above 4.
    e.extRcOn = p.w[kUvcRcMode] == 0u || p.w[kUvcRcMode] > 4u ? 1u : 0u;
    e.svcFlag = p.byte(kUvcSvcByte);
    e.pageDetectOn = 0u;
    e.runFlag = 1u;
    e.encCallback.inputRelease = UvcEncReleaseInputBuffer;
    e.encCallback.eventCallback = JBXV_CodecCallback;
    e.encCallback.getClockTime = JBXV_CLK_getltime;
    bool ok = true;
    // Each stream has a fixed encoder index, its number plus the first USB-camera index, which is
    // how StmOfEncIdx can lead a callback back to its stream.
    uint32_t idx = n + JBXV_UVC_FIRST_ENC_IDX;
    if (u->portType > 2u) {
        UVC_LOG_ERR("Invalid uvcPortType[%u].", u->portType);
        // Moves the index onto the limit so that the range check below rejects the start; one
        // place handles both failures.
        idx = kMaxEncIdx;
    }
    if (idx >= kMaxEncIdx) {
        UVC_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", "encParam->channelId", idx, "JBXV_CODEC_DORU_MAX_ID",
                    kMaxEncIdx);
        UVC_LOG_ERR("%s is Invalid![0x%x][0x%x]", "channelId", idx, kMaxEncIdx);
        ok = false;
    }
    JbxvAtomicStore(u->encIdx, idx);
    e.channel = idx;
    if (ok) {
        switch (media) {
        case JBXV_UVC_MEDIA_YUV:
            u->codecType = VYRA_VIDEO_CODEC_TYPE_YUV;
            e.encCallback.encDataOutProcess = OutputUvcYUVStmCallback;
            break;
        case JBXV_UVC_MEDIA_MJPEG:
            u->codecType = VYRA_VIDEO_CODEC_TYPE_MJPEG;
            // Replaces the rate control type taken from the request: MJPEG uses 0 whichever mode
            // was asked for.
            e.rcType = 0u;
            SetMjpegQp(u, MjpegQuality(p));
            e.encCallback.encDataOutProcess = OutputUvcMJPEGStmCallback;
            break;
        case JBXV_UVC_MEDIA_H264:
        case JBXV_UVC_MEDIA_H265: {
            bool h264 = media == JBXV_UVC_MEDIA_H264;
            u->codecType = h264 ? VYRA_VIDEO_CODEC_TYPE_H264_HW : VYRA_VIDEO_CODEC_TYPE_H265_HW;
            e.modeWord1 = p.byte(kUvcModeByte);
            e.iFrmRequest = 0u;
            e.iFrmInterval = p.w[kUvcIFrameInterval];
            if (h264) {
                // The level becomes a single set bit, one position higher for H.264 than for
                // H.265: byte 3 gives 16 here and 8 there. The remainder keeps the shift below 32,
                // since a wider one is undefined for a 32-bit value.
                e.h264Level = 1u << ((p.byte(kUvcLevelByte) + 1u) % 32u);
                e.profile = p.w[kUvcProfile];
                // Must come before CodecSetUvcQP, which may switch slicing on; after it, this line
                // would undo that.
                e.sliceMode = 0u;
                e.h264SvcFlag = p.byte(kUvcSvcByte);
            } else {
                e.h265Level = 1u << (p.byte(kUvcLevelByte) % 32u);
                e.h265Profile = p.w[kUvcProfile];
            }
            if (CodecSetUvcQP(p.w, u) != 0) {
                UVC_LOG_ERR("CodecSetUvcQP failed!");
                ok = false;
                break;
            }
            // Comes after CodecSetUvcQP because that call writes all four values. The fixed pair
            // therefore also replaces the SVC reduction; the last two values remain.
            if (h264 && g_priProto.load() == 0u) {
                e.qp[0] = 10;
                e.qp[1] = 15;
            }
            e.encCallback.encDataOutProcess = h264 ? OutputUvcH264StmCallback : OutputUvcH265StmCallback;
            e.encCallback.annoImgOutput = JBXV_CodecAnnoImgNotifyOutput;
            break;
        }
        default:
            UVC_LOG_ERR("Invalid uvcMediaType[%u]", media);
            ok = false;
            break;
        }
    }
    e.codecType = u->codecType;
    // The create call is given only the index, so the parameter block and its callbacks are
    // complete before it.
    if (ok && JBXV_CodeciMediaCreEnc(idx) == 0) {
        std::memset(g_writeQueue[n], 0, kWriteQueueLen);
        g_writeQueue[n][0] = 1u;
        // The release store publishes everything written above to the callbacks, which read
        // without the lock. Output that arrives before it finds no stream and is turned away.
        __atomic_store_n(&u->active, static_cast<uint8_t>(1u), __ATOMIC_RELEASE);
        JbxvCodecTimerWant();
        VM_TRACE_INFO("Start uvcStmNo[%u] uvcMediaType[%u] succeed.", n, media);
        return;
    }
    UVC_LOG_ERR("Start uvcStmNo[%u] uvcMediaType[%u] failed.", n, media);
}

// Changes frame rate, I-frame interval, bit rates and QP of a running stream. Media type, encoded
// size, profile and callbacks stay as the start set them, so changing those takes a stop and a new
// start.
void JbxvCodecDealModifyUvcMsg(JBXV_S_MESSAGE *msg)
{
    UvcParam p;
    if (!TakeParam(msg, &p)) {
        return;
    }
    uint32_t n = p.w[kUvcStmNo];
    VM_TRACE_INFO("Receive modify UVC message, uvcStmNo[%u]", n);
    StmLock lock(n);
    JbxvCodecUvcMgnt *u = JbxvCodecGetUvcMgnt(n);
    if (u->active == 0u) {
        UVC_LOG_ERR("uvcStmNo[%u] is inactive.", n);
        return;
    }
    VyraVideoCodecEncParam &e = u->encParams.encParam;
    e.frameRate = p.w[kUvcFrameRate];
    e.iFrmInterval = p.w[kUvcIFrameInterval];
    e.bitRate = p.w[kUvcKbps];
    e.maxBitRate = MaxBitRate(p.w[kUvcKbps]);
    if (u->mediaType == JBXV_UVC_MEDIA_H264 || u->mediaType == JBXV_UVC_MEDIA_H265) {
        if (CodecSetUvcQP(p.w, u) != 0) {
            UVC_LOG_ERR("CodecSetUvcQP failed!");
            return;
        }
    } else if (u->mediaType == JBXV_UVC_MEDIA_MJPEG) {
        // Also uses up a waiting quality override, just as a start does.
        SetMjpegQp(u, MjpegQuality(p));
    } else {
        VM_TRACE_INFO("UVC mediaType is %u.", u->mediaType);
    }
    if (JBXV_CodeciMediaEncParamUpdate(u->encIdx) != 0) {
        UVC_LOG_ERR("Updating encoder failed.");
    }
}

void JbxvCodecDealStopUvcMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        UVC_LOG_ERR("%s is NULL!", "userMsg");
        return;
    }
    // Here the parameter is the stream number itself and not a buffer, so there is nothing to
    // return.
    auto n = static_cast<uint32_t>(msg->ulParam1);
    if (n >= JBXV_UVC_STM_NUM) {
        UVC_LOG_ERR("%s (%u) exceeds the limit (%s)!", "uvcStmNo", n, "UVC_MAX_STM_NUM");
        return;
    }
    VM_TRACE_INFO("Receive stop UVC message, uvcStmNo[%u]", n);
    StmLock lock(n);
    JbxvCodecUvcMgnt *u = JbxvCodecGetUvcMgnt(n);
    if (u->active == 0u) {
        VM_TRACE_INFO("UVC have been stopped, uvcStmNo[%u]", n);
        return;
    }
    // Cleared before the delete so that callbacks still arriving no longer find the stream and
    // stop counting into it.
    __atomic_store_n(&u->active, static_cast<uint8_t>(0u), __ATOMIC_RELEASE);
    uint32_t media = u->mediaType;
    if (media == 2u || media > 4u) {
        VM_TRACE_INFO("UVC mediaType is %u, uvcStmNo[%u].", media, n);
        UVC_LOG_ERR("Stop uvc failed, uvcStmNo[%u]", n);
        return;
    }
    // The plug-in's delete ends its callbacks for this encoder before it returns.
    if (JBXV_CodeciMediaDelEnc(u->encIdx) != 0) {
        UVC_LOG_ERR("Stop uvc failed, uvcStmNo[%u]", n);
        return;
    }
    g_writeQueue[n][0] = 0u;
    // Only after a successful delete: until then a callback that had already looked up the stream
    // may still be using this block without the lock.
    std::memset(u, 0, sizeof *u);
}

void JbxvCodecDealUvcReqIFrameMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        UVC_LOG_ERR("%s is NULL!", "userMsg");
        return;
    }
    auto n = static_cast<uint32_t>(msg->ulParam1);
    if (n >= JBXV_UVC_STM_NUM) {
        UVC_LOG_ERR("%s (%u) exceeds the limit (%s)!", "uvcStmNo", n, "UVC_MAX_STM_NUM");
        return;
    }
    VM_TRACE_INFO("Receive requst I frame message, uvcStmNo[%u]", n);
    // Held across the request so that a stop cannot delete the encoder between the active check
    // and the call.
    StmLock lock(n);
    JbxvCodecUvcMgnt *u = JbxvCodecGetUvcMgnt(n);
    if (u->active == 0u) {
        VM_TRACE_INFO("UVC is not runing, uvcStmNo[%u]", n);
        return;
    }
    if (JBXV_CodeciMediaReqIFrame(u->encIdx) != 0) {
        UVC_LOG_ERR("UVC requst I frame failed, uvcStmNo[%u]", n);
    }
}

void JbxvCodecDealModifyUvcProtoMsg(JBXV_S_MESSAGE *msg)
{
    if (msg != nullptr) {
        // Any nonzero value is stored as 1. Running streams keep their QP, since the flag is read
        // only in the H.264 start.
        g_priProto.store(msg->ulParam1 != 0u ? 1u : 0u);
    }
}

void JbxvCodecDealUvcSetMtuMsg(JBXV_S_MESSAGE *msg)
{
    if (msg != nullptr) {
        // The MTU travels in the message's sub-id field, not in a parameter.
        g_mtu.store(msg->usSubMsgID);
        VM_TRACE_INFO("Set uvc MTU[%u].", static_cast<uint32_t>(msg->usSubMsgID));
    }
}

// Gives one image to every active stream that asked for its number, so several encoders may share
// it. The lock is taken stream by stream, and a failure in one does not keep the image from the
// rest.
void JbxvCodecDealUvcImgMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0u) {
        UVC_LOG_ERR("%s is NULL!", msg == nullptr ? "msg" : "msg->ulParam1");
        return;
    }
    auto *img = reinterpret_cast<JbxvImgMsgInfo *>(msg->ulParam1);
    VM_TRACE_DEBUG("receive msg. imgNo[%u].", img->imgNo);
    for (uint32_t n = 0; n < JBXV_UVC_STM_NUM; ++n) {
        StmLock lock(n);
        JbxvCodecUvcMgnt *u = JbxvCodecGetUvcMgnt(n);
        if (u->active == 0u || u->imgNo != img->imgNo) {
            continue;
        }
        uint32_t start = JbxvCodecNow();
        if (JbxvAtomicLoad(u->inFrames) == 0u) {
            VM_TRACE_INFO("uvc intput first frame, uvcStmNo[%u] mediaType[%u].", n, u->mediaType);
        }
        JbxvAtomicAdd(u->inFrames);
        VyraVideoCodecEncParam &e = u->encParams.encParam;
        int rc = 0;
        if (u->mediaType == JBXV_UVC_MEDIA_YUV) {
            ++u->frameCounter;
            rc = JBXV_CodeciMediaEncOneImg(u->encIdx, img->imgHeader);
            if (rc != 0) {
                UVC_LOG_ERR("Encode one UVC frame failed, uvcStmNo[%u] ret[%d]", n, rc);
            }
        } else if (u->mediaType == JBXV_UVC_MEDIA_MJPEG || u->mediaType == JBXV_UVC_MEDIA_H264 ||
                   u->mediaType == JBXV_UVC_MEDIA_H265) {
            if (u->encParams.encHandle == nullptr) {
                UVC_LOG_ERR("%s is NULL!", "uvcInfo->encParams.encHandle");
                rc = 1;
            } else {
                // The counter starts at zero, so the first frame asks for an I-frame: an interval
                // of 30 asks at frames 0, 30, 60 and so on. Interval 0 makes no request here and
                // also avoids a division by zero.
                if (e.iFrmInterval != 0u && u->frameCounter % e.iFrmInterval == 0u) {
                    e.iFrmRequest = 1u;
                }
                ++u->frameCounter;
                // Carries the I-frame request to the encoder, so it has to come before the image.
                // If it fails, that is logged and the image is still encoded; the result kept is
                // that of the encoding.
                rc = JBXV_CodeciMediaEncParamUpdate(u->encIdx);
                if (rc != 0) {
                    UVC_LOG_ERR("Update UVC encoder failed, uvcStmNo[%u] ret[0x%08x]", n, static_cast<uint32_t>(rc));
                }
                rc = JBXV_CodeciMediaEncOneImg(u->encIdx, img->imgHeader);
                if (rc != 0) {
                    JbxvAtomicAdd(u->encFail);
                    UVC_LOG_ERR("Encode one UVC frame failed, uvcStmNo[%u] ret[0x%08x]", n, static_cast<uint32_t>(rc));
                }
                // Cleared after each image, or the next update would ask for an I-frame again.
                e.iFrmRequest = 0u;
            }
        } else {
            rc = 1;
        }
        // Includes the parameter update as well as the encoding.
        u->encodeTime = JbxvCodecNow() - start;
        if (rc != 0) {
            VM_TRACE_ERR("uvcChannelNo[%u] uvcStmNo[%u] mediaType[%u].", u->channel, n, u->mediaType);
        }
    }
    // Returned once, after the loop, whether or not a stream used it; returning it inside the loop
    // would take it away from the streams still to come.
    if (JBXV_CodecEncReturnImgBuf(img, 1u) != 0) {
        UVC_LOG_ERR("Return image buffer failed.");
    }
}

// Nothing to release here: JbxvCodecDealUvcImgMsg returns the image buffer itself.
int UvcEncReleaseInputBuffer(int channel, tagVyraVideoCodecImgInfo *)
{
    VM_TRACE_DEBUG("UVC encoder channelID[%u]", static_cast<uint32_t>(channel));
    return 0;
}

int OutputUvcYUVStmCallback(int encIdx, VyraVideoCodecEncStreamInfo *info, int)
{
    JbxvCodecUvcMgnt *u = CountOutput(encIdx, info);
    if (u == nullptr) {
        return 1;
    }
    // Checked after counting, so an empty frame still adds to the frame total even though the
    // callback reports an error.
    if (info->pStmBuffer == nullptr || info->stmBuffSize == 0u) {
        VM_TRACE_ERR("input param error, stmBuffSize[%zu]", static_cast<size_t>(info->stmBuffSize));
        return 1;
    }
    return 0;
}

int OutputUvcMJPEGStmCallback(int encIdx, VyraVideoCodecEncStreamInfo *info, int)
{
    return CountOutput(encIdx, info) != nullptr ? 0 : 1;
}

int OutputUvcH264StmCallback(int encIdx, VyraVideoCodecEncStreamInfo *info, int)
{
    JbxvCodecUvcMgnt *u = CountOutput(encIdx, info);
    if (u == nullptr || info->pStmBuffer == nullptr) {
        return 1;
    }
    const uint8_t *d = info->pStmBuffer;
    uint32_t len = info->stmBuffSize;
    bool ok = true;
    // Type 3 brings the parameter sets, 2 an I-frame and 0 a P-frame. Other types only enter the
    // totals made by CountOutput.
    if (info->eFrameType == 3u) {
        JbxvAtomicAdd(u->psFrames);
        uint32_t spsLen = 0u;
        if (JBXV_CodecGetSpsLenByFindNalType(d, len, &spsLen) != 0) {
            UVC_LOG_ERR("%s is Invalid![0x%x][0x%x]", "spsLen", 0u, len);
            ok = false;
        } else if (spsLen >= sizeof u->sps) {
            UVC_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", "spsLen", spsLen, "(48)", 48u);
            ok = false;
        } else if (len - spsLen >= sizeof u->pps) {
            UVC_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ppsLen", len - spsLen, "(32)", 32u);
            ok = false;
        } else {
            std::memcpy(u->sps, d, spsLen);
            std::memcpy(u->pps, d + spsLen, len - spsLen);
            u->spsLen = spsLen;
            u->ppsLen = len - spsLen;
            u->psValid = 1u;
        }
    } else if (info->eFrameType == 2u) {
        JbxvAtomicAdd(u->iFrames);
        // An I-frame can only be assembled once a type-3 output has stored its sets; one that
        // comes earlier is counted and reported as failed.
        if (u->psValid != 1u) {
            UVC_LOG_ERR("IDR Info is inValid!");
            ok = false;
        } else {
            // The order is that of the finished stream: a decoder needs the SPS and PPS before the
            // picture that refers to them.
            const uint8_t *parts[3] = {u->sps, u->pps, d};
            const uint32_t lens[3] = {u->spsLen, u->ppsLen, len};
            VM_TRACE_DEBUG("UvcH264 encIdx[%u] codec_ctrl OUT_PUT I_FRAME.", static_cast<uint32_t>(encIdx));
            ok = Assemble(parts, lens, 3u, 0u, false);
        }
    } else if (info->eFrameType == 0u) {
        JbxvAtomicAdd(u->pFrames);
    }
    if (!ok) {
        UVC_LOG_ERR("Dealing H264 stream failed, encIdx[%u].", static_cast<uint32_t>(encIdx));
        return 1;
    }
    return 0;
}

int OutputUvcH265StmCallback(int encIdx, VyraVideoCodecEncStreamInfo *info, int)
{
    JbxvCodecUvcMgnt *u = CountOutput(encIdx, info);
    if (u == nullptr || info->pStmBuffer == nullptr) {
        return 1;
    }
    const uint8_t *d = info->pStmBuffer;
    uint32_t len = info->stmBuffSize;
    bool ok = true;
    if (info->eFrameType == 3u) {
        JbxvAtomicAdd(u->psFrames);
        // Split at the first SPS (33) and the first PPS (34) after a start code.
        uint32_t spsAt = len;
        uint32_t ppsAt = len;
        // Each search resumes at the payload just found, so it moves past that start code and the
        // loop ends when NextNal returns len.
        for (uint32_t at = NextNal(d, len, 0u); at < len; at = NextNal(d, len, at)) {
            // The NAL type is the six bits after the first one of the header: 0x42 gives 33 and
            // 0x44 gives 34.
            uint32_t type = (d[at] >> 1) & 0x3Fu;
            // Steps back to the start code so that it stays with its set. With the payload at 28,
            // the set begins at 24 if that byte is zero (a four-byte code), otherwise at 25. The
            // first test keeps the read inside the data.
            uint32_t sc = at >= 4u && d[at - 4u] == 0u ? at - 4u : at - 3u;
            if (type == 33u && spsAt == len) {
                spsAt = sc;
            } else if (type == 34u && ppsAt == len && spsAt != len) {
                ppsAt = sc;
            }
        }
        // The three lengths cut the data without gaps: with spsAt 28, ppsAt 70 and len 80 they are
        // 28, 42 and 10. Whatever precedes the SPS is taken as the VPS.
        const struct {
            uint32_t len;
            const char *name;
            const char *limit;
        } parts[3] = {{spsAt, "vpsLen", "(int32_t)JBXV_CODEC_VPS_H265_MAX"},
                      {ppsAt - spsAt, "spsLen", "(int32_t)JBXV_CODEC_SPS_H265_MAX"},
                      {len - ppsAt, "ppsLen", "JBXV_CODEC_PPS_H265_MAX"}};
        if (spsAt == len || ppsAt == len) {
            ok = false;
        }
        for (const auto &p : parts) {
            if (ok && p.len >= 64u) {
                UVC_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", p.name, p.len, p.limit, 64u);
                ok = false;
            }
        }
        // Stored only when all three parts passed, so the kept sets never mix two outputs.
        if (ok) {
            u->vpsLen265 = parts[0].len;
            u->spsLen265 = parts[1].len;
            u->ppsLen265 = parts[2].len;
            std::memcpy(u->vps265, d, u->vpsLen265);
            std::memcpy(u->sps265, d + spsAt, u->spsLen265);
            std::memcpy(u->pps265, d + ppsAt, u->ppsLen265);
            u->psValid = 1u;
        }
    } else if (info->eFrameType == 2u) {
        JbxvAtomicAdd(u->iFrames);
        if (u->psValid != 1u) {
            UVC_LOG_ERR("IDR Info is inValid!");
            ok = false;
        } else {
            const uint8_t *parts[4] = {u->vps265, u->sps265, u->pps265, d};
            const uint32_t lens[4] = {u->vpsLen265, u->spsLen265, u->ppsLen265, len};
            VM_TRACE_DEBUG("UvcH265 encIdx[%u] codec_ctrl OUT_PUT I_FRAME.", static_cast<uint32_t>(encIdx));
            // The frame's layer is written into the first NAL header of each part, parameter sets
            // included, so that they all carry the same one.
            ok = Assemble(parts, lens, 4u, info->temporalLayer, true);
        }
    } else if (info->eFrameType == 0u) {
        // A P-frame has no copy of ours to mark: with no consumer, the plug-in's buffer is left
        // as it is.
        JbxvAtomicAdd(u->pFrames);
    }
    if (!ok) {
        UVC_LOG_ERR("Dealing H265 stream failed, encIdx[%u].", static_cast<uint32_t>(encIdx));
        return 1;
    }
    return 0;
}

void JbxvCodecDealUvc100MsTimer(void)
{
    uint32_t now = JbxvCodecNow();
    for (uint32_t n = 0; n < JBXV_UVC_STM_NUM; ++n) {
        StmLock lock(n);
        JbxvCodecUvcMgnt *u = JbxvCodecGetUvcMgnt(n);
        if (u->active == 0u) {
            continue;
        }
        ++u->ticks;
        // Every twentieth tick turns the counter into a per-second figure by halving it, then
        // starts it again.
        if (u->ticks % 20u == 0u) {
            u->twoSecFigure = u->twoSecCounter / 2u;
            u->twoSecCounter = 0u;
        }
        // Unsigned subtraction gives the right distance even when the clock has wrapped between
        // the two readings.
        uint32_t elapsed = now - u->lastCalcTime;
        if (elapsed >= 2000u) {
            // Reading and zeroing in one step means that output counted by a callback meanwhile
            // falls into the next period and is not lost.
            uint32_t frames = __atomic_exchange_n(&u->outFrames, 0u, __ATOMIC_RELAXED);
            uint32_t bits = __atomic_exchange_n(&u->outBits, 0u, __ATOMIC_RELAXED);
            // Scaled by the time that really passed, not by a nominal period: 60 frames in 2000
            // give 30, and in 2400 give 25. The product is 64 bits wide because the bit total
            // times 1000 can exceed 32 bits.
            u->outFr = static_cast<uint32_t>(static_cast<uint64_t>(frames) * 1000u / elapsed);
            u->outBr = static_cast<uint32_t>(static_cast<uint64_t>(bits) * 1000u / elapsed);
            u->lastCalcTime = now;
        }
    }
}

const uint8_t *JbxvCodecGetUvcWriteQueueInfo(uint32_t n)
{
    if (n >= JBXV_UVC_STM_NUM) {
        VM_TRACE_ERR("uvcStmNo is bigger than UVC_MAX_STM_NUM");
        return nullptr;
    }
    // Points to static storage, so the pointer outlives the stream; the first byte shows whether
    // the stream is started.
    return g_writeQueue[n];
}

// True means that the message was one of these, not that its handling succeeded; false leaves it
// to the caller. The message must not be null, since its id is read before the handlers make their
// own checks. Images and timer ticks do not pass through here.
bool JbxvCodecUvcMsgCtrl(JBXV_S_MESSAGE *msg)
{
    switch (msg->usMsgID) {
    case VIDEO_START_UVC:
        JbxvCodecDealStartUvcMsg(msg);
        return true;
    case VIDEO_STOP_UVC:
        JbxvCodecDealStopUvcMsg(msg);
        return true;
    case VIDEO_UVC_REQ_I_FRAME:
        JbxvCodecDealUvcReqIFrameMsg(msg);
        return true;
    case VIDEO_MODIFY_UVC_PARAMS:
        JbxvCodecDealModifyUvcMsg(msg);
        return true;
    case VIDEO_UVC_NOTIFY_PRI_PROTO:
        JbxvCodecDealModifyUvcProtoMsg(msg);
        return true;
    case VIDEO_UVC_SET_MTU:
        JbxvCodecDealUvcSetMtuMsg(msg);
        return true;
    default:
        return false;
    }
}
