// The client's input-port requests: the ports of the device, opening an input engine, its
// capture parameters, its connection to an encoder stream, start, stop, freeze and close. The
// work goes to the input/output logic (task VIO) and the device manager; the main control keeps
// each engine's state and each port's current parameters. VCTL only.
#include <dlfcn.h>

#include <cstring>
#include <vector>

#include "conf_internal.h"
#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "vyra_video_conf.h"
#include "vyra_video_vdm.h"
#include "vyra_video_vdm_interface.h"
#include "vyra_video_vio.h"
#include "vio_overlay.h"
#include "vio_port_params.h"
#include "vio_ports.h"

namespace {

constexpr uint32_t kNoEngine = 100u;
constexpr uint32_t kInParamLen = sizeof(VyraVideoInPortParam);
constexpr uint32_t kVioCallbackLen = sizeof(VyraVideoVioCallbackParam);
constexpr uint32_t kStrategyLen = sizeof(VyraVideoDefreezeStrategy);
constexpr uint32_t kTerminalPc = 200u;
// Where the VIO input record keeps what follows its named fields.
constexpr size_t kRecAdaptMode = 0u;
constexpr size_t kRecPortWord = 4u;
constexpr size_t kRecEngineWord = 8u;
constexpr size_t kRecTestImage = 296u;
constexpr size_t kRecUniqueName = 1320u;
constexpr size_t kTestImageMax = 1023u;
constexpr size_t kUniqueNameMax = 191u;

static_assert(sizeof(VyraVideoInPortParam) == kInParamLen, "input parameters on the wire");
static_assert(sizeof(VIO_S_VI_PORT_PARAM) == 1552u, "input record of the logic");
static_assert(kRecUniqueName + kUniqueNameMax + 1u == sizeof(VIO_S_VI_PORT_PARAM::rest), "input record tail");

JbxvMcViVioCalls g_vio{};

uint32_t Words(const VyraVideoInPortParam &p, size_t off)
{
    uint32_t v = 0u;
    std::memcpy(&v, reinterpret_cast<const uint8_t *>(&p) + off, sizeof v);
    return v;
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

bool EngineOpen(uint32_t engNo)
{
    const VideoInEngine *eng = VideoInEngineAt(engNo);
    if (eng->state != 1u) {
        VM_LOG_ERR("inEngNo[%u] state[%d]", engNo, static_cast<int>(eng->state));
        return false;
    }
    return true;
}

bool EncStreamInRange(uint32_t stm)
{
    return stm >= VIDEO_ENC_STM_FIRST && stm < VIDEO_ENC_STM_FIRST + VIDEO_ENC_SLOT_NUM;
}

bool PcTerminalEnablesPorts()
{
    if (VyraVideoVdmGetTerminalType() != kTerminalPc) {
        return false;
    }
    const uint32_t os = VideoVdmGetSystemOs();
    return os == 4u || os == 6u || os == 7u;
}

// The capture graph library's operation of the name, when it has one.
void *CaptureGraphOperation(const char *name)
{
    if (g_vio.captureGraphSymbol != nullptr) {
        return g_vio.captureGraphSymbol(name);
    }
    return dlsym(RTLD_DEFAULT, name);
}

}  // namespace

JbxvMcViVioCalls &JbxvMcSeamViVio()
{
    return g_vio;
}

bool VyraVideoCheckViParam(uint32_t engNo)
{
    const VideoInPortRecord *rec = VideoInPortRecordAt(engNo);
    const VyraVideoInPortInfo &info = rec->info;
    const uint8_t physic = info.reserved80;
    VM_LOG_INFO("check param: inEngNo[%u] w = %u h = %u fps = %u isPhysic = %d", engNo, info.width, info.height,
                info.frameRate, static_cast<int>(physic));
    return physic == 0u || (info.width != 0u && info.height != 0u && info.frameRate != 0u);
}

uint32_t VideoServer::VyraVideoGetViCount(uint32_t *count)
{
    uint32_t n = 0u;
    for (uint32_t p = 0; p < VIDEO_IN_PORT_NUM; ++p) {
        n += VideoInPortRecordAt(p)->present != 0u ? 1u : 0u;
    }
    VM_TRACE_INFO("Get vi port count[%d]", static_cast<int>(n));
    *count = n;
    return 0u;
}

uint32_t VideoServer::VyraVideoGetViPort(VyraVideoInPortInfo *ports, uint32_t count)
{
    uint32_t filled = 0u;
    for (uint32_t p = 0; p < VIDEO_IN_PORT_NUM && filled < count; ++p) {
        const VideoInPortRecord *rec = VideoInPortRecordAt(p);
        if (rec->present != 0u) {
            ports[filled++] = rec->info;
            VM_TRACE_INFO("viPort[%d], portType[%d]", static_cast<int>(p), static_cast<int>(rec->info.portType));
        }
    }
    return 0u;
}

uint32_t VideoServer::VyraVideoViOpen(uint32_t viPort, uint32_t *inEngNo)
{
    if (viPort >= VIDEO_IN_PORT_NUM) {
        VM_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", "viPort", viPort, "VIO_E_IN_ENG_INDEX_BUTT",
                   VIDEO_IN_PORT_NUM);
        return 3u;
    }
    if (VideoInPortRecordAt(viPort)->present == 0u) {
        VM_LOG_ERR("viPort[%d] is not supported", static_cast<int>(viPort));
        return 3u;
    }
    const uint32_t mapped = VideoGetInEngNoByViPort(viPort, inEngNo);
    if (mapped != 0u) {
        return mapped;
    }
    const int dev = VideoOpenViPort(*inEngNo);
    if (dev != 0) {
        VM_LOG_ERR("Open vi device[%u] failed ret[%d]", *inEngNo, dev);
        return 1u;
    }
    if (VIO_OpenViPort(*inEngNo) != 0) {
        return 1u;
    }
    VM_TRACE_INFO("Open vi port[%u] EngNo[%u]", viPort, *inEngNo);
    return 0u;
}

