// The encoder streams of the client: create, parameters with their checks and the codec-specific
// setters, queue handle, start, stop, FEC, key frames, frame-rate changes, status and statistics.
// The conference media control does the work; the slot table here holds what the client set.
// Everything runs on VCTL, one request at a time.
#include <cstring>

#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "vyra_video_vio.h"

namespace {

// These numbers are returned to the client as they stand, so changing one changes what the client
// sees.
constexpr uint32_t kOk = 0u;
constexpr uint32_t kFailed = 1u;
constexpr uint32_t kBadParam = 2u;
constexpr uint32_t kBadState = 8u;
constexpr uint32_t kAllBusy = 9u;
constexpr uint32_t kBadStmNo = 11u;
constexpr uint32_t kBadCount = 12u;

constexpr uint32_t kH264Soft = 0u;
constexpr uint32_t kH264Hard = 1u;
constexpr uint32_t kH263 = 2u;
constexpr uint32_t kSvc = 3u;
constexpr uint32_t kH265Soft = 4u;
constexpr uint32_t kH265Hard = 5u;
constexpr uint32_t kMjpeg = 6u;
// 255 lies above the maximum of 120 but is let through by the frame-rate change; the parameter
// check does not accept it.
constexpr uint32_t kFrameRateKeep = 255u;
constexpr uint32_t kMaxFrameRate = 120u;
constexpr size_t kProtocolInfoOffset = 40u;

// Test doubles for the create and the parameter call. A null member means that the conference's
// own function is called.
JbxvMcEncCalls g_calls{};

// The codec-specific part of the 72-byte record: bytes 40 to 55.
struct H26xInfo {
    int32_t rtpType;
    int32_t profile;
    uint32_t level;
    uint32_t sliceMode;
};
// The asserts hold both views to the same 16 bytes, so reading or writing either one at offset 40
// ends at byte 56, inside the 72-byte record.
static_assert(sizeof(H26xInfo) == 16, "protocolInfo of H.264 and H.265");
struct H263Info {
    uint8_t multiGobMode;
    uint8_t reserved1[3];
    int32_t h263AuxFmt;
    uint8_t unused[8];
};
static_assert(sizeof(H263Info) == 16, "protocolInfo of H.263");

// Copies the bytes instead of casting the pointer, which avoids alignment and aliasing trouble.
// The caller must pick T by the codec type, since the same 16 bytes mean different things for
// H.263 and for H.264 or H.265.
template <typename T>
T ProtocolInfo(const VyraVideoEncParam &p)
{
    T info;
    std::memcpy(&info, reinterpret_cast<const uint8_t *>(&p) + kProtocolInfoOffset, sizeof info);
    return info;
}

template <typename T>
void SetProtocolInfo(VyraVideoEncParam &p, const T &info)
{
    std::memcpy(reinterpret_cast<uint8_t *>(&p) + kProtocolInfoOffset, &info, sizeof info);
}

uint32_t CallCreate(uint32_t *n)
{
    return g_calls.create != nullptr ? g_calls.create(n, 1u, 0u) : JBX_V_Encoder_Create(n, 1u, 0u);
}

// 0 and the slot of a created stream; else the result (11 or 8) and null.
uint32_t CreatedSlot(uint32_t encStmNo, VideoEncSlot **slot)
{
    *slot = VideoEncSlotOf(encStmNo);
    // An unknown number gives 11, a known slot without a created stream gives 8. In both cases the
    // caller's slot pointer ends as null, so it may be used after a result of 0 and not otherwise.
    if (*slot == nullptr) {
        VM_LOG_ERR("encStmNo[%u] is invalid", encStmNo);
        return kBadStmNo;
    }
    if ((*slot)->state != 1u) {
        VM_LOG_ERR("encStmNo[%u] state[%d]", encStmNo, static_cast<int>((*slot)->state));
        *slot = nullptr;
        return kBadState;
    }
    return kOk;
}

// CreatedSlot, then the caller's record must be there (logged by its name when it is not).
uint32_t CreatedSlotWith(uint32_t encStmNo, const void *arg, const char *name, VideoEncSlot **slot)
{
    // The state is checked before the argument here: a null record for a stream that was not
    // created gives 8. KnownSlotWith gives 2 for the same input, so swapping the two helpers
    // changes the result the client gets.
    const uint32_t rc = CreatedSlot(encStmNo, slot);
    if (rc != kOk) {
        return rc;
    }
    if (arg == nullptr) {
        VM_LOG_ERR("%s is NULL!", name);
        return kBadParam;
    }
    return kOk;
}

// The stream number must be known, the caller's record there, and then the stream created.
uint32_t KnownSlotWith(uint32_t encStmNo, const void *arg, const char *name, VideoEncSlot **slot)
{
    if (VideoEncSlotOf(encStmNo) == nullptr) {
        VM_LOG_ERR("encStmNo[%u] is invalid", encStmNo);
        return kBadStmNo;
    }
    if (arg == nullptr) {
        VM_LOG_ERR("%s is NULL!", name);
        return kBadParam;
    }
    return CreatedSlot(encStmNo, slot);
}

// The H.264 and H.265 records carry the same four fields down; what was handed on is kept for the read-back.
template <typename H>
uint32_t StoreH26x(uint32_t encStmNo, const VyraVideoH26xParam &param, uint32_t (*set)(uint32_t, const H *), H &kept)
{
    // Zeroed first, so fields of the engine's record beyond the four set here go down as 0. H is
    // the codec's own record type, and the setter passed in must match it.
    H h;
    std::memset(&h, 0, sizeof h);
    h.rtpType = param.rtpType;
    h.profile = param.profile;
    h.level = param.level;
    h.sliceMode = param.sliceMode;
    (void)set(encStmNo, &h);
    // The setter's result is not looked at, so the slot is updated and 0 returned in either case.
    kept = h;
    return kOk;
}

// The field bounds in the order they are checked; all compares unsigned.
bool CheckRanges(const VyraVideoEncParam &p)
{
    // The values are held as unsigned, so a negative one turns into a huge number and fails its
    // upper bound. The first bad field ends the check, and the logged i is its place in the table:
    // i=3 is the frame rate.
    struct Bound {
        uint32_t val;
        uint32_t min;
        uint32_t max;
    };
    const Bound table[] = {
        {p.payloadType, 0u, 127u}, {p.width, 120u, 7680u}, {p.height, 90u, 4320u}, {p.frameRate, 1u, 120u},
        {p.bitRate, 10u, 50000u},  {p.stmType, 0u, 2u},    {p.secType, 0u, 3u},    {p.effect, 0u, 2u},
    };
    for (size_t i = 0; i < sizeof table / sizeof table[0]; ++i) {
        const Bound &b = table[i];
        if (b.val < b.min || b.val > b.max) {
            VM_LOG_ERR("i=%d, val=%d, min=%d, max=%d", static_cast<int>(i), static_cast<int>(b.val),
                       static_cast<int>(b.min), static_cast<int>(b.max));
            return false;
        }
    }
    // H.263 has a narrower bit-rate range than the table: 12 passes the table's 10 to 50000 but
    // fails the 16 to 8000 here. This case has no log line of its own; the caller logs the whole
    // record.
    return p.codecType != kH263 || (p.bitRate >= 16u && p.bitRate <= 8000u);
}

bool CheckH264Param(const H26xInfo &h)
{
    if (h.rtpType > 2 || static_cast<int32_t>(h.level) > 15 || h.sliceMode > 2u) {
        VM_LOG_ERR("CheckH264Param failed! invallid rtpType[%d] level[%d] sliceMode[%u]", h.rtpType,
                   static_cast<int>(h.level), h.sliceMode);
        return false;
    }
    if (h.profile != 66 && h.profile != 77 && h.profile != 100) {
        VM_LOG_ERR("CheckH264Param failed! invallid profile[%d]", h.profile);
        return false;
    }
    return true;
}

bool CheckH265Param(const H26xInfo &h)
{
    if (h.rtpType >= 2 || h.profile >= 4 || static_cast<int32_t>(h.level) >= 27 || h.sliceMode >= 3u) {
        VM_LOG_ERR("CheckH265Param failed! invallid rtpType[%d] profile[%d] level[%d] sliceMode[%u]", h.rtpType,
                   h.profile, static_cast<int>(h.level), h.sliceMode);
        return false;
    }
    return true;
}

// H.263 and MJPEG pass without a look at their codec bytes; the H.263 format is checked later by
// its setter. Numbers above MJPEG would pass the default case too, so the caller must turn them
// away first.
bool CheckEncoderTypeParam(const VyraVideoEncParam &p)
{
    switch (p.codecType) {
    case kH264Soft:
    case kH264Hard:
        return CheckH264Param(ProtocolInfo<H26xInfo>(p));
    case kH265Soft:
    case kH265Hard:
        return CheckH265Param(ProtocolInfo<H26xInfo>(p));
    case kSvc:
        VM_LOG_ERR("Do not support VYRA_VIDEO_ENC_SVC_SW type");
        return false;
    default:
        return true;
    }
}

bool CheckEncParamIsCorrect(const VyraVideoEncParam &p)
{
    // The checks run from general to codec-specific and stop at the first failure, so the codec
    // bytes are not interpreted for an unknown codec type. The closing log line lists the general
    // fields whichever check failed.
    bool ok = CheckRanges(p);
    if (ok && p.codecType > kMjpeg) {
        VM_LOG_ERR("codecType[%u] is not an encoder type", p.codecType);
        ok = false;
    }
    ok = ok && CheckEncoderTypeParam(p);
    if (!ok) {
        VM_LOG_ERR("CheckEncParamIsCorrect error,pt=%u, w=%u, h=%u, fr=%u, br=%u, stmType=%d, secType=%d, effect=%d",
                   p.payloadType, p.width, p.height, p.frameRate, p.bitRate, static_cast<int>(p.stmType),
                   static_cast<int>(p.secType), static_cast<int>(p.effect));
    }
    return ok;
}

}  // namespace

