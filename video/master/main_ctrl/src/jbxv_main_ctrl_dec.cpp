// The client's decoder requests: create, delete, parameters, the window and queue of a decoder
// stream, start (VIO opens its output port), stop (the engine pauses it), status and statistics;
// the image check and the decoders' discard mode from the pictures the outputs show. The engine
// work goes through the conference media control's decoder calls. VCTL only.
#include <cstring>

#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "vyra_video_conf.h"
#include "vyra_video_vio.h"

namespace {

constexpr uint32_t kDecParamLen = sizeof(VyraVideoDecParam);
constexpr uint32_t kDecParamExLen = sizeof(VyraVideoDecParamEx);
constexpr uint32_t kDecParamExFlagOffset = 4u;
constexpr uint32_t kStatusEntryLen = 32u;
constexpr uint32_t kCodecSvcSw = 10u;
constexpr uint32_t kOutEngines = 65u;
constexpr uint32_t kDiscardEngines = 8u;

static_assert(sizeof(VyraVideoDecParam) == kDecParamLen, "decoder parameters on the wire");
static_assert(sizeof(VyraVideoDecStatus) == 28u, "decoder status on the wire");

JbxvMcDecCalls g_dec{};
uint32_t g_outPicCount[kOutEngines] = {};

// The conference media control's decoder calls, each through the test's double when one is
// installed. The client's 8-byte window record {u32 handle, u8 flag, 3 bytes padding} becomes
// the conference's record, whose handle is pointer-wide.
uint32_t DecCreate(uint32_t *decStmNo)
{
    return g_dec.create != nullptr ? g_dec.create(decStmNo, 1u) : JBX_V_Decoder_Create(decStmNo, 1u);
}

uint32_t DecDelete(uint32_t decStmNo)
{
    return g_dec.remove != nullptr ? g_dec.remove(decStmNo) : JBX_V_Decoder_Delete(decStmNo);
}

uint32_t DecSetParams(uint32_t decStmNo, const JBX_V_DEC_PARAMS *params)
{
    return g_dec.setParams != nullptr ? g_dec.setParams(decStmNo, params) : JBX_V_Decoder_SetParams(decStmNo, params);
}

uint32_t DecSetParamsEx(uint32_t decStmNo, const uint8_t *ex)
{
    if (g_dec.setParamsEx != nullptr) {
        return g_dec.setParamsEx(decStmNo, ex);
    }
    uint32_t win = 0u;
    std::memcpy(&win, ex, sizeof win);
    JBX_V_DEC_PARAMS_EX converted;
    std::memset(&converted, 0, sizeof converted);
    converted.winHandle = win;
    converted.isSupportWindowOutput = ex[kDecParamExFlagOffset];
    return JBX_V_Decoder_SetParamsEx(decStmNo, &converted);
}

uint32_t DecSetQueHandle(uint32_t decStmNo, uint32_t queHandle)
{
    return g_dec.setQueHandle != nullptr ? g_dec.setQueHandle(decStmNo, queHandle)
                                         : JBX_V_Decoder_SetQueHandle(decStmNo, queHandle);
}

uint32_t DecGetParams(uint32_t *decStmNo, JBX_V_DEC_PARAMS *params)
{
    return g_dec.getParams != nullptr ? g_dec.getParams(decStmNo, params) : JBX_V_Decoder_GetParams(decStmNo, params);
}

uint32_t DecPause(uint32_t decStmNo)
{
    return g_dec.pause != nullptr ? g_dec.pause(decStmNo) : JBX_V_Decoder_Pause(decStmNo);
}

uint32_t DecRecvStatistics(uint32_t *decStmNo, JBX_V_DEC_RECV_STATISTICS *stat)
{
    return g_dec.recvStatistics != nullptr ? g_dec.recvStatistics(decStmNo, stat)
                                           : JBX_V_Decoder_GetRecvStatistics(decStmNo, stat);
}

uint32_t DecChrStatistics(uint32_t *decStmNo, JBX_V_DEC_CHR_STATISTICS *chr)
{
    return g_dec.chrStatistics != nullptr ? g_dec.chrStatistics(decStmNo, chr)
                                          : JBX_V_Decoder_GetChrStatistics(decStmNo, chr);
}

void Reply(TagMsgBlock *msg, uint32_t result, const void *data, uint32_t len)
{
    VyraVideoNorthMsgHeader reply;
    std::memset(&reply, 0, sizeof reply);
    reply.uwSubMsgID = static_cast<uint16_t>(result);
    VideoSyncMsgResponse(msg, &reply, len != 0u ? data : nullptr, len);
}

void ReplyIfSync(TagMsgBlock *msg, uint32_t result)
{
    if (JbxvMcIsSync(msg)) {
        JbxvMcReplyResult(msg, result);
    }
}

// The number and state checks every request but create starts with: 0, 12 or 8.
uint32_t CheckSlot(uint32_t decStmNo)
{
    VideoDecSlot *slot = VideoDecSlotOf(decStmNo);
    if (slot == nullptr) {
        VM_LOG_ERR("decStmNo[%u] out of range", decStmNo);
        return 12u;
    }
    if (slot->state != 1u) {
        VM_LOG_ERR("decStmNo[%u] state[%d]", decStmNo, static_cast<int>(slot->state));
        return 8u;
    }
    return 0u;
}

}  // namespace

