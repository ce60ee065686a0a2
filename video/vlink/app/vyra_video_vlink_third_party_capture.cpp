#include "vyra_video_vlink_third_party_capture.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "capture_pacer.h"
#include "vlink_i420_layout.h"
#include "vlink_log.h"
#include "vyra_os_thread.h"
#include "vyra_video_adapt_common.h"

namespace {

constexpr uint32_t kMaxLongSide = 3840;
constexpr uint32_t kMaxShortSide = 2160;

bool SidesWithinLimits(uint32_t width, uint32_t height)
{
    const uint32_t longSide = std::max(width, height);
    const uint32_t shortSide = std::min(width, height);
    return shortSide >= 1 && longSide <= kMaxLongSide && shortSide <= kMaxShortSide;
}

uint32_t AlignUp16(uint32_t value)
{
    return (value + 15u) & ~15u;
}

// An I420 image of the header's size in a new buffer of `bytes` bytes, planes packed at the
// header's width.
uint8_t *NewI420(uint32_t bytes)
{
    return new (std::nothrow) uint8_t[bytes];
}

// Converts the header's packed pixels (format: the buffer format of that layout, bytesPerPixel its
// width) into a new I420 buffer laid out for width x height; the header then holds it.
int PackedToI420(VyraVideoImgHeader *header, VyraVideoVlinkFormat format, uint32_t bytesPerPixel, uint32_t keptSize)
{
    const uint32_t w = header->width;
    const uint32_t h = header->height;
    const uint32_t allocated = AlignUp16(h) * AlignUp16(w) * 3 / 2;
    uint8_t *out = NewI420(allocated);
    if (out == nullptr) {
        VLINK_ERR_TRACE("new fail");
        return -1;
    }
    OsvGraphicBuffer src(header->data, header->size);
    OsvGraphicBufferInfo si{};
    si.width = w;
    si.height = h;
    si.stride[0] = w * bytesPerPixel;
    si.size = w * h * bytesPerPixel;
    si.format = format;
    OsvGraphicBuffer dst(out, allocated);
    const OsvGraphicBufferInfo di = VlinkPackedI420Info(w, h);
    int ret = -1;
    if (src.SetImageInfo(si) == 0 && dst.SetImageInfo(di) == 0) {
        ret = ConvertToI420(&src, &dst);
    }
    if (ret != 0) {
        delete[] out;
        return ret == 0 ? -1 : ret;
    }
    header->data = out;
    header->imgFormat = VYRA_VIDEO_RAW_I420;
    header->lumaStride = w;
    header->chromaStride = static_cast<int32_t>(w / 2);
    header->size = keptSize != 0 ? keptSize : allocated;
    return 0;
}

} // namespace

int VlinkCheckThirdPartyImage(const VyraVideoImgHeader &header)
{
    if (header.imgFormat != VYRA_VIDEO_RAW_RGB24 && header.imgFormat != VYRA_VIDEO_RAW_ARGB &&
        header.imgFormat != VYRA_VIDEO_RAW_I420) {
        VLINK_ERR_TRACE("imgFormat is not legal");
        return 1;
    }
    if (header.size <= 1 || header.valid == 0 || header.data == nullptr) {
        VLINK_ERR_TRACE("data is not legal");
        return 1;
    }
    // What the copy or conversion and the planes sent on will read: the header's word is all the
    // library has, so an image that claims more than its bytes is refused here.
    const uint64_t w = header.width;
    const uint64_t h = header.height;
    if (!SidesWithinLimits(header.width, header.height) || (w % 2) != 0 || (h % 2) != 0) {
        VLINK_ERR_TRACE("image size is not legal: w[%u] h[%u]", header.width, header.height);
        return 1;
    }
    uint64_t need = 0;
    if (header.imgFormat == VYRA_VIDEO_RAW_I420) {
        if (header.lumaStride < w || header.chromaStride < 0 || static_cast<uint64_t>(header.chromaStride) < w / 2) {
            VLINK_ERR_TRACE("stride is not legal: luma[%u] chroma[%d]", header.lumaStride, header.chromaStride);
            return 1;
        }
        const uint64_t cs = static_cast<uint64_t>(header.chromaStride);
        const uint64_t chromaRows = cs * (h / 2 - 1) + w / 2;
        need = std::max({header.lumaStride * (h - 1) + w, w * h + chromaRows, w * h * 5 / 4 + chromaRows});
    } else {
        need = w * h * (header.imgFormat == VYRA_VIDEO_RAW_ARGB ? 4 : 3);
    }
    if (header.size < need) {
        VLINK_ERR_TRACE("data is short: size[%u] need[%llu]", header.size, static_cast<unsigned long long>(need));
        return 1;
    }
    return 0;
}

