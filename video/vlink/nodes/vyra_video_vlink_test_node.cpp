/*
 * Reads one picture into I420 memory and sends it downstream from a thread of its own until it is
 * stopped. StartProcess clears what an earlier start left, loads the picture, builds a ring of
 * buffers that all point into it and then starts the sender, which takes a free buffer, marks it
 * out, sends it and sleeps. The reclaimer decides when a buffer is free, and the picture has to
 * outlive every buffer over it. m_connectMutex guards the parameters and the ring, while two
 * atomics carry the run state, so stopping can wait for the sender without that lock.
 */
#include "vyra_video_vlink_test_node.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "vlink_clock.h"
#include "vlink_i420_layout.h"
#include "vlink_log.h"
#include "vyra_os_file.h"
#include "vyra_video_adapt_common.h"

namespace {

// Size of the fallback picture. Both sides are even, so the chroma planes of I420 are exactly half
// as wide and half as high: 1920 x 1080 gives 3,110,400 bytes.
constexpr uint32_t kBlackWidth = 1920;
constexpr uint32_t kBlackHeight = 1080;

// Raw pictures are named so: the letters "d", "a" or "t" anywhere in a path (nearly every path)
// would read a PNG or any other file as raw I420.
bool IsRawPictureName(const char *path)
{
    // The length test keeps path + n - 4 inside the string. "/tmp/a.DAT" matches because case is
    // ignored; "/data/a.png" does not.
    const size_t n = std::strlen(path);
    return n >= 4 && strcasecmp(path + n - 4, ".dat") == 0;
}

// Buffers over one picture, freed when each is available (up to 20 checks 5 ms apart); 1 when one
// is still held (it and the ones after it stay).
int ReleaseBuffers(std::vector<OsvGraphicBuffer *> &cache, VlinkBufferReclaimer &reclaimer, uint32_t nodeId)
{
    for (size_t i = 0; i < cache.size(); ++i) {
        // Entries freed by an earlier, incomplete call are null, so a retry goes on from the
        // buffer that was held.
        if (cache[i] == nullptr) {
            continue;
        }
        // Sleeps at most 19 times, about 95 ms for a held buffer; the test after the loop is the
        // last check.
        for (int check = 1; check < 20 && !reclaimer.IsFree(cache[i]); ++check) {
            VlinkSleepMs(5);
        }
        if (!reclaimer.IsFree(cache[i])) {
            VLINK_INFO("Memory has not been released. index = %u, node = %u", static_cast<unsigned>(i), nodeId);
            return 1;
        }
        delete cache[i];
        cache[i] = nullptr;
    }
    cache.clear();
    return 0;
}

} // namespace

TestInputInputNode::TestInputInputNode(uint32_t nodeId)
    : VideoVlinkNode(nodeId, MPP_DEV_TEST_INPUT), m_reclaimer(std::make_shared<VlinkBufferReclaimer>())
{
    m_nodeName = "TEST_" + std::to_string(nodeId);
    VLINK_INFO("create m_nodeId[%u] success", nodeId);
}

TestInputInputNode::~TestInputInputNode()
{
    VLINK_INFO("[%s] TestInputInputNode destory m_nodeId[%u] enter.", m_nodeName.c_str(), m_nodeId);
    if (m_isStart.load()) {
        VLINK_TRACE(VLINK_TRACE_WRN, "m_nodeId[%u] is no closed", m_nodeId);
        TestInputInputNode::StopProcess();
    }
    // Destroying a std::thread that is still joinable ends the program, so the join is made
    // whether or not the node was started. It does nothing if StopProcess has already joined.
    JoinSender();
    // Each attempt resumes at the first buffer still held, so one that is held throughout costs
    // about 3 x 95 = 285 ms before the handover.
    for (unsigned attempt = 0; attempt < 3; ++attempt) {
        if (ReleaseCache() == 0) {
            VLINK_INFO("[%s] TestInputInputNode destory index = [%u] m_nodeId[%u] done.", m_nodeName.c_str(), attempt,
                       m_nodeId);
            return;
        }
    }
    // Buffers still held downstream keep the picture until they come back; then both go.
    VLINK_ERR("The cache release is fail");
    HandOverCache();
    VLINK_INFO("[%s] TestInputInputNode destory m_nodeId[%u] Ok.", m_nodeName.c_str(), m_nodeId);
}

