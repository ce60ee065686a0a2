// The decoder channels: control messages on VCODEC, the plug-in's picture and format callbacks,
// the frame-rate estimate with its timer and reports, and the intake of received frames on
// VDECSTM.
//
// Locking: every control message and every received frame runs under the channel's semaphore,
// always (the "msgCVFree" setting no longer switches it off). The plug-in callbacks run on the
// plug-in's threads without it; the plug-in's delete joins them before the record is zeroed, and
// the semaphore lives outside the record. Words the callbacks, the timer and the intake share
// are relaxed atomics; the picture-format state has a small lock of its own.
#include "jbxv_codec_dec_ctrl.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "jbxv_bitstream_parser.h"
#include "jbxv_codec_api_adapt.h"
#include "jbxv_codec_enc_stream.h"
#include "video_master_internal.h"
#include "video_neighbours.h"
#include "vyra_video_buffer.h"
#include "vyra_video_conf.h"
#include "vyra_video_debug_switches.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_msg_record.h"
#include "vyra_video_timer.h"
#include "vyra_os_trace.h"
#include "video_service_internal.h"

#define CODEC_LOG_ERR(...)         \
    do {                           \
        VM_TRACE_ERR(__VA_ARGS__); \
        VM_LOG_ERR(__VA_ARGS__);   \
    } while (0)

namespace {

constexpr uint32_t kProtoH263 = 1u;
constexpr uint32_t kProtoH264 = 2u;
constexpr uint32_t kProtoH265 = 3u;
constexpr uint32_t kStreamWaux = 2u;
constexpr uint32_t kNameLen = 192u;
constexpr uint32_t kPlugPresentOff = 20u;
constexpr uint32_t kPlugName1Off = 244u;
constexpr uint32_t kPlugName2Off = 437u;
constexpr uint32_t kPlugStreamOff = 676u;
constexpr uint32_t kPlugPluggedOff = 956u;

template <typename T>
T Ld(const T &w)
{
    return __atomic_load_n(&w, __ATOMIC_RELAXED);
}
template <typename T>
void St(T &w, T v)
{
    __atomic_store_n(&w, v, __ATOMIC_RELAXED);
}
template <typename T>
void Add(T &w, T v)
{
    (void)__atomic_fetch_add(&w, v, __ATOMIC_RELAXED);
}

// Smoothing words.
enum { kSmFlag, kSmUnstable, kSmRepeat, kSmAccum, kSmLast };
// No-decode words.
enum { kNdCount, kNdLastOk, kNdStall };

std::atomic<int> g_freezePolicy{0};
std::atomic<bool> g_freezePolicyRead{false};
// The freeze policy's configuration key: 0 per decoder, 1 always freeze, 2 always display.
constexpr char kFreezePolicyKey[] = "VIDEO.DEC.FREEZPOLICY";
std::atomic<bool> g_cvFreeNoted{false};
std::atomic<uint32_t> g_discardMode{2u};
std::atomic<bool> g_holdTimer{false};

// Per decoder number.
uint32_t g_rawStmInfo[JBXV_DEC_NUM];     // frames given to decoding in the period
uint32_t g_recvRawStmInfo[JBXV_DEC_NUM]; // packets received in the period
uint32_t g_recvFullIFrame[JBXV_DEC_NUM];
uint32_t g_ecDecErr[JBXV_DEC_NUM][JBXV_EC_ERR_SLOTS];

// The format state of a channel, written by the plug-in's picture and format callbacks.
std::mutex g_fmtLock[JBXV_DEC_NUM];

// The wireless-auxiliary input table.
struct WauxEntry {
    uint32_t port;
    uint32_t decNo;
    uint8_t inUse;
};
std::mutex g_wauxLock;
WauxEntry g_waux[JBXV_WAUX_PORT_NUM] = {
    {52u, 0u, 0u}, {53u, 0u, 0u}, {54u, 0u, 0u}, {55u, 0u, 0u}, {56u, 0u, 0u}, {57u, 0u, 0u},
    {58u, 0u, 0u}, {59u, 0u, 0u}, {60u, 0u, 0u}, {61u, 0u, 0u}, {62u, 0u, 0u}, {63u, 0u, 0u},
    {64u, 0u, 0u}, {65u, 0u, 0u}, {66u, 0u, 0u}, {67u, 0u, 0u}};
uint8_t g_wauxPlug[JBXV_WAUX_PORT_NUM][JBXV_WAUX_PLUG_LEN];

// The repeat decoder's lock.
std::mutex g_repeatLock;

void LimitMsg(const char *what, uint32_t value, const char *limitName, uint32_t limit)
{
    CODEC_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", what, value, limitName, limit);
}

void NullMsg(const char *what)
{
    CODEC_LOG_ERR("%s is NULL!", what);
}

void OutOfRange(uint32_t decIdx)
{
    CODEC_LOG_ERR("Get decIdx out of range! decIdx = %d", static_cast<int>(decIdx));
}

// Every decoder path takes the channel's semaphore. The "msgCVFree" setting that used to turn
// that off is noted once and otherwise has no effect: without the lock a delete could zero a
// record a frame is being decoded from.
class DecLock {
public:
    explicit DecLock(uint32_t decIdx) : sem_(JBXV_CodecGetDecSemByIdx(decIdx))
    {
        if (DecMsgCVFree() != 0u && !g_cvFreeNoted.exchange(true)) {
            VM_LOG_WARN("codec capability msgCVFree[%u] is set; decoder paths keep their semaphore",
                        static_cast<uint32_t>(DecMsgCVFree()));
        }
        if (sem_ != nullptr) {
            JBXV_sm_p(sem_);
        }
    }
    ~DecLock()
    {
        if (sem_ != nullptr) {
            JBXV_sm_v(sem_);
        }
    }
    DecLock(const DecLock &) = delete;
    DecLock &operator=(const DecLock &) = delete;

private:
    OsSem *sem_;
};

void ReturnMsgBuffer(JBXV_S_MESSAGE *msg)
{
    if (msg != nullptr && msg->ulParam1 != 0u && msg->ulParam2 != 0u) {
        (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(msg->ulParam1), msg->ulParam2, JBXV_BUFFER_QMSG,
                                         __func__, __LINE__);
    }
}

// The decoder number of a delete, pause, freeze or need-report message. VSPC forwards main
// control's 80-byte decoder record, the number in its first word (the handler gives the buffer
// back); a message without a buffer carries the number in Param1 itself.
uint32_t DecNoOfMsg(const JBXV_S_MESSAGE *msg)
{
    if (msg->ulParam1 != 0u && msg->ulParam2 >= sizeof(uint32_t)) {
        uint32_t decNo = 0u;
        std::memcpy(&decNo, reinterpret_cast<const void *>(msg->ulParam1), sizeof decNo);
        return decNo;
    }
    return static_cast<uint32_t>(msg->ulParam1);
}

void TraceMsg(const char *name, const JBXV_S_MESSAGE *msg)
{
    VyraVideoMsgTrace(static_cast<int>(JBXV_GetVideoTracLevel()), JBXV_TRACE_INFO, name, msg);
}

int Send(uint32_t receiver, uint16_t id, uint16_t sub, uintptr_t p1, uint32_t p2, void *buffer)
{
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    req.ulWithData = buffer != nullptr ? 1u : 0u;
    req.ulBuffType = buffer != nullptr ? static_cast<uint32_t>(JBXV_BUFFER_QMSG) : static_cast<uint32_t>(JBXV_BUFFER_BUTT);
    req.usMsgID = id;
    req.usSubMsgID = sub;
    req.ulParam1 = p1;
    req.ulParam2 = p2;
    uint32_t cpu = JBXV_GetLocalCpuId();
    return JBXV_SendMsg(cpu, TASKIDX_VCODEC, cpu, receiver, req);
}

// A buffer copy sent to VCTL; the buffer comes back when the send fails.
int SendCopy(uint16_t id, uint16_t sub, const void *data, uint32_t len)
{
    void *buf = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, len, __func__, __LINE__);
    if (buf == nullptr) {
        CODEC_LOG_ERR("JBXV_GET_CMD_BUFF return null");
        return 1;
    }
    std::memcpy(buf, data, len);
    int rc = Send(TASKIDX_VCTL, id, sub, reinterpret_cast<uintptr_t>(buf), len, buf);
    if (rc != 0) {
        (void)JBXV_ReturnBuffer_FuncLine(buf, len, JBXV_BUFFER_QMSG, __func__, __LINE__);
    }
    return rc;
}

JbxvDecMgnt *Rec(uint32_t decIdx)
{
    return JBXV_CodecGetDecMgntByIdx(decIdx);
}

bool Active(const JbxvDecMgnt *d)
{
    return __atomic_load_n(&d->bIsActive, __ATOMIC_RELAXED) != 0u;
}

uint32_t DecNoOf(const JbxvDecMgnt *d)
{
    return __atomic_load_n(&d->DecNo, __ATOMIC_RELAXED);
}

void ClearEcSlots(uint32_t decIdx)
{
    for (uint32_t &s : g_ecDecErr[decIdx]) {
        St(s, JBXV_EC_ERR_EMPTY);
    }
}

// ---- Wireless auxiliary inputs ----------------------------------------------------------------

void WauxFree(uint32_t decNo)
{
    std::lock_guard<std::mutex> g(g_wauxLock);
    for (WauxEntry &e : g_waux) {
        if (e.inUse != 0u && e.decNo == decNo) {
            e.inUse = 0u;
            e.decNo = 0u;
        }
    }
}

// The port of a decoder's entry, taking the first free one; false when all 16 are used.
bool WauxTake(uint32_t decNo, uint32_t *port, uint8_t plug[JBXV_WAUX_PLUG_LEN])
{
    std::lock_guard<std::mutex> g(g_wauxLock);
    WauxEntry *found = nullptr;
    for (WauxEntry &e : g_waux) {
        if (e.inUse != 0u && e.decNo == decNo) {
            found = &e;
            break;
        }
    }
    if (found == nullptr) {
        for (WauxEntry &e : g_waux) {
            if (e.inUse == 0u) {
                found = &e;
                break;
            }
        }
    }
    if (found == nullptr) {
        return false;
    }
    found->inUse = 1u;
    found->decNo = decNo;
    uint8_t *rec = g_wauxPlug[found - g_waux];
    uint32_t one = 1u;
    std::memcpy(rec + kPlugPresentOff, &one, 4u);
    char name[kNameLen];
    (void)std::snprintf(name, sizeof name, "AirAuxIn_%u", found->port);
    std::memset(rec + kPlugName1Off, 0, kNameLen);
    std::memset(rec + kPlugName2Off, 0, kNameLen);
    std::memcpy(rec + kPlugName1Off, name, std::strlen(name));
    std::memcpy(rec + kPlugName2Off, name, std::strlen(name));
    rec[kPlugPluggedOff] = 1u;
    std::memcpy(rec + kPlugStreamOff, &decNo, 4u);
    std::memcpy(plug, rec, JBXV_WAUX_PLUG_LEN);
    *port = found->port;
    return true;
}