JbxvMcEncCalls &JbxvMcSeamEncCalls()
{
    return g_calls;
}

// Zeroing makes each slot a stream that is neither created nor started. The loop relies on
// VideoEncSlotOf knowing each number of the range, since the pointer is used without a test.
void JbxvMcSeamResetEncSlots()
{
    for (uint32_t n = VIDEO_ENC_STM_FIRST; n < VIDEO_ENC_STM_FIRST + VIDEO_ENC_SLOT_NUM; ++n) {
        VideoEncSlot *slot = VideoEncSlotOf(n);
        std::memset(slot, 0, sizeof *slot);
        slot->inEngine = 100u;
    }
}

// The pointer must be valid, as it is written on every path: 0 when no encoder is free, else the
// number that the conference gave out.
uint32_t VideoServer::VyraVideoEncoderCreate(uint32_t *encStmNo)
{
    uint32_t n = 0u;
    if (CallCreate(&n) != 0u) {
        VM_LOG_ERR("Create encoder failed, VYRA_VIDEO_ENCODER_ALL_BUSY!");
        *encStmNo = 0u;
        return kAllBusy;
    }
    *encStmNo = n;
    VideoEncSlot *slot = VideoEncSlotOf(n);
    if (slot == nullptr) {
        VM_LOG_ERR("Create encoder failed, VYRA_VIDEO_INVALID_ENC_STM_NO!");
        return kBadStmNo;
    }
    // State 1 is what CreatedSlot looks for, so from here on the other calls accept the stream.
    // The zeroed count makes the next two parameter records the first two again, and the zeroed
    // size stops GetStatus from reporting that of an earlier stream.
    slot->state = 1u;
    slot->setParamCount = 0u;
    slot->realWidth = 0u;
    slot->realHeight = 0u;
    VM_LOG_INFO("Encoder Create succ StmNo[%u]", n);
    return kOk;
}