// ---- Capturer -----------------------------------------------------------------------------------

ThirdPartyCapture::ThirdPartyCapture(uint32_t uniqueId) : m_uniqueId(uniqueId)
{
    VLINK_INFO("ThirdPartyCapture Create! uniqueId = %u", uniqueId);
}

ThirdPartyCapture::~ThirdPartyCapture()
{
    CaptureStop();
    VLINK_INFO("ThirdPartyCapture Destroy! uniqueId = %u", m_uniqueId);
    if (m_qiHandle != 0) {
        StreamQiDelete(m_qiHandle);
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    ReleaseCache();
    // The node outlives every frame it sent (each names it as release target), so nothing still
    // travels here; what is left was never handed on.
    for (uint8_t *data : m_orphanData) {
        delete[] data;
    }
}

int ThirdPartyCapture::Init(VlinkThirdPartyPullFunc handler)
{
    if (m_initialised.load()) {
        VLINK_TRACE(VLINK_TRACE_INF, "ThirdParty Capturer [%u] has been inited!", m_uniqueId);
        return 0;
    }
    if (handler == nullptr) {
        VLINK_ERR_TRACE("handler is null");
        return 1;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        InitCache();
        m_thirdpartyHandler = handler;
    }
    m_initialised.store(true);
    StreamQiCreateParam qi{};
    qi.print = StreamQiPrint;
    qi.ownerId = m_uniqueId;
    std::strncpy(qi.name, "ThirdPartyCapture", sizeof(qi.name) - 1);
    qi.kind = 2;
    m_qiHandle = StreamQiCreate(&qi);
    return 0;
}

int ThirdPartyCapture::SetCaptureCallback(std::function<int(VyraVideoImgHeader *)> callback)
{
    if (!callback) {
        VLINK_ERR_TRACE("callback is null");
        return 1;
    }
    m_callback = std::move(callback);
    return 0;
}

int ThirdPartyCapture::CaptureStart(const tagThirdpartyCaptureParams &params)
{
    m_param = params;
    m_frameRate.store(params.frameRate);
    VLINK_INFO("m_param height[%u] width[%u] frame rate[%u]", params.height, params.width, params.frameRate);
    if (m_running.load() != 0) {
        VLINK_INFO("Thirdparty Capture [%u] is running", m_uniqueId);
        return 0;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_imgCache.empty()) {
            InitCache();
        }
    }
    m_running.store(1);
    m_thread = std::thread(&ThirdPartyCapture::ThirdPartyCaptureThreadFunc, this);
    VLINK_INFO("Thirdparty Capture [%u] start success", m_uniqueId);
    return 0;
}