// Called after ReleaseCache has failed, so leading entries may already be null and are passed to
// Adopt as such. Clearing m_cache and m_picture ends the node's ownership; the fresh reclaimer
// then tracks the next cache apart from the buffers handed over.
void TestInputInputNode::HandOverCache()
{
    for (OsvGraphicBuffer *buffer : m_cache) {
        m_reclaimer->Adopt(buffer);
    }
    m_cache.clear();
    m_reclaimer->AdoptMemory(m_picture);
    m_picture = nullptr;
    m_reclaimer = std::make_shared<VlinkBufferReclaimer>();
}

int TestInputInputNode::CheckParam(const TestDevInfo &param)
{
    if (param.frameRate == 0) {
        VLINK_ERR_TRACE("invalid frameRate[%d]!", static_cast<int>(param.frameRate));
        return 1;
    }
    return 0;
}

int TestInputInputNode::SetParam(const TestDevInfo &param)
{
    if (CheckParam(param) != 0) {
        VLINK_ERR("ret[0x%x] failed!", 1u);
        return 1;
    }
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    m_param = param;
    // The name is later read as a C string, so the last byte is forced to zero in case the caller
    // filled the whole array.
    m_param.fileName[sizeof(m_param.fileName) - 1] = '\0';
    VLINK_INFO("SetDeviceParam[%u] ok", m_nodeId);
    return 0;
}

TestDevInfo TestInputInputNode::Param()
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    return m_param;
}

size_t TestInputInputNode::CacheCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    return m_cache.size();
}

bool TestInputInputNode::SenderRunning()
{
    return m_senderRunning.load();
}

int TestInputInputNode::CreateBlackPicture(uint8_t **data, uint32_t &width, uint32_t &height)
{
    // All-zero RGB is black; the 1920 x 1080 x 3 = 6,220,800 bytes are needed just for the
    // conversion.
    std::vector<uint8_t> rgb(static_cast<size_t>(kBlackWidth) * kBlackHeight * 3, 0);
    int ret = Trans2Yuv(rgb.data(), kBlackWidth, kBlackHeight, data, true);
    if (ret != 0) {
        VLINK_ERR("convert to yuv420 fail. ret = %d", ret);
        return 1;
    }
    width = kBlackWidth;
    height = kBlackHeight;
    return 0;
}

// Chooses the converter by the first bytes, and by the name for raw data, which has no signature.
// A file that can't be opened or recognised gives the black picture and success, but a recognised
// file whose conversion fails returns 1, which makes StartProcess fail.
int TestInputInputNode::ReadImageFile(const char *path, uint8_t **data, uint32_t &width, uint32_t &height)
{
    if (path == nullptr) {
        VLINK_ERR_TRACE("filePath is null!");
        return CreateBlackPicture(data, width, height);
    }
    FILE *file = OsFopen(path, "rb");
    if (file == nullptr) {
        VLINK_ERR_TRACE("Failed to open file!");
        return CreateBlackPicture(data, width, height);
    }
    if (std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        VLINK_ERR_TRACE("Failed to seek to beginning of file!");
        return CreateBlackPicture(data, width, height);
    }
    // Zero-filled, so a file shorter than the signatures matches neither of them and falls through
    // to the name test.
    uint8_t head[8] = {};
    size_t got = std::fread(head, 1, sizeof(head), file);
    (void)got;
    std::fclose(file);
    int ret = 0;
    if (head[0] == 'B' && head[1] == 'M') {
        ret = Transbmp2Yuv(path, data, &width, &height);
        VLINK_INFO("BMP, width[%u], height[%u]", width, height);
    } else if (head[0] == 0xFF && head[1] == 0xD8) {
        ret = TransMjpg2Yuv(path, data, &width, &height);
        VLINK_INFO("MJPG, width[%u], height[%u]", width, height);
    } else if (IsRawPictureName(path)) {
        // Raw I420 carries no size, so it comes from the parameters set on the node.
        width = m_param.width;
        height = m_param.height;
        ret = TransDat2Yuv(path, data, width, height);
        VLINK_INFO("YUV, width[%u], height[%u]", width, height);
    } else {
        VLINK_ERR_TRACE("File format is invalid!");
        return CreateBlackPicture(data, width, height);
    }
    if (ret != 0) {
        VLINK_ERR_TRACE("Transfer image fail!");
        return 1;
    }
    return 0;
}

