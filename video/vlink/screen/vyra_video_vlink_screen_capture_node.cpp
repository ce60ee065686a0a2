#include "vyra_video_vlink_screen_capture_node.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <new>

#include "vlink_clock.h"
#include "vlink_library.h"
#include "vlink_log.h"
#include "vyra_video_adapt_common.h"
#include "vyra_video_vlink_screen_capturer_DXGI.h"
#include "vyra_video_vlink_screen_capturer_GDI.h"

namespace {

// The cursor parameters of every screen node, by node id.
std::mutex g_mouseMutex;
std::map<uint32_t, VlinkMouseParam> &LocalMouseParams()
{
    static std::map<uint32_t, VlinkMouseParam> params;
    return params;
}

// Protected initialisation: one at a time in the process. The capturer being set up waits in
// the hand-over slot; the waiter and the task decide under the protect mutex who keeps it.
struct ProtectState {
    std::atomic<bool> canRun{true};
    std::mutex mutex;
    std::condition_variable cond;
    std::unique_ptr<ScreenCapturer> slot;
    bool initFinished = false;
    bool initDone = false;
    bool timedOut = false;
    // Tasks that may outlive their node.
    std::mutex taskMapMutex;
    std::map<std::promise<void> *, std::future<void>> specialTaskMap;
};

// The state outlives every node: a set-up task may still run after its node is gone. It goes
// when the library is unloaded (or the process ends), after the tasks still listed have ended;
// the library's pool, started before any of them, is torn down only after this.
struct ProtectHolder {
    ProtectState *state = new ProtectState;
    ~ProtectHolder()
    {
        {
            std::lock_guard<std::mutex> lock(state->taskMapMutex);
            for (auto &task : state->specialTaskMap) {
                task.second.wait();
                delete task.first;
            }
            state->specialTaskMap.clear();
        }
        delete state;
    }
};

ProtectState &Protect()
{
    static ProtectHolder holder;
    return *holder.state;
}

std::mutex g_seamMutex;
ScreenCaptureNode::CapturerFactory g_factory;
std::function<bool()> g_supportsDuplication;
std::function<void()> g_onOperationWait;

ScreenCapturer *MakeCapturer(uint32_t id, bool duplication)
{
    {
        std::lock_guard<std::mutex> lock(g_seamMutex);
        if (g_factory) {
            return g_factory(id, duplication);
        }
    }
    if (duplication) {
        return new (std::nothrow) DXGIScreenCapturer(id);
    }
    return new (std::nothrow) GDIScreenCapturer(id);
}

bool SupportsDuplication()
{
    {
        std::lock_guard<std::mutex> lock(g_seamMutex);
        if (g_supportsDuplication) {
            return g_supportsDuplication();
        }
    }
    return IsSupportD3D11();
}

}  // namespace

void ScreenCaptureNode::SeamSetCapturers(CapturerFactory factory, std::function<bool()> supportsDuplication)
{
    std::lock_guard<std::mutex> lock(g_seamMutex);
    g_factory = std::move(factory);
    g_supportsDuplication = std::move(supportsDuplication);
}

void ScreenCaptureNode::SeamOnOperationWait(std::function<void()> onWait)
{
    std::lock_guard<std::mutex> lock(g_seamMutex);
    g_onOperationWait = std::move(onWait);
}

std::unique_lock<std::recursive_mutex> ScreenCaptureNode::LockOperation()
{
    std::unique_lock<std::recursive_mutex> op(m_operationMutex, std::try_to_lock);
    if (!op.owns_lock()) {
        std::function<void()> onWait;
        {
            std::lock_guard<std::mutex> lock(g_seamMutex);
            onWait = g_onOperationWait;
        }
        if (onWait) {
            onWait();
        }
        op.lock();
    }
    return op;
}

ScreenCaptureNode::ScreenCaptureNode(uint32_t nodeId) : VirtualViNode(nodeId, true)
{
    m_nodeName = "SCREEN_" + std::to_string(nodeId);
    VLINK_INFO("ScreenCaptureNode: create m_nodeId[%u] success", nodeId);
}