int ThirdPartyCapture::CaptureStop()
{
    VLINK_INFO("Thirdparty Capture Stop");
    if (m_running.load() == 0 && !m_thread.joinable()) {
        VLINK_INFO("Thirdparty Capture [%u] is stopped already", m_uniqueId);
        return 0;
    }
    m_running.store(0);
    if (m_thread.joinable()) {
        m_thread.join();
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    ReleaseCache();
    return 0;
}

void ThirdPartyCapture::SetCaptureFrameRate(uint32_t rate)
{
    if (rate == 0) {
        VLINK_ERR_TRACE("thirdparty capture set invalid frameRate.");
        return;
    }
    VLINK_INFO("thirdparty capture update fr:%u->%u", m_frameRate.load(), rate);
    m_frameRate.store(rate);
}

void ThirdPartyCapture::InitCache()
{
    for (size_t i = 0; i < kCacheSize; ++i) {
        m_imgCache.push_back(new VyraVideoImgHeader{});
    }
    m_lastUsed = 0;
}

void ThirdPartyCapture::ReleaseCache()
{
    for (VyraVideoImgHeader *header : m_imgCache) {
        if (header == nullptr) {
            VLINK_ERR_TRACE("cache is null");
            continue;
        }
        // A header whose image is still in the graph: the image is freed when it comes back.
        if (header->inUse != 0 && header->data != nullptr) {
            m_orphanData.insert(header->data);
        }
        delete header;
    }
    m_imgCache.clear();
}

VyraVideoImgHeader *ThirdPartyCapture::GetFreeCache()
{
    if (m_imgCache.size() != kCacheSize) {
        return nullptr;
    }
    for (size_t step = 1; step < kCacheSize; ++step) {
        const size_t index = (m_lastUsed + step) % kCacheSize;
        if (m_imgCache[index]->inUse == 0) {
            m_lastUsed = index;
            m_imgCache[index]->inUse = 1;
            return m_imgCache[index];
        }
    }
    return nullptr;
}

void ThirdPartyCapture::ReleaseImgHeader(VyraVideoImgHeader *header)
{
    header->inUse = 0;
    if (header->data != nullptr) {
        header->valid = 0;
        header->data = nullptr;
    }
}

int ThirdPartyCapture::CopyYuv420(VyraVideoImgHeader *header)
{
    uint8_t *out = NewI420(header->size);
    if (out == nullptr) {
        VLINK_ERR_TRACE("new fail");
        return 1;
    }
    std::memcpy(out, header->data, header->size);
    header->data = out;
    return 0;
}

int ThirdPartyCapture::ArgbTransToYuv420(VyraVideoImgHeader *header)
{
    int ret = PackedToI420(header, VLINK_FORMAT_ARGB, 4, header->width * header->height * 3 / 2);
    if (ret != 0) {
        VLINK_ERR_TRACE("ArgbTransToYuv420 fail. ret = %d", ret);
        return 1;
    }
    return 0;
}

int ThirdPartyCapture::Rgb888TransToYuv420(VyraVideoImgHeader *header)
{
    int ret = PackedToI420(header, VLINK_FORMAT_BGR24, 3, 0);
    if (ret != 0) {
        VLINK_ERR_TRACE("Rgb888TransToYuv420 fail. ret = %d", ret);
        return 1;
    }
    return 0;
}

size_t ThirdPartyCapture::HeadersInUse()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    size_t n = 0;
    for (VyraVideoImgHeader *header : m_imgCache) {
        n += header->inUse != 0 ? 1 : 0;
    }
    return n;
}

int ThirdPartyCapture::ThirdpartyCaptureProcess()
{
    if (m_thirdpartyHandler == nullptr) {
        VLINK_ERR_TRACE("m_thirdpartyHandler is null");
        return 1;
    }
    if (!m_callback) {
        VLINK_ERR_TRACE("m_callback is null");
        return 1;
    }
    VyraVideoImgHeader *header = nullptr;
    {
        // The whole pull under the mutex: returning frames look through the headers, which the
        // handler and the conversion fill.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        header = GetFreeCache();
        if (header == nullptr) {
            VLINK_ERR_TRACE("get cache fail");
            VLINK_ERR_TRACE("imgHeader is null");
            return 1;
        }
        long got = m_thirdpartyHandler(header);
        if (got != 0) {
            VLINK_ERR_TRACE("Get image fail! ret = %ld", got);
            ReleaseImgHeader(header);
            return static_cast<int>(got);
        }
        StreamQiIn(m_qiHandle, header->size, 0);
        if (VlinkCheckThirdPartyImage(*header) != 0) {
            VLINK_ERR_TRACE("Invalid Packet Drop");
            ReleaseImgHeader(header);
            return 1;
        }
        int ret = 1;
        switch (header->imgFormat) {
        case VYRA_VIDEO_RAW_I420:
            ret = CopyYuv420(header);
            break;
        case VYRA_VIDEO_RAW_ARGB:
            ret = ArgbTransToYuv420(header);
            break;
        default:
            ret = Rgb888TransToYuv420(header);
            break;
        }
        if (ret != 0) {
            VLINK_ERR_TRACE("ThirdpartyCaptureProcess fail, imgFormat:%d", static_cast<int>(header->imgFormat));
            ReleaseImgHeader(header);
            return 1;
        }
        StreamQiOut(m_qiHandle, header->size, 0);
    }
    return m_callback(header);
}

void ThirdPartyCapture::ReleaseBuffer(void *data)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (VyraVideoImgHeader *header : m_imgCache) {
        if (header->data == data && data != nullptr) {
            delete[] header->data;
            header->valid = 0;
            header->data = nullptr;
            header->inUse = 0;
            return;
        }
    }
    auto orphan = m_orphanData.find(static_cast<uint8_t *>(data));
    if (orphan != m_orphanData.end()) {
        VLINK_INFO("Thirdparty Capture [%u] frame back after its ring was released", m_uniqueId);
        delete[] *orphan;
        m_orphanData.erase(orphan);
        return;
    }
    VLINK_ERR_TRACE("Memory reclamation failed.");
}

