/*
 * Runs one camera as the head of a video graph. SetParam stores the request; a start then creates
 * and starts the capture manager, whose callback wraps each frame in a counted buffer and sends it
 * on. The release from downstream returns the memory and lowers the count, and a stop waits for
 * that count to reach zero. m_nodeLock serialises parameters, start and stop, while the frame and
 * release paths never take it. A start before a successful SetParam fails, because the zeroed
 * request does not pass CheckParam. The static background tables are shared by all camera nodes
 * under a lock of their own.
 */
#include "camera_capture_node.h"

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include "camera_log.h"
#include "vlink_clock.h"

namespace {

// The VlinkSystemOs() value on which capture restarts when consumers come or go, and on which byte
// 44 of the frame description is set even without an extension.
constexpr int kOsKindOdm = 8;
// Limits for the longer and the shorter side, not for width and height, so portrait sizes pass
// too.
constexpr uint32_t kSideMax = 3840;
constexpr uint32_t kSideMin = 2160;

// The class-wide background tables, one lock for the three.
struct CameraBackgroundTables {
    std::mutex mutex;
    std::unordered_map<uint32_t, uint32_t> nodeIds;
    std::unordered_map<uint32_t, BackgroundVirtualityParams> params;
    std::unordered_map<uint32_t, bool> enables;
};

// A function-local static is built on first use and its construction is thread-safe, so any node
// or static setter may be the first caller.
CameraBackgroundTables &BackgroundTables()
{
    static CameraBackgroundTables tables;
    return tables;
}

std::mutex g_factoryLock;
CameraCaptureNode::ProxyFactory g_factory;

// Copies through memcpy because the target is a plain byte array: a direct typed store could be
// misaligned and would break aliasing rules. The caller must keep offset plus sizeof(T) within the
// array.
template <typename T>
void Put(uint8_t *bytes, size_t offset, T value)
{
    std::memcpy(bytes + offset, &value, sizeof value);
}

} // namespace

// Affects only managers created after this call; a node that already has one keeps its capturer.
void CameraCaptureNode::SetProxyFactoryForTest(ProxyFactory factory)
{
    std::lock_guard<std::mutex> lock(g_factoryLock);
    g_factory = std::move(factory);
}

CameraCaptureNode::CameraCaptureNode(uint32_t nodeId) : VideoVlinkNode(nodeId, MPP_DEV_CAMERA)
{
    m_nodeName = "CAM_" + std::to_string(nodeId);
    CAMERA_INFO("CameraCaptureNode: create m_nodeId[%u] success", nodeId);
}

CameraCaptureNode::~CameraCaptureNode()
{
    // StopProcess can return early with the flag still set, for example with two consumers linked,
    // so the flag is cleared here whatever the result. No shared_ptr to the node is left by now,
    // so weak_from_this() yields null inside that stop and the step needing it is skipped.
    if (m_isStart.load()) {
        CAMERA_INFO("CameraCaptureNode: m_nodeId[%u] is no closed", m_nodeId);
        (void)StopProcess();
        m_isStart.store(false);
    }
    // Released by hand because m_manager is declared before the condition, lock and counter: left
    // to the default order it would be destroyed after them, though its frame callback points at
    // this node.
    m_manager.reset();
}

// Orders the two sides before testing them. 2160 x 3840 gives large 3840 and small 2160 and
// passes; 3000 x 3000 fails because small exceeds 2160; 1920 x 0 fails because small is 0.
int CameraCaptureNode::CheckParam(const tagCameraCaptureParams &params)
{
    uint32_t large = std::max(params.uiWidth, params.uiHeight);
    uint32_t small = std::min(params.uiWidth, params.uiHeight);
    if (large < 1 || large > kSideMax || small < 1 || small > kSideMin || params.deviceName[0] == '\0') {
        return 1;
    }
    return 0;
}