ScreenCaptureNode::~ScreenCaptureNode()
{
    m_destroying.store(true);
    if (m_isStart.load()) {
        VLINK_INFO("[%s] DataAuxInLinkNode: m_nodeId[%u] is no closed", m_nodeName.c_str(), m_nodeId);
        StopProcess();
        m_isStart.store(false);
    }
    JoinSwitchOver();
    {
        std::lock_guard<std::mutex> lock(m_bufferMutex);
        for (OsvGraphicBuffer *b : m_retiredBuffers) {
            delete b;
        }
        for (OsvGraphicBuffer *b : m_convertBuffers) {
            delete b;
        }
        m_retiredBuffers.clear();
        m_convertBuffers.clear();
    }
    DealTaskHandler(true);
    VLINK_INFO("[%s] ScreenCaptureNode: destory m_nodeId[%u] success", m_nodeName.c_str(), m_nodeId);
    m_capturer.reset();
    // The screen's frames, their copies and their conversions go back to the system.
    (void)VlinkReleaseFreedMemory();
}

int ScreenCaptureNode::StartProcess()
{
    std::lock_guard<std::recursive_mutex> op(m_operationMutex);
    VLINK_INFO("[%s] ScreenCaptureNode::StartProcess enter", m_nodeName.c_str());
    const int base = VideoVlinkNode::StartProcess();
    if (base != 0) {
        VLINK_ERR_TRACE("[%s] StartProcess failed[%u]", m_nodeName.c_str(), static_cast<unsigned>(base));
        return 1;
    }
    std::lock_guard<std::recursive_mutex> node(m_connectMutex);
    if (m_isStart.load()) {
        VLINK_INFO("[%s] m_nodeId[%u] is already opened", m_nodeName.c_str(), m_nodeId);
        return 0;
    }
    if (m_param.imgNo < kFirstScreenImgNo) {
        VLINK_ERR_TRACE("[%s] m_nodeId[%u] invalid imgNo [%u]", m_nodeName.c_str(), m_nodeId, m_param.imgNo);
        return 1;
    }
    bool started = false;
    if (SupportsDuplication()) {
        m_capturer.reset(MakeCapturer(m_nodeId, true));
        started = m_capturer != nullptr && InitCapturer(true) == 0;
    }
    if (!started) {
        m_capturer.reset();
        m_capturer.reset(MakeCapturer(m_nodeId, false));
        if (m_capturer == nullptr || InitCapturer(false) != 0) {
            VLINK_ERR_TRACE("m_nodeId[%u] create m_capturer failed!", m_nodeId);
            return 1;
        }
    }
    if (m_param.openResultNotify != nullptr) {
        m_param.openResultNotify(m_param.imgNo, 0);
    }
    return 0;
}

int ScreenCaptureNode::InitCapturer(bool protect)
{
    if (m_capturer == nullptr) {
        return 1;
    }
    if (m_capturer->SetEncodeResolution(m_encodeWidth, m_encodeHeight) != 0) {
        VLINK_ERR_TRACE("m_nodeId[%u] Screen SetEncodeResolution failed!", m_nodeId);
        return 1;
    }
    if (m_capturer->SetCaptureParams(m_param) != 0) {
        VLINK_ERR_TRACE("m_nodeId[%u] Screen SetCaptureParams failed!", m_nodeId);
        return 1;
    }
    if (m_capturer->SetCaptureScreenPort(m_param.imgNo - kFirstScreenImgNo) != 0) {
        VLINK_ERR_TRACE("m_nodeId[%u] Screen SetCaptureScreenPort failed!", m_nodeId);
        return 1;
    }
    VlinkMouseParam saved{};
    if (GetGlobalMouseParam(m_nodeId, saved) == 0 && m_capturer->SetCaptureCursorParams(saved) != 0) {
        VLINK_ERR_TRACE("m_nodeId[%u] SetCaptureCursorParams failed!", m_nodeId);
        return 1;
    }
    const int init = protect ? ProtectInitCapturer() : m_capturer->Init();
    if (init != 0 || m_capturer == nullptr) {
        VLINK_ERR_TRACE("m_nodeId[%u] Screen Capturer Init failed!", m_nodeId);
        return 1;
    }
    if (m_capturer->SetSendFrameCallback([this](OsvGraphicBuffer *b) { return SendEncFrame(b); }) != 0) {
        VLINK_ERR_TRACE("m_nodeId[%u] SetSendFrameCallback failed!", m_nodeId);
        return 1;
    }
    if (m_capturer->SetChangeToGDICallback([this](bool isGpu) { return ChangeToGDI(isGpu); }) != 0) {
        VLINK_ERR_TRACE("m_nodeId[%u] SetChangeToGDICallback failed!", m_nodeId);
        return 1;
    }
    m_capturer->RegisterViMotionCallback([this](VyraVideoVlinkViMotionState s) { ChangeViMotion(s); });
    if (m_capturer->StartCapture() != 0) {
        VLINK_ERR_TRACE("m_nodeId[%u] Screen Capturer start failed!", m_nodeId);
        return 1;
    }
    m_isStart.store(true);
    VLINK_INFO("ScreenCaptureNode::StartProcess success");
    return 0;
}