uint32_t WauxPortOf(uint32_t decNo)
{
    std::lock_guard<std::mutex> g(g_wauxLock);
    for (const WauxEntry &e : g_waux) {
        if (e.inUse != 0u && e.decNo == decNo) {
            return e.port;
        }
    }
    return 0u;
}

// The plug record (as a copy) and the input-port record of a wireless auxiliary stream to VCTL.
void WauxReport(JbxvDecMgnt *d, uint32_t width, uint32_t height)
{
    uint32_t decNo = DecNoOf(d);
    VM_TRACE_INFO("need report dec format stmNo=%u", decNo);
    uint32_t port = 0u;
    uint8_t plug[JBXV_WAUX_PLUG_LEN];
    if (!WauxTake(decNo, &port, plug)) {
        VM_TRACE_ERR("no free wireless auxiliary input for stmNo=%u", decNo);
        return;
    }
    int rc = SendCopy(VIDEO_HDMI_VI_PLUG_STATUS, static_cast<uint16_t>(port), plug, JBXV_WAUX_PLUG_LEN);
    VM_TRACE_INFO("send msg VIDEO_HDMI_VI_PLUG_STATUS ret = %d", rc);
    auto *info = static_cast<JbxvWauxInPortInfo *>(
        JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, JBXV_WAUX_INPORT_LEN, __func__, __LINE__));
    if (info == nullptr) {
        CODEC_LOG_ERR("JBXV_GET_CMD_BUFF return null");
        return;
    }
    std::memset(info, 0, sizeof *info);
    info->words[0] = port;
    info->words[1] = decNo;
    info->words[2] = 16u;
    info->words[4] = 1u;
    info->words[5] = 3u;
    info->words[6] = 2u;
    info->words[8] = width;
    info->words[9] = height;
    info->words[10] = JBXV_CodecChooseCorrectFrame(Ld(d->decIdx));
    rc = Send(TASKIDX_VCTL, VIDEO_HDMI_VI_PORT_INFO, static_cast<uint16_t>(port), reinterpret_cast<uintptr_t>(info),
              JBXV_WAUX_INPORT_LEN, info);
    if (rc != 0) {
        (void)JBXV_ReturnBuffer_FuncLine(info, JBXV_WAUX_INPORT_LEN, JBXV_BUFFER_QMSG, __func__, __LINE__);
    }
    VM_TRACE_INFO("send msg VIDEO_HDMI_VI_PORT_INFO ret = %d", rc);
}

// ---- Picture format -----------------------------------------------------------------------------

struct Fmt {
    uint32_t width;
    uint32_t height;
    uint32_t colorDepth;
    uint32_t colorGamut;
    uint32_t dynamicRange;
    uint32_t profile;
};

void AdjustSize(uint32_t decNo, Fmt *f)
{
    if (f->width < 64u || f->width > 3840u || f->height < 64u || f->height > 3840u) {
        VM_TRACE_INFO("Dec[%u] report format[%u, %u]!", decNo, f->width, f->height);
    }
    (void)JBXV_CodecAdjustSpecialDecFormat(&f->width, &f->height);
    if (f->width == 1344u && f->height == 752u) {
        f->height = 756u;
    }
}

// Stores a new format and reports it: true when it was a change (or a report was asked for).
// profileOnlySilent: a change of the profile alone is stored without a report.
bool CheckFormat(JbxvDecMgnt *d, Fmt f, bool profileOnlySilent, bool *reported)
{
    uint32_t decIdx = Ld(d->decIdx) % JBXV_DEC_NUM;
    uint32_t decNo = DecNoOf(d);
    std::lock_guard<std::mutex> g(g_fmtLock[decIdx]);
    bool need = Ld(d->bNeedReport) == 1u;
    bool same = f.width == d->realWidth && f.height == d->realHeight && f.colorDepth == d->colorDepth &&
                f.dynamicRange == d->dynamicRange;
    *reported = false;
    if (same && f.profile == d->profile && !need) {
        return false;
    }
    VM_TRACE_INFO("DecNo[%u] [W, H, colorD, colorG, dynamicR, profile],NEW[%d, %d, %d, %d, %d, %d] OLD[%d, %d, %d, "
                  "%d, %d, %d]",
                  decNo, f.width, f.height, f.colorDepth, f.colorGamut, f.dynamicRange, f.profile, d->realWidth,
                  d->realHeight, d->colorDepth, d->colorGamut, d->dynamicRange, d->profile);
    St(d->realWidth, f.width);
    St(d->realHeight, f.height);
    St(d->colorDepth, f.colorDepth);
    St(d->colorGamut, f.colorGamut);
    St(d->dynamicRange, f.dynamicRange);
    St(d->profile, f.profile);
    if (profileOnlySilent && same && !need) {
        return false;
    }
    int rc = JBXV_CodecRePortDecFormat(d, 1);
    if (rc == 0) {
        St(d->bNeedReport, 0u);
        *reported = true;
    } else {
        CODEC_LOG_ERR("DecNo[%u] report dec format failed! ret[0x%08x]", decNo, static_cast<uint32_t>(rc));
    }
    return true;
}

// The format check of a picture (also the size from a parameter set, without a picture).
void ReportDecInfo(const VyraVideoDecImgNotice *img, JbxvDecMgnt *d, uint32_t streamType)
{
    Fmt f{};
    f.width = static_cast<int32_t>(img->width) < 1 ? 0u : img->width;
    f.height = static_cast<int32_t>(img->height) < 1 ? 0u : img->height;
    f.colorDepth = 2u;
    f.colorGamut = 1u;
    f.dynamicRange = 0u;
    JbxvDecImgColorInfo colour{};
    colour.colorDepth = img->colorDepth;
    colour.colorGamut = img->colorGamut;
    colour.dynamicRange = img->dynamicRange;
    uint32_t cd = 2u;
    uint32_t cg = 1u;
    uint32_t dr = 0u;
    if (JBXV_CodecHandleColorInfo(static_cast<int>(DecNoOf(d)), &colour, &cd, &cg, &dr) == 0) {
        f.colorDepth = cd;
        f.colorGamut = cg;
        f.dynamicRange = dr;
    }
    f.profile = img->profile;
    AdjustSize(DecNoOf(d), &f);
    bool reported = false;
    if (CheckFormat(d, f, false, &reported) && streamType == kStreamWaux) {
        WauxReport(d, f.width, f.height);
    }
}

// The frame-rate report reads the picture-format words the callbacks write: under their lock.
int ReportFrameRate(JbxvDecMgnt *d)
{
    std::lock_guard<std::mutex> g(g_fmtLock[Ld(d->decIdx) % JBXV_DEC_NUM]);
    return JBXV_CodecRePortDecFormat(d, 0);
}

uint32_t CfgRate(const JbxvDecMgnt *d)
{
    return d->stProcCfgInfo.frameRate;
}

// ---- SPS / PPS checks -------------------------------------------------------------------------

struct SpsValues {
    uint32_t profileIdc;
    uint32_t pocType;
    uint32_t log2MaxPocLsbMinus4;
    uint32_t widthInMbsMinus1;
    uint32_t heightInMapUnitsMinus1;
};