uint32_t VideoServer::VyraVideoEncoderDelete(uint32_t encStmNo)
{
    VideoEncSlot *slot = nullptr;
    const uint32_t rc = CreatedSlot(encStmNo, &slot);
    if (rc != kOk) {
        return rc;
    }
    // The conference goes first. If it refuses, the slot stays as it was and the client can try
    // the delete again.
    if (JBX_V_Encoder_Delete(encStmNo) != 0u) {
        VM_LOG_ERR("delete enc stm[%u] fail", encStmNo);
        return kFailed;
    }
    slot->state = 0u;
    // The flag is accessed atomically wherever this code touches it after a create. Relaxed order
    // is enough for the value of the flag itself but orders no other field of the slot.
    __atomic_store_n(&slot->started, 0u, __ATOMIC_RELAXED);
    slot->setParamCount = 0u;
    slot->realWidth = 0u;
    slot->realHeight = 0u;
    return kOk;
}

uint32_t VideoServer::VyraVideoEncoderSetParam(uint32_t encStmNo, const VyraVideoEncParam *param)
{
    // With the shield on, the call reports success before it looks at anything, so even a null
    // record or an unknown stream number gives 0 and the engine keeps its settings.
    if (JBXV_GetEncParamShield() != 0u) {
        VM_LOG_WARN("%s is Invalid!", "g_encParamShield");
        return kOk;
    }
    if (param == nullptr) {
        VM_LOG_ERR("%s is NULL!", "encParam");
        return kBadParam;
    }
    VideoEncSlot *slot = nullptr;
    const uint32_t rc = CreatedSlot(encStmNo, &slot);
    if (rc != kOk) {
        VM_LOG_ERR("CheckEncStmNoUseState error");
        return rc;
    }
    // The first two records after a create are kept by VIO as they came, checked or not.
    slot->setParamCount++;
    // The count goes up before the check, so refused records use up the two places. If the first
    // is refused and the second accepted, VIO gets both, and a third is not recorded.
    if (slot->setParamCount == 1u || slot->setParamCount == 2u) {
        VyraVideoRecordEncParam(static_cast<uint16_t>(encStmNo), param);
    }
    if (!CheckEncParamIsCorrect(*param)) {
        return kBadParam;
    }
    // The general parameters go down first, then the pre-processing, then the codec-specific part.
    // A failure on the way returns at once and does not undo the steps already taken.
    JBX_V_ENC_PARAMS converted;
    std::memset(&converted, 0, sizeof converted);
    (void)VideoSetEncParam(param, &converted);
    const uint32_t setRc = g_calls.setParams != nullptr ? g_calls.setParams(encStmNo, &converted)
                                                        : JBX_V_Encoder_SetParams(encStmNo, &converted);
    if (setRc != 0u) {
        VM_LOG_ERR("JBX_V_Encoder_SetParams fail");
        return kFailed;
    }
    JBX_V_PRE_PROCESS_PARAMS pre{0u, 0u, 0u};
    if (JBX_V_Encoder_SetPreProcessParams(encStmNo, &pre) != 0u) {
        VM_LOG_ERR("JBX_V_Encoder_SetPreProcessParams fail");
        return kFailed;
    }
    // The slot's copy changes once both engine calls have succeeded, so after a refusal it still
    // holds the last accepted set.
    slot->engine = converted;
    uint32_t result = kOk;
    switch (param->codecType) {
    case kH264Soft:
    case kH264Hard: {
        const H26xInfo h = ProtocolInfo<H26xInfo>(*param);
        VyraVideoH26xParam v{};
        std::memcpy(&v, &h, sizeof v);
        result = JbxvEncoderSetH264Param(encStmNo, &v);
        break;
    }
    case kH265Soft:
    case kH265Hard: {
        H26xInfo h = ProtocolInfo<H26xInfo>(*param);
        // The client's profile is replaced by 1 for H.265. A record with profile 3 passes the
        // check above, and the setter then gets 1.
        h.profile = 1;
        VyraVideoH26xParam v{};
        std::memcpy(&v, &h, sizeof v);
        result = JbxvEncoderSetH265Param(encStmNo, &v);
        break;
    }
    case kH263: {
        const H263Info h = ProtocolInfo<H263Info>(*param);
        VyraVideoH263Param v{};
        v.multiGobMode = h.multiGobMode;
        v.auxFmt = h.h263AuxFmt;
        result = JbxvEncoderSetH263Param(encStmNo, &v);
        break;
    }
    // MJPEG ends up here: it has no codec-specific setter, and the result stays 0.
    default:
        break;
    }
    VM_LOG_INFO("VyraVideoEncoderSetParam success, encStmNo[%u]", encStmNo);
    return result;
}