int ScreenCaptureNode::ProtectInitCapturer()
{
    ProtectState &p = Protect();
    if (!p.canRun.load() || m_capturer == nullptr) {
        VLINK_ERR_TRACE("[%s] g_canRunProtect is false!", m_nodeName.c_str());
        return 1;
    }
    p.canRun.store(false);
    ScreenCapturer *raw = nullptr;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.slot = std::move(m_capturer);
        raw = p.slot.get();
        p.initFinished = false;
        p.initDone = false;
        p.timedOut = false;
    }
    std::promise<void> *handle = NodeThreadPool().Add([raw]() {
        ProtectState &s = Protect();
        const int rc = raw->Init();
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            s.initFinished = true;
            s.initDone = rc == 0;
        }
        s.cond.notify_one();
        VlinkSleepMs(10);
        {
            // Given up by the waiter: nobody else will take the capturer.
            std::lock_guard<std::mutex> lock(s.mutex);
            if (s.timedOut && s.slot) {
                s.slot.reset();
            }
        }
        s.canRun.store(true);
        return 0;
    });
    if (handle == nullptr) {
        std::lock_guard<std::mutex> lock(p.mutex);
        m_capturer = std::move(p.slot);
        p.canRun.store(true);
        VLINK_ERR_TRACE("[%s] Capture init failed or timeout!", m_nodeName.c_str());
        return 1;
    }
    {
        std::lock_guard<std::mutex> lock(p.taskMapMutex);
        p.specialTaskMap.emplace(handle, handle->get_future());
    }
    bool done = false;
    {
        std::unique_lock<std::mutex> lock(p.mutex);
        p.cond.wait_for(lock, std::chrono::milliseconds(kProtectInitMs), [&p] { return p.initFinished; });
        done = p.initDone && p.slot != nullptr;
        if (done) {
            m_capturer = std::move(p.slot);
        } else {
            p.timedOut = true;
        }
    }
    if (!done) {
        VLINK_ERR_TRACE("[%s] Capture init failed or timeout!", m_nodeName.c_str());
        return 1;
    }
    std::lock_guard<std::mutex> lock(p.taskMapMutex);
    for (auto it = p.specialTaskMap.begin(); it != p.specialTaskMap.end();) {
        if (it->second.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            delete it->first;
            it = p.specialTaskMap.erase(it);
        } else {
            ++it;
        }
    }
    return 0;
}