// The NAL unit's payload after a start code of 3 or 4 bytes and the one-byte header.
bool NalPayload(const uint8_t *frame, uint32_t length, const uint8_t **out, uint32_t *outLen)
{
    uint32_t sc = 0u;
    if (length >= 4u && frame[0] == 0u && frame[1] == 0u && frame[2] == 0u && frame[3] == 1u) {
        sc = 4u;
    } else if (length >= 3u && frame[0] == 0u && frame[1] == 0u && frame[2] == 1u) {
        sc = 3u;
    } else {
        return false;
    }
    if (sc + 1u >= length) {
        return false;
    }
    *out = frame + sc + 1u;
    *outLen = length - sc - 1u;
    return true;
}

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
    int32_t last = 8;
    int32_t next = 8;
    for (int j = 0; j < size; ++j) {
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
            int lists = chroma != 3u ? 8 : 12;
            for (int i = 0; i < lists; ++i) {
                uint32_t present = 0u;
                RD_BITS(1u, present);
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
    if (pocType == 0u) {
        RD_UE(log2Poc);
    } else if (pocType == 1u) {
        RD_BITS(1u, v);
        int32_t s = 0;
        if (jbxv_read_se(&r, &s) == 0 || jbxv_read_se(&r, &s) == 0) {
            return 1;
        }
        uint32_t cycle = 0u;
        RD_UE(cycle);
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
    RD_UE(w);
    RD_UE(h);
    VM_TRACE_DEBUG("SPS Param Set!bits[%u]", r.pos * 8u);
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
        if (mapType == 6u) {
            CODEC_LOG_ERR("pps: the slice_group_map_type is 6, not support");
            return 1;
        }
        uint32_t v = 0u;
        if (mapType == 0u) {
            for (uint32_t i = 0; i <= groups && i < 8u; ++i) {
                RD_UE(v);
            }
        } else if (mapType == 2u) {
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

// ---- Decode --------------------------------------------------------------------------------------

void CountBytes(JbxvDecMgnt *d, uint32_t length)
{
    Add(d->bitCount, length * 8u);
    Add(d->bytesRecv, static_cast<uint64_t>(length));
}

int DecodeFrame(uint32_t decIdx, JbxvDecMgnt *d, const JbxvDecPacketInfo *info, const uint8_t *frame,
                uint32_t length, const char *traceText, bool saveRaw)
{
    if (saveRaw) {
        JbxvCodecSaveDecRawStm(decIdx, frame, length);
    }
    d->decParams.decParam.frameSeq = info->frameSeq;
    VM_TRACE_DEBUG(traceText, decIdx, info->frameSeq);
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
    uint32_t no = DecNoOf(d) % JBXV_DEC_NUM;
    bool idr = Ld(d->idrComplete) != 0u;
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
        return 0xFFu;
    }
    return proto == kProtoH264 ? (frame[4] & 0x1Fu) : ((frame[4] >> 1) & 0x3Fu);
}

// ---- Frame rate ------------------------------------------------------------------------------

struct TsRow {
    uint16_t diff;
    uint8_t flag;
    uint8_t bound;
    uint8_t rate;
};

constexpr TsRow TsR(uint32_t d, uint32_t f, uint32_t b, uint32_t r)
{
    return TsRow{static_cast<uint16_t>(d), static_cast<uint8_t>(f), static_cast<uint8_t>(b), static_cast<uint8_t>(r)};
}

#define TS3(d, r1, r2) TsR(d, 1, 30, r1), TsR(d, 0, 30, r1), TsR(d, 0, 60, r2)
#define TS2(d, r) TsR(d, 1, 30, r), TsR(d, 0, 30, r)
#define TS4(d, r) TsR(d, 1, 30, r), TsR(d, 0, 30, r), TsR(d, 1, 60, r), TsR(d, 0, 60, r)
const TsRow kTsTable[] = {
    TS3(1798, 25, 50), TS3(1799, 25, 50), TS3(1800, 25, 50), TS3(1801, 25, 50), TS3(1802, 25, 50),
    TS3(1499, 30, 60), TS3(1500, 30, 60), TS3(1501, 30, 60), TS3(1502, 30, 60), TS3(1503, 30, 60),
    TS2(3598, 25),     TS2(3599, 25),     TS4(3600, 25),     TS2(3601, 25),     TS2(3602, 25),
    TS2(3001, 30),     TS2(3002, 30),     TS4(3003, 30),     TS2(3004, 30),     TS2(3005, 30),
    TsR(3000, 1, 60, 30), TsR(3000, 0, 60, 30),
    TS3(2248, 20, 40), TS3(2249, 20, 40), TS3(2250, 20, 40), TS3(2251, 20, 40), TS3(2252, 20, 40),
    TS2(4498, 20),     TS2(4499, 20),     TS4(4500, 20),     TS2(4501, 20),     TS2(4502, 20),
};
#undef TS2
#undef TS3
#undef TS4
static_assert(sizeof kTsTable / sizeof kTsTable[0] == JBXV_TS_TABLE_ROWS, "timestamp table rows");

uint32_t TenSecondStep(int32_t sum)
{
    if (sum < 160) {
        return 15u;
    }
    if (sum < 260) {
        return 25u;
    }
    if (sum < 310) {
        return 30u;
    }
    if (sum < 510) {
        return 50u;
    }
    if (sum < 610) {
        return 60u;
    }
    return JBXV_FR_UNKNOWN;
}

}  // namespace

// ==== Management ================================================================================

uint32_t *JbxvCodecDecEcErrSlots(uint32_t decNo)
{
    return decNo < JBXV_DEC_NUM ? g_ecDecErr[decNo] : nullptr;
}

uint32_t JbxvCodecGetDecDiscardMode()
{
    return g_discardMode.load();
}

void JbxvCodecSeamHoldDecTimer(bool hold)
{
    g_holdTimer.store(hold);
}

void JbxvCodecSeamResetDecMode()
{
    g_freezePolicyRead.store(false);
    g_freezePolicy.store(0);
    g_cvFreeNoted.store(false);
    g_discardMode.store(2u);
}

bool JbxvCodecSeamWauxEntry(uint32_t port, uint32_t *decNo)
{
    std::lock_guard<std::mutex> g(g_wauxLock);
    for (const WauxEntry &e : g_waux) {
        if (e.port == port && e.inUse != 0u) {
            if (decNo != nullptr) {
                *decNo = e.decNo;
            }
            return true;
        }
    }
    return false;
}

void JbxvCodecSeamResetDecSide()
{
    {
        std::lock_guard<std::mutex> g(g_wauxLock);
        for (WauxEntry &e : g_waux) {
            e.inUse = 0u;
            e.decNo = 0u;
        }
        std::memset(g_wauxPlug, 0, sizeof g_wauxPlug);
    }
    for (uint32_t i = 0; i < JBXV_DEC_NUM; ++i) {
        St(g_rawStmInfo[i], 0u);
        St(g_recvRawStmInfo[i], 0u);
        St(g_recvFullIFrame[i], 0u);
        ClearEcSlots(i);
    }
}

int GetDecMode(void)
{
    if (!g_freezePolicyRead.exchange(true)) {
        uint32_t policy = 0u;
        if (VyraVideoStringGet(kFreezePolicyKey, &policy, 1u) != 0) {
            CODEC_LOG_ERR("Get CFG_VIDEO_DEC_FREEZPOLICY Failed!");
        } else {
            g_freezePolicy.store(static_cast<int>(policy));
            VM_LOG_INFO("Get CFG_VIDEO_DEC_FREEZPOLICY %d!", static_cast<int>(policy));
        }
    }
    return g_freezePolicy.load();
}

void UpdateDecMode(int policy)
{
    g_freezePolicyRead.store(true);
    g_freezePolicy.store(policy);
    const int ret = VyraVideoConfigStringSet(kFreezePolicyKey, policy);
    if (ret != 0) {
        CODEC_LOG_ERR("Set CFG_VIDEO_DEC_FREEZPOLICY %d! ret %d", policy, ret);
    }
    VM_LOG_INFO("set dec mode[%d],", policy);
}

bool JBXV_CodecIsDecOutputFreeze(const JbxvDecProcCfg *cfg)
{
    if (cfg == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "procCfgInfo");
        return false;
    }
    if (cfg->OutputMode == 1u) {
        return true;
    }
    if (cfg->OutputMode == 0u) {
        return cfg->udwSecCap == 3u || cfg->udwSecCap == 4u || cfg->udwSecCap == 5u || cfg->streamType == kStreamWaux;
    }
    return false;
}

void JBXV_UpdateDeciMediaFreeze(JbxvDecMgnt *dec)
{
    if (dec == nullptr) {
        NullMsg("decMgnt");
        return;
    }
    const JbxvDecProcCfg &c = dec->stProcCfgInfo;
    bool freeze = JBXV_CodecIsDecOutputFreeze(&c);
    if (c.udwSecCap == 0u) {
        VM_TRACE_INFO("soft terminal, set decFreeze mode");
        freeze = true;
    }
    int policy = GetDecMode();
    if (policy == 2) {
        VM_TRACE_INFO("set decMode display");
        freeze = false;
    } else if (policy == 1) {
        VM_TRACE_INFO("set decMode freeze");
        freeze = true;
    }
    VM_LOG_INFO("DecNo[%u] codecType[%d] OutputMode[%d] SecCap[%d] decFreeze[%u].", dec->DecNo,
                static_cast<int>(dec->decParams.decParam.codecType), static_cast<int>(c.OutputMode),
                static_cast<int>(c.udwSecCap), freeze ? 1u : 0u);
    dec->decParams.decParam.decFreeze = freeze ? 1u : 0u;
}

int JBXV_CodecGetDeciMediaParams(JbxvDecMgnt *dec)
{
    if (dec == nullptr) {
        NullMsg("decMgnt");
        return 1;
    }
    const JbxvDecProcCfg &c = dec->stProcCfgInfo;
    if (c.udwDecProto >= JBXV_PROTO_BUTT) {
        LimitMsg("decMgnt->stProcCfgInfo.udwDecProto", c.udwDecProto, "JBXV_PROTO_BUTT", JBXV_PROTO_BUTT);
        return 1;
    }
    St(dec->decIdx, c.udwDecNo);
    St(dec->DecNo, c.udwDecNo);
    St(dec->startFlag, 1u);
    uint32_t type = JBXV_CodecTypeTransform(static_cast<int>(c.codecType));
    if (type >= VYRA_VIDEO_CODEC_TYPE_BUTT) {
        LimitMsg("decCfg->codecType", type, "VYRA_VIDEO_CODEC_TYPE_BUTT", VYRA_VIDEO_CODEC_TYPE_BUTT);
        return 1;
    }
    VM_LOG_INFO("DecNo[%u] codecType[%d] , widht[%d], height[%d] isSVC[%d]!", c.udwDecNo, static_cast<int>(type),
                static_cast<int>(c.udwDecImgWidth), static_cast<int>(c.udwDecImgHeight), static_cast<int>(c.svcFlag));
    VyraVideoCodecDecParam &p = dec->decParams.decParam;
    p.codecType = type;
    p.channel = c.udwDecNo;
    // The plug-in's 64-bit value: configuration words 4 and 8.
    p.protocol = c.pluginWordLo;
    p.streamType = c.streamType;
    p.decCallback.decDataOutProcess = JBXV_CodecDecOutput;
    p.decCallback.decNotify = JBXV_DecNotifyError;
    p.decCallback.reportDecFinish = JBXV_ReportDecFinish;
    p.decCallback.annoImgOutput = JBXV_CodecAnnoImgNotifyOutput;
    p.decCallback.getClockTime = JBXV_CLK_getltime;
    p.decCallback.reportDecFormat = JBXV_ReportDecFormat;
    p.decCallback.reportReCreateDone = JBXV_ReportReCreateDone;
    p.decCallback.reportDecInfo = JbxvReportVpDecInfo;
    p.decCallback.reportDisplayError = JBXV_ReportDisplayError;
    p.isSVC = c.svcFlag;
    p.maxWidth = c.udwDecProto == kProtoH264 ? 480u : 3840u;
    p.maxHeight = c.udwDecProto == kProtoH264 ? 360u : 3840u;
    p.displayValue = c.displayValue;
    p.flag = c.flagWord != 0u ? 1u : 0u;
    p.winFlag = c.winFlag != 0u ? 1u : 0u;
    p.winHandle = c.winHandle;
    JBXV_UpdateDeciMediaFreeze(dec);
    return 0;
}

int JBXV_CodecCreateAppointedDec(JbxvDecMgnt *dec, const JbxvDecProcCfg *cfg)
{
    if (dec == nullptr || cfg == nullptr) {
        NullMsg(dec == nullptr ? "decInfo" : "decCfg");
        return 1;
    }
    std::memcpy(&dec->stProcCfgInfo, cfg, sizeof *cfg);
    uint32_t decIdx = cfg->udwDecNo;
    if (JBXV_CodecGetDeciMediaParams(dec) != 0) {
        CODEC_LOG_ERR("Get DecIdx[%u] iMedia Params Fail!", decIdx);
        return 1;
    }
    VM_LOG_INFO("JBXV_CodecCreateAppointedDec decIdx [%d] decCfg.udwDecImgWidth [%u] decCfg.udwDecImgHeight[%u]",
                static_cast<int>(decIdx), cfg->udwDecImgWidth, cfg->udwDecImgHeight);
    dec->decParams.decParam.maxWidth = cfg->udwDecImgWidth;
    dec->decParams.decParam.maxHeight = cfg->udwDecImgHeight;
    if (Ld(g_bCloseDec) == 0u) {
        VM_TRACE_INFO("Create DecIdx[%u] in!", decIdx);
        int rc = JBXV_CodeciMediaCreDec(decIdx, cfg->createFlag != 0u);
        if (rc != 0) {
            CODEC_LOG_ERR("Create DecIdx[%u] Fail! ret[0x%08x]", decIdx, static_cast<uint32_t>(rc));
            return rc;
        }
    }
    uint32_t now = JbxvCodecNow();
    St(dec->lastReportTime, now);
    St(g_rawStmInfo[decIdx], 0u);
    St(g_recvRawStmInfo[decIdx], 0u);
    St(dec->bIsDeleting, 0u);
    St(dec->receiving, 0u);
    St(dec->repeatFlag, 0u);
    St(dec->bIsActive, 1u);
    JbxvCodecTimerWant();
    VM_TRACE_INFO("Create DecIdx[%u] Succeed!", decIdx);
    dec->createTime = now;
    ClearEcSlots(decIdx);
    return 0;
}

int JBXV_CodecDealCreateDec(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0u) {
        NullMsg(msg == nullptr ? "msg" : "msg->ulParam1");
        return 1;
    }
    if (msg->ulParam2 < sizeof(JbxvDecProcCfg)) {
        CODEC_LOG_ERR("decoder configuration length[%u] below %zu", msg->ulParam2, sizeof(JbxvDecProcCfg));
        return 1;
    }
    JbxvDecProcCfg cfg;
    std::memcpy(&cfg, reinterpret_cast<const void *>(msg->ulParam1), sizeof cfg);
    if (cfg.udwDecNo >= JBXV_DEC_NUM) {
        LimitMsg("decCfg->udwDecNo", cfg.udwDecNo, "(28)", JBXV_DEC_NUM);
        return 1;
    }
    JbxvDecMgnt *d = Rec(cfg.udwDecNo);
    St(d->bNeedReport, 1u);
    int rc;
    {
        DecLock lock(cfg.udwDecNo);
        rc = JBXV_CodecCreateAppointedDec(d, &cfg);
    }
    if (rc != 0) {
        CODEC_LOG_ERR("Create Dec[%u] Fail! ret[0x%08x]", cfg.udwDecNo, static_cast<uint32_t>(rc));
    }
    return rc;
}