uint32_t VideoServer::VyraVideoViSetParam(uint32_t inEngNo, const VyraVideoInPortParam *param)
{
    if (inEngNo >= VIDEO_IN_PORT_NUM) {
        VM_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", "inEngNo", inEngNo, "VIO_E_IN_ENG_INDEX_BUTT",
                   VIDEO_IN_PORT_NUM);
        return 3u;
    }
    const uint32_t rotation = Words(*param, 16);
    if ((rotation != 0u && rotation != 90u && rotation != 180u && rotation != 270u) || Words(*param, 20) > 2u ||
        Words(*param, 24) > 1u || Words(*param, 28) > 3u || Words(*param, 32) > 5u || param->adaptMode > 4u) {
        return 2u;
    }
    if (!EngineOpen(inEngNo)) {
        return 7u;
    }
    VideoInPortRecord *rec = VideoInPortRecordAt(inEngNo);
    rec->param = *param;
    VIO_S_VI_PORT_PARAM vio;
    std::memset(&vio, 0, sizeof vio);
    vio.ucVideoPixel = 135u;
    vio.ucFrameRate = static_cast<uint8_t>(rec->info.frameRate & 0xFFu);
    vio.ucInPortMode = 3u;
    vio.uwRotationType = static_cast<uint16_t>(rotation);
    vio.uwWidth = static_cast<uint16_t>(param->width & 0xFFFFu);
    vio.uwHeight = static_cast<uint16_t>(param->height & 0xFFFFu);
    vio.udwColorDepth = Words(*param, 32);
    vio.udwColorSpace = Words(*param, 28);
    vio.bMirror = param->mirror;
    vio.colorGamut = Words(*param, 20);
    vio.dynamicRange = Words(*param, 24);
    vio.rest[kRecAdaptMode] = static_cast<uint8_t>(param->adaptMode & 0xFFu);
    const uint32_t portWord = rec->info.cameraDeviceType;
    const uint32_t engineWord = VideoInEngineAt(inEngNo)->field23;
    std::memcpy(vio.rest + kRecPortWord, &portWord, sizeof portWord);
    std::memcpy(vio.rest + kRecEngineWord, &engineWord, sizeof engineWord);
    const size_t pathLen = strnlen(rec->testImagePath, sizeof rec->testImagePath);
    if (pathLen > kTestImageMax) {
        VM_TRACE_ERR("strncpy_sp testImagefilePath Fail");
    } else {
        std::memcpy(vio.rest + kRecTestImage, rec->testImagePath, pathLen);
    }
    const size_t uniqueLen = strnlen(rec->uniqueName, sizeof rec->uniqueName);
    if (uniqueLen > kUniqueNameMax) {
        VM_TRACE_ERR("strncpy_sp uniqueName Fail");
    } else {
        std::memcpy(vio.rest + kRecUniqueName, rec->uniqueName, uniqueLen);
    }
    const int32_t rc = VIO_SetViParam(inEngNo, &vio);
    VM_TRACE_INFO("Set vi port param, inEngNo[%u] result[%d]", inEngNo, static_cast<int>(rc));
    (void)VideoNotifyVdmSetCamParam(inEngNo, param->mirror, 20);
    return rc == 0 ? 0u : 1u;
}