int ScreenCaptureNode::SendEncFrame(OsvGraphicBuffer *buf)
{
    if (buf == nullptr) {
        VLINK_ERR_TRACE("OsMemMalloc null pointer");
        return 1;
    }
    if (!m_isStart.load() || m_destroying.load()) {
        return 1;
    }
    BufferOut();
    m_frameCount.fetch_add(1);
    OsvGraphicBufferInfo info{};
    buf->GetImageInfo(info);
    if (info.isRepeat == 0) {
        OsvFrameStageMark(OSV_FRAME_CAPTURED);
    }
    if (info.memType != 0) {
        m_sentCount.fetch_add(1);
        buf->SetReleaseTarget(shared_from_this());
        return SendBuffer(buf);
    }
    const DesktopSize out = RotateSize(DesktopSize(static_cast<int32_t>(info.width), static_cast<int32_t>(info.height)),
                                       static_cast<JbxvRotationAngle>(info.rotation));
    // A repeat of the picture before goes out in the buffer that picture was converted into,
    // while nobody holds it: the screen did not change, so neither did its conversion. After a
    // change that did not go out (every buffer held downstream), the picture sent last is not
    // the screen: the repeats carry the screen as it is now, converted afresh and sent as a
    // change, until one has gone out.
    const bool repeat = info.isRepeat != 0 && !m_changeNotSent.load();
    OsvGraphicBuffer *converted = repeat ? LastConvertedIfFree(static_cast<unsigned>(out.width),
                                                               static_cast<unsigned>(out.height))
                                         : nullptr;
    if (converted != nullptr) {
        m_repeatsNotConverted.fetch_add(1);
    } else {
        converted = GetConvertBuffer(static_cast<unsigned>(out.width), static_cast<unsigned>(out.height));
        if (converted == nullptr) {
            m_changeNotSent.store(m_changeNotSent.load() || !repeat);
            return 1;
        }
        if (ConvertToI420(buf, converted) != 0) {
            VLINK_ERR_TRACE("Conver srcImg to I420 failed!");
            m_changeNotSent.store(m_changeNotSent.load() || !repeat);
            return 1;
        }
        std::lock_guard<std::mutex> lock(m_bufferMutex);
        m_lastConverted = converted;
    }
    m_changeNotSent.store(false);
    MarkScreenFrame(*converted, repeat);
    delete buf;
    m_sentCount.fetch_add(1);
    {
        std::lock_guard<std::mutex> lock(m_bufferMutex);
        m_inFlight.insert(converted);
    }
    // The node holds a reference of its own through the hand-off, so that every frame sent ends
    // with a release that reaches ReleaseFrame, receivers or none.
    converted->SetReleaseTarget(shared_from_this());
    converted->IncreaseRef();
    SendBuffer(converted);
    converted->DecreaseRef();
    return 0;
}

void ScreenCaptureNode::FreeOneRetiredLocked()
{
    for (auto it = m_retiredBuffers.begin(); it != m_retiredBuffers.end(); ++it) {
        if ((*it)->IsAvailable() && m_inFlight.count(*it) == 0) {
            delete *it;
            m_retiredBuffers.erase(it);
            return;
        }
    }
}

OsvGraphicBuffer *ScreenCaptureNode::LastConvertedIfFree(unsigned width, unsigned height)
{
    std::lock_guard<std::mutex> lock(m_bufferMutex);
    // Buffers of an old size go as they are let go, frames converted or not.
    FreeOneRetiredLocked();
    OsvGraphicBuffer *last = m_lastConverted;
    if (last == nullptr || width != m_convertWidth || height != m_convertHeight || m_inFlight.count(last) != 0) {
        return nullptr;
    }
    for (OsvGraphicBuffer *b : m_convertBuffers) {
        if (b == last) {
            return last->IsAvailable() ? last : nullptr;
        }
    }
    return nullptr; // retired with a size change, or gone
}

void ScreenCaptureNode::MarkScreenFrame(OsvGraphicBuffer &frame, bool repeat)
{
    // The encoder reads both: a screen takes its no-delay road, a repeat needs no fresh encoding.
    OsvGraphicBufferInfo info{};
    frame.GetImageInfo(info);
    info.fromScreen = 1;
    info.isRepeat = repeat ? 1 : 0;
    (void)frame.SetImageInfo(info);
}