// A control message whose handler answers 0 or a code: its trace, the failure line with the
// code under retName, and the message buffer back.
static void DealAndGiveBack(JBXV_S_MESSAGE *msg, const char *name, int (*deal)(JBXV_S_MESSAGE *), const char *retName)
{
    if (msg == nullptr) {
        NullMsg("msg");
        return;
    }
    JBXV_CODEC_RecordMsg(msg, TASKIDX_VCODEC);
    TraceMsg(name, msg);
    int rc = deal(msg);
    if (rc != 0) {
        CODEC_LOG_ERR("%s FAIL!%s[0x%08x]", name, retName, static_cast<uint32_t>(rc));
    }
    ReturnMsgBuffer(msg);
}

void JBXV_CodecDealCreateDecMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        NullMsg("msg");
        return;
    }
    JBXV_CODEC_RecordMsg(msg, TASKIDX_VCODEC);
    TraceMsg("VYRA_VIDEO_MSG_SET_DEC_PARAM", msg);
    int rc = JBXV_CodecDealCreateDec(msg);
    VM_TRACE_INFO(rc == 0 ? "Create decoder succeed" : "Create decoder failed");
    ReturnMsgBuffer(msg);
}

void JBXV_CodecDealStartDecMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        NullMsg("msg");
        return;
    }
    uint32_t decIdx = static_cast<uint32_t>(msg->ulParam1);
    if (decIdx >= JBXV_DEC_NUM) {
        CODEC_LOG_ERR("%s (%u) exceeds the limit (%s)!", "decIdx", decIdx, "(28)");
        return;
    }
    JbxvDecMgnt *d = Rec(decIdx);
    {
        DecLock lock(decIdx);
        St(d->startFlag, 1u);
    }
    VM_TRACE_INFO("Decoder[%u] start flag is %u", decIdx, 1u);
}

int JBXV_CodecDealUpdateDec(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0u) {
        NullMsg(msg == nullptr ? "pstMsg" : "pstMsg->ulParam1");
        return 1;
    }
    if (msg->ulParam2 < sizeof(JbxvDecProcCfg)) {
        CODEC_LOG_ERR("decoder configuration length[%u] below %zu", msg->ulParam2, sizeof(JbxvDecProcCfg));
        return 1;
    }
    JbxvDecProcCfg cfg;
    std::memcpy(&cfg, reinterpret_cast<const void *>(msg->ulParam1), sizeof cfg);
    if (cfg.udwDecNo >= JBXV_DEC_NUM) {
        LimitMsg("pstDecCfg->udwDecNo", cfg.udwDecNo, "(28)", JBXV_DEC_NUM);
        return 1;
    }
    uint32_t decIdx = JBXV_CodecGetDecIdxByDecNo(static_cast<int>(cfg.udwDecNo));
    if (decIdx >= JBXV_DEC_NUM) {
        LimitMsg("decIdx", decIdx, "(28)", JBXV_DEC_NUM);
        return 1;
    }
    JbxvDecMgnt *d = Rec(decIdx);
    {
        DecLock lock(decIdx);
        int params = 0;
        {
            // The picture callbacks read the configuration's output words under this lock.
            std::lock_guard<std::mutex> g(g_fmtLock[decIdx]);
            std::memcpy(&d->stProcCfgInfo, &cfg, sizeof cfg);
            if (cfg.udwDecProto != kProtoH263) {
                params = JBXV_CodecGetDeciMediaParams(d);
            }
        }
        St(d->bNeedReport, 1u);
        if (cfg.udwDecProto == kProtoH263) {
            VM_TRACE_INFO("H.263 unsupport dec update DecIdx[%u]!", decIdx);
        } else {
            if (params != 0) {
                CODEC_LOG_ERR("Get DecIdx[%u] iMedia Params Fail!", decIdx);
                return 1;
            }
            if (JBXV_UpdateDec(decIdx) != 0) {
                return 1;
            }
        }
        St(d->paramSetFlag, 0u);
    }
    VM_TRACE_INFO("Dec[%u] update success!", decIdx);
    return 0;
}

void JBXV_CodecDealUpdateDecMsg(JBXV_S_MESSAGE *msg)
{
    DealAndGiveBack(msg, "MSG_APP_STMPROC_M3_UPDATE_DEC", JBXV_CodecDealUpdateDec, "ulRet");
}

// Runs with the channel's semaphore held: the plug-in's delete joins its callback threads, so
// no callback sees the record while it is zeroed.
int JBXV_CodecDealDeleteDec(JbxvDecMgnt *dec)
{
    if (dec == nullptr) {
        NullMsg("decMgnt");
        return 1;
    }
    uint32_t decIdx = dec->decIdx;
    int rc = 0;
    if (Ld(g_bCloseDec) == 0u) {
        rc = JBXV_CodeciMediaDelDec(decIdx);
        if (rc != 0) {
            CODEC_LOG_ERR("Delete Dec[%u] Fail!lRet[0x%08x]", decIdx, static_cast<uint32_t>(rc));
        }
    }
    uint32_t decNo = dec->DecNo;
    if (dec->stProcCfgInfo.streamType == kStreamWaux) {
        WauxFree(decNo);
    }
    VM_LOG_INFO("Delete Dec[%u] succeed! ret[0x%08x]", decIdx, static_cast<uint32_t>(rc));
    {
        std::lock_guard<std::mutex> g(g_fmtLock[decIdx % JBXV_DEC_NUM]);
        std::memset(dec, 0, sizeof *dec);
        St(dec->bIsDeleting, 1u);
        St(dec->decIdx, decIdx);
    }
    JBXV_SetCodecRecvFullIFrameFlag(decIdx, 0u);
    ClearEcSlots(decIdx % JBXV_DEC_NUM);
    if (JBXV_CodecGetIsRepeatDec() != 0u) {
        std::lock_guard<std::mutex> g(g_repeatLock);
        if (JBXV_CodecGetRepeatDecPort() == decIdx) {
            JBXV_CodecSetRepeatDecPort(JBXV_DEC_NUM);
        }
    } else {
        JBXV_CodecSetRepeatDecPort(JBXV_DEC_NUM);
    }
    VM_TRACE_INFO("Set Dec %u g_ulJbxvCodecRecvFullIFrame to %u", decIdx, 0u);
    return rc;
}

void JBXV_CodecDealDeleteDecMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        NullMsg("msg");
        return;
    }
    JBXV_CODEC_RecordMsg(msg, TASKIDX_VCODEC);
    uint32_t decIdx = JBXV_CodecGetDecIdxByDecNo(static_cast<int>(DecNoOfMsg(msg)));
    ReturnMsgBuffer(msg);
    if (decIdx >= JBXV_DEC_NUM) {
        CODEC_LOG_ERR("decIdx is invalid!");
        return;
    }
    JbxvDecMgnt *d = Rec(decIdx);
    St(d->bIsDeleting, 1u);
    St(d->receiving, 0u);
    int rc;
    {
        DecLock lock(decIdx);
        rc = JBXV_CodecDealDeleteDec(d);
    }
    if (rc != 0) {
        CODEC_LOG_ERR("MSG_APP_STMPROC_M3_DELETE_DEC FAIL!ret[0x%08x]", static_cast<uint32_t>(rc));
        CODEC_LOG_ERR("Send MSG_M3_STMPROC_APP_DEC_DELETE_RESULT FAIL!ret[0x%08x]", static_cast<uint32_t>(rc));
    }
}

void JBXV_CodecDealPauseDecMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        NullMsg("msg");
        return;
    }
    JBXV_CODEC_RecordMsg(msg, TASKIDX_VCODEC);
    uint32_t decIdx = JBXV_CodecGetDecIdxByDecNo(static_cast<int>(DecNoOfMsg(msg)));
    ReturnMsgBuffer(msg);
    if (decIdx >= JBXV_DEC_NUM) {
        CODEC_LOG_ERR("decIdx is invalid!");
        return;
    }
    JbxvDecMgnt *d = Rec(decIdx);
    int rc;
    {
        DecLock lock(decIdx);
        rc = JBXV_CodeciMediaPauseDec(decIdx);
        St(d->receiving, 0u);
        St(d->repeatFlag, 0u);
        St(d->bNeedReport, 1u);
        if (JBXV_CodecGetIsRepeatDec() != 0u) {
            std::lock_guard<std::mutex> g(g_repeatLock);
            if (JBXV_CodecGetRepeatDecPort() == decIdx) {
                JBXV_CodecSetRepeatDecPort(JBXV_DEC_NUM);
            }
        }
    }
    if (rc == 0) {
        VM_TRACE_INFO("Pause decoder succeed");
    } else {
        VM_TRACE_ERR("Pause decoder failed, ret[0x%08x]", static_cast<uint32_t>(rc));
    }
}

