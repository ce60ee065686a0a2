/*
 * Turns each frame the capturer delivers into an I420 block of the library's own and hands it to
 * the frame callback. Init makes the capturer and points it at OnCaptureCbkFrame; CaptureStart and
 * CaptureStop then hold m_captureMutex while they drive it, and a delivery only tries for that
 * mutex and gives its frame up when it is taken. ConvertToI420 writes into blocks from one pool
 * shared by the process, which return through ReleaseBuffer. The rotate, mirror and copy methods
 * swap a frame's block for a new one, and ownedByLibrary records that the new block has to be
 * released.
 */
#include "dev_capture_manager.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "camera_log.h"
#include "vyra_video_adapt_common.h"
#include "yuv_private.h"

namespace {

constexpr int kTermTypeRoom = 201;

// Next multiple of 16: 1080 gives 1088, and 720 stays 720.
uint32_t RoundUp16(uint32_t v) { return (v + 15u) & ~15u; }

libyuv::RotationMode RotationModeOf(uint32_t angle)
{
    switch (angle) {
    case 90:
        return libyuv::kRotate90;
    case 180:
        return libyuv::kRotate180;
    case 270:
        return libyuv::kRotate270;
    default:
        return libyuv::kRotate0;
    }
}

// Converted blocks of the last few frames, kept for the next ones: a camera's frames all have
// one size, and a fresh multi-megabyte block per frame costs more than the conversion (mapped
// and faulted in anew). Invisible to callers: every block still goes back through ReleaseBuffer.
class CaptureBlockPool {
public:
    ~CaptureBlockPool()
    {
        for (const auto &b : m_free) {
            delete[] b.first;
        }
    }
    uint8_t *Get(uint32_t size)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        uint8_t *block = nullptr;
        for (size_t i = 0; i < m_free.size(); ++i) {
            // Only a block of exactly this size is reused; others stay in the list. The last entry
            // fills the gap, as the order of free blocks does not matter.
            if (m_free[i].second == size) {
                block = m_free[i].first;
                m_free[i] = m_free.back();
                m_free.pop_back();
                break;
            }
        }
        if (block == nullptr) {
            block = new (std::nothrow) uint8_t[size == 0 ? 1 : size];
            if (block == nullptr) {
                return nullptr;
            }
        }
        // The size is remembered here because ReleaseBuffer gets a bare pointer and Put needs it
        // to file the block.
        m_live[block] = size;
        return block;
    }
    // False for a block the pool did not give out.
    bool Put(uint8_t *block)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_live.find(block);
        if (it == m_live.end()) {
            return false;
        }
        // At most 8 idle blocks stay; a further one is freed. The map entry goes last, since its
        // size is read for the list.
        if (m_free.size() < kKept) {
            m_free.emplace_back(block, it->second);
        } else {
            delete[] block;
        }
        m_live.erase(it);
        return true;
    }

private:
    static constexpr size_t kKept = 8;
    std::mutex m_lock;
    std::unordered_map<uint8_t *, uint32_t> m_live;
    std::vector<std::pair<uint8_t *, uint32_t>> m_free;
};

CaptureBlockPool &BlockPool()
{
    static CaptureBlockPool *pool = new CaptureBlockPool; // blocks may come back at exit
    return *pool;
}

uint8_t *NewBlock(uint32_t size) { return BlockPool().Get(size); }

// The bytes a source of this format and size must hold at least; 0 for a format without a
// fixed size (a JPEG picture, or an I420 copy bounded by the block).
uint64_t SourceMinimum(int32_t format, uint32_t w, uint32_t h)
{
    // Widened before the product, so it cannot wrap. For 640 by 480 the area is 307200: YUY2 needs
    // 614400 bytes, the NV formats 460800, RGB24 921600 and ABGR 1228800.
    const uint64_t area = static_cast<uint64_t>(w) * h;
    switch (format) {
    case JBXV_IMAGE_YUY2:
        return 2 * area;
    case JBXV_IMAGE_NV12:
    case JBXV_IMAGE_NV21:
    case JBXV_IMAGE_NV12_ROTATE:
        return area * 3 / 2;
    case JBXV_IMAGE_RGB24:
        return 3 * area;
    case JBXV_IMAGE_ABGR:
        return 4 * area;
    case JBXV_IMAGE_MJPEG:
        return 1;
    default:
        return 0;
    }
}