OsvGraphicBuffer *ScreenCaptureNode::GetConvertBuffer(unsigned width, unsigned height)
{
    std::lock_guard<std::mutex> lock(m_bufferMutex);
    if (m_convertWidth == 0 && m_convertHeight == 0) {
        m_convertWidth = width;
        m_convertHeight = height;
    } else if (width == m_convertWidth && height == m_convertHeight) {
        FreeOneRetiredLocked();
    } else {
        VLINK_WARN("[%s] capture size change! [%u x %u]-> [%u x %u]", m_nodeName.c_str(), m_convertWidth,
                   m_convertHeight, width, height);
        m_convertWidth = width;
        m_convertHeight = height;
        m_retiredBuffers.splice(m_retiredBuffers.end(), m_convertBuffers);
    }
    for (OsvGraphicBuffer *b : m_convertBuffers) {
        if (b->IsAvailable() && m_inFlight.count(b) == 0) {
            return b;
        }
    }
    if (m_convertBuffers.size() >= kMaxConvertBuffers) {
        if (m_missedBuffers % 100 == 0) {
            VLINK_ERR_TRACE("[%s] can't find used buffer!", m_nodeName.c_str());
        }
        ++m_missedBuffers;
        return nullptr;
    }
    auto *b = new (std::nothrow) OsvGraphicBuffer(m_convertWidth, m_convertHeight, VLINK_FORMAT_I420, false, false);
    if (b == nullptr || !b->IsAllocSuccess()) {
        delete b;
        VLINK_ERR_TRACE("[%s] create OsvGraphicBuffer fail!", m_nodeName.c_str());
        return nullptr;
    }
    m_convertBuffers.push_back(b);
    return b;
}

void ScreenCaptureNode::RetireConvertBuffers()
{
    std::lock_guard<std::mutex> lock(m_bufferMutex);
    m_retiredBuffers.splice(m_retiredBuffers.end(), m_convertBuffers);
}

size_t ScreenCaptureNode::ConvertBufferCount()
{
    std::lock_guard<std::mutex> lock(m_bufferMutex);
    return m_convertBuffers.size();
}

size_t ScreenCaptureNode::RetiredBufferCount()
{
    std::lock_guard<std::mutex> lock(m_bufferMutex);
    return m_retiredBuffers.size();
}

void ScreenCaptureNode::ReleaseBufferDeal(OsvGraphicBuffer *buffer)
{
    {
        std::lock_guard<std::mutex> lock(m_bufferMutex);
        if (m_inFlight.erase(buffer) != 0) {
            return;  // a converted frame: free again for the pool; nothing touches it after this
        }
    }
    VirtualViNode::ReleaseBufferDeal(buffer);
}

void ScreenCaptureNode::ReleaseFrame(OsvGraphicBuffer *buffer)
{
    if (buffer == nullptr) {
        VLINK_ERR_TRACE("buffer is nullptr");
        return;
    }
    std::lock_guard<std::recursive_mutex> node(m_connectMutex);
    if (m_destroying.load()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_bufferMutex);
        if (m_inFlight.erase(buffer) != 0) {
            return;  // a converted frame: free again for the pool
        }
    }
    OsvGraphicBufferInfo info{};
    buffer->GetImageInfo(info);
    if (m_capturer == nullptr) {
        VLINK_ERR_TRACE("capturer is nullptr");
        return;
    }
    if (info.memType != 0) {
        // A surface frame goes back to its capturer; converted frames return by being free.
        if (info.keepSurface == 0) {
            m_capturer->ReleaseFrame(buffer->GetData());
        }
        delete buffer;
    }
}

int ScreenCaptureNode::ChangeToGDI(bool isGpu)
{
    if (isGpu || !m_isStart.load()) {
        VLINK_ERR_TRACE("[%s] ChangeToGDI error! isGpu[%d] isStart[%d]", m_nodeName.c_str(), isGpu ? 1 : 0,
                        m_isStart.load() ? 1 : 0);
        return 1;
    }
    // One switch-over at a time: a request while one runs is dropped; a finished one is
    // joined before the next starts.
    if (m_switching.exchange(true)) {
        VLINK_INFO("[%s] ChangeToGDI already running", m_nodeName.c_str());
        return 0;
    }
    VLINK_INFO("[%s] ChangeToGDI!", m_nodeName.c_str());
    if (m_changeThread.joinable()) {
        m_changeThread.join();
    }
    m_changeThread = std::thread([this] {
        ChangeThreadFunc();
        m_switching.store(false);
    });
    return 0;
}