uint32_t VideoServer::VyraVideoViGetParam(uint32_t inEngNo, VyraVideoInPortParam *param)
{
    if (inEngNo >= VIDEO_IN_PORT_NUM) {
        return 3u;
    }
    if (!EngineOpen(inEngNo)) {
        return 7u;
    }
    *param = VideoInPortRecordAt(inEngNo)->param;
    return 0u;
}

uint32_t VideoServer::VyraVideoViGetQueHandle(uint32_t inEngNo, uint32_t *queHandle)
{
    if (inEngNo < 28u || inEngNo > 30u) {
        VM_LOG_ERR("get queHandle, inEngNo is error, inEngNo[%u]", inEngNo);
        return 3u;
    }
    if (!EngineOpen(inEngNo)) {
        return 7u;
    }
    const int32_t rc = g_vio.getQueHandle != nullptr ? g_vio.getQueHandle(inEngNo, queHandle)
                                                     : VyraVideoLogicCtrlGetQueHandle(inEngNo, queHandle);
    if (rc != 0) {
        VM_LOG_ERR("get queHandle is fail, inEngNo[%u]", inEngNo);
        *queHandle = 0u;
        return 1u;
    }
    VM_LOG_INFO("VyraVideoViGetQueHandle Success, inEngNo[%u], queHandle[%u]", inEngNo, *queHandle);
    return 0u;
}

uint32_t VideoServer::VyraVideoViFreeze(uint32_t inEngNo, bool freeze, const uint8_t *strategies, uint32_t count)
{
    if (!((inEngNo >= 31u && inEngNo <= 34u) || (inEngNo >= 69u && inEngNo <= 96u))) {
        VM_LOG_ERR("EncoderFreeze, inEngNo is error, inEngNo[%u]", inEngNo);
        return 3u;
    }
    if (VideoInEngineAt(inEngNo)->state != 1u) {
        VM_LOG_ERR("EncoderFreeze VideoCheckInPortOpenState inEngNo[%u]", inEngNo);
        return 7u;
    }
    std::vector<uint8_t> list(strategies, strategies + static_cast<size_t>(count) * kStrategyLen);
    int32_t rc;
    if (g_vio.viFreeze != nullptr) {
        rc = g_vio.viFreeze(inEngNo, freeze, list.data(), count);
    } else {
        // The client's records, copied out of the message's bytes into aligned ones.
        std::vector<VyraVideoDefreezeStrategy> records(count);
        if (count != 0u) {
            std::memcpy(records.data(), list.data(), list.size());
        }
        rc = VyraVideoLogicCtrlViFreeze(inEngNo, freeze, records.data(), count);
    }
    if (rc != 0) {
        VM_LOG_ERR("EncoderFreeze is fail, inEngNo[%u]", inEngNo);
        return 1u;
    }
    VM_LOG_INFO("VyraVideoViFreeze Success, inEngNo[%u]", inEngNo);
    return 0u;
}

uint32_t VideoServer::VyraVideoViClose(uint32_t inEngNo)
{
    if (inEngNo >= VIDEO_IN_PORT_NUM) {
        return 3u;
    }
    VideoInEngine *eng = VideoInEngineAt(inEngNo);
    if (eng->state != 1u) {
        return 0u;
    }
    eng->state = 0u;
    (void)VIO_CloseViPort(inEngNo);
    const int rc = VideoCloseViPort(inEngNo);
    VM_LOG_INFO("VyraVideoViClose[%u] ret[%d]", inEngNo, rc);
    return 0u;
}

uint32_t VideoServer::VyraVideoViEnable(uint32_t viPort, bool enable)
{
    if (viPort >= VIDEO_IN_PORT_NUM) {
        return 3u;
    }
    if (VideoInPortRecordAt(viPort)->present == 0u) {
        VM_LOG_ERR("viPort[%u] is not supported", viPort);
        return 3u;
    }
    const int rc = VideoEnableViPort(viPort, enable ? 1u : 0u);
    VM_LOG_INFO("VideoEnableViPort viPort[%u] enable[%d] ret[%d]", viPort, enable ? 1 : 0, rc);
    return 0u;
}