bool KnownFormat(int32_t format)
{
    switch (format) {
    case JBXV_IMAGE_I420:
    case JBXV_IMAGE_YUY2:
    case JBXV_IMAGE_NV12:
    case JBXV_IMAGE_NV21:
    case JBXV_IMAGE_NV12_ROTATE:
    case JBXV_IMAGE_RGB24:
    case JBXV_IMAGE_ABGR:
    case JBXV_IMAGE_MJPEG:
        return true;
    default:
        return false;
    }
}

// Frees the frame's block when this library made it; a block the capturer lends stays its own.
void DropSourceBlock(_JBX_V_FRAME &frame)
{
    if (frame.ownedByLibrary != 0) {
        DevCaptureManager::ReleaseBuffer(frame.data);
    }
    frame.data = nullptr;
    frame.ownedByLibrary = 0;
}

int ConvertRotated(_JBX_V_FRAME &frame)
{
    const uint32_t w = frame.width;
    const uint32_t h = frame.height;
    // A quarter turn swaps the sides: 1280 by 720 at 90 degrees comes out 720 by 1280 in a block
    // of 1382400 bytes, while 180 keeps them.
    const bool turned = !(frame.rotation == 0 || frame.rotation == 180);
    const uint32_t outW = turned ? h : w;
    const uint32_t outH = turned ? w : h;
    const uint32_t size = outW * RoundUp16(outH) * 3 / 2;
    uint8_t *block = NewBlock(size);
    int ret = -1;
    if (block != nullptr) {
        uint8_t *y = block;
        // The planes are packed by the true height, and the rows added by RoundUp16 lie unused
        // after V. With 1280 by 720 pixels U starts at 921600 and V at 1152000.
        uint8_t *u = block + outW * outH;
        uint8_t *v = block + outW * outH * 5 / 4;
        ret = libyuv::VyraYuv_NV12ToI420Rotate(frame.data, static_cast<int>(w), frame.data + w * h, static_cast<int>(w), y,
                                       static_cast<int>(outW), u, static_cast<int>(outW / 2), v,
                                       static_cast<int>(outW / 2), static_cast<int>(w), static_cast<int>(h),
                                       RotationModeOf(frame.rotation));
    }
    // Dropped after the conversion has read it, and on failure as well: the frame then has no
    // data, unlike in TransRotate, which keeps its source.
    DropSourceBlock(frame);
    if (ret != 0) {
        CAMERA_ERR("convert NV12 to yuv420 rotate fail. ret = %d", ret);
        DevCaptureManager::ReleaseBuffer(block);
        return 1;
    }
    frame.data = block;
    frame.ownedByLibrary = 1;
    frame.format = JBXV_IMAGE_I420;
    frame.rotation = 0;
    frame.width = outW;
    frame.height = outH;
    frame.size = static_cast<int32_t>(size);
    return 0;
}

} // namespace

std::unique_ptr<ICsnProxy> CreateCsnProxy() { return nullptr; }

void ConvertPixBuffer(_JBX_V_FRAME &frame) { (void)frame; }

// 1920 by 1080 gives 1920 * 1088 * 3 / 2 = 3133440 bytes, 23040 more than the picture fills.
uint32_t CaptureI420BlockSize(uint32_t width, uint32_t height) { return width * RoundUp16(height) * 3 / 2; }

DevCaptureManager::DevCaptureManager() = default;

DevCaptureManager::~DevCaptureManager()
{
    // The capturer goes first: it joins its delivery thread, which calls back into this object.
    m_devCaptureProxy.reset();
    if (m_qiHandle != 0 && StreamQiDelete(m_qiHandle) == 0) {
        m_qiHandle = 0;
    }
}

int DevCaptureManager::Init(const std::string &cameraId)
{
    // A second Init keeps the existing capturer and sets its node, camera and callback again.
    if (!m_devCaptureProxy) {
        m_devCaptureProxy = CreateDevCaptureProxy();
        if (!m_devCaptureProxy) {
            CAMERA_ERR("CreateDevCaptureProxy fail");
            return 1;
        }
    }
    if (CommGetTermType() == kTermTypeRoom) {
        m_csnProxy = CreateCsnProxy(); // empty: there is no overlay to start
    }
    m_devCaptureProxy->SetNodeId(m_nodeId);
    if (m_devCaptureProxy->Init(cameraId) != 0) {
        CAMERA_ERR("m_devCaptureProxy Init fail");
        return 1;
    }
    m_devCaptureProxy->SetCaptureCallback([this](_JBX_V_FRAME &frame) { return OnCaptureCbkFrame(frame); });
    if (m_qiHandle == 0) {
        (void)CaptureQiCreate();
    }
    CAMERA_INFO("DevCaptureManager Init success, cameraId = %s", cameraId.c_str());
    return 0;
}