void ScreenCaptureNode::JoinSwitchOver()
{
    if (m_changeThread.joinable() && m_changeThread.get_id() != std::this_thread::get_id()) {
        m_changeThread.join();
    }
}

int ScreenCaptureNode::ChangeThreadFunc()
{
    std::lock_guard<std::recursive_mutex> op(m_operationMutex);
    if (!m_isStart.load() || m_capturer == nullptr) {
        return 1;
    }
    if (m_capturer->StopCapture() != 0) {
        VLINK_ERR_TRACE("m_nodeId[%u] Screen Capturer stop failed!", m_nodeId);
        return 1;
    }
    RetireConvertBuffers();
    {
        std::lock_guard<std::recursive_mutex> node(m_connectMutex);
        m_capturer.reset();
        m_capturer.reset(MakeCapturer(m_nodeId, false));
    }
    m_isStart.store(false);
    if (m_capturer == nullptr || InitCapturer(false) != 0) {
        VLINK_ERR_TRACE("m_nodeId[%u] create m_capturer failed!", m_nodeId);
        return 1;
    }
    return 0;
}

void ScreenCaptureNode::ChangeViMotion(VyraVideoVlinkViMotionState state)
{
    if (m_param.motionNotify != nullptr) {
        m_param.motionNotify(m_nodeId, state);
    }
}

int ScreenCaptureNode::StopProcess()
{
    std::lock_guard<std::recursive_mutex> op(m_operationMutex);
    VLINK_INFO("[%s] ScreenCaptureNode::close enter", m_nodeName.c_str());
    const int base = VideoVlinkNode::StopProcess();
    if (base != 0) {
        VLINK_ERR_TRACE("[%s] StopProcess failed[%u]", m_nodeName.c_str(), static_cast<unsigned>(base));
        return 1;
    }
    if (!m_isStart.load()) {
        VLINK_INFO("[%s] m_nodeId[%u] already closed", m_nodeName.c_str(), m_nodeId);
        return 0;
    }
    {
        std::lock_guard<std::recursive_mutex> node(m_connectMutex);
        if (m_nextNodes.size() > 1) {
            VLINK_INFO("[%s] m_nodeId[%u] is attach to another node", m_nodeName.c_str(), m_nodeId);
            return 0;
        }
        m_isStart.store(false);
    }
    // The capture thread hands its frames on under the node lock: it is stopped (and joined)
    // without holding that lock; the operation lock keeps the capturer in place meanwhile.
    if (m_capturer == nullptr) {
        VLINK_ERR_TRACE("capturer is nullptr");
        return 1;
    }
    m_capturer->SetChangeToGDICallback(nullptr);
    if (m_capturer->StopCapture() != 0) {
        VLINK_ERR_TRACE("m_nodeId[%u] Screen Capturer stop failed!", m_nodeId);
        return 1;
    }
    VLINK_INFO("ScreenCaptureNode::close success");
    return 0;
}

void ScreenCaptureNode::SetCaptureFps(unsigned fps)
{
    if (fps != 0 && m_isStart.load() && fps != m_param.dstFrameRate && m_capturer != nullptr) {
        VLINK_INFO("ScreenCaptureNode reset fps[%u]->[%u]", m_param.dstFrameRate, fps);
        ViDevInfo p{};
        m_capturer->GetCaptureParams(p);
        p.dstFrameRate = fps;
        m_capturer->SetCaptureParams(p);
    }
    m_param.dstFrameRate = fps;
}

int ScreenCaptureNode::SetEncodeResolution(unsigned width, unsigned height, VyraVideoCodecType codec)
{
    m_encodeWidth = width;
    m_encodeHeight = height;
    SetCodecType(codec);
    if (m_capturer != nullptr) {
        m_capturer->SetEncodeResolution(width, height);
    }
    return 0;
}

int ScreenCaptureNode::Resize(unsigned width, unsigned height)
{
    (void)width;
    (void)height;
    return 0;
}