uint32_t VideoServer::VyraVideoViConnect(uint32_t inEngNo, uint32_t encStmNo)
{
    if (inEngNo >= VIDEO_IN_PORT_NUM) {
        VM_LOG_ERR("inEngNo error");
        return 3u;
    }
    if (!EncStreamInRange(encStmNo)) {
        VM_LOG_ERR("encStmNo error");
        return 11u;
    }
    if (!EngineOpen(inEngNo)) {
        return 7u;
    }
    VideoEncSlot *slot = VideoEncSlotOf(encStmNo);
    if (slot->state != 1u) {
        VM_LOG_ERR("encStmNo[%u] state[%d]", encStmNo, static_cast<int>(slot->state));
        return 8u;
    }
    VideoInEngine *eng = VideoInEngineAt(inEngNo);
    if (eng->encStm == encStmNo && slot->inEngine == inEngNo) {
        VM_LOG_INFO("EncStm[%u] has already connected to EngNo[%u]!", encStmNo, inEngNo);
        return 0u;
    }
    if (JBXV_Stm_IsEnabled(encStmNo) != 1u) {
        VM_LOG_ERR("EncStm[%u] is not enable!", encStmNo);
        return 1u;
    }
    const JbxvStmEncInfo *info = JBXV_StmEnc_GetStmInfoPtr(encStmNo);
    if (info == nullptr) {
        VM_LOG_ERR("EncStm[%u] is nullptr!", encStmNo);
        return 1u;
    }
    if (!VyraVideoCheckViParam(inEngNo)) {
        VM_LOG_ERR("check vi param failed!");
        return 2u;
    }
    eng->encStm = encStmNo;
    slot->inEngine = inEngNo;
    if (VIO_SetCaptureConnect(inEngNo, encStmNo, static_cast<uint8_t>(info->udwStreamType)) != 0) {
        VM_LOG_ERR("VIO_SetCaptureConnect failed");
        return 1u;
    }
    VM_LOG_INFO("Set inEngNo[%u] connect to stmNo[%u] succeed", inEngNo, encStmNo);
    return 0u;
}

uint32_t VideoServer::VyraVideoViDisconnect(uint32_t inEngNo, uint32_t encStmNo)
{
    if (inEngNo >= VIDEO_IN_PORT_NUM) {
        return 3u;
    }
    if (!EncStreamInRange(encStmNo)) {
        VM_LOG_ERR("encStmNo error");
        return 11u;
    }
    if (!EngineOpen(inEngNo)) {
        return 7u;
    }
    VideoEncSlot *slot = VideoEncSlotOf(encStmNo);
    if (slot->state != 1u) {
        VM_LOG_ERR("encStmNo[%u] state[%d]", encStmNo, static_cast<int>(slot->state));
        return 8u;
    }
    if (slot->inEngine != inEngNo) {
        VM_LOG_ERR("inEngNo[%u] do not match stmNo[%u]", inEngNo, encStmNo);
        return 2u;
    }
    VideoInEngineAt(inEngNo)->encStm = 0u;
    slot->inEngine = kNoEngine;
    (void)VIO_SetCaptureDisconnect(inEngNo, encStmNo, 1u);
    return 0u;
}

uint32_t VideoServer::VyraVideoViStart(uint32_t inEngNo)
{
    if (inEngNo >= VIDEO_IN_PORT_NUM) {
        return 3u;
    }
    if (!EngineOpen(inEngNo)) {
        return 7u;
    }
    VideoInEngine *eng = VideoInEngineAt(inEngNo);
    if (eng->isStarted == 1u) {
        return 0u;
    }
    if (PcTerminalEnablesPorts()) {
        (void)VideoEnableViPort(inEngNo, 1u);
    }
    const int32_t rc = g_vio.startViPort != nullptr ? g_vio.startViPort(inEngNo) : VIO_LogicCtrlStartViPort(inEngNo);
    if (rc != 0) {
        VM_LOG_ERR("VIO_StartViPort failed");
        return 1u;
    }
    eng->isStarted = 1u;
    return 0u;
}