JbxvMcDecCalls &JbxvMcSeamDecCalls()
{
    return g_dec;
}

void JbxvMcSeamResetDecSlots()
{
    for (uint32_t i = 0; i < VIDEO_DEC_SLOT_NUM; ++i) {
        std::memset(VideoDecSlotOf(i), 0, sizeof(VideoDecSlot));
    }
    std::memset(g_outPicCount, 0, sizeof g_outPicCount);
}

uint32_t VideoServer::VyraVideoDecoderCreate(uint32_t *decStmNo)
{
    *decStmNo = 0u;
    const uint32_t rc = DecCreate(decStmNo);
    VideoDecSlot *slot = rc == 0u ? VideoDecSlotOf(*decStmNo) : nullptr;
    if (slot == nullptr) {
        VM_LOG_ERR("video VyraVideoDecoderCreate failed, ret[%d]", static_cast<int>(rc));
        *decStmNo = 0u;
        return 10u;
    }
    slot->state = 1u;
    VM_LOG_INFO("VyraVideoDecoderCreate success, decStmNo[%u]", *decStmNo);
    return 0u;
}

uint32_t VideoServer::VyraVideoDecoderDelete(uint32_t decStmNo)
{
    const uint32_t chk = CheckSlot(decStmNo);
    if (chk != 0u) {
        return chk;
    }
    (void)VIO_CloseDecPort(decStmNo);
    (void)DecDelete(decStmNo);
    VideoDecSlotOf(decStmNo)->state = 0u;
    return 0u;
}

uint32_t VideoServer::VyraVideoDecoderSetParam(uint32_t decStmNo, const VyraVideoDecParam *param)
{
    const uint32_t chk = CheckSlot(decStmNo);
    if (chk != 0u) {
        return chk;
    }
    if (param == nullptr) {
        VM_LOG_ERR("%s is NULL!", "decParam");
        return 2u;
    }
    const bool range = param->payloadType < 128u && param->width >= 120u && param->width <= 7680u &&
                       param->height >= 90u && param->height <= 4320u && param->secType < 4u && param->strmTyp < 3u;
    VM_LOG_INFO("isDecParamRangeCorrect = %d", range ? 1 : 0);
    const bool codec = param->codecType >= 7u && param->codecType <= 13u;
    VM_LOG_INFO("isCodecTypeCorrect = %d", codec ? 1 : 0);
    if (!range || !codec) {
        return 2u;
    }
    if (param->codecType == kCodecSvcSw) {
        VM_LOG_ERR("Do not support VYRA_VIDEO_DEC_SVC_SW type");
        return 2u;
    }
    JBX_V_DEC_PARAMS converted;
    std::memset(&converted, 0, sizeof converted);
    (void)VideoSetDecParam(param, &converted);
    const uint32_t rc = DecSetParams(decStmNo, &converted);
    if (rc != 0u) {
        VM_LOG_ERR("JBX_V_Decoder_SetParams fail!");
        return 1u;
    }
    VideoDecSlotOf(decStmNo)->engine = converted;
    VM_LOG_INFO("VyraVideoDecoderSetParam decNo=%u", decStmNo);
    return 0u;
}