// Can be called on its own, so it looks up the slot and checks again. It tests the RTP type and
// the profile; the limits on level and slice mode are in CheckH264Param, on the path through the
// full parameter record.
uint32_t JbxvEncoderSetH264Param(uint32_t encStmNo, const VyraVideoH26xParam *param)
{
    VideoEncSlot *slot = nullptr;
    const uint32_t rc = CreatedSlotWith(encStmNo, param, "h264Param", &slot);
    if (rc != kOk) {
        return rc;
    }
    const auto rtpType = static_cast<int32_t>(param->rtpType);
    const auto profile = static_cast<int32_t>(param->profile);
    if (rtpType > 2 || (profile != 66 && profile != 77 && profile != 100)) {
        return kBadParam;
    }
    return StoreH26x(encStmNo, *param, JBX_V_Encoder_SetH264Params, slot->h264);
}

uint32_t JbxvEncoderSetH265Param(uint32_t encStmNo, const VyraVideoH26xParam *param)
{
    VideoEncSlot *slot = nullptr;
    const uint32_t rc = CreatedSlotWith(encStmNo, param, "h265Param", &slot);
    if (rc != kOk) {
        return rc;
    }
    if (static_cast<int32_t>(param->rtpType) > 1 || static_cast<int32_t>(param->profile) > 3) {
        return kBadParam;
    }
    return StoreH26x(encStmNo, *param, JBX_V_Encoder_SetH265Params, slot->h265);
}