int CameraCaptureNode::SetParam(const tagCameraCaptureParams &params)
{
    CAMERA_INFO("CameraCaptureNode::SetParam enter");
    int ret = CheckParam(params);
    if (ret != 0) {
        CAMERA_ERR("CameraCaptureNode CheckParam failed! ret[0x%x]", static_cast<unsigned>(ret));
        return 1;
    }
    std::lock_guard<std::mutex> lock(m_nodeLock);
    // Only a new width or height is pushed to the manager at once; a change of rate or camera id
    // alone is just stored for a later start. A failure here is logged and the new values are kept
    // all the same.
    if ((params.uiWidth != m_params.uiWidth || params.uiHeight != m_params.uiHeight) && m_manager) {
        // A running capturer takes the new size before the values are stored.
        tagCameraCaptureParams next = params;
        if (m_manager->CaptureStart(&next) != 0) {
            CAMERA_ERR("set capturestart fail.");
        }
    }
    m_params = params;
    // CheckParam looks at the first character only, so the terminator is forced before the field
    // is read as a C string.
    m_params.deviceName[sizeof m_params.deviceName - 1] = '\0';
    CAMERA_INFO("CameraCaptureNode::SetParam success, w[%u] h[%u] fps[%u] vi[%u]", m_params.uiWidth, m_params.uiHeight,
                m_params.uiFrameRate, m_params.portId);
    if (SetCameraInfo(m_params.deviceName) != 0) {
        CAMERA_ERR("SetCameraInfo fail!");
        return 1;
    }
    return 0;
}

int CameraCaptureNode::SetCameraInfo(const char *cameraId)
{
    if (cameraId == nullptr || cameraId[0] == '\0') {
        CAMERA_ERR("cameraId is null");
        return 1;
    }
    m_cameraId = cameraId;
    CAMERA_INFO("CameraCaptureNode cameraId = %s", cameraId);
    return 0;
}

void CameraCaptureNode::GetParam(tagCameraCaptureParams &params)
{
    std::lock_guard<std::mutex> lock(m_nodeLock);
    params = m_params;
}

// Reuses an existing manager, so the capturer is chosen once per manager, while node id, callback
// and camera id are set again on each start. That is how a camera id stored by SetParam takes
// effect.
int CameraCaptureNode::Init()
{
    if (!m_manager) {
        m_manager.reset(new (std::nothrow) DevCaptureManager());
        if (!m_manager) {
            CAMERA_ERR("CreateDevCaptureCamera Error m_nodeId = %u", m_nodeId);
            return 1;
        }
        ProxyFactory factory;
        {
            // The factory is copied out so that it runs without the global lock held.
            std::lock_guard<std::mutex> lock(g_factoryLock);
            factory = g_factory;
        }
        if (factory) {
            m_manager->SetCaptureProxy(factory());
        }
    }
    m_manager->SetNodeId(m_nodeId);
    // Captures a bare this, so the manager must not outlive the node.
    m_manager->SetFrameCallback([this](_JBX_V_FRAME &frame) { return OnCaptureCbkFrame(frame); });
    if (m_manager->Init(m_cameraId) != 0) {
        CAMERA_ERR("Init DevCaptureCamera Error.");
        return 1;
    }
    return 0;
}

void CameraCaptureNode::RestartCapture()
{
    if (m_manager && m_manager->CaptureStart(&m_params) != 0) {
        CAMERA_ERR("CaptureStart failed!");
    }
}

// The base class links first, so a restart happens with the new consumer already in place. A
// failed restart is only logged, and the connection still counts as made.
int CameraCaptureNode::ConnectToNode(NodePtr next)
{
    if (VideoVlinkNode::ConnectToNode(next) != 0) {
        CAMERA_ERR("[%s] ConnectToNode failed[%u]", m_nodeName.c_str(), m_nodeId);
        return 1;
    }
    if (m_isStart.load() && VlinkSystemOs() == kOsKindOdm) {
        RestartCapture();
    }
    return 0;
}

int CameraCaptureNode::DisconnectFromNode(NodePtr other, bool isNext)
{
    if (VideoVlinkNode::DisconnectFromNode(other, isNext) != 0) {
        CAMERA_ERR("[%s] DisconnectFromNode failed[%u]", m_nodeName.c_str(), m_nodeId);
        return 1;
    }
    // With no consumer left there is nobody to restart for.
    if (VlinkSystemOs() == kOsKindOdm && HasNextNodes()) {
        RestartCapture();
    }
    return 0;
}