uint32_t VideoServer::VyraVideoDecoderSetParamEx(uint32_t decStmNo, const uint8_t *ex)
{
    const uint32_t chk = CheckSlot(decStmNo);
    if (chk != 0u) {
        return chk;
    }
    const uint32_t rc = DecSetParamsEx(decStmNo, ex);
    if (rc != 0u) {
        VM_LOG_ERR("JBX_V_Decoder_SetParamsEx fail!");
        return 1u;
    }
    uint32_t win = 0u;
    std::memcpy(&win, ex, sizeof win);
    VM_LOG_INFO("setdecoderparamex decNo=%u winHandle=%llu", decStmNo, static_cast<unsigned long long>(win));
    return 0u;
}

uint32_t VideoServer::VyraVideoDecoderSetQueHandle(uint32_t decStmNo, uint32_t queHandle)
{
    const uint32_t chk = CheckSlot(decStmNo);
    if (chk != 0u) {
        return chk;
    }
    VideoDecSlotOf(decStmNo)->queueHandle = queHandle;
    (void)DecSetQueHandle(decStmNo, queHandle);
    return 0u;
}

uint32_t VideoServer::VyraVideoDecoderGetParam(uint32_t decStmNo, VyraVideoDecParam *param)
{
    if (VideoDecSlotOf(decStmNo) == nullptr) {
        return 12u;
    }
    if (param == nullptr) {
        VM_LOG_ERR("decParam is nullptr");
        return 2u;
    }
    const uint32_t chk = CheckSlot(decStmNo);
    if (chk != 0u) {
        return chk;
    }
    JBX_V_DEC_PARAMS eng;
    std::memset(&eng, 0, sizeof eng);
    uint32_t number = decStmNo;
    const uint32_t rc = DecGetParams(&number, &eng);
    if (rc != 0u) {
        VM_LOG_ERR("Get decoder[%d] param failed", static_cast<int>(decStmNo));
        return 1u;
    }
    std::memset(param, 0, sizeof *param);
    (void)VideoGetDecParam(&eng, param);
    param->transType = 0u;
    return 0u;
}

uint32_t VideoServer::VyraVideoDecoderStart(uint32_t decStmNo)
{
    const uint32_t chk = CheckSlot(decStmNo);
    if (chk != 0u) {
        return chk;
    }
    (void)VIO_OpenDecPort(decStmNo);
    return 0u;
}

uint32_t VideoServer::VyraVideoDecoderStop(uint32_t decStmNo)
{
    const uint32_t chk = CheckSlot(decStmNo);
    if (chk != 0u) {
        return chk;
    }
    const uint32_t rc = DecPause(decStmNo);
    if (rc != 0u) {
        VM_LOG_ERR("JBX_V_Decoder_Pause fail!");
        return 1u;
    }
    return 0u;
}