int TestInputInputNode::ReadImage(const char *path)
{
    if (path == nullptr) {
        VLINK_ERR_TRACE("path is nullptr");
        return 1;
    }
    VLINK_INFO("path = [%s]", path);
    char canonical[1024] = {};
    // A path that can't be resolved ends here with an error; the black picture is not used for it.
    if (OsRelPath(path, canonical, sizeof(canonical)) != 0) {
        VLINK_ERR_TRACE("get realpath fail,erron:%d!", errno);
        return 1;
    }
    uint8_t *picture = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    int ret = ReadImageFile(canonical, &picture, width, height);
    if (ret != 0) {
        VLINK_ERR_TRACE("ReadImageFile error! ret[%d]", ret);
        // The pointer starts as null, so this is harmless when the converter allocated nothing.
        delete[] picture;
        return 1;
    }
    m_picture = picture;
    // The size of the picture actually loaded replaces the configured one; InitCache lays out the
    // planes from it and Param() reports it.
    m_param.width = width;
    m_param.height = height;
    InitCache();
    VLINK_INFO("Read img success, width[%u], height[%u]", width, height);
    return 0;
}

int TestInputInputNode::InitCache()
{
    if (m_picture == nullptr) {
        return 1;
    }
    const uint32_t w = m_param.width;
    const uint32_t h = m_param.height;
    for (size_t i = 0; i < kCacheSize; ++i) {
        // I420 takes a full-size luma plane and two quarter-size chroma planes, hence w * h * 3 /
        // 2. Every buffer points at the same m_picture, so the ring costs no further picture
        // memory.
        auto *buffer = new OsvGraphicBuffer(m_picture, w * h * 3 / 2);
        const OsvGraphicBufferInfo info = VlinkPackedI420Info(w, h);
        const OsvGraphicBufferAddr addr = VlinkPackedI420Planes(m_picture, w, h);
        buffer->SetSrcImgNo(m_param.imgNo);
        // Stored before the setters run, so a buffer whose setup fails is still owned by the cache
        // and freed with it.
        m_cache.push_back(buffer);
        if (buffer->SetImageInfo(info) != 0 || buffer->SetImageAddr(addr) != 0) {
            VLINK_ERR("Capturer[%u] SetImageAddr failed!", m_nodeId);
            return 1;
        }
    }
    m_lastSent = 0;
    return 0;
}

// Searches the ring from the buffer after the last one sent and wraps round: with 16 buffers and
// m_lastSent at 15, index 0 is tried first. Steps run from 1 to n - 1, so the last one sent is not
// a candidate, and a ring of one or none gives null.
OsvGraphicBuffer *TestInputInputNode::GetFreeCache()
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    const size_t n = m_cache.size();
    for (size_t step = 1; step < n; ++step) {
        const size_t index = (m_lastSent + step) % n;
        if (m_reclaimer->IsFree(m_cache[index])) {
            m_lastSent = index;
            return m_cache[index];
        }
    }
    VLINK_INFO("get cache fail");
    return nullptr;
}