void JBXV_CodecDealPauseOrResumeSCCDecMsg(JBXV_S_MESSAGE *msg, int isPauseDec)
{
    if (msg == nullptr) {
        NullMsg("msg");
        return;
    }
    JBXV_CODEC_RecordMsg(msg, TASKIDX_VCODEC);
    uint32_t decIdx = JBXV_CodecGetDecIdxByDecNo(static_cast<int>(msg->ulParam1));
    if (decIdx >= JBXV_DEC_NUM) {
        CODEC_LOG_ERR("Get Dec[%u] Chn Error!", static_cast<uint32_t>(msg->ulParam1));
        return;
    }
    VM_TRACE_INFO("SCC Dec decIdx[%u], isPauseDec[%d]!", decIdx, isPauseDec);
    JbxvDecMgnt *d = Rec(decIdx);
    uint32_t old;
    {
        DecLock lock(decIdx);
        old = d->sccPause;
        d->sccPause = static_cast<uint32_t>(isPauseDec);
    }
    if (old == 1u && isPauseDec == 0) {
        VM_TRACE_INFO("scc resume: requst I Frame!");
        JBXV_CodecIFrameReq(static_cast<int>(decIdx), 1);
    }
}

// The decoder of a message's number, or none (logged).
static uint32_t MappedIdx(uint32_t decNo)
{
    uint32_t decIdx = JBXV_CodecGetDecIdxByDecNo(static_cast<int>(decNo));
    if (decIdx >= JBXV_DEC_NUM) {
        OutOfRange(decIdx);
    }
    return decIdx;
}

int JBXV_CodecDealSetDecNeedReport(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        NullMsg("msg");
        return 1;
    }
    uint32_t decIdx = MappedIdx(DecNoOfMsg(msg));
    if (decIdx >= JBXV_DEC_NUM) {
        return 1;
    }
    {
        DecLock lock(decIdx);
        St(Rec(decIdx)->bNeedReport, 1u);
    }
    VM_TRACE_INFO("Dec[%u] set need report success!", decIdx);
    return 0;
}

void JBXV_CodecDealSetDecNeedReportMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        NullMsg("msg");
        return;
    }
    JBXV_CODEC_RecordMsg(msg, TASKIDX_VCODEC);
    TraceMsg("MSG_APP_M3_SET_DEC_NEED_REPORT", msg);
    if (JBXV_CodecDealSetDecNeedReport(msg) != 0) {
        CODEC_LOG_ERR("MSG_APP_M3_SET_DEC_NEED_REPORT FAILED!");
    }
    ReturnMsgBuffer(msg);
}

int JBXV_CodecDealFreezeDec(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        NullMsg("pstUserMsg");
        return 1;
    }
    uint32_t decIdx = MappedIdx(DecNoOfMsg(msg));
    if (decIdx >= JBXV_DEC_NUM) {
        return 1;
    }
    JbxvDecMgnt *d = Rec(decIdx);
    DecLock lock(decIdx);
    St(d->freezeFlag, 1u);
    St(d->freezeTime, JbxvCodecNow());
    St(d->freezeZero, 0u);
    return 0;
}

void JBXV_CodecDealFreezeDecMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        NullMsg("pstUserMsg");
        return;
    }
    JBXV_CODEC_RecordMsg(msg, TASKIDX_VCODEC);
    TraceMsg("MSG_APP_STMPROC_M3_FREEZE_DEC", msg);
    int rc = JBXV_CodecDealFreezeDec(msg);
    if (rc != 0) {
        CODEC_LOG_ERR("MSG_APP_STMPROC_M3_FREEZE_DEC FAIL!ret[0x%08x]", static_cast<uint32_t>(rc));
    }
    ReturnMsgBuffer(msg);
}

// A setting record: the decoder number first, the value at a byte offset.
static bool SettingRecord(const JBXV_S_MESSAGE *msg, uint32_t valueOff, uint32_t *decNo, uint32_t *value)
{
    if (msg == nullptr || msg->ulParam1 == 0u) {
        NullMsg(msg == nullptr ? "msg" : "msg->ulParam1");
        return false;
    }
    if (msg->ulParam2 < valueOff + 4u) {
        CODEC_LOG_ERR("setting record length[%u] below %u", msg->ulParam2, valueOff + 4u);
        return false;
    }
    const auto *p = reinterpret_cast<const uint8_t *>(msg->ulParam1);
    std::memcpy(decNo, p, 4u);
    std::memcpy(value, p + valueOff, 4u);
    return true;
}

int JBXV_CodecDealSetDecOutputMode(JBXV_S_MESSAGE *msg)
{
    uint32_t decNo = 0u;
    uint32_t mode = 0u;
    if (!SettingRecord(msg, 56u, &decNo, &mode)) {
        return 1;
    }
    uint32_t decIdx = MappedIdx(decNo);
    if (decIdx >= JBXV_DEC_NUM) {
        return 1;
    }
    JbxvDecMgnt *d = Rec(decIdx);
    {
        DecLock lock(decIdx);
        std::lock_guard<std::mutex> g(g_fmtLock[decIdx]);
        d->stProcCfgInfo.OutputMode = mode;
        JBXV_UpdateDeciMediaFreeze(d);
    }
    VM_LOG_INFO("Set Dec %u OutputMode to %u", decIdx, mode);
    return 0;
}

void JBXV_CodecSetDecOutputModeMsg(JBXV_S_MESSAGE *msg)
{
    DealAndGiveBack(msg, "MSG_APP_STMPROC_SET_DEC_OUTPUT_MODE", JBXV_CodecDealSetDecOutputMode, "ret");
}

int JBXV_CodecDealSetDecSecCap(JBXV_S_MESSAGE *msg)
{
    uint32_t decNo = 0u;
    uint32_t cap = 0u;
    if (!SettingRecord(msg, 12u, &decNo, &cap)) {
        return 1;
    }
    uint32_t decIdx = MappedIdx(decNo);
    if (decIdx >= JBXV_DEC_NUM) {
        return 1;
    }
    JbxvDecMgnt *d = Rec(decIdx);
    {
        DecLock lock(decIdx);
        std::lock_guard<std::mutex> g(g_fmtLock[decIdx]);
        d->stProcCfgInfo.udwSecCap = cap;
        JBXV_UpdateDeciMediaFreeze(d);
    }
    VM_LOG_INFO("Set Dec %u udwSecCap to %u nowCap[%u]", decIdx, cap, cap);
    return 0;
}

void JBXV_CodecSetDecSecCapMsg(JBXV_S_MESSAGE *msg)
{
    DealAndGiveBack(msg, "MSG_APP_STMPROC_SET_DEC_SEC_CAP", JBXV_CodecDealSetDecSecCap, "ret");
}

void JBXV_CodecSetDecDiscardModeMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        NullMsg("msg");
        return;
    }
    JBXV_CODEC_RecordMsg(msg, TASKIDX_VCODEC);
    TraceMsg("MSG_APP_STMPROC_SET_DEC_DISCARD_MODE", msg);
    VM_LOG_INFO("set g_jbxvDecDiscardFrameFlag from %d to %u\n", static_cast<int>(g_discardMode.load()),
                static_cast<uint32_t>(msg->usSubMsgID));
    g_discardMode.store(msg->usSubMsgID);
    VM_LOG_INFO("Set g_jbxvDecDiscardFrameFlag to %d.", static_cast<int>(g_discardMode.load()));
}

int JbxvCodecNotifyWindowUpdate(unsigned decIdx, uint32_t winHandle, uint32_t displayValue, uint8_t windowFlag)
{
    if (decIdx >= JBXV_DEC_NUM) {
        OutOfRange(decIdx);
        return 0;
    }
    DecLock lock(decIdx);
    (void)CodecApiAdaptNotifyWindowUpdate(decIdx, winHandle, displayValue, windowFlag);
    return 0;
}

void JBXV_CodecPrintDecInfo(unsigned decIdx)
{
    if (decIdx >= JBXV_DEC_NUM) {
        CODEC_LOG_ERR("%s (%u) exceeds the limit (%s)!", "decIdx", decIdx, "(28)");
        return;
    }
    VM_LOG_INFO("\r\n--------------------------------------------Decoder Static Info Begin---------------------------"
                "-------------------------------\r\nIDX  DEC   DecOK   DecERR  Discard FstI  DecI  NormalI   OkI   "
                "ErrI  Errp DecFR StmFr VPOutNum VPFR  W  x  H  DecFreq LostPK IDR\r\n");
    const JbxvDecMgnt *d = Rec(decIdx);
    if (Active(d)) {
        VM_LOG_INFO("\r\n%2u  %2u  %8u  %6u  %6u  %3u  %6u  %6u  %6u  %6u  %3u  %3u  %3u  %8u  %3u  %4u%1s%4u  %3u  %6u  "
                    "%2u\r\n",
                    decIdx, DecNoOf(d), Ld(d->decOk), Ld(d->decErr), Ld(d->discard), Ld(d->paramSetFlag),
                    Ld(d->decI), Ld(d->normalI), Ld(d->okI), Ld(d->errI), Ld(d->errP), Ld(d->decFr), Ld(d->stmFr),
                    Ld(d->outCount), Ld(d->outFr), Ld(d->realWidth), "x", Ld(d->realHeight), Ld(d->decodeTime),
                    Ld(d->lostFrames), Ld(d->idrComplete));
    }
    VM_LOG_INFO("\r\n--------------------------------------------Decoder Static Info END-----------------------------"
                "-------------------------------\r\n\r\n");
}

bool JBXV_CodecDecIsNeedReport(const JbxvDecMgnt *dec, uint32_t width, uint32_t height, uint32_t colorDepth,
                               uint32_t, uint32_t dynamicRange)
{
    if (dec == nullptr) {
        NullMsg("decStatic");
        return false;
    }
    return width != Ld(dec->realWidth) || height != Ld(dec->realHeight) || colorDepth != Ld(dec->colorDepth) ||
           dynamicRange != Ld(dec->dynamicRange) || Ld(dec->bNeedReport) == 1u;
}

// ==== Plug-in callbacks ===========================================================================

