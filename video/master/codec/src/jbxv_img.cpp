// The image route: each frame of the capture graph goes by its output type to the encoder
// image task as an image message record, the header allocator for the graph's frame records,
// and the notice that makes VCODEC create the encoder of a new graph encoder node.
#include "jbxv_img.h"

#include <atomic>
#include <cstring>

#include "jbxv_codec_ctrl.h"
#include "jbxv_codec_enc_ctrl.h"
#include "jbxv_img_msg.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_timer.h"

#define IMG_LOG_ERR(...)           \
    do {                           \
        VM_TRACE_ERR(__VA_ARGS__); \
        VM_LOG_ERR(__VA_ARGS__);   \
    } while (0)

namespace {

constexpr uint32_t kMaxAiWidth = 3840u;
constexpr uint32_t kMaxAiHeight = 2160u;
constexpr uint32_t kGraphOutputs = 32u;

struct AiOut {
    std::atomic<uint32_t> received{0u};
    std::atomic<uint32_t> sent{0u};
    std::atomic<uint32_t> freed{0u};
};
AiOut g_aiOut[JBXV_AI_OUT_NUM];
std::atomic<bool> g_firstFrameSeen[kGraphOutputs];

// Output types to VENCIMG's messages.
uint16_t ImgMsgOf(uint32_t outputType)
{
    switch (outputType) {
    case JBXV_IMG_OUT_ENC:
        return VIDEO_ENC_IMG;
    case JBXV_IMG_OUT_MJPEG:
        return VIDEO_ENC_MJPEG_IMG;
    case JBXV_IMG_OUT_UVC:
        return VIDEO_UVC_IMG;
    default:
        return 0u;
    }
}

bool RouteToEncoder(uint32_t imgNo, uint32_t osNodeId, uint32_t outputType, tagVyraVideoCodecImgInfo *header)
{
    auto *rec = static_cast<JbxvImgMsgInfo *>(
        JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QIHEE, JBXV_IMG_MSG_LEN, __func__, __LINE__));
    if (rec == nullptr) {
        IMG_LOG_ERR("Cannot get QIHEE Buffer!ulImgNo[%u], enType[%u]", imgNo, outputType);
        return false;
    }
    std::memset(rec, 0, sizeof *rec);
    rec->imgNo = imgNo;
    rec->outputType = outputType;
    rec->imgHeader = header;
    rec->osNodeId = osNodeId;
    rec->routeTime = JbxvCodecNow();
    VM_TRACE_DEBUG("imgNo=%d ulEncNo=%d", static_cast<int>(imgNo), static_cast<int>(rec->encNo));
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    req.ulWithData = 1u;
    req.ulBuffType = JBXV_BUFFER_QIHEE;
    req.usMsgID = ImgMsgOf(outputType);
    req.usSubMsgID = static_cast<uint16_t>(imgNo);
    req.ulParam1 = reinterpret_cast<uintptr_t>(rec);
    req.ulParam2 = JBXV_IMG_MSG_LEN;
    uint32_t cpu = JBXV_GetLocalCpuId();
    if (JBXV_SendMsg(cpu, TASKIDX_VIO, cpu, TASKIDX_VENCIMG, req) != 0) {
        (void)JBXV_ReturnBuffer_FuncLine(rec, JBXV_GetHeapSizeByBuffType(JBXV_BUFFER_QIHEE), JBXV_BUFFER_QIHEE,
                                         __func__, __LINE__);
        IMG_LOG_ERR("Send Img to VIMG Fail!ulImgNo[%u], enType[%u]", imgNo, outputType);
        return false;
    }
    return true;
}

// The AI hand-over needs the frame's native handle; this platform's buffers have none.
bool RouteToAi(uint32_t imgNo, uint32_t outputType, tagVyraVideoCodecImgInfo *header)
{
    uint32_t heap = JBXV_GetHeapSizeByBuffType(JBXV_BUFFER_QIHEE);
    if (heap == 0u) {
        IMG_LOG_ERR("invalid param, heapSize[%u]", heap);
        return false;
    }
    uint32_t index = header->graphOutIdx;
    uint32_t engine = index + JBXV_AI_OUT_ENG_BASE;
    if (engine >= JBXV_AI_OUT_NUM) {
        IMG_LOG_ERR("JbxvGetAiOutEngByVlinkIndex error, vlinkOutputIndex[%u] aiOutEng[%u]", index, engine);
        IMG_LOG_ERR("aiOutEng[%u] error", engine);
        return false;
    }
    if (index < kGraphOutputs && !g_firstFrameSeen[index].exchange(true)) {
        VM_TRACE_DEBUG("AiOut[%u] send out first frame", index);
    }
    g_aiOut[engine].received.fetch_add(1u);
    if (header->colorDepth != 2u) {
        IMG_LOG_ERR("colorDepth[%u] error", header->colorDepth);
        return false;
    }
    if (header->width > kMaxAiWidth || header->height > kMaxAiHeight) {
        IMG_LOG_ERR("width[%u] or height[%u] is error", static_cast<uint32_t>(header->width),
                    static_cast<uint32_t>(header->height));
        return false;
    }
    if (header->buffer == nullptr) {
        IMG_LOG_ERR("%s is NULL!", "pImgHeader.pBufferHandle");
        return false;
    }
    OsVideoBuffer buffer(header->buffer, 0u);
    uint32_t size = 0u;
    if (buffer.GetNativeHandle(&size) == nullptr) {
        IMG_LOG_ERR("%s is NULL!", "buffer");
        return false;
    }
    // A platform with native handles hands the frame to the AI consumer's queue here.
    VM_TRACE_ERR("send pic addr to ai fail");
    (void)imgNo;
    (void)outputType;
    return false;
}

}  // namespace