uint32_t JbxvEncoderSetH263Param(uint32_t encStmNo, const VyraVideoH263Param *param)
{
    VideoEncSlot *slot = nullptr;
    const uint32_t rc = CreatedSlotWith(encStmNo, param, "h263Param", &slot);
    if (rc != kOk) {
        return rc;
    }
    // This is the one check of the H.263 format. On the path through VyraVideoEncoderSetParam it
    // comes after the general parameters were set, so a format of 3 returns 2 with those already
    // in force.
    if (param->auxFmt > 2) {
        return kBadParam;
    }
    JBX_V_H263_PARAMS h;
    std::memset(&h, 0, sizeof h);
    h.multiGobMode = param->multiGobMode;
    h.h263AuxFmt = param->auxFmt;
    (void)JBX_V_Encoder_SetH263Params(encStmNo, &h);
    slot->h263 = h;
    return kOk;
}

// Reads the values back from the conference, not from the slot, so it shows what the engine holds.
// The caller's record is cleared and filled after the general read has succeeded; before that, a
// failure leaves it untouched.
uint32_t VideoServer::VyraVideoEncoderGetParam(uint32_t encStmNo, VyraVideoEncParam *param)
{
    if (VideoEncSlotOf(encStmNo) == nullptr) {
        VM_LOG_ERR("encStmNo[%u] is invalid", encStmNo);
        return kBadStmNo;
    }
    if (param == nullptr) {
        VM_LOG_ERR("encParam is nullptr");
        return kBadParam;
    }
    VideoEncSlot *slot = nullptr;
    const uint32_t rc = CreatedSlot(encStmNo, &slot);
    if (rc != kOk) {
        return rc;
    }
    JBX_V_ENC_PARAMS eng;
    std::memset(&eng, 0, sizeof eng);
    if (JBX_V_Encoder_GetParams(encStmNo, &eng) != 0u) {
        VM_LOG_ERR("Get encoderparams failed!");
        return kFailed;
    }
    std::memset(param, 0, sizeof *param);
    param->codecType = eng.eCodecType;
    param->payloadType = eng.uiPayloadType;
    param->width = eng.uiWidth;
    param->height = eng.uiHeight;
    param->bitRate = eng.BitRate;
    param->effect = eng.eEffectPriority;
    // A frame rate that is no number or out of the unsigned range reads as 0.
    const float fr = eng.fFrameRate;
    // Converting a float outside the target's range is undefined in C++, so the range is tested
    // first. 29.97 becomes 29; a NaN fails both compares and gives 0.
    param->frameRate = (fr >= 0.0f && fr < 4294967296.0f) ? static_cast<uint32_t>(fr) : 0u;
    param->isSvc = eng.bIsSvc != 0u ? 1u : 0u;
    param->secType = VideoSwitchSecTypeToVyra(eng.AntiPktLoss);
    VideoSwitchStrmType(eng.StmType, &param->stmType);
    // The codec getters take the address of the stream number. Their results are not looked at;
    // each record starts zeroed, so a getter that writes nothing reads back as zeros.
    const uint32_t handle = encStmNo;
    switch (eng.eCodecType) {
    case kH263: {
        JBX_V_H263_PARAMS h{};
        (void)JBX_V_Encoder_GetH263Params(&handle, &h);
        H263Info info{};
        info.multiGobMode = h.multiGobMode;
        info.h263AuxFmt = h.h263AuxFmt;
        SetProtocolInfo(*param, info);
        break;
    }
    case kH264Soft:
    case kH264Hard: {
        JBX_V_H264_PARAMS h{};
        (void)JBX_V_Encoder_GetH264Params(&handle, &h);
        const H26xInfo info{static_cast<int32_t>(h.rtpType), static_cast<int32_t>(h.profile), h.level, h.sliceMode};
        SetProtocolInfo(*param, info);
        break;
    }
    case kH265Soft:
    case kH265Hard: {
        JBX_V_H265_PARAMS h{};
        (void)JBX_V_Encoder_GetH265Params(&handle, &h);
        const H26xInfo info{static_cast<int32_t>(h.rtpType), static_cast<int32_t>(h.profile), h.level, h.sliceMode};
        SetProtocolInfo(*param, info);
        break;
    }
    default:
        break;
    }
    return kOk;
}