void ThirdPartyCapture::ThirdPartyCaptureThreadFunc()
{
    OsPthreadSetName("ThirdPartyCaptureToEnc");
    if (m_frameRate.load() == 0) {
        VLINK_ERR_TRACE("uiFrameRate is 0, stop screen capturing");
        return;
    }
    VlinkRunPacedLoop(m_running, [this] { return m_frameRate.load(); },
                      [this] {
                          if (ThirdpartyCaptureProcess() != 0) {
                              VLINK_ERR("Capturer[%u] ThirdPartyCaptureProcess failed!", m_uniqueId);
                          }
                      });
}

// ---- Node ---------------------------------------------------------------------------------------

ThirdPartyCaptureNode::ThirdPartyCaptureNode(uint32_t uniqueId) : VideoVlinkNode(uniqueId, MPP_DEV_THIRD_PARTY)
{
    m_nodeName = "TPC_" + std::to_string(uniqueId);
}

ThirdPartyCaptureNode::~ThirdPartyCaptureNode()
{
    // Returned frames still queued reach ReleaseFrame while the capturer is there.
    DealTaskHandler(true);
    if (m_isOpen) {
        ThirdPartyCaptureNode::StopProcess();
    }
    m_capture.reset();
}

int ThirdPartyCaptureNode::CheckParam(const ThirdPartyCaptureParams &param)
{
    if (!SidesWithinLimits(param.width, param.height)) {
        VLINK_ERR_TRACE("CheckParam Failed, w[%u] h[%u]", param.width, param.height);
        return 1;
    }
    return 0;
}

int ThirdPartyCaptureNode::SetParam(const ThirdPartyCaptureParams &param)
{
    int ret = CheckParam(param);
    if (ret != 0) {
        VLINK_ERR_TRACE("ThirdPartyCaptureNode CheckParam failed! ret[0x%x]", static_cast<unsigned>(ret));
        return 1;
    }
    std::lock_guard<std::recursive_mutex> lock(m_nodeMutex);
    m_param = param;
    if (param.m_thirdpartyHandler != nullptr) {
        SetThirdPartyHander(param.m_thirdpartyHandler);
    }
    VLINK_INFO("ThirdPartyCaptureNode::SetParam success, w[%u] h[%u] fps[%u]", param.width, param.height,
               param.frameRate);
    return 0;
}

void ThirdPartyCaptureNode::SetThirdPartyHander(VlinkThirdPartyPullFunc handler)
{
    std::lock_guard<std::recursive_mutex> lock(m_nodeMutex);
    m_handler = handler;
    VLINK_INFO("ThirdPartyCaptureNode: set callback");
}

void ThirdPartyCaptureNode::SetCaptureFrameRate(uint32_t rate)
{
    std::lock_guard<std::recursive_mutex> lock(m_nodeMutex);
    VLINK_INFO("ThirdPartyCaptureNode set dstframeRate. %u->%u", m_param.dstFrameRate, rate);
    m_param.dstFrameRate = rate;
    if (m_capture) {
        m_capture->SetCaptureFrameRate(rate);
    }
}

uint32_t ThirdPartyCaptureNode::ToVlinkFormat(const uint32_t &format)
{
    return format == VYRA_VIDEO_RAW_I420 ? VLINK_FORMAT_I420 : 16u;
}

int ThirdPartyCaptureNode::Init()
{
    if (!m_capture) {
        m_capture.reset(new (std::nothrow) ThirdPartyCapture(m_nodeId));
        if (!m_capture) {
            VLINK_ERR_TRACE("Create ThirdPartyCapture Error m_nodeId = %u", m_nodeId);
            return 1;
        }
    }
    if (m_capture->Init(m_handler) != 0) {
        VLINK_ERR_TRACE("Init DevCaptureCamera Error.");
        return 1;
    }
    if (m_capture->SetCaptureCallback([this](VyraVideoImgHeader *h) { return OnCaptureCbkFrame(h); }) != 0) {
        VLINK_ERR_TRACE("SetCaptureCallback Error");
        return 1;
    }
    return 0;
}