int ScreenCaptureNode::SetMouseParam(const VlinkMouseParam &param)
{
    // A start or a switch-over replaces the capturer under the operation lock and hands the new
    // one the stored parameters: a change waits for it, then goes to the capturer that stays,
    // and is stored before the next replacement reads it.
    std::unique_lock<std::recursive_mutex> op = LockOperation();
    if (m_capturer == nullptr) {
        VLINK_ERR_TRACE("mouseParam is nullptr");
        return 1;
    }
    if (m_capturer->SetCaptureCursorParams(param) != 0) {
        VLINK_ERR_TRACE("m_nodeId[%u] SetCaptureCursorParams failed!", m_nodeId);
        return 1;
    }
    std::lock_guard<std::mutex> lock(g_mouseMutex);
    LocalMouseParams()[m_nodeId] = param;
    return 0;
}

int ScreenCaptureNode::GetMouseParam(VlinkMouseParam &param)
{
    std::unique_lock<std::recursive_mutex> op = LockOperation();
    if (m_capturer == nullptr) {
        VLINK_ERR_TRACE("mouseParam is nullptr");
        return 1;
    }
    if (m_capturer->GetCaptureCursorParams(param) != 0) {
        VLINK_ERR_TRACE("m_nodeId[%u] GetCaptureCursorParams failed!", m_nodeId);
        return 1;
    }
    return 0;
}

int ScreenCaptureNode::SaveGlobalMouseParam(uint32_t nodeId, const VlinkMouseParam &param)
{
    std::lock_guard<std::mutex> lock(g_mouseMutex);
    LocalMouseParams()[nodeId] = param;
    VLINK_INFO("save global mouse param.");
    return 0;
}

int ScreenCaptureNode::GetGlobalMouseParam(uint32_t nodeId, VlinkMouseParam &param)
{
    std::lock_guard<std::mutex> lock(g_mouseMutex);
    auto it = LocalMouseParams().find(nodeId);
    if (it == LocalMouseParams().end()) {
        VLINK_ERR("cannot find uniqueId[%u]", nodeId);
        return 1;
    }
    param = it->second;
    return 0;
}

int ScreenCaptureNode::HandleEncError(int error)
{
    if (m_capturer == nullptr) {
        VLINK_ERR_TRACE("capturer is nullptr");
        return 1;
    }
    return m_capturer->HandleEncError(error);
}

int ScreenCaptureNode::CapturePicture(unsigned imgNo, TagVyraVideoSnapshotStorage storage)
{
    VLINK_INFO("[%s] ScreenCaptureNode::CapturePicture Enter", m_nodeName.c_str());
    if (m_capturer != nullptr && m_capturer->CapturePictureImp(storage) == 0) {
        VLINK_INFO("[%s] ScreenCaptureNode::CapturePicture success imgNo[%u]", m_nodeName.c_str(), imgNo);
        return 0;
    }
    int rc = 1;
    if (m_isStart.load() && m_capturer != nullptr) {
        rc = m_capturer->CapturePictureImp(storage);
    } else {
        if (imgNo < kFirstScreenImgNo) {
            VLINK_ERR_TRACE("invalid imgNo[%u]", imgNo);
            return 1;
        }
        m_capturer.reset(new (std::nothrow) GDIScreenCapturer(imgNo));
        if (m_capturer == nullptr || m_capturer->SetCaptureScreenPort(imgNo - kFirstScreenImgNo) != 0) {
            VLINK_ERR_TRACE("imgNo[%u] Screen SetCaptureScreenPort failed!", imgNo);
            return 1;
        }
        rc = m_capturer->CapturePictureImp(storage);
    }
    if (rc != 0) {
        VLINK_ERR_TRACE("imgNo[%u] ScreenCaptureNode::CapturePictureImp failed!", imgNo);
        return 1;
    }
    VLINK_INFO("[%s] ScreenCaptureNode::CapturePicture success imgNo[%u]", m_nodeName.c_str(), imgNo);
    return 0;
}

void ScreenCaptureNode::AddFilterWindow(unsigned count, const unsigned *windows)
{
    if (m_capturer != nullptr) {
        m_capturer->AddFilterWindow(count, windows);
    }
}

void ScreenCaptureNode::DeleteFilterWindow(unsigned count, const unsigned *windows)
{
    if (m_capturer != nullptr) {
        m_capturer->DeleteFilterWindow(count, windows);
    }
}