int JBXV_CodecDecOutput(int channel, VyraVideoDecImgNotice *img)
{
    if (img == nullptr) {
        NullMsg("pDecImgInfo");
        return 1;
    }
    uint32_t ch = static_cast<uint32_t>(channel);
    if (JbxvIsWallpaperDecoder(channel)) {
        return JBXV_CodecWallpaperDecOutput(img, ch);
    }
    if (ch >= JBXV_DEC_NUM) {
        LimitMsg("channelID", ch, "(28)", JBXV_DEC_NUM);
        return 1;
    }
    JbxvDecMgnt *d = Rec(ch);
    if (!Active(d)) {
        VM_TRACE_ERR("Dec[%u] bIsActive is false!", ch);
        return 1;
    }
    uint32_t decNo = DecNoOf(d);
    VM_TRACE_DEBUG("Output dec img start, DecNo[%u]", decNo);
    bool stats = Ld(g_bCodecRunTime) != 0u;
    uint32_t streamType;
    uint32_t osPort;
    uint32_t outValue;
    uint32_t codecType;
    {
        std::lock_guard<std::mutex> g(g_fmtLock[ch]);
        if (stats) {
            JBXV_CodecCalcDecImgTimeDiff(&d->outStat);
        }
        streamType = d->stProcCfgInfo.streamType;
        osPort = d->stProcCfgInfo.osDecPort;
        outValue = d->stProcCfgInfo.outputValue;
        codecType = d->decParams.decParam.codecType;
    }
    ReportDecInfo(img, d, streamType);
    // What goes on to the render graph is the picture's descriptor; the notice stays the decoder's.
    tagOS_S_VIDEO_CODEC_IMG_INFO *picture = img->picture;
    if (picture == nullptr) {
        return 0;
    }
    if (Ld(d->outCount) == 0u) {
        VM_TRACE_INFO("Dec[%u] send first decoder img to os.", ch);
    }
    Add(d->outCount, 1u);
    Add(d->outPeriod, 1u);
    if (streamType == kStreamWaux) {
        picture->inPort = WauxPortOf(decNo);
    }
    picture->imgNo = osPort;
    picture->codecType = codecType;
    picture->frameRate = Ld(d->ulRealFr);
    uint32_t start = stats ? JbxvCodecNow() : 0u;
    int rc = JBXV_DecSendOSOneFrame(osPort, outValue, picture);
    if (stats) {
        std::lock_guard<std::mutex> g(g_fmtLock[ch]);
        JBXV_CodecCalcDecImgSendTime(d->handOverRing, &d->handOverIdx, JbxvCodecNow() - start);
    }
    if (rc != 0) {
        VM_TRACE_ERR("DecNo[%u] JBXV_DecSendOSOneFrame failed! ret[0x%08x]", decNo, static_cast<uint32_t>(rc));
        return rc;
    }
    VM_TRACE_DEBUG("Output dec img succeed, DecNo[%u]", decNo);
    return 0;
}

int JBXV_ReportDecFormat(int channel, VyraVideoDecFormatInfo *fmt)
{
    if (fmt == nullptr) {
        NullMsg("decFmtInfo");
        return 1;
    }
    uint32_t ch = static_cast<uint32_t>(channel);
    if (ch >= JBXV_DEC_NUM) {
        LimitMsg("channelID", ch, "(28)", JBXV_DEC_NUM);
        return 1;
    }
    if (fmt->annotation != 0u && Send(TASKIDX_VCTL, VIDEO_ANNOTATION_READY, 0u, ch, 0u, nullptr) != 0) {
        CODEC_LOG_ERR("report annotation decode I frame event fail!");
        return 1;
    }
    JbxvDecMgnt *d = Rec(ch);
    if (!Active(d)) {
        VM_TRACE_ERR("Dec[%u] bIsActive is false!", ch);
        return 1;
    }
    if (Ld(g_bCodecRunTime) != 0u) {
        std::lock_guard<std::mutex> g(g_fmtLock[ch]);
        JBXV_CodecCalcDecImgTimeDiff(&d->outStat);
    }
    Fmt f{};
    f.width = static_cast<int32_t>(fmt->width) < 1 ? 0u : fmt->width;
    f.height = static_cast<int32_t>(fmt->height) < 1 ? 0u : fmt->height;
    f.colorDepth = 2u;
    f.colorGamut = 1u;
    f.dynamicRange = 0u;
    (void)JBXV_CodecHandleFmtInfo(static_cast<int>(DecNoOf(d)), fmt, &f.colorDepth, &f.colorGamut, &f.dynamicRange);
    f.profile = fmt->profile;
    AdjustSize(DecNoOf(d), &f);
    bool reported = false;
    (void)CheckFormat(d, f, true, &reported);
    return 0;
}

int JBXV_ReportReCreateDone(int channel)
{
    uint32_t ch = static_cast<uint32_t>(channel);
    VM_LOG_INFO("report reCreate send msg in, channelId[%u]", ch);
    if (Send(TASKIDX_VCTL, VID_SUB_RECREATE_DEC_DONE, 0u, ch, 0u, nullptr) != 0) {
        CODEC_LOG_ERR("DecNo %d report format fail!", channel);
        return 1;
    }
    VM_LOG_INFO("report reCreate send msg end, channelId[%u]", ch);
    return 0;
}

int JBXV_ReportDisplayError(int channel)
{
    uint32_t ch = static_cast<uint32_t>(channel);
    if (Send(TASKIDX_VCTL, VIDEO_REPORT_DISPLAY_ABNORMAL, 0u, ch, 0u, nullptr) != 0) {
        CODEC_LOG_ERR("dec Display abnormal Channel[%u] report fail!", ch);
        return 1;
    }
    VM_LOG_INFO("report dec Display abnormal send msg end, Channel[%u]", ch);
    return 0;
}

// On the device manager's operating-system kind 8 a hardware H.264 decoder's size goes out from
// its first SPS, before the first picture. The type is the plug-in record's: the north value 2
// would be H.263, which never reaches the H.264 intake.
int JBXV_CodecH264ReportSizeBySps(JbxvDecMgnt *dec, uint32_t widthInMbsMinus1, uint32_t heightInMapUnitsMinus1)
{
    if (dec == nullptr) {
        NullMsg("seqParamSet");
        return 1;
    }
    constexpr uint32_t kOsKindWithSpsSize = 8u;
    if (VideoServiceVdmSystemOs() != kOsKindWithSpsSize ||
        dec->decParams.decParam.codecType != VYRA_VIDEO_CODEC_TYPE_H264_HW) {
        return 0;
    }
    VyraVideoDecImgNotice img{};
    img.width = (widthInMbsMinus1 + 1u) * 16u;
    img.height = (heightInMapUnitsMinus1 + 1u) * 16u;
    img.colorDepth = 2u;
    img.colorGamut = 1u;
    ReportDecInfo(&img, dec, dec->stProcCfgInfo.streamType);
    return 0;
}

// ==== Frame rate ==================================================================================

uint32_t JBXV_GetRealFrByCalculateFr(uint32_t rate)
{
    if (rate <= 15u) {
        return 15u;
    }
    if (rate <= 25u) {
        return 25u;
    }
    if (rate <= 30u) {
        return 30u;
    }
    if (rate <= 50u) {
        return 50u;
    }
    if (rate <= 60u) {
        return 60u;
    }
    return JBXV_FR_UNKNOWN;
}

uint32_t JBXV_CodecGetFrameRateByTimeStampDiff(uint32_t diff, uint32_t cfgRate, uint32_t flag, uint32_t useCfg)
{
    for (const TsRow &row : kTsTable) {
        if (row.diff == diff && row.flag == flag && row.bound >= cfgRate) {
            return row.rate;
        }
    }
    return useCfg != 0u ? cfgRate : JBXV_FR_UNKNOWN;
}

uint32_t JBXV_CodecChooseCorrectFrame(uint32_t decIdx)
{
    if (decIdx >= JBXV_DEC_NUM) {
        LimitMsg("ulDecIdx", decIdx, "(28)", JBXV_DEC_NUM);
        return JBXV_FR_UNKNOWN;
    }
    const JbxvDecMgnt *d = Rec(decIdx);
    uint32_t t = Ld(d->tsFr);
    uint32_t s = Ld(d->stableFr);
    int32_t u = Ld(d->smoothing[kSmUnstable]);
    if (t == JBXV_FR_UNKNOWN) {
        return u != 0 ? Ld(d->ulRealFr) : s;
    }
    if (u != 0) {
        return t;
    }
    if (s * 2u == t && Ld(d->frSamples) > 179u) {
        return s;
    }
    return t;
}

void JBXV_CodecCheckDecFRByTimeStamp(JbxvDecMgnt *dec, uint32_t diff)
{
    if (dec == nullptr) {
        NullMsg("decMgnt");
        return;
    }
    uint32_t rate = JBXV_CodecGetFrameRateByTimeStampDiff(diff, CfgRate(dec), 0u, 0u);
    if (rate == JBXV_FR_UNKNOWN && dec->stProcCfgInfo.udwDecProto == kProtoH263) {
        rate = 25u;
    }
    if (rate == Ld(dec->tsFr)) {
        St(dec->tsFrChanges, 0u);
    } else {
        Add(dec->tsFrChanges, 1u);
        if (Ld(dec->tsFrChanges) >= 4u) {
            VM_LOG_INFO("dec %2d TimeStamp Changed!udwTSDiff[%u] NewFR[%u] OldFR[%u] CfgDecFR[%u]",
                        static_cast<int>(dec->decIdx), diff, rate, Ld(dec->tsFr), CfgRate(dec));
            St(dec->tsFr, rate);
            St(dec->tsFrChanges, 0u);
        }
    }
    uint32_t chosen = JBXV_CodecChooseCorrectFrame(dec->decIdx);
    if (chosen < 25u) {
        chosen = 20u;
    }
    if (chosen != Ld(dec->ulRealFr)) {
        VM_TRACE_INFO("ulRealFr:[%d] ulRealFr11:[%d]", static_cast<int>(Ld(dec->ulRealFr)), static_cast<int>(chosen));
        St(dec->ulRealFr, chosen);
        if (ReportFrameRate(dec) != 0) {
            CODEC_LOG_ERR("JBXV_CodecRePortDecFormat Error !");
        }
    }
}

int32_t JBXV_CodecKeepFrStable(uint32_t decIdx, uint32_t rate)
{
    if (decIdx >= JBXV_DEC_NUM) {
        LimitMsg("ulDecIdx", decIdx, "(28)", JBXV_DEC_NUM);
        return 0;
    }
    JbxvDecMgnt *d = Rec(decIdx);
    int32_t s = static_cast<int32_t>(Ld(d->stableFr));
    if (s == 0) {
        return 0;
    }
    int32_t *sm = d->smoothing;
    int32_t dev = static_cast<int32_t>(rate) - s;
    int32_t u = Ld(sm[kSmUnstable]);
    int32_t correction = 0;
    if (dev == 0) {
        if (Ld(sm[kSmFlag]) != 0) {
            correction = Ld(sm[kSmAccum]);
            St(sm[kSmAccum], 0);
            St(sm[kSmLast], 0);
            St(sm[kSmFlag], 0);
            St(sm[kSmUnstable], u + 1);
        } else {
            St(sm[kSmUnstable], u > 0 ? u - 1 : 0);
        }
        return correction;
    }
    int32_t last = Ld(sm[kSmLast]);
    if (last != 0 && last != dev) {
        correction = dev + Ld(sm[kSmAccum]);
        St(sm[kSmFlag], 0);
        St(sm[kSmAccum], 0);
        St(sm[kSmLast], 0);
        St(sm[kSmRepeat], 0);
        St(sm[kSmUnstable], u + 1);
        return correction;
    }
    St(sm[kSmRepeat], Ld(sm[kSmRepeat]) + 1);
    St(sm[kSmFlag], 1);
    St(sm[kSmLast], dev);
    St(sm[kSmAccum], Ld(sm[kSmAccum]) + dev);
    St(sm[kSmUnstable], u + 1);
    if (Ld(sm[kSmRepeat]) >= 3) {
        St(sm[kSmRepeat], 0);
        St(sm[kSmAccum], 0);
        St(sm[kSmFlag], 0);
        St(sm[kSmUnstable], u - 2);
    }
    return 0;
}