uint32_t VideoServer::VyraVideoDecoderGetStatus(uint32_t decStmNo, VyraVideoDecStatus *status)
{
    if (VideoDecSlotOf(decStmNo) == nullptr) {
        return 12u;
    }
    if (status == nullptr) {
        return 2u;
    }
    const uint32_t chk = CheckSlot(decStmNo);
    if (chk != 0u) {
        return chk;
    }
    JBX_V_DEC_RECV_STATISTICS stat;
    std::memset(&stat, 0, sizeof stat);
    uint32_t number = decStmNo;
    const uint32_t rc = DecRecvStatistics(&number, &stat);
    if (rc != 0u) {
        VM_LOG_ERR("JBX_V_Decoder_GetRecvStatistics fail");
        return 1u;
    }
    (void)VideoSwitchDecStatistics(&stat, status);
    return 0u;
}

uint32_t VideoServer::VyraVideoDecoderGetStatusInfos(uint32_t count, void *body, uint32_t bodyLen)
{
    if (count > VIDEO_DEC_SLOT_NUM) {
        VM_LOG_ERR("error decStmCount");
        return 12u;
    }
    if (body == nullptr || bodyLen / kStatusEntryLen < count) {
        VM_LOG_ERR("length is invalid");
        return 2u;
    }
    auto *entries = static_cast<uint8_t *>(body);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t *entry = entries + i * kStatusEntryLen;
        uint32_t number = 0u;
        std::memcpy(&number, entry, sizeof number);
        VyraVideoDecStatus status;
        std::memset(&status, 0, sizeof status);
        if (VideoServer::VyraVideoDecoderGetStatus(number, &status) == 0u) {
            std::memcpy(entry + 4, &status, sizeof status);
        }
    }
    return 0u;
}

uint32_t VideoServer::VyraVideoDecoderGetChrStatistics(uint32_t decStmNo, VyraVideoDecChrStatistics *chr)
{
    if (VideoDecSlotOf(decStmNo) == nullptr) {
        return 12u;
    }
    if (chr == nullptr) {
        return 2u;
    }
    const uint32_t chk = CheckSlot(decStmNo);
    if (chk != 0u) {
        return chk;
    }
    JBX_V_DEC_CHR_STATISTICS eng;
    std::memset(&eng, 0, sizeof eng);
    uint32_t number = decStmNo;
    const uint32_t rc = DecChrStatistics(&number, &eng);
    if (rc != 0u) {
        return 1u;
    }
    return VideoSwitchDecChrStatistics(&eng, chr);
}

void VyraVideoSetDecDiscardMode(uint32_t outEngNo, uint32_t picNum)
{
    if (outEngNo >= kOutEngines) {
        // The count is kept only for an output engine that exists.
        VM_LOG_ERR("%s (%u) exceeds the limit (%s)!", "outEngNo", outEngNo, "VIO_E_OUT_ENG_INDEX_BUTT");
        return;
    }
    g_outPicCount[outEngNo] = picNum;
    uint32_t mode = 2u;
    for (uint32_t i = 0; i < kDiscardEngines; ++i) {
        const uint32_t n = g_outPicCount[i];
        if (n >= 10u) {
            VM_LOG_INFO("outport %u overlay is gallery mode!picNum[%u]", i, n);
        }
        if (n >= 17u) {
            mode = 1u;
            break;
        }
        if (n >= 10u) {
            mode = 0u;
        }
    }
    if (g_dec.discardMode != nullptr) {
        g_dec.discardMode(mode);
        return;
    }
    JBXV_McDealSetDecodeDiscardMode(mode);
}

// ---- Handlers ----------------------------------------------------------------------------------

void VideoDealDecoderCreate(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    uint32_t number = 0u;
    const uint32_t rc = VideoServer::VyraVideoDecoderCreate(&number);
    Reply(msg, rc, &number, sizeof number);
}

void VideoDealDecoderDelete(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    ReplyIfSync(msg, VideoServer::VyraVideoDecoderDelete(header->ulParam1));
}

void VideoDealDecoderSetParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    if (body == nullptr || bodyLen != kDecParamLen) {
        VM_LOG_ERR("VideoDealDecoderSetParam dataLen=%u, requiredLen=%zu", bodyLen, static_cast<size_t>(kDecParamLen));
        return;
    }
    VyraVideoDecParam param;
    std::memcpy(&param, body, sizeof param);
    ReplyIfSync(msg, VideoServer::VyraVideoDecoderSetParam(header->ulParam1, &param));
}