uint32_t VideoServer::VyraVideoEncoderForceKeyFrame(uint32_t encStmNo)
{
    VideoEncSlot *slot = nullptr;
    const uint32_t rc = CreatedSlot(encStmNo, &slot);
    if (rc != kOk) {
        return rc;
    }
    // A created stream that was not started gives 8, the same result as one that was not created;
    // the log lines tell them apart.
    if (__atomic_load_n(&slot->started, __ATOMIC_RELAXED) != 1u) {
        VM_LOG_ERR("EncoderForceKeyFrame fail, encStmNo[%u] is not start", encStmNo);
        return kBadState;
    }
    if (JBX_V_Encoder_ForceKeyFrame(&encStmNo) != 0u) {
        VM_LOG_ERR("EncoderForceKeyFrame fail, encStmNo[%u]", encStmNo);
        return kFailed;
    }
    return kOk;
}

uint32_t VideoServer::VyraVideoEncoderSetQueHandle(uint32_t encStmNo, uint32_t queHandle)
{
    VideoEncSlot *slot = nullptr;
    const uint32_t rc = CreatedSlot(encStmNo, &slot);
    if (rc != kOk) {
        return rc;
    }
    // Kept even when the conference refuses it.
    slot->queueHandle = queHandle;
    if (JBX_V_Encoder_SetQueHandle(encStmNo, queHandle) != 0u) {
        VM_LOG_ERR("Encoder set quehandle failed");
        return kFailed;
    }
    return kOk;
}

uint32_t VideoServer::VyraVideoEncoderStart(uint32_t encStmNo)
{
    VideoEncSlot *slot = nullptr;
    const uint32_t rc = CreatedSlot(encStmNo, &slot);
    if (rc != kOk) {
        return rc;
    }
    // The start goes through VIO, while the stop goes to the conference. The flag is set after VIO
    // has accepted, so key frames are refused until then.
    if (VIO_SetEncStart(encStmNo) != 0) {
        VM_LOG_ERR("Encoder Start Failed, encStmNo[%u]", encStmNo);
        return kFailed;
    }
    __atomic_store_n(&slot->started, 1u, __ATOMIC_RELAXED);
    return kOk;
}

uint32_t VideoServer::VyraVideoEncoderStop(uint32_t encStmNo)
{
    VideoEncSlot *slot = nullptr;
    const uint32_t rc = CreatedSlot(encStmNo, &slot);
    if (rc != kOk) {
        return rc;
    }
    // A stop is passed on whether or not the stream was started. If it fails, the flag stays as it
    // was, so a running stream still takes key-frame requests.
    if (JBX_V_Encoder_Stop(encStmNo) != 0u) {
        VM_LOG_ERR("Encoder Stop Fail, encStmNo[%u]", encStmNo);
        return kFailed;
    }
    __atomic_store_n(&slot->started, 0u, __ATOMIC_RELAXED);
    return kOk;
}

uint32_t VideoServer::VyraVideoEncoderSetFecParam(uint32_t encStmNo, const VyraVideoFecParam *fec)
{
    VideoEncSlot *slot = nullptr;
    const uint32_t rc = CreatedSlotWith(encStmNo, fec, "fecParam", &slot);
    if (rc != kOk) {
        return rc;
    }
    JBX_V_FEC_PARAMS p;
    std::memset(&p, 0, sizeof p);
    p.fLossRate = fec->lossRate;
    p.constLostNum = fec->constLostNum;
    // The client's record has no say in this field; it goes down as 0 for each stream.
    p.bMultiFrm = 0u;
    if (JBX_V_Encoder_SetFecParams(encStmNo, &p) != 0u) {
        VM_LOG_ERR("Set Encoder FecParam fail, encStmNo[%u]", encStmNo);
        return kFailed;
    }
    return kOk;
}