void JBXV_CodecCalculate1000msDecFrmRate(uint32_t decIdx)
{
    if (decIdx >= JBXV_DEC_NUM) {
        CODEC_LOG_ERR("%s (%u) exceeds the limit (%s)!", "ulDecIdx", decIdx, "(28)");
        return;
    }
    JbxvDecMgnt *d = Rec(decIdx);
    uint32_t elapsed = JbxvCodecNow() - Ld(d->lastReportTime);
    if (elapsed < 1000u) {
        return;
    }
    uint32_t frames = Ld(d->decFrames);
    uint32_t measured = static_cast<uint32_t>(static_cast<uint64_t>(frames) * 1000u / elapsed);
    if (frames != 0u && measured < 1u) {
        measured = 1u;
    }
    uint32_t r = JBXV_GetRealFrByCalculateFr(measured);
    int32_t c = JBXV_CodecKeepFrStable(decIdx, r);
    uint32_t n = Ld(d->frSamples);
    St(d->frRing[n % 10u], static_cast<int32_t>(r) - c);
    St(d->frSamples, n + 1u);
    if (n + 1u < 10u) {
        St(d->stableFr, 15u);
        return;
    }
    int32_t sum = 0;
    for (uint32_t i = 0; i < 10u; ++i) {
        sum += Ld(d->frRing[i]);
        if (sum < 1) {
            sum = 0;
        }
    }
    St(d->stableFr, TenSecondStep(sum));
}

void JBXV_CodecReportDecFrameRate(uint32_t decIdx)
{
    if (decIdx >= JBXV_DEC_NUM) {
        CODEC_LOG_ERR("%s (%u) exceeds the limit (%s)!", "ulDecIdx", decIdx, "(28)");
        return;
    }
    JbxvDecMgnt *d = Rec(decIdx);
    uint32_t now = JbxvCodecNow();
    uint32_t elapsed = now - Ld(d->lastReportTime);
    if (elapsed < 2000u) {
        return;
    }
    uint32_t decNo = DecNoOf(d);
    if (decNo >= JBXV_DEC_NUM) {
        CODEC_LOG_ERR("%s (%u) exceeds the limit (%s)!", "decNo", decNo, "(28)");
        return;
    }
    auto perSecond = [elapsed](uint32_t count) {
        uint32_t v = static_cast<uint32_t>(static_cast<uint64_t>(count) * 1000u / elapsed);
        return count != 0u && v == 0u ? 1u : v;
    };
    St(d->stmFr, perSecond(Ld(g_rawStmInfo[decNo])));
    St(d->decFr, static_cast<uint32_t>(static_cast<uint64_t>(Ld(g_recvRawStmInfo[decNo])) * 1000u / elapsed));
    St(g_rawStmInfo[decNo], 0u);
    St(g_recvRawStmInfo[decNo], 0u);
    JbxvDecStateReport rep;
    std::memset(&rep, 0, sizeof rep);
    {
        std::lock_guard<std::mutex> g(g_fmtLock[decIdx]);
        uint32_t outs = Ld(d->outCount);
        if (outs != 0u) {
            for (uint32_t i = 0; i < JBXV_STAT_BUCKETS; ++i) {
                d->statFractions[i] = static_cast<float>(d->outStat.buckets[i]) / static_cast<float>(outs);
                d->statFractions[JBXV_STAT_BUCKETS + i] =
                    static_cast<float>(d->inStat.buckets[i]) / static_cast<float>(outs);
            }
        }
        for (uint32_t i = 0; i < JBXV_STAT_BUCKETS; ++i) {
            rep.outHist[i] = d->outStat.buckets[i];
            rep.inHist[i] = d->inStat.buckets[i];
            rep.outFrac[i] = d->statFractions[i];
            rep.inFrac[i] = d->statFractions[JBXV_STAT_BUCKETS + i];
        }
        rep.outSlow = d->outStat.buckets[0] + d->outStat.buckets[1] + d->outStat.buckets[2] + d->outStat.buckets[3];
        rep.inSlow = d->inStat.buckets[0] + d->inStat.buckets[1] + d->inStat.buckets[2] + d->inStat.buckets[3];
        rep.outSum = static_cast<float>(d->outStat.total) / 1000.0f;
        rep.inSum = static_cast<float>(d->inStat.total) / 1000.0f;
        rep.width = d->realWidth;
        rep.height = d->realHeight;
        rep.colorDepth = d->colorDepth;
        rep.colorGamut = d->colorGamut;
        rep.dynamicRange = d->dynamicRange;
        rep.profile = d->profile;
    }
    St(d->bitRate, static_cast<uint32_t>(static_cast<uint64_t>(Ld(d->bitCount)) * 1000u / elapsed));
    St(d->outFr, static_cast<uint32_t>(static_cast<uint64_t>(Ld(d->outPeriod)) * 1000u / elapsed));
    St(d->bitCount, 0u);
    St(d->outPeriod, 0u);
    St(d->decFrames, 0u);
    St(d->lastReportTime, now);
    auto *buf = static_cast<JbxvDecStateReport *>(
        JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, JBXV_DEC_STATE_REPORT_LEN, __func__, __LINE__));
    if (buf == nullptr) {
        NullMsg("decState");
        return;
    }
    const JbxvDecProcCfg &c = d->stProcCfgInfo;
    rep.decNo = decNo;
    rep.proto = c.udwDecProto;
    rep.cfgWord60 = c.stateWord8;
    rep.bitRate = Ld(d->bitRate);
    rep.stmFr[0] = Ld(d->stmFr);
    rep.stmFr[1] = Ld(d->stmFr);
    rep.outFr = Ld(d->outFr);
    rep.cfgWord76 = c.stateWord28;
    rep.decOk = Ld(d->decOk);
    rep.decErr = Ld(d->decErr);
    rep.decAll = rep.decOk + rep.decErr;
    rep.decI = Ld(d->decI);
    rep.secCap = c.udwSecCap;
    rep.errInOneMin = Ld(d->ulDecErrInOneMin);
    St(d->ulDecErrInOneMin, 0u);
    rep.okI = Ld(d->okI);
    rep.normalI = Ld(d->normalI);
    uint64_t bytes = Ld(d->bytesRecv);
    uint64_t idr = Ld(d->bytesIdr);
    std::memcpy(rep.bytesRecv, &bytes, 8u);
    std::memcpy(rep.bytesIdr, &idr, 8u);
    for (uint32_t i = 0; i < 13u; ++i) {
        rep.errCnt[i] = Ld(d->decErrCnt[i]);
    }
    rep.noDecode = Ld(d->noDecode[kNdCount]);
    rep.decErr2 = rep.decErr;
    rep.discard = Ld(d->discard);
    rep.errI = Ld(d->errI);
    rep.errP = Ld(d->errP);
    rep.cpuId = JBXV_GetLocalCpuId();
    std::memcpy(buf, &rep, sizeof rep);
    if (Send(TASKIDX_VSPC, VID_SUB_REPORT_DEC_STATE, 0u, reinterpret_cast<uintptr_t>(buf), JBXV_DEC_STATE_REPORT_LEN,
             buf) != 0) {
        (void)JBXV_ReturnBuffer_FuncLine(buf, JBXV_DEC_STATE_REPORT_LEN, JBXV_BUFFER_QMSG, __func__, __LINE__);
        CODEC_LOG_ERR("decIdx %d report VID_SUB_REPORT_DEC_STATE fail!", static_cast<int>(decIdx));
    }
}

void JBXV_CodecRecordNoDecTmCnt(uint32_t decIdx)
{
    if (decIdx >= JBXV_DEC_NUM) {
        CODEC_LOG_ERR("%s (%u) exceeds the limit (%s)!", "decIdx", decIdx, "(28)");
        return;
    }
    JbxvDecMgnt *d = Rec(decIdx);
    uint32_t fr = Ld(d->decFr);
    if (fr == 0u) {
        return;
    }
    uint32_t limit = 100u / fr;
    if (limit < 3u) {
        limit = 3u;
    }
    uint32_t ok = Ld(d->decOk);
    if (ok != Ld(d->noDecode[kNdLastOk])) {
        St(d->noDecode[kNdLastOk], ok);
        St(d->noDecode[kNdStall], 0u);
        return;
    }
    uint32_t stall = Ld(d->noDecode[kNdStall]) + 1u;
    if (stall >= limit) {
        Add(d->noDecode[kNdCount], 1u);
        stall = 0u;
    }
    St(d->noDecode[kNdStall], stall);
}

void JBXV_CodecRecordDecErrInfo(uint32_t decIdx)
{
    if (decIdx >= JBXV_DEC_NUM) {
        CODEC_LOG_ERR("%s (%u) exceeds the limit (%s)!", "decIdx", decIdx, "(28)");
        return;
    }
    JbxvDecMgnt *d = Rec(decIdx);
    uint32_t errs = Ld(d->decErr);
    St(d->ulDecErrInOneMin, errs - Ld(d->ulPreDecErrNum));
    St(d->ulPreDecErrNum, errs);
    VM_TRACE_INFO("Dec[%u], ulDecErrNum = %u, ulPreDecErrNum = %u, ulDecErrInOneMin = %u", decIdx, errs, errs,
                  Ld(d->ulDecErrInOneMin));
}

void JXBV_CodecDealDec100MsTimer(void)
{
    for (uint32_t i = 0; i < JBXV_DEC_NUM; ++i) {
        JbxvDecMgnt *d = Rec(i);
        if (!Active(d)) {
            continue;
        }
        uint32_t t = Ld(d->tick100Ms) + 1u;
        St(d->tick100Ms, t);
        if (t % 10u == 0u) {
            JBXV_CodecCalculate1000msDecFrmRate(i);
        }
        if (t % 20u == 0u) {
            JBXV_CodecReportDecFrameRate(i);
        }
        if (t % 600u == 0u) {
            VM_TRACE_INFO("Dec[%u] Report DecErrInfo.", i);
            JBXV_CodecRecordDecErrInfo(i);
        }
        if (Ld(d->decFr) != 0u) {
            JBXV_CodecRecordNoDecTmCnt(i);
        }
        uint32_t n = d->stProcCfgInfo.iFrameReqSec;
        if (n != 0u && t % (n * 10u) == 0u) {
            VM_TRACE_INFO("Dec[%u] requests I-frames per [%u]mins.", i, n);
            JBXV_CodecIFrameReq(static_cast<int>(i), 1);
        }
    }
}