int DevCaptureManager::CaptureStart(tagCameraCaptureParams *params)
{
    if (!m_devCaptureProxy) {
        CAMERA_ERR("m_devCaptureProxy is null");
        return 1;
    }
    std::lock_guard<std::recursive_mutex> lock(m_captureMutex);
    if (params != nullptr) {
        CAMERA_INFO("CaptureStart uiWidth[%u], uiHeight[%u], uiFrameRate[%u], viPort[%u]", params->uiWidth,
                    params->uiHeight, params->uiFrameRate, params->portId);
    }
    m_started = true; // stays set when the capturer fails: frames that still come are converted
    return m_devCaptureProxy->CaptureStart(params);
}

int DevCaptureManager::CaptureStop()
{
    if (!m_devCaptureProxy) {
        CAMERA_ERR("m_devCaptureProxy is null");
        return 1;
    }
    std::lock_guard<std::recursive_mutex> lock(m_captureMutex);
    CAMERA_INFO("CaptureStop");
    m_started = false;
    return m_devCaptureProxy->CaptureStop();
}

int DevCaptureManager::OnCaptureCbkFrame(_JBX_V_FRAME &frame)
{
    // Must stay a try: CaptureStop holds this mutex while the capturer joins the very thread that
    // runs here, and a blocking lock would leave both waiting. A frame lost at that moment is the
    // price.
    std::unique_lock<std::recursive_mutex> lock(m_captureMutex, std::try_to_lock);
    if (!lock.owns_lock() || !m_started) {
        CAMERA_ERR("m_captureMutex lock fail or capture is stopped");
        return 1;
    }
    (void)StreamQiIn(m_qiHandle, static_cast<uint32_t>(std::max(frame.size, 0)), 0);
    if (ConvertToI420(frame) != 0) {
        return 1;
    }
    (void)StreamQiOut(m_qiHandle, static_cast<uint32_t>(std::max(frame.size, 0)), 0);
    // Released before the receiver runs, so its work does not keep CaptureStart or CaptureStop
    // waiting at this mutex. From here the receiver has the block and must give it to
    // ReleaseBuffer.
    lock.unlock();
    if (!m_frameCallback) {
        // Nobody takes the converted block: it goes back at once.
        ReleaseBuffer(frame.data);
        frame.data = nullptr;
        return 0;
    }
    return m_frameCallback(frame);
}