int CameraCaptureNode::StartProcess()
{
    if (VideoVlinkNode::StartProcess() != 0) {
        CAMERA_ERR("[%s] StartProcess failed[%u]", m_nodeName.c_str(), 1u);
        return 1;
    }
    CAMERA_INFO("CameraCaptureNode::StartProcess enter");
    // Held across Init and CaptureStart. Frames may arrive meanwhile, since OnCaptureCbkFrame does
    // not need this lock.
    std::lock_guard<std::mutex> lock(m_nodeLock);
    if (m_isStart.load()) {
        CAMERA_INFO("m_nodeId[%u] is already opened", m_nodeId);
        return 0;
    }
    int ret = CheckParam(m_params);
    if (ret != 0) {
        CAMERA_ERR("CameraCaptureNode CheckParam failed! ret[0x%x]", static_cast<unsigned>(ret));
        return 1;
    }
    CAMERA_INFO("CaptureStart uiWidth[%u], uiHeight[%u], uiFrameRate[%u]", m_params.uiWidth, m_params.uiHeight,
                m_params.uiFrameRate);
    ret = Init();
    if (ret != 0) {
        CAMERA_ERR("CameraCaptureNode init failed! ret[0x%x]", static_cast<unsigned>(ret));
        return 1;
    }
    if (m_manager->CaptureStart(&m_params) != 0) {
        CAMERA_ERR("m_nodeId[%u] Camera Capturer start failed!", m_nodeId);
        return 1;
    }
    // Set only after the capturer has started, so a failed start can be tried again instead of
    // being reported as already opened.
    m_isStart.store(true);
    CAMERA_INFO("CameraCaptureNode::StartProcess success");
    return 0;
}

int CameraCaptureNode::StopProcess()
{
    CAMERA_INFO("[%s] CameraCaptureNode StopProcess m_nodeId[%u] enter.", m_nodeName.c_str(), m_nodeId);
    if (VideoVlinkNode::StopProcess() != 0) {
        CAMERA_ERR("[%s] StopProcess failed[%u]", m_nodeName.c_str(), 1u);
        return 1;
    }
    std::unique_lock<std::mutex> lock(m_nodeLock);
    uint32_t bgId = 0;
    bool attached = false;
    {
        CameraBackgroundTables &tables = BackgroundTables();
        // The table lock covers just the lookup and erase, and is dropped before other nodes are
        // called. Erasing the entry means a repeated stop does not handle the same background node
        // twice.
        std::lock_guard<std::mutex> tableLock(tables.mutex);
        auto it = tables.nodeIds.find(m_nodeId);
        if (it != tables.nodeIds.end()) {
            bgId = it->second;
            attached = true;
            tables.nodeIds.erase(it);
        }
    }
    // Done before the consumers are counted, so the background link does not keep the camera
    // running: with a background node and one encoder linked, one link remains and the capture
    // stops.
    if (attached) {
        NodePtr background = GetNodeByUnique<VideoVlinkNode>(bgId);
        NodePtr self = weak_from_this().lock();
        if (background) {
            // This node's own link to it goes with the base disconnect, without the restart above.
            VideoVlinkNode::DisconnectFromNode(background, true);
            if (self) {
                background->DisconnectFromNode(self, false);
            }
            if (background->StopProcess() != 0) {
                CAMERA_ERR("[%s] bvNode StopProcess failed[%u]", m_nodeName.c_str(), 1u);
            }
            // Drops this function's own reference before the registry is told to delete the node.
            background.reset();
            DeleteNodeByUnique(bgId);
        }
    }
    if (!m_isStart.load()) {
        CAMERA_INFO("m_nodeId[%u] already closed", m_nodeId);
        return 0;
    }
    // Other consumers still need frames, so the stop succeeds without stopping the capturer and
    // m_isStart stays true.
    if (CopyNextConnectList().size() >= 2) {
        CAMERA_INFO("m_nodeId[%u] is attach to another node", m_nodeId);
        return 0;
    }
    // On failure m_isStart also stays true, so a later stop tries the capturer again.
    if (!m_manager || m_manager->CaptureStop() != 0) {
        CAMERA_ERR("m_nodeId[%u] CaptureStop failed!", m_nodeId);
        return 1;
    }
    // Frames still held downstream: one deadline, then the node closes anyway and later releases
    // still return their memory.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBufferWaitMs);
    // The wait gives up m_nodeLock while blocked and holds it again on return, so the flag below
    // is changed under the lock.
    if (!m_bufferCond.wait_until(lock, deadline, [this] { return m_bufferCnt.load() == 0; })) {
        CAMERA_ERR("m_bufferCnt:%d not release!", m_bufferCnt.load());
    }
    m_isStart.store(false);
    CAMERA_INFO("[%s] CameraCaptureNode StopProcess m_nodeId[%u] Ok.", m_nodeName.c_str(), m_nodeId);
    return 0;
}