int ThirdPartyCaptureNode::StartProcess()
{
    int ret = VideoVlinkNode::StartProcess();
    if (ret != 0) {
        VLINK_ERR_TRACE("[%s] StartProcess failed[%u]", m_nodeName.c_str(), static_cast<unsigned>(ret));
        return 1;
    }
    std::lock_guard<std::recursive_mutex> lock(m_nodeMutex);
    if (m_isOpen) {
        VLINK_INFO("m_nodeId[%u] is already opened", m_nodeId);
        return 0;
    }
    ret = Init();
    if (ret != 0) {
        VLINK_ERR_TRACE("init fail! ret = %d", ret);
        return 1;
    }
    // Frames may go out as soon as the capture runs.
    m_isStart.store(true);
    tagThirdpartyCaptureParams params{m_param.width, m_param.height, m_param.dstFrameRate, m_param.portId};
    ret = m_capture->CaptureStart(params);
    if (ret != 0) {
        m_isStart.store(false);
        VLINK_ERR_TRACE("CaptureStart fail! ret = %d", ret);
        return 1;
    }
    m_isOpen = true;
    return 0;
}

int ThirdPartyCaptureNode::StopProcess()
{
    int ret = VideoVlinkNode::StopProcess();
    if (ret != 0) {
        VLINK_ERR_TRACE("[%s] StopProcess failed[%u]", m_nodeName.c_str(), static_cast<unsigned>(ret));
        return 1;
    }
    std::lock_guard<std::recursive_mutex> lock(m_nodeMutex);
    if (!m_isOpen) {
        VLINK_INFO("m_nodeId[%u] already closed", m_nodeId);
        return 0;
    }
    if (CopyNextConnectList().size() >= 2) {
        VLINK_INFO("m_nodeId[%u] is attach to another node", m_nodeId);
        return 0;
    }
    ret = m_capture->CaptureStop();
    if (ret != 0) {
        VLINK_ERR_TRACE("CaptureStop fail! ret = %d", ret);
        return 1;
    }
    m_isStart.store(false);
    m_isOpen = false;
    VLINK_INFO("ThirdPartyCaptureNode::close success");
    return 0;
}

int ThirdPartyCaptureNode::OnCaptureCbkFrame(VyraVideoImgHeader *header)
{
    if (header == nullptr) {
        VLINK_ERR_TRACE("frame is null");
        return 1;
    }
    m_recvCount.fetch_add(1);
    auto *buffer = new (std::nothrow) OsvGraphicBuffer(header->data, header->size);
    if (buffer == nullptr) {
        m_capture->ReleaseBuffer(header->data);
        return 1;
    }
    OsvGraphicBufferInfo info{};
    info.width = header->width;
    info.height = header->height;
    info.stride[0] = header->lumaStride;
    info.stride[1] = static_cast<uint32_t>(header->chromaStride);
    info.stride[2] = static_cast<uint32_t>(header->chromaStride);
    info.size = header->size;
    info.format = ToVlinkFormat(header->imgFormat);
    const OsvGraphicBufferAddr addr = VlinkPackedI420Planes(header->data, header->width, header->height);
    if (buffer->SetImageInfo(info) != 0 || buffer->SetImageAddr(addr) != 0) {
        VLINK_ERR_TRACE("Capturer[%u] SetImageAddr failed!", m_nodeId);
        m_capture->ReleaseBuffer(header->data);
        delete buffer;
        return 1;
    }
    buffer->SetSrcImgNo(m_nodeId);
    if (SendEncFrame(buffer) != 0) {
        VLINK_ERR_TRACE("Capturer[%u] SendEncFrame to Encoder failed!", m_nodeId);
        return 1;
    }
    return 0;
}

int ThirdPartyCaptureNode::SendEncFrame(OsvGraphicBuffer *buffer)
{
    if (buffer == nullptr) {
        VLINK_ERR_TRACE("OsMemMalloc null pointer");
        return 1;
    }
    // The node's own reference through the hand-off: every frame sent comes back through
    // ReleaseFrame, taken by a sink or not.
    buffer->SetReleaseTarget(shared_from_this());
    buffer->IncreaseRef();
    int ret = SendBuffer(buffer);
    m_sendCount.fetch_add(1);
    buffer->DecreaseRef();
    return ret;
}

void ThirdPartyCaptureNode::ReleaseFrame(OsvGraphicBuffer *buffer)
{
    if (buffer == nullptr) {
        VLINK_ERR_TRACE("buffer is nullptr");
        return;
    }
    if (m_capture) {
        m_capture->ReleaseBuffer(buffer->GetData());
    }
    delete buffer;
}