uint32_t VideoServer::VyraVideoViStop(uint32_t inEngNo)
{
    if (inEngNo >= VIDEO_IN_PORT_NUM) {
        return 3u;
    }
    if (!EngineOpen(inEngNo)) {
        return 7u;
    }
    VideoInEngine *eng = VideoInEngineAt(inEngNo);
    if (eng->isStarted != 1u) {
        return 0u;
    }
    if (PcTerminalEnablesPorts()) {
        (void)VideoEnableViPort(inEngNo, 0u);
    }
    const int32_t rc = g_vio.stopViPort != nullptr ? g_vio.stopViPort(inEngNo) : VIO_LogicCtrlStopViPort(inEngNo);
    if (rc != 0) {
        VM_LOG_ERR("VIO_StopViPort failed");
        return 1u;
    }
    eng->isStarted = 0u;
    VM_LOG_INFO("Stop vi port success, inEngNo=%u", inEngNo);
    return 0u;
}

uint32_t VideoServer::VyraVideoViModifyInput(uint32_t inEngNo, uint32_t encStmNo)
{
    if (inEngNo >= VIDEO_IN_PORT_NUM) {
        return 3u;
    }
    if (!EncStreamInRange(encStmNo)) {
        VM_LOG_ERR("modify input stmNo[%u] error", encStmNo);
        return 11u;
    }
    VideoInEngine *eng = VideoInEngineAt(inEngNo);
    VideoEncSlot *slot = VideoEncSlotOf(encStmNo);
    if (eng->encStm == encStmNo && slot->inEngine == inEngNo) {
        VM_LOG_INFO("EncStm[%u] has already connected to EngNo[%u]!", encStmNo, inEngNo);
        return 0u;
    }
    VyraVideoEncParam param;
    std::memset(&param, 0, sizeof param);
    const uint32_t got = VideoServer::VyraVideoEncoderGetParam(encStmNo, &param);
    if (got != 0u) {
        VM_LOG_ERR("video VyraVideoEncoderGetParam failed");
        return got;
    }
    if (!VyraVideoCheckViParam(inEngNo)) {
        VM_LOG_ERR("vi modify to check vi param failed!");
        return 2u;
    }
    const int32_t rc = VIO_SetStmIn(inEngNo, encStmNo, static_cast<uint8_t>(param.stmType));
    if (rc != 0) {
        VM_LOG_ERR("set stream input failed!");
        return static_cast<uint32_t>(rc);
    }
    eng->encStm = encStmNo;
    slot->inEngine = inEngNo;
    return 0u;
}

// ---- Handlers ----------------------------------------------------------------------------------

void VideoDealGetViCount(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    uint32_t count = 0u;
    const uint32_t rc = VideoServer::VyraVideoGetViCount(&count);
    Reply(msg, rc, &count, sizeof count);
}

void VideoDealGetViPort(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    const uint32_t count = header->ulParam1;
    if (count == 0u || count > VIDEO_IN_PORT_NUM) {
        VM_TRACE_ERR("vi port count error, count=%d", static_cast<int>(count));
        Reply(msg, 2u, nullptr, 0u);
        return;
    }
    std::vector<VyraVideoInPortInfo> ports(count);
    std::memset(ports.data(), 0, ports.size() * sizeof ports[0]);
    const uint32_t rc = VideoServer::VyraVideoGetViPort(ports.data(), count);
    Reply(msg, rc, ports.data(), count * static_cast<uint32_t>(sizeof ports[0]));
}

void VideoDealViOpen(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    uint32_t engNo = kNoEngine;
    if (header->ulParam1 >= VIDEO_IN_PORT_NUM) {
        VM_TRACE_ERR("vi port error");
        Reply(msg, 3u, nullptr, 0u);
        return;
    }
    const uint32_t rc = VideoServer::VyraVideoViOpen(header->ulParam1, &engNo);
    Reply(msg, rc, &engNo, sizeof engNo);
}

void VideoDealViSetParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    if (body == nullptr || bodyLen != kInParamLen) {
        VM_TRACE_ERR("dataLen error, dataLen=%u, requiredLen=%zu", bodyLen, static_cast<size_t>(kInParamLen));
        return;
    }
    VyraVideoInPortParam param;
    std::memcpy(&param, body, sizeof param);
    ReplyIfSync(msg, VideoServer::VyraVideoViSetParam(header->ulParam1, &param));
}

void VideoDealViGetParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    VyraVideoInPortParam param;
    std::memset(&param, 0, sizeof param);
    const uint32_t rc = VideoServer::VyraVideoViGetParam(header->ulParam1, &param);
    Reply(msg, rc, &param, sizeof param);
}