// Owns frame.data from entry: each failure path must give the block back exactly once, and after a
// successful send it returns through ReleaseFrame.
int CameraCaptureNode::OnCaptureCbkFrame(_JBX_V_FRAME &frame)
{
    auto *buffer = new (std::nothrow) OsvGraphicBuffer(frame.data, static_cast<uint32_t>(frame.size));
    if (buffer == nullptr) {
        DevCaptureManager::ReleaseBuffer(frame.data);
        return 1;
    }
    // The description by byte: the buffer library's layout, with the extension bytes only on the
    // extension path (this platform's capturer zeroes them, and byte 44 is the memory kind).
    uint8_t bytes[sizeof(OsvGraphicBufferInfo)] = {};
    const uint32_t w = frame.width;
    const uint32_t h = frame.height;
    Put<uint32_t>(bytes, 0, w);
    Put<uint32_t>(bytes, 4, h);
    Put<uint32_t>(bytes, 8, w);
    Put<uint32_t>(bytes, 12, w / 2);
    Put<uint32_t>(bytes, 16, w / 2);
    Put<uint32_t>(bytes, 20, static_cast<uint32_t>(frame.size));
    Put<uint32_t>(bytes, 32, frame.rotation);
    bytes[36] = frame.mirror;
    const bool odm = VlinkSystemOs() == kOsKindOdm;
    if (frame.extFlag != 0) {
        Put<uint32_t>(bytes, 40, 1);
    }
    if (odm || frame.extFlag != 0) {
        CAMERA_WARN("Capturer[%u] frame extension written into the frame description", m_nodeId);
        bytes[44] = 1;
    }
    if (frame.extFlag != 0) {
        Put<uint32_t>(bytes, 48, frame.extWord1);
        Put<uint32_t>(bytes, 52, frame.extWord2);
        bytes[56] = frame.extByte1;
        bytes[57] = frame.extByte2;
        Put<uint32_t>(bytes, 60, frame.extWord3);
    }
    OsvGraphicBufferInfo info{};
    std::memcpy(&info, bytes, sizeof info);
    (void)buffer->SetImageInfo(info);
    buffer->SetSrcImgNo(m_params.imgNo);
    OsvGraphicBufferAddr addr{};
    // Plane addresses of a tightly packed I420 block. For 640 x 480 the second plane starts at
    // byte 307200 and the third at 307200 + 76800 = 384000.
    addr.addr[0] = frame.data;
    addr.addr[1] = frame.data + w * h;
    addr.addr[2] = addr.addr[1] + w * h / 4;
    if (buffer->SetImageAddr(addr) != 0) {
        CAMERA_ERR("Capturer[%u] SetImageAddr failed!", m_nodeId);
        DevCaptureManager::ReleaseBuffer(frame.data);
        delete buffer;
        return 1;
    }
    // Counted before sending, because a consumer may release the frame on another thread before
    // SendEncFrame returns. Counting afterwards would let that release find 0 and leave the
    // counter at 1 for good, so every stop would run to its deadline.
    m_bufferCnt.fetch_add(1);
    if (SendEncFrame(buffer) != 0) {
        CAMERA_ERR("Capturer[%u] SendEncFrame to Encoder failed!", m_nodeId);
        ReleaseFrame(buffer);
        return 1;
    }
    return 0;
}

int CameraCaptureNode::SendEncFrame(OsvGraphicBuffer *buffer)
{
    if (buffer == nullptr) {
        CAMERA_ERR("OsMemMalloc null pointer");
        return 1;
    }
    // Never set again, so the message appears once per node, not once per start.
    if (m_firstFrame) {
        CAMERA_INFO("CameraCaptureNode SendEncFrame first frame nodeId=%u", m_nodeId);
        m_firstFrame = false;
    }
    NodePtr self = weak_from_this().lock();
    if (!self) {
        return 1; // the node is going: nobody may name it as the frame's owner
    }
    buffer->SetReleaseTarget(std::static_pointer_cast<OsvReleaseBase<OsvGraphicBuffer>>(self));
    return SendBuffer(buffer);
}