int TestInputInputNode::ReleaseCache()
{
    // The picture may go only after the last buffer over it; if one is held, both stay and the
    // caller retries or hands them over.
    if (ReleaseBuffers(m_cache, *m_reclaimer, m_nodeId) != 0) {
        return 1;
    }
    delete[] m_picture;
    m_picture = nullptr;
    return 0;
}

void TestInputInputNode::SendTestImgFunc()
{
    VLINK_INFO("[%s] TestInputInputNode SendTestImgFunc m_nodeId[%u] m_isStart %u.", m_nodeName.c_str(), m_nodeId,
               m_isStart.load() ? 1u : 0u);
    while (m_isStart.load()) {
        OsvGraphicBuffer *buffer = GetFreeCache();
        if (buffer == nullptr) {
            VLINK_ERR("[%s] GetFreeCache failed!", m_nodeName.c_str());
            // The thread ends here while m_isStart stays true, so SenderRunning() is what shows
            // that sending has ceased. StopProcess still joins the thread.
            m_senderRunning.store(false);
            return;
        }
        // StopProcess may have cleared the flag while GetFreeCache waited for the lock; this
        // avoids sending one more picture after that.
        if (!m_isStart.load()) {
            break;
        }
        // Marked before the send, because a receiver may be done with the buffer before SendBuffer
        // returns.
        m_reclaimer->MarkOut(buffer);
        SendBuffer(buffer);
        // The sleep is not interrupted, so StopProcess can wait up to about 500 ms for the join.
        VlinkSleepMs(kSendIntervalMs);
    }
    VLINK_INFO("[%s] TestInputInputNode SendTestImgFunc m_nodeId[%u] end.", m_nodeName.c_str(), m_nodeId);
    m_senderRunning.store(false);
}

void TestInputInputNode::JoinSender()
{
    if (m_sender.joinable()) {
        m_sender.join();
    }
}

int TestInputInputNode::StartProcess()
{
    VLINK_INFO("StartProcess");
    VideoVlinkNode::StartProcess();
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    if (m_isStart.load()) {
        VLINK_ERR_TRACE("m_nodeId[%u] is already opened", m_nodeId);
        return 0;
    }
    // A sender that ended by itself (no free buffer) is joined before a new one starts.
    JoinSender();
    // The picture of an earlier start goes now; buffers of it still held downstream keep it
    // until they come back (at the latest at destruction).
    if ((!m_cache.empty() || m_picture != nullptr) && ReleaseCache() != 0) {
        HandOverCache();
    }
    if (ReadImage(m_param.fileName) != 0) {
        VLINK_ERR_TRACE("failed to read test Img!");
        return 1;
    }
    // Both flags are set before the thread exists: the loop would end at once on a false
    // m_isStart, and a later store of true could overwrite the false written by a sender that had
    // already ended. The sender's first GetFreeCache waits until this method releases the lock.
    m_isStart.store(true);
    m_senderRunning.store(true);
    m_sender = std::thread(&TestInputInputNode::SendTestImgFunc, this);
    VLINK_INFO("StartProcess testNode[%u] portID[%u] ok", m_nodeId, m_param.portId);
    return 0;
}

int TestInputInputNode::StopProcess()
{
    VLINK_INFO("[%s] TestInputInputNode StopProcess m_nodeId[%u] enter.", m_nodeName.c_str(), m_nodeId);
    VideoVlinkNode::StopProcess();
    bool wasStarted = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
        // The exchange lets a single caller see true, so concurrent or repeated stops don't join
        // the same thread twice.
        wasStarted = m_isStart.exchange(false);
    }
    if (wasStarted) {
        // Without the node lock: the sender's send takes it.
        JoinSender();
        VLINK_INFO("[%s] TestInputInputNode StopProcess m_nodeId[%u] Ok.", m_nodeName.c_str(), m_nodeId);
    }
    return 0;
}