void VideoDealVioSetCallback(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    if (body == nullptr || bodyLen != kVioCallbackLen) {
        VM_TRACE_ERR("dataLen error, dataLen=%u, requiredLen=%zu", bodyLen, static_cast<size_t>(kVioCallbackLen));
        return;
    }
    const uint32_t engNo = header->ulParam1;
    uint32_t rc;
    if (engNo >= VIDEO_IN_PORT_NUM) {
        VM_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", "engNo", engNo, "VIO_E_IN_ENG_INDEX_BUTT",
                   VIDEO_IN_PORT_NUM);
        rc = 3u;
    } else {
        VyraVideoVioCallbackParam param;
        std::memcpy(&param, body, sizeof param);
        const int32_t r =
            g_vio.setCallback != nullptr ? g_vio.setCallback(engNo, &param) : VIO_LogicCtrlSetCallback(engNo, &param);
        rc = r == 0 ? 0u : 1u;
    }
    ReplyIfSync(msg, rc);
}

void VideoDealViReplacePort(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    ReplyIfSync(msg, 0u);
}

void VideoDealViGetQueueHandle(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    uint32_t handle = 0u;
    const uint32_t rc = VideoServer::VyraVideoViGetQueHandle(header->ulParam1, &handle);
    Reply(msg, rc, &handle, sizeof handle);
}

void VideoDealViFreeze(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    if (body == nullptr || bodyLen == 0u) {
        VM_TRACE_ERR("%s is NULL!", "data");
        return;
    }
    if (bodyLen % kStrategyLen != 0u) {
        VM_TRACE_ERR("dataLen error");
        return;
    }
    ReplyIfSync(msg, VideoServer::VyraVideoViFreeze(header->ulParam1, header->ulParam2 != 0u,
                                                    static_cast<const uint8_t *>(body), bodyLen / kStrategyLen));
}

void VideoDealViClose(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    ReplyIfSync(msg, VideoServer::VyraVideoViClose(header->ulParam1));
}

void VideoDealViEnable(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    ReplyIfSync(msg, VideoServer::VyraVideoViEnable(header->ulParam1, true));
}

void VideoDealViDisable(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    ReplyIfSync(msg, VideoServer::VyraVideoViEnable(header->ulParam1, false));
}

void VideoDealViConnect(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    ReplyIfSync(msg, VideoServer::VyraVideoViConnect(header->ulParam1, header->ulParam2));
}

void VideoDealViDisconnect(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    const uint32_t rc = VideoServer::VyraVideoViDisconnect(header->ulParam1, header->ulParam2);
    VM_LOG_INFO("video VyraVideoViDisconnect ret[%d]", static_cast<int>(rc));
    ReplyIfSync(msg, rc);
}

void VideoDealViStart(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    ReplyIfSync(msg, VideoServer::VyraVideoViStart(header->ulParam1));
}

void VideoDealViStop(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    ReplyIfSync(msg, VideoServer::VyraVideoViStop(header->ulParam1));
}

void VideoDealViModifyInput(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    ReplyIfSync(msg, VideoServer::VyraVideoViModifyInput(header->ulParam1, header->ulParam2));
}

void VideoDealGetOrientation(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    const uint32_t orientation = 0u;
    Reply(msg, 0u, &orientation, sizeof orientation);
}

// The mobile platform's capture-graph operations exist in no capture library of this platform:
// they are looked up by name and never called when missing.
void VideoDealAndroidInit(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    using InitFn = int (*)(uint32_t, uint32_t);
    auto fn = reinterpret_cast<InitFn>(CaptureGraphOperation("VyraVideoInitAndroidObjects"));
    const int rc = fn != nullptr ? fn(header->ulParam1, header->ulParam2) : 1;
    VM_LOG_INFO("VyraVideoSetAndroidObjects, ret[%d]", rc);
    ReplyIfSync(msg, 0u);
}

void VideoDealAndoirdProjection(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *, uint32_t bodyLen)
{
    if (!JbxvMcNorthEnter(__func__, msg, header, bodyLen)) {
        return;
    }
    VM_LOG_INFO("VyraVideoSetAndroidMediaProjection, resultCode[%d]", static_cast<int>(header->ulParam1));
    using ProjectionFn = int (*)(int32_t, uint32_t);
    auto fn = reinterpret_cast<ProjectionFn>(CaptureGraphOperation("VyraVideoAndroidMediaProjection"));
    const int rc = fn != nullptr ? fn(static_cast<int32_t>(header->ulParam1), header->ulParam2) : 1;
    VM_LOG_INFO("VyraVideoAndroidMediaProjection ret[%d]", rc);
    ReplyIfSync(msg, rc == 0 ? 0u : 1u);
}