int DevCaptureManager::ConvertToI420(_JBX_V_FRAME &frame)
{
    const uint32_t w = frame.width;
    const uint32_t h = frame.height;
    // The sides are bounded first because the offsets and block sizes below are 32-bit products of
    // them. A frame refused by these checks is left as it came; the caller takes -1 and 1 alike.
    if (w > kCaptureFrameSideMax || h > kCaptureFrameSideMax) {
        CAMERA_ERR("fetal! frame size invalid [%u-%u].", w, h);
        return -1;
    }
    if (frame.data == nullptr) {
        CAMERA_ERR("frame data is null.");
        return -1;
    }
    if (!KnownFormat(frame.format)) {
        return 1;
    }
    // Half-size chroma rows of an odd size do not fit the block's w/2 strides.
    if ((w & 1u) != 0 || (h & 1u) != 0) {
        CAMERA_ERR("odd frame size refused [%u-%u].", w, h);
        return 1;
    }
    const uint64_t need = SourceMinimum(frame.format, w, h);
    // The sign is tested before the cast, which would turn a negative size into a huge one that
    // passes. A YUY2 frame of 640 by 480 with 600000 bytes is refused, as it needs 614400.
    if (frame.size < 0 || static_cast<uint64_t>(frame.size) < need) {
        CAMERA_ERR("frame too short [%d] for format %d [%u-%u].", frame.size, frame.format, w, h);
        return 1;
    }
    if (frame.format == JBXV_IMAGE_NV12_ROTATE) {
        return ConvertRotated(frame);
    }
    uint32_t size = CaptureI420BlockSize(w, h);
    // This one case takes an unpadded block: 1920 by 1080 needs 3110400 bytes here against 3133440
    // otherwise.
    if (frame.format == JBXV_IMAGE_NV21 && CommGetTermType() != kTermTypeRoom) {
        size = w * h * 3 / 2;
    }
    uint8_t *block = NewBlock(size);
    if (block == nullptr) {
        CAMERA_ERR("frame block of %u bytes not allocated.", size);
        return 1;
    }
    uint8_t *y = block;
    uint8_t *u = block + w * h;
    uint8_t *v = block + w * h * 5 / 4;
    const int iw = static_cast<int>(w);
    const int ih = static_cast<int>(h);
    const int cw = iw / 2;
    const uint8_t *src = frame.data;
    int ret = 0;
    const char *failure = nullptr;
    switch (frame.format) {
    case JBXV_IMAGE_I420:
        // SourceMinimum sets no least length for I420, so the copy is bounded by both the frame
        // and the block.
        std::memcpy(block, src, std::min<uint32_t>(static_cast<uint32_t>(frame.size), size));
        break;
    case JBXV_IMAGE_YUY2:
        // Packed pixels of 2 bytes make the source stride twice the width; RGB24 below uses 3 and
        // ABGR 4.
        ret = libyuv::VyraYuv_YUY2ToI420(src, 2 * iw, y, iw, u, cw, v, cw, iw, ih);
        failure = "convert yuy2 to yuv420 fail. ret = %d";
        break;
    case JBXV_IMAGE_NV12:
        ret = libyuv::VyraYuv_NV12ToI420(src, iw, src + w * h, iw, y, iw, u, cw, v, cw, iw, ih);
        failure = "convert NV12 to yuv420 fail. ret = %d";
        break;
    case JBXV_IMAGE_NV21:
        ret = libyuv::VyraYuv_NV21ToI420(src, iw, src + w * h, iw, y, iw, u, cw, v, cw, iw, ih);
        failure = "convert Nv21 to yuvI420 fail. ret = %d";
        frame.stride = w;
        break;
    case JBXV_IMAGE_RGB24:
        ret = libyuv::VyraYuv_RGB24ToI420(src, 3 * iw, y, iw, u, cw, v, cw, iw, ih);
        failure = "convert RGB24 to yuv420 fail. ret = %d";
        break;
    case JBXV_IMAGE_ABGR:
        ret = libyuv::VyraYuv_ABGRToI420(src, 4 * iw, y, iw, u, cw, v, cw, iw, ih);
        failure = "convert argb to yuvI420 fail. ret = %d";
        break;
    case JBXV_IMAGE_MJPEG:
        // A JPEG has no row stride, so its byte count goes in instead. The sides are given twice,
        // as source and as output, so nothing is scaled.
        ret = libyuv::VyraYuv_MJPGToI420(src, static_cast<size_t>(frame.size), y, iw, u, cw, v, cw, iw, ih, iw, ih);
        failure = "ConvertToI420 fail. ret = %d";
        break;
    default:
        break;
    }
    // The frame's data, size and format are written only after success, so on failure it still
    // points at the source buffer.
    if (ret != 0) {
        if (failure != nullptr) {
            VLINK_TRACE(VLINK_TRACE_ERR, "conversion of format %d failed", frame.format);
            VLINK_ERR(failure, ret);
        }
        DevCaptureManager::ReleaseBuffer(block);
        return 1;
    }
    frame.data = block;
    frame.ownedByLibrary = 1;
    frame.size = static_cast<int32_t>(size);
    frame.format = JBXV_IMAGE_I420;
    return 0;
}

void DevCaptureManager::ReleaseBuffer(void *buffer)
{
    auto *block = static_cast<uint8_t *>(buffer);
    // A block the pool did not give out is taken as made with new[]; memory from elsewhere must
    // not come here.
    if (block != nullptr && !BlockPool().Put(block)) {
        delete[] block;
    }
}

int DevCaptureManager::CaptureQiCreate()
{
    StreamQiCreateParam record{};
    record.print = StreamQiPrint;
    record.ownerId = m_nodeId;
    int n = std::snprintf(record.name, sizeof record.name, "%s", "capture");
    if (n < 0) {
        return -1;
    }
    record.kind = 2;
    m_qiHandle = StreamQiCreate(&record);
    return m_qiHandle != 0 ? 0 : -1;
}

int DevCaptureManager::CaptureQiDestory()
{
    // The handle is kept when the delete fails, so it can be tried again.
    if (StreamQiDelete(m_qiHandle) == 0) {
        m_qiHandle = 0;
        return 0;
    }
    return -1;
}

int DevCaptureManager::SetIvrParam(int index, const VyraVideoOverlayTextInfo *info)
{
    (void)index;
    (void)info;
    // The overlay proxy is never made on this system.
    CAMERA_ERR("m_csnProxy is null");
    return 1;
}