uint32_t VideoServer::VyraVideoEncoderModifyFrameRate(uint32_t encStmNo, uint32_t frameRate)
{
    VideoEncSlot *slot = nullptr;
    const uint32_t rc = CreatedSlot(encStmNo, &slot);
    if (rc != kOk) {
        return rc;
    }
    // Takes 1 to 120 and the special value 255; so 0, 121 and 256 give 2 without reaching the
    // conference.
    if (frameRate == 0u || (frameRate > kMaxFrameRate && frameRate != kFrameRateKeep)) {
        VM_LOG_ERR("frameRate[%u] is invalid", frameRate);
        return kBadParam;
    }
    if (JBX_V_Encoder_ModifyFR(encStmNo, frameRate) != 0u) {
        VM_LOG_ERR("Modify encoder frame rate fail, encStmNo[%u] frameRate[%u]", encStmNo, frameRate);
        return kFailed;
    }
    // Keeps the slot's engine record in step with the change, which did not pass through
    // VyraVideoEncoderSetParam. It is done after the conference has accepted the new rate.
    slot->engine.fFrameRate = static_cast<float>(frameRate);
    return kOk;
}

uint32_t VideoServer::VyraVideoEncoderGetStatus(uint32_t encStmNo, VyraVideoEncStatus *status)
{
    VideoEncSlot *slot = nullptr;
    const uint32_t rc = KnownSlotWith(encStmNo, status, "encStatus", &slot);
    if (rc != kOk) {
        return rc;
    }
    JBX_V_ENC_STATISTICS stat;
    std::memset(&stat, 0, sizeof stat);
    if (JBX_V_Encoder_GetStatistics(&encStmNo, &stat) != 0u) {
        VM_LOG_ERR("Get encoder statistics fail, encStmNo[%u]", encStmNo);
        return kFailed;
    }
    // A size stored in the slot takes the place of the one from the statistics, but only when both
    // sides are set. With width 1920 and height 0 the engine's pair is kept, so the two never come
    // from different sources.
    if (slot->realWidth != 0u && slot->realHeight != 0u) {
        stat.RealWidth = slot->realWidth;
        stat.RealHeight = slot->realHeight;
    }
    VyraVideoEncParam param;
    std::memset(&param, 0, sizeof param);
    if (VyraVideoEncoderGetParam(encStmNo, &param) != kOk) {
        VM_LOG_ERR("Get encoder param fail, encStmNo[%u]", encStmNo);
    }
    std::memset(status, 0, sizeof *status);
    status->reserved0 = stat.reserved0;
    status->width = stat.RealWidth;
    status->height = stat.RealHeight;
    status->frameRate = stat.RealFR;
    status->bitRate = stat.RealBR;
    // For H.264 and H.265 the codec field carries the profile. Other codecs leave the family and
    // that field at the 0 of the clearing above.
    const H26xInfo info = ProtocolInfo<H26xInfo>(param);
    if (param.codecType == kH264Soft || param.codecType == kH264Hard) {
        status->codecFamily = 1u;
        status->codecInfo = static_cast<uint32_t>(info.profile);
    } else if (param.codecType == kH265Soft || param.codecType == kH265Hard) {
        status->codecFamily = 2u;
        status->codecInfo = static_cast<uint32_t>(info.profile);
    }
    return kOk;
}

uint32_t VideoServer::VyraVideoEncoderGetStatusInfos(uint32_t count, void *body, uint32_t bodyLen)
{
    // The count is limited before it is used in the product below, which keeps count times entry
    // length small enough not to wrap. A count of 0 succeeds but still needs a body pointer.
    if (count > VIDEO_ENC_SLOT_NUM) {
        VM_LOG_ERR("error encStmCount[%u]", count);
        return kBadCount;
    }
    if (body == nullptr) {
        VM_LOG_ERR("%s is NULL!", "encStatus");
        return kBadParam;
    }
    if (bodyLen < count * VYRA_VIDEO_STATUS_ENTRY_LEN) {
        VM_LOG_ERR("length is invalid, len[%u] count[%u]", bodyLen, count);
        return kBadParam;
    }
    auto *entries = static_cast<uint8_t *>(body);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t *entry = entries + i * VYRA_VIDEO_STATUS_ENTRY_LEN;
        uint32_t n = 0u;
        // Each entry starts with the stream number the client asks about, and the status is
        // written right behind it. Both are moved with memcpy because the body is plain bytes and
        // need not be aligned.
        std::memcpy(&n, entry, sizeof n);
        VyraVideoEncStatus status;
        // A failed stream does not end the request: its entry keeps the bytes the client sent and
        // the next one is tried. The overall result is still 0, so the client has to look at the
        // entries themselves.
        if (VyraVideoEncoderGetStatus(n, &status) == kOk) {
            std::memcpy(entry + sizeof n, &status, sizeof status);
        }
    }
    return kOk;
}