OsVideoBuffer::OsVideoBuffer(const void *, unsigned) {}
OsVideoBuffer::~OsVideoBuffer() = default;
unsigned OsVideoBuffer::GetWidth() const
{
    return 0u;
}
unsigned OsVideoBuffer::GetHeight() const
{
    return 0u;
}
unsigned OsVideoBuffer::GetPixelStride() const
{
    return 0u;
}
unsigned OsVideoBuffer::GetFormat() const
{
    return 4u;
}
uint64_t OsVideoBuffer::GetTimestampUs() const
{
    return 0u;
}
int OsVideoBuffer::Flush()
{
    return 0;
}
int OsVideoBuffer::UnMap()
{
    return 0;
}
const void *OsVideoBuffer::GetNativeHandle(uint32_t *size) const
{
    if (size != nullptr) {
        *size = 0u;
    }
    return nullptr;
}

uint32_t JBXV_IMG_ProcessOsOutputFrame(uint32_t imgNo, uint32_t osNodeId, uint32_t outputType,
                                       tagVyraVideoCodecImgInfo *header)
{
    if (header == nullptr) {
        IMG_LOG_ERR("vlink output buffer is null. imgNo[%u], enType[%u]", imgNo, outputType);
        return 0u;
    }
    if (ImgMsgOf(outputType) != 0u) {
        if (RouteToEncoder(imgNo, osNodeId, outputType, header)) {
            return 1u;
        }
        IMG_LOG_ERR("process output frame to codec err. imgNo[%u], enType[%u]", imgNo, outputType);
        return 0u;
    }
    if (outputType == JBXV_IMG_OUT_AI) {
        if (RouteToAi(imgNo, outputType, header)) {
            return 1u;
        }
        IMG_LOG_ERR("process output frame to ai errr. imgNo[%u], enType[%u]", imgNo, outputType);
        return 0u;
    }
    IMG_LOG_ERR("output type is not supported. imgNo[%u], enType[%u]", imgNo, outputType);
    return 0u;
}

void *JBXV_IMG_OsImgHeaderMalloc(uint32_t size)
{
    return JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QIHEE, size, __func__, __LINE__);
}

int JBXV_IMG_OsImgHeaderFree(void *buffer, uint32_t size)
{
    return JBXV_ReturnBuffer_FuncLine(buffer, size, JBXV_BUFFER_QIHEE, __func__, __LINE__);
}

void *JBXV_IMG_GetAnnotationShareMemery(void)
{
    return nullptr;
}

void JBXV_IMG_RetAnnotationShareMemery(void) {}

int JBXV_CodecNotifyCreateEncCallBack(uint32_t imgNo, uint32_t osNodeId, int type)
{
    VM_TRACE_DEBUG("oslink notify codec create enc enter! imgNo(%u) osNodeId(%u) type(%d)", imgNo, osNodeId, type);
    if (type != static_cast<int>(JBXV_IMG_OUT_ENC)) {
        return 0;
    }
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    req.ulBuffType = JBXV_BUFFER_BUTT;
    req.usMsgID = VIDEO_OSLINK_NOTIFY_CREATE_ENC;
    req.usSubMsgID = static_cast<uint16_t>(imgNo);
    req.ulParam1 = osNodeId;
    req.ulParam2 = JBXV_IMG_OUT_ENC;
    if (JBXV_SendMsg(JBXV_GetLocalCpuId(), TASKIDX_VIO, JBXV_GetMasterCpuId(), TASKIDX_VCODEC, req) != 0) {
        IMG_LOG_ERR("oslink notify codec create enc failed. imgNo(%u) osNodeId(%u) type(%d)", imgNo, osNodeId, type);
        return 1;
    }
    return 0;
}

void JBXV_IMG_Init(void)
{
    for (AiOut &a : g_aiOut) {
        a.received.store(0u);
        a.sent.store(0u);
        a.freed.store(0u);
    }
}

JbxvAiOutCounts JbxvImgSeamAiOutCounts(uint32_t engine)
{
    if (engine >= JBXV_AI_OUT_NUM) {
        return {0u, 0u, 0u};
    }
    return {g_aiOut[engine].received.load(), g_aiOut[engine].sent.load(), g_aiOut[engine].freed.load()};
}