int DevCaptureManager::CloseIvr()
{
    CAMERA_INFO("m_csnProxy is null");
    return 1;
}

int DevCaptureManager::TransRotate(_JBX_V_FRAME &frame)
{
    const uint32_t w = frame.width;
    const uint32_t h = frame.height;
    // Only 180 keeps the sides; every other angle swaps them, 0 included, so call this with 90,
    // 180 or 270. At 90 degrees 640 by 480 becomes 480 by 640.
    const bool half = frame.rotation == 180;
    const uint32_t outW = half ? w : h;
    const uint32_t outH = half ? h : w;
    const uint32_t size = outW * RoundUp16(outH) * 3 / 2;
    uint8_t *block = NewBlock(size);
    int ret = -1;
    if (block != nullptr && frame.data != nullptr) {
        const uint8_t *src = frame.data;
        ret = libyuv::VyraYuv_I420Rotate(src, static_cast<int>(w), src + w * h, static_cast<int>(w / 2), src + w * h * 5 / 4,
                                 static_cast<int>(w / 2), block, static_cast<int>(outW), block + outW * outH,
                                 static_cast<int>(outW / 2), block + outW * outH * 5 / 4, static_cast<int>(outW / 2),
                                 static_cast<int>(w), static_cast<int>(h), RotationModeOf(frame.rotation));
    }
    if (ret != 0) {
        CAMERA_ERR("I420Rotate fail. ret = %d", ret);
        DevCaptureManager::ReleaseBuffer(block);
        return 1;
    }
    // The source goes only now that the turned copy exists; after a failure the frame keeps its
    // old block and its rotation.
    DropSourceBlock(frame);
    frame.data = block;
    frame.ownedByLibrary = 1;
    frame.rotation = 0;
    frame.width = outW;
    frame.height = outH;
    frame.size = static_cast<int32_t>(size);
    return 0;
}

int DevCaptureManager::MirrorYuvI420(_JBX_V_FRAME &frame)
{
    const uint32_t w = frame.width;
    const uint32_t h = frame.height;
    const uint32_t size = CaptureI420BlockSize(w, h);
    uint8_t *block = NewBlock(size);
    int ret = -1;
    if (block != nullptr && frame.data != nullptr) {
        const uint8_t *src = frame.data;
        const int iw = static_cast<int>(w);
        ret = libyuv::VyraYuv_I420Mirror(src, iw, src + w * h, iw / 2, src + w * h * 5 / 4, iw / 2, block, iw, block + w * h,
                                 iw / 2, block + w * h * 5 / 4, iw / 2, iw, static_cast<int>(h));
    }
    if (ret != 0) {
        CAMERA_ERR("libyuv::I420Mirror failed [%d]!", ret);
        DevCaptureManager::ReleaseBuffer(block);
        return 1;
    }
    DropSourceBlock(frame);
    frame.data = block;
    frame.ownedByLibrary = 1;
    // Cleared so that a later step does not mirror the picture back.
    frame.mirror = 0;
    return 0;
}

int DevCaptureManager::CopyNv21(_JBX_V_FRAME &frame)
{
    // Copies the bytes as they are, with a negative size taken as 0. The old pointer is
    // overwritten without a release, unlike in MirrorYuvI420, so the source's owner must keep its
    // own pointer.
    const uint32_t size = static_cast<uint32_t>(std::max(frame.size, 0));
    uint8_t *block = NewBlock(size);
    if (block == nullptr) {
        return 1;
    }
    if (frame.data != nullptr) {
        std::memcpy(block, frame.data, size);
    }
    frame.data = block;
    frame.ownedByLibrary = 1;
    return 0;
}

int DevCaptureManager::CopyYuv420(_JBX_V_FRAME &frame)
{
    const uint32_t size = CaptureI420BlockSize(frame.width, frame.height);
    uint8_t *block = NewBlock(size);
    if (block == nullptr) {
        return 1;
    }
    // Pool blocks may hold earlier pictures, so the part the source does not fill is zeroed:
    // 3110400 bytes of 1920 by 1080 leave 23040 zero bytes at the end. A longer source is cut at
    // the block's size.
    std::memset(block, 0, size);
    if (frame.data != nullptr) {
        std::memcpy(block, frame.data, std::min<uint32_t>(static_cast<uint32_t>(std::max(frame.size, 0)), size));
    }
    frame.data = block;
    frame.ownedByLibrary = 1;
    frame.size = static_cast<int32_t>(size);
    return 0;
}