uint32_t VideoServer::VyraVideoEncoderGetChrStatistics(uint32_t encStmNo, VyraVideoEncChrStatistics *chr)
{
    VideoEncSlot *slot = nullptr;
    const uint32_t rc = KnownSlotWith(encStmNo, chr, "encChrStatistics", &slot);
    if (rc != kOk) {
        return rc;
    }
    JBX_V_ENC_CHR_STATISTICS stat;
    std::memset(&stat, 0, sizeof stat);
    if (JBX_V_Encoder_GetChrStatistics(&encStmNo, &stat) != 0u) {
        VM_LOG_ERR("Get encoder chr statistics fail, encStmNo[%u]", encStmNo);
        return kFailed;
    }
    return VideoSwitchEncChrStatistics(&stat, chr);
}

uint32_t VideoServer::VyraVideoEncoderSetParamEx(uint32_t encStmNo, const VyraVideoEncParamEx *ex)
{
    // The argument comes first here and in VyraVideoEncoderGetParamEx: a null record for an
    // unknown stream gives 2, not 11.
    if (ex == nullptr) {
        VM_LOG_ERR("%s is NULL!", "encParamEx");
        return kBadParam;
    }
    VideoEncSlot *slot = nullptr;
    const uint32_t rc = CreatedSlot(encStmNo, &slot);
    if (rc != kOk) {
        VM_LOG_ERR("CheckEncStmNoUseState error");
        return rc;
    }
    JBX_V_ENC_PARAMS_EX p;
    std::memset(&p, 0, sizeof p);
    p.uiTotalBitrate = ex->lineBdw;
    p.ulRtpFlowCtrlMode = ex->FlowCtrlMode;
    p.frAdaptMode = ex->enSurperFr;
    p.adaptMode = ex->adaptMode;
    p.isAuxDelay = ex->enAuxDelay;
    p.enableSkipFrame = ex->SkipFrame;
    const uint32_t ret = JBX_V_Encoder_SetParamsEx(encStmNo, &p);
    if (ret != 0u) {
        VM_LOG_ERR("JBX_V_Encoder_SetParamsEx failed![%d]", static_cast<int>(ret));
    }
    // The conference's own code is returned unchanged, while VyraVideoEncoderGetParamEx turns any
    // failure into 1.
    return ret;
}

uint32_t VideoServer::VyraVideoEncoderGetParamEx(uint32_t encStmNo, VyraVideoEncParamEx *ex)
{
    if (ex == nullptr) {
        VM_LOG_ERR("%s is NULL!", "encParamEx");
        return kBadParam;
    }
    VideoEncSlot *slot = nullptr;
    const uint32_t rc = CreatedSlot(encStmNo, &slot);
    if (rc != kOk) {
        return rc;
    }
    JBX_V_ENC_PARAMS_EX p;
    std::memset(&p, 0, sizeof p);
    const uint32_t ret = JBX_V_Encoder_GetParamsEx(encStmNo, &p);
    if (ret != 0u) {
        VM_LOG_ERR("JBX_V_Encoder_GetParamsEx failed![%d]", static_cast<int>(ret));
        return kFailed;
    }
    ex->lineBdw = p.uiTotalBitrate;
    ex->FlowCtrlMode = p.ulRtpFlowCtrlMode;
    // Reduced to 0 or 1 for the client: an engine value of 3 reads back as 1. The other fields are
    // copied as they are.
    ex->enSurperFr = p.frAdaptMode != 0u ? 1u : 0u;
    ex->adaptMode = p.adaptMode;
    ex->enAuxDelay = p.isAuxDelay;
    ex->SkipFrame = p.enableSkipFrame;
    return kOk;
}