void VideoDealDecoderSetParamEx(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    if (body == nullptr || bodyLen != kDecParamExLen) {
        VM_LOG_ERR("VideoDealDecoderSetParamEx dataLen=%u, requiredLen=%zu", bodyLen,
                   static_cast<size_t>(kDecParamExLen));
        return;
    }
    uint8_t ex[kDecParamExLen];
    std::memcpy(ex, body, sizeof ex);
    ReplyIfSync(msg, VideoServer::VyraVideoDecoderSetParamEx(header->ulParam1, ex));
}

void VideoDealDecoderSetQueHandle(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    ReplyIfSync(msg, VideoServer::VyraVideoDecoderSetQueHandle(header->ulParam1, header->ulParam2));
}

void VideoDealDecoderGetParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    VyraVideoDecParam param;
    std::memset(&param, 0, sizeof param);
    const uint32_t rc = VideoServer::VyraVideoDecoderGetParam(header->ulParam1, &param);
    Reply(msg, rc, &param, sizeof param);
}

void VideoDealDecoderStart(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    ReplyIfSync(msg, VideoServer::VyraVideoDecoderStart(header->ulParam1));
}

void VideoDealDecoderStop(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    ReplyIfSync(msg, VideoServer::VyraVideoDecoderStop(header->ulParam1));
}

void VideoDealDecoderGetStatus(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    VyraVideoDecStatus status;
    std::memset(&status, 0, sizeof status);
    const uint32_t rc = VideoServer::VyraVideoDecoderGetStatus(header->ulParam1, &status);
    Reply(msg, rc, &status, sizeof status);
}

void VideoDealDecoderGetStatusInfos(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    if (body == nullptr || bodyLen == 0u) {
        VM_TRACE_ERR("%s is NULL!", "data");
        return;
    }
    const uint32_t rc = VideoServer::VyraVideoDecoderGetStatusInfos(header->ulParam1, body, bodyLen);
    Reply(msg, rc, body, bodyLen);
}

void VideoDealDecoderGetChrStatistics(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    VyraVideoDecChrStatistics chr;
    std::memset(&chr, 0, sizeof chr);
    const uint32_t rc = VideoServer::VyraVideoDecoderGetChrStatistics(header->ulParam1, &chr);
    VM_LOG_INFO("response len=%zu, VyraVideoDecChrStatistics len=%zu", sizeof chr, sizeof chr);
    Reply(msg, rc, &chr, sizeof chr);
}

// The image check: the body is the 28-byte requirement followed by the path, which must end
// within the body and hold no line break (a path is never taken from an address of the client).
void VideoDealVerifyImage(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    if (body == nullptr || bodyLen == 0u) {
        VM_TRACE_ERR("%s is NULL!", "data");
        return;
    }
    constexpr uint32_t kRequirementLen = 28u;
    uint32_t rc;
    if (bodyLen <= kRequirementLen) {
        VM_LOG_ERR("%s is NULL!", "filePath");
        rc = 1u;
    } else {
        const char *path = static_cast<const char *>(body) + kRequirementLen;
        const size_t room = bodyLen - kRequirementLen;
        const size_t n = strnlen(path, room);
        if (n >= room || n == 0u || std::memchr(path, '\n', n) != nullptr || std::memchr(path, '\r', n) != nullptr) {
            VM_LOG_ERR("param filePath has unsafe character");
            rc = 2u;
        } else {
            const int r = g_dec.verifyImage != nullptr ? g_dec.verifyImage(path, static_cast<const uint8_t *>(body))
                                                     : VIO_VerifyImage(path, body);
            rc = r != 0 ? 1u : 0u;
        }
    }
    Reply(msg, rc, nullptr, 0u);
}