void CameraCaptureNode::ReleaseFrame(OsvGraphicBuffer *buffer)
{
    if (buffer == nullptr) {
        CAMERA_ERR("buffer is nullptr");
        return;
    }
    // The block and the buffer object go back on every path: a buffer still referenced here is
    // one the graph gave up on, and keeping it would only leak it.
    if (!buffer->IsAvailable()) {
        CAMERA_WARN("Capturer[%u] released buffer still holds %u references", m_nodeId, buffer->GetRefCount());
    }
    DevCaptureManager::ReleaseBuffer(buffer->GetData());
    delete buffer;
    // Decrements without going below zero. A failed exchange reloads count and the loop tests it
    // again: if two releases race on 1, one stores 0 and the other reads 0 and ends.
    int count = m_bufferCnt.load();
    while (count > 0 && !m_bufferCnt.compare_exchange_weak(count, count - 1)) {
    }
    // Without the node lock: a stop holds it while it waits, and a release that misses the wait's
    // test costs that wait at most its deadline.
    m_bufferCond.notify_all();
}

int CameraCaptureNode::SetIvrParam(int index, const VyraVideoOverlayTextInfo *text)
{
    return m_manager ? m_manager->SetIvrParam(index, text) : 1;
}

int CameraCaptureNode::CloseIvr() { return m_manager ? m_manager->CloseIvr() : 1; }

// imgNo must equal the camera's node id, since StopProcess looks the entry up by m_nodeId. A
// second call for the same camera replaces the first.
void CameraCaptureNode::SetBgVirtualNodeId(uint32_t bgNodeId, uint32_t imgNo)
{
    CameraBackgroundTables &tables = BackgroundTables();
    std::lock_guard<std::mutex> lock(tables.mutex);
    tables.nodeIds[imgNo] = bgNodeId;
}

int CameraCaptureNode::GetBgVirtualNodeId(uint32_t imgNo, uint32_t &bgNodeId)
{
    CameraBackgroundTables &tables = BackgroundTables();
    std::lock_guard<std::mutex> lock(tables.mutex);
    // Uses find, not operator[], which would insert a zero id for an unknown camera and make the
    // next lookup succeed.
    auto it = tables.nodeIds.find(imgNo);
    if (it == tables.nodeIds.end()) {
        VLINK_TRACE(VLINK_TRACE_ERR, "imgNo[%u] m_bgVirtualNodeMap is empty", imgNo);
        VLINK_ERR("imgNo[%u] m_bgVirtualNodeMap is empty", imgNo);
        return 1;
    }
    bgNodeId = it->second;
    return 0;
}

// Unlike the node id, this record is not erased by a stop, so it is still there for a background
// node created after a restart.
void CameraCaptureNode::SetBgVirtualParam(const BackgroundVirtualityParams &params, uint32_t imgNo)
{
    CameraBackgroundTables &tables = BackgroundTables();
    std::lock_guard<std::mutex> lock(tables.mutex);
    tables.params[imgNo] = params;
}

int CameraCaptureNode::GetBgVirtualParam(uint32_t imgNo, BackgroundVirtualityParams &params)
{
    CameraBackgroundTables &tables = BackgroundTables();
    std::lock_guard<std::mutex> lock(tables.mutex);
    auto it = tables.params.find(imgNo);
    if (it == tables.params.end()) {
        VLINK_TRACE(VLINK_TRACE_ERR, "imgNo[%u] m_bgVirtualparamMap is empty", imgNo);
        VLINK_ERR("imgNo[%u] m_bgVirtualparamMap is empty", imgNo);
        return 1;
    }
    params = it->second;
    return 0;
}

void CameraCaptureNode::SetBgVirtualParamEnableStatus(bool enable, uint32_t imgNo)
{
    CameraBackgroundTables &tables = BackgroundTables();
    std::lock_guard<std::mutex> lock(tables.mutex);
    tables.enables[imgNo] = enable;
}

// A stored false and a missing entry differ: the first answers 0 with enable false, the second
// answers 1 and leaves enable alone.
int CameraCaptureNode::GetBgVirtualParamEnableStatus(uint32_t imgNo, bool &enable)
{
    CameraBackgroundTables &tables = BackgroundTables();
    std::lock_guard<std::mutex> lock(tables.mutex);
    auto it = tables.enables.find(imgNo);
    if (it == tables.enables.end()) {
        VLINK_TRACE(VLINK_TRACE_ERR, "imgNo[%u] m_bgVirtualEnableMap is empty", imgNo);
        VLINK_ERR("imgNo[%u] m_bgVirtualEnableMap is empty", imgNo);
        return 1;
    }
    enable = it->second;
    return 0;
}