// Run by VCODEC's 100 ms timer message.
void JbxvCodecDecTimerTick()
{
    if (!g_holdTimer.load()) {
        JXBV_CodecDealDec100MsTimer();
    }
}

// ==== Intake ======================================================================================

int JBXV_CodecFindNalTypeFirstStart(const uint8_t *buffer, unsigned length, unsigned nalType, int proto,
                                    uint32_t *zeroCount)
{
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
    uint32_t end = length - 1u;
    uint32_t heap = JBXV_GetHeapSizeByBuffType(JBXV_BUFFER_QIDE);
    if (heap != 0u && heap - 1u < end) {
        end = heap - 1u;
    }
    uint32_t zeros = 0u;
    for (uint32_t i = 0; i < end; ++i) {
        uint8_t b = buffer[i];
        if (b == 0u) {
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
        zeros = 0u;
    }
    VM_TRACE_DEBUG("Can not Find NalType[%u]!", nalType);
    return -1;
}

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
    JBXV_H264_SLICE_HEADER_PARSER_PARAM param{p.ifrmInfo.bitsInFrmNum, p.ifrmInfo.bitsInPocLsb};
    if (parser.DecodeSliceHeader(frame, static_cast<uint32_t>(length), param, sh) != 0) {
        VM_TRACE_DEBUG("decIdx[%u] DecodeSliceHeader fail", static_cast<uint32_t>(decIdx));
        return 0;
    }
    uint32_t prev = p.prevFrameNum;
    if (prev == 0xFFFFFFFFu) {
        JBXV_CodecIFrameReq(decIdx, 1);
        VM_TRACE_INFO("decIdx[%u] wait for I frame, drop this frame[%d]", static_cast<uint32_t>(decIdx),
                      static_cast<int>(sh.frame_num));
        return 1;
    }
    uint32_t bits = p.ifrmInfo.bitsInFrmNum;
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
    if (lsb < prev && prev - lsb >= max / 2u) {
        msb = oldMsb + max;
    } else if (lsb > prev && lsb - prev > max / 2u) {
        msb = oldMsb - max;
    }
    uint32_t prevPoc = prev + oldMsb;
    uint32_t curPoc = msb + lsb;
    p.pocMsb = msb;
    p.prevPocLsb = lsb;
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
    return frame != nullptr && length > 4u && (frame[4] & 0x60u) == 0u;
}

bool JBXV_CodecDecIsNeedDiscardH265EnhancdLayer(const uint8_t *frame, unsigned length)
{
    return frame != nullptr && length > 5u && (frame[5] & 7u) == 3u;
}

bool JBXV_CodecDecIsNeedDiscardH265EnhancdLayerSuper(const uint8_t *frame, unsigned length, uint32_t frameRate)
{
    if (frame == nullptr || length <= 5u) {
        return false;
    }
    uint32_t tid = frame[5] & 7u;
    return frameRate < 28u ? tid >= 3u : tid >= 2u;
}

bool JBXV_CodecDecIsNeedDiscardEnhanceLayer(const JbxvDecMgnt *dec, const uint8_t *frame, unsigned length)
{
    if (dec == nullptr || frame == nullptr) {
        return false;
    }
    uint32_t mode = g_discardMode.load();
    uint32_t rate = Ld(dec->decFr);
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
    St(d->iFrmReqPending, 0u);
    bool ok = false;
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
            d->decParams.decParam.prevFrameNum = 0u;
            H264Parser parser;
            VyraVideoCodecIfrmInfo ifrm{};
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
    if (decIdx >= JBXV_DEC_NUM) {
        LimitMsg("decIdx", decIdx, "(28)", JBXV_DEC_NUM);
        return 1;
    }
    if (info == nullptr || frame == nullptr) {
        NullMsg(info == nullptr ? "rawInfo" : "rawStream");
        return 1;
    }
    JbxvDecMgnt *d = Rec(decIdx);
    if (!Active(d)) {
        CODEC_LOG_ERR("Dec Mgnt is not active!DecIdx[%u], DecNo[%u]", decIdx, DecNoOf(d));
        CODEC_LOG_ERR("JBXV_CodecCheckH264DecPacket failed! DecIdx[%u], DecNo[%u]", decIdx, DecNoOf(d));
        return 1;
    }
    uint32_t type = FirstNalType(frame, length, kProtoH264);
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
        if (Ld(d->paramSetFlag) != 1u) {
            VM_TRACE_INFO("Dec[%u] decode IDR Frame first!", decIdx);
            (void)JBXV_CodecH264ReportSizeBySps(d, sps.widthInMbsMinus1, sps.heightInMapUnitsMinus1);
        }
        VyraVideoCodecDecParam &p = d->decParams.decParam;
        p.profileIdc = sps.profileIdc;
        p.pocType = sps.pocType;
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
    if (decIdx >= JBXV_DEC_NUM) {
        LimitMsg("decIdx", decIdx, "(28)", JBXV_DEC_NUM);
        return 1;
    }
    if (info == nullptr || frame == nullptr) {
        NullMsg(info == nullptr ? "rawInfo" : "rawStream");
        return 1;
    }
    JbxvCodecSaveDecRawStm(decIdx, frame, length);
    JbxvDecMgnt *d = Rec(decIdx);
    if (!Active(d)) {
        CODEC_LOG_ERR("Dec Mgnt is not active!DecIdx[%u], DecNo[%u]", decIdx, DecNoOf(d));
        return 1;
    }
    uint32_t type = FirstNalType(frame, length, kProtoH265);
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
    if (length > 4u && (frame[4] & 0x7Eu) == 0x40u) {
        JBXV_CodecDecReportIFrame(static_cast<int>(decIdx));
        St(d->iFrmReqPending, 0u);
        bool ok = false;
        uint32_t sum = static_cast<uint32_t>(info->vpsLen) + info->spsLen + info->ppsLen + 16u;
        if (sum >= length) {
            CODEC_LOG_ERR("DecIdx[%u] input Len Error!Vps[%u] Sps[%u] Pps[%u] stmLen[%u]", decIdx, info->vpsLen,
                          info->spsLen, info->ppsLen, length);
        } else {
            St(d->idrComplete, 0u);
            int vps = JBXV_CodecFindNalTypeFirstStart(frame, length, 32u, 3, nullptr);
            int sps = JBXV_CodecFindNalTypeFirstStart(frame, length, 33u, 3, nullptr);
            int pps = JBXV_CodecFindNalTypeFirstStart(frame, length, 34u, 3, nullptr);
            int idr = JBXV_CodecFindNalTypeFirstStart(frame, length, 19u, 3, nullptr);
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
    if (Ld(d->startFlag) != 1u) {
        VM_TRACE_ERR("Dec[%u] start flag is false", decIdx);
        return 1;
    }
    if (info->frameNo != 1u) {
        uint32_t gap = info->frameNo - d->prevFrameNo;
        if (gap != 1u) {
            Add(d->lostFrames, gap - 1u);
            JBXV_CodecIFrameReq(static_cast<int>(decIdx), 1);
            VM_TRACE_WARN("DecIdx %d check stream is lost packet!ulFrmNo[%u], PreNo[%u]", static_cast<int>(decIdx),
                          info->frameNo, d->prevFrameNo);
        }
    }
    d->prevFrameNo = info->frameNo;
    if (d->stProcCfgInfo.svcFlag != 0u && JBXV_CodecDecIsNeedDiscardEnhanceLayer(d, frame, length)) {
        return 1;
    }
    Add(g_rawStmInfo[decNo], 1u);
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
        if (Ld(dec->repeatFlag) == 0u) {
            JBXV_SetCodecRecvFullIFrameFlag(DecNoOf(dec) % JBXV_DEC_NUM, 0u);
            JBXV_SetCodecRecvFullIFrameFlag(DecNoOf(o) % JBXV_DEC_NUM, 0u);
            St(dec->repeatFlag, 1u);
        }
        (void)JBXV_CodecDecPacketByProto(i, info, frame, length);
    }
}

int JBXV_CodecIsRepeatDecoder(JbxvDecMgnt *dec, const JbxvDecPacketInfo *info, const uint8_t *frame,
                              unsigned length)
{
    if (JBXV_CodecGetIsRepeatDec() != 1u) {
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
    std::lock_guard<std::mutex> g(g_repeatLock);
    if (JBXV_CodecGetRepeatDecPort() == JBXV_DEC_NUM) {
        JBXV_CodecSetRepeatDecPort(dec->decIdx);
        St(dec->repeatFlag, 0u);
    }
    if (JBXV_CodecGetRepeatDecPort() != dec->decIdx) {
        return 1;
    }
    JBXV_CodecRepeatDecoderDo(dec, info, frame, length);
    return 0;
}

void JBXV_CodecDealDecPacketMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0u) {
        NullMsg(msg == nullptr ? "userMsg" : "userMsg->ulParam1");
        return;
    }
    auto *buf = reinterpret_cast<uint8_t *>(msg->ulParam1);
    uint32_t total = msg->ulParam2;
    auto giveBack = [&] { (void)JBXV_ReturnBuffer_FuncLine(buf, total, JBXV_BUFFER_QIDE, __func__, __LINE__); };
    if (total < JBXV_DEC_FRAME_HEAD_LEN + 1u) {
        VM_TRACE_ERR("frame message length[%u] too short", total);
        giveBack();
        return;
    }
    JbxvDecFrameHead head;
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
    if (Ld(d->bIsDeleting) == 1u) {
        VM_TRACE_ERR("decIdx[%u] is bIsDeleting[%u]!", decIdx, 1u);
        giveBack();
        return;
    }
    {
        DecLock lock(decIdx);
        St(d->receiving, 1u);
        if (Ld(g_bCodecRunTime) != 0u) {
            std::lock_guard<std::mutex> g(g_fmtLock[decIdx]);
            JBXV_CodecCalcDecStmTimeDiff(&d->inStat);
        }
        JbxvDecPacketInfo info;
        std::memcpy(&info, buf + 8u, sizeof info);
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
    return decNo < JBXV_DEC_NUM ? Ld(g_recvFullIFrame[decNo]) : 0u;
}

void JBXV_CodecSetRecvFullIFrame(uint32_t decNo, uint32_t value)
{
    if (decNo < JBXV_DEC_NUM) {
        St(g_recvFullIFrame[decNo], value);
    }
}
