#include "vyra_video_vlink_preview_node.h"

#include <cstring>
#include <vector>

#include "background_virtuality_node.h"
#include "dev_render_stream_proxy.h"
#include "vlink_clock.h"
#include "vlink_log.h"
#include "vyra_video_adapt_common.h"
#include "vyra_video_notify.h"
#include "vyra_video_vlink_render.h"
#include "vyra_video_vlink_render_manager.h"
#include "vyra_os_trace.h"

namespace {

constexpr int kTermKit = 201;
constexpr int32_t kAspectDefault = 1;
constexpr int32_t kAspectCrop = 2;
constexpr uint32_t kCropImgNo = 25;
constexpr uint32_t kReportFirst = 158;
constexpr uint32_t kReportLast = 185;
constexpr uint32_t kDelayLast = 186;
constexpr uint32_t kPortOffset = 89;

std::mutex g_winReportMutex;
std::function<int(VyraVideoDisplayWinInfo &)> g_winReportCb;

VyraVideoVoChnLayout Layout(const tagVyraVideoVoChnParam &param)
{
    VyraVideoVoChnLayout layout;
    std::memcpy(&layout, param.bytes, sizeof layout);
    if (layout.subWinNum > VYRA_VIDEO_VO_SUB_WIN_MAX) {
        layout.subWinNum = VYRA_VIDEO_VO_SUB_WIN_MAX;
    }
    return layout;
}

void Release(OsvGraphicBuffer *frame)
{
    if (frame != nullptr) {
        frame->DecreaseRef();
    }
}

} // namespace

VideoPreviewNode::VideoPreviewNode(uint32_t nodeId) : VideoVlinkNode(nodeId, MPP_DEV_PREVIEW)
{
    m_nodeName = "VO_" + std::to_string(nodeId);
    m_termType = CommGetTermType();
    m_osKind = VlinkSystemOs();
    m_jitterOn = m_osKind == 9;
    VLINK_INFO("[%s] create m_nodeId[%u] success", m_nodeName.c_str(), m_nodeId);
}

VideoPreviewNode::~VideoPreviewNode()
{
    VLINK_INFO("[%s] VideoPreviewNode destory m_nodeId[%u] enter.", m_nodeName.c_str(), m_nodeId);
    if (m_isStart.load()) {
        VLINK_ERR("[%s] m_nodeId[%u] is no closed", m_nodeName.c_str(), m_nodeId);
        VideoPreviewNode::StopProcess();
    }
    if (m_jitter) {
        m_jitter->StopJitterThread();
        m_jitter.reset();
        VLINK_INFO("jitter stop. in[%u] send[%u] return[%u]", m_jitterIn.load(), m_jitterSent.load(),
                   m_jitterReturned.load());
    }
    std::deque<OsvGraphicBuffer *> left;
    {
        std::lock_guard<std::mutex> lock(m_ctrlMutex);
        left.swap(m_ctrlFifo);
    }
    if (!left.empty()) {
        VLINK_ERR("ctrl buffer is not empyt[%u]!", static_cast<unsigned>(left.size()));
        for (OsvGraphicBuffer *frame : left) {
            Release(frame);
        }
    }
    // Windows a stopped node still has (UpdateParam creates them whether started or not).
    std::vector<uint32_t> windows(m_created.begin(), m_created.end());
    for (uint32_t window : windows) {
        RenderStop(window);
        RenderDelete(window);
    }
    VLINK_INFO("[%s] VideoPreviewNode destory m_nodeId[%u] Ok.", m_nodeName.c_str(), m_nodeId);
}

bool VideoPreviewNode::UsesRenderThreads() const
{
    return m_termType == kTermKit && m_osKind >= 1 && m_osKind <= 3 && CommPublicUseSingleThreadRender();
}

bool VideoPreviewNode::UsesDelayLine() const
{
    return m_termType == kTermKit && (m_osKind == 6 || m_osKind == 7);
}

int VideoPreviewNode::SetWinReportCb(std::function<int(VyraVideoDisplayWinInfo &)> callback)
{
    std::lock_guard<std::mutex> lock(g_winReportMutex);
    g_winReportCb = std::move(callback);
    return 0;
}

int VideoPreviewNode::SetParam(const tagVyraVideoVoChnParam &param)
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    m_chnParam = param;
    return 0;
}

void VideoPreviewNode::GetParam(tagVyraVideoVoChnParam &param)
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    param = m_chnParam;
}

int VideoPreviewNode::IsNeedCreate(uint32_t window)
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    if (m_created.count(window) == 0) {
        VLINK_INFO("winHandle[%u] need create", window);
        return 1;
    }
    VLINK_INFO("winHandle[%u] no need create", window);
    return 0;
}

int VideoPreviewNode::RenderCreate(uint32_t window)
{
    tagOS_S_SOFT_VO_CHN_PARAM rec{};
    rec.renderMode = JBXV_RENDER_AUTO;
    rec.window = window;
    DevRenderManager *manager = nullptr;
    const int ret = VyraVideoRenderCreate(&rec, &manager);
    if (ret != 0 || manager == nullptr) {
        VLINK_ERR("[%s] VyraVideoRenderCreate fail, ret:%d", m_nodeName.c_str(), ret);
        return 1;
    }
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    m_winMap[window].manager = manager;
    if (UsesRenderThreads()) {
        m_renderThreads[manager].reset(new RenderThreadMng(manager));
    }
    m_created.insert(window);
    VLINK_INFO("[%s] RenderCreate[%#x] success", m_nodeName.c_str(), window);
    return 0;
}

int VideoPreviewNode::RenderSetParam(uint32_t window, uint32_t flag)
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    auto it = m_winMap.find(window);
    if (it == m_winMap.end()) {
        VLINK_ERR("[%s] find winHandle failed.", m_nodeName.c_str());
        return 1;
    }
    RenderParam &rp = it->second;
    JbxvRenderParams params{};
    params.aspectRatioMode = kAspectDefault;
    if (m_osKind == 1 || m_osKind == 3) {
        if (rp.imgNo == kCropImgNo) {
            params.aspectRatioMode = kAspectCrop;
        }
        params.subWindowFlag = flag != 0 ? 1u : 0u;
    } else if (m_osKind == 9) {
        params.aspectRatioMode = rp.frameCount != 0 ? m_displayMode : 0;
    }
    m_displayMode = params.aspectRatioMode;
    {
        std::lock_guard<std::mutex> marks(m_waterMarkMutex);
        auto mark = m_waterMarks.find(rp.imgNo);
        if (mark != m_waterMarks.end()) {
            params.waterMarkEnable = 1;
            if (mark->second.size() >= sizeof(params.waterMarkText)) {
                VLINK_ERR("[%s] strcpy_s failed, ret[%d]", m_nodeName.c_str(), 34);
            } else {
                std::memcpy(params.waterMarkText, mark->second.c_str(), mark->second.size() + 1);
            }
        }
    }
    const VyraVideoVoChnLayout layout = Layout(m_chnParam);
    params.carriedA = layout.head[6];
    params.carriedB = layout.carriedB;
    return VyraVideoRenderSetParams(rp.manager, params);
}

void VideoPreviewNode::ReleaseDelayLine(RenderParam &rp)
{
    for (OsvGraphicBuffer *frame : rp.delay) {
        Release(frame);
    }
    rp.delay.clear();
}

int VideoPreviewNode::RenderStop(unsigned window)
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    auto it = m_winMap.find(window);
    if (it == m_winMap.end()) {
        return 0;
    }
    if (UsesDelayLine()) {
        ReleaseDelayLine(it->second);
    }
    return VyraVideoRenderStop(it->second.manager);
}

int VideoPreviewNode::RenderDelete(uint32_t window)
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    auto it = m_winMap.find(window);
    DevRenderManager *manager = it != m_winMap.end() ? it->second.manager : nullptr;
    if (UsesRenderThreads() && manager != nullptr) {
        m_renderThreads.erase(manager); // stops the thread; its queued frames are released
    }
    if (UsesDelayLine() && it != m_winMap.end()) {
        ReleaseDelayLine(it->second);
    }
    const int ret = VyraVideoRenderDelete(manager);
    if (ret != 0) {
        VLINK_ERR("[%s] VyraVideoRenderDelete fail, ret:%d", m_nodeName.c_str(), ret);
    }
    m_created.erase(window);
    if (it != m_winMap.end()) {
        m_winMap.erase(it);
    }
    VLINK_INFO("[%s] RenderDelete[%#x] success", m_nodeName.c_str(), window);
    return 0;
}

int VideoPreviewNode::StartProcess()
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    if (m_isStart.load()) {
        return 0;
    }
    const int ret = VideoVlinkNode::StartProcess();
    if (ret != 0) {
        VLINK_ERR("[%s] StartProcess failed[%u]", m_nodeName.c_str(), static_cast<unsigned>(ret));
        return 1;
    }
    const VyraVideoVoChnLayout layout = Layout(m_chnParam);
    for (uint32_t i = 0; i < layout.subWinNum; ++i) {
        const VyraVideoVoSubWin &sub = layout.subWin[i];
        // A window UpdateParam created already keeps its manager: a second one would leak.
        if (m_created.count(sub.window) != 0) {
            continue;
        }
        if (RenderCreate(sub.window) != 0) {
            VLINK_ERR("[%s] RenderCreate[%#x] fail", m_nodeName.c_str(), sub.window);
            continue;
        }
        RenderSetParam(sub.window, sub.flag);
        m_winMap[sub.window].imgNo = sub.imgNo;
    }
    m_isStart.store(true);
    return 0;
}

int VideoPreviewNode::StopProcess()
{
    VLINK_INFO("[%s] VideoPreviewNode StopProcess m_nodeId[%u] enter.", m_nodeName.c_str(), m_nodeId);
    const int ret = VideoVlinkNode::StopProcess();
    if (ret != 0) {
        VLINK_ERR("[%s] StopProcess failed[%u]", m_nodeName.c_str(), static_cast<unsigned>(ret));
        return 1;
    }
    std::vector<uint32_t> windows;
    {
        std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
        windows.assign(m_created.begin(), m_created.end());
    }
    for (uint32_t window : windows) {
        VLINK_INFO("[%s] VideoPreviewNode StopProcess m_nodeId[%u] start.", m_nodeName.c_str(), m_nodeId);
        RenderStop(window);
        RenderDelete(window);
        VLINK_INFO("[%s] VideoPreviewNode StopProcess m_nodeId[%u] done.", m_nodeName.c_str(), m_nodeId);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
        m_winMap.clear();
        m_created.clear();
        m_isStart.store(false);
    }
    VLINK_INFO("[%s] VideoPreviewNode StopProcess m_nodeId[%u] Ok.", m_nodeName.c_str(), m_nodeId);
    return 0;
}

int VideoPreviewNode::UpdateParam(const tagVyraVideoVoChnParam &param)
{
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    m_chnParam = param;
    const VyraVideoVoChnLayout layout = Layout(param);
    std::set<uint32_t> kept;
    for (uint32_t i = 0; i < layout.subWinNum; ++i) {
        const VyraVideoVoSubWin &sub = layout.subWin[i];
        VLINK_INFO("UpdateParam sub[%u] winHandle:%u viPort=%u imgNo=%u rect[%u-%u-%u-%u]", i, sub.window,
                   sub.viPort, sub.imgNo, sub.rect[0], sub.rect[1], sub.rect[2], sub.rect[3]);
        if (m_created.count(sub.window) != 0) {
            VLINK_INFO("winHandle[%u] no need create", sub.window);
            RenderSetParam(sub.window, sub.flag);
        } else {
            VLINK_INFO("winHandle[%u] need create", sub.window);
            if (RenderCreate(sub.window) != 0) {
                VLINK_ERR("[%s] RenderCreate[%#x] fail", m_nodeName.c_str(), sub.window);
                continue;
            }
            RenderSetParam(sub.window, sub.flag);
        }
        m_winMap[sub.window].imgNo = sub.imgNo;
        kept.insert(sub.window);
    }
    const std::vector<uint32_t> created(m_created.begin(), m_created.end());
    for (uint32_t window : created) {
        if (kept.count(window) == 0) {
            RenderStop(window);
            RenderDelete(window);
            VLINK_INFO("[%s] Delete old handle[%#x]", m_nodeName.c_str(), window);
        }
    }
    VLINK_INFO("[%s] node:%d UpdateParam success", m_nodeName.c_str(), static_cast<int>(m_nodeId));
    return 0;
}

void VideoPreviewNode::SetWaterMarkParam(uint32_t imgNo, bool enable, const char *text)
{
    {
        std::lock_guard<std::mutex> lock(m_waterMarkMutex);
        if (enable) {
            m_waterMarks[imgNo] = text != nullptr ? text : "";
            VLINK_INFO("[%s] SetWaterMarkParam imgNo:%d, content:%s", m_nodeName.c_str(), static_cast<int>(imgNo),
                       m_waterMarks[imgNo].c_str());
        } else {
            m_waterMarks.erase(imgNo);
        }
    }
    std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
    std::vector<uint32_t> windows;
    for (const auto &entry : m_winMap) {
        if (entry.second.imgNo == imgNo) {
            windows.push_back(entry.first);
        }
    }
    for (uint32_t window : windows) {
        RenderSetParam(window, 0);
    }
}

std::string VideoPreviewNode::GetWaterMark(uint32_t imgNo)
{
    std::lock_guard<std::mutex> lock(m_waterMarkMutex);
    auto it = m_waterMarks.find(imgNo);
    return it != m_waterMarks.end() ? it->second : std::string();
}

void VideoPreviewNode::FirstFrameStep(uint32_t window, RenderParam &rp)
{
    if (rp.frameCount == 0 && rp.imgNo >= kReportFirst && rp.imgNo <= kReportLast) {
        std::lock_guard<std::mutex> lock(g_winReportMutex);
        if (g_winReportCb) {
            VyraVideoDisplayWinInfo info;
            std::memset(&info, 0, sizeof info);
            info.viPortId = rp.imgNo - kPortOffset;
            info.isDec = 1;
            info.surfaceId = window;
            info.reportType = 0;
            g_winReportCb(info);
            VLINK_INFO("[%s] winId[%#x] viPort[%u] imgNo[%u] report first frame!", m_nodeName.c_str(), window,
                       info.viPortId, rp.imgNo);
        }
    }
    ++rp.frameCount;
}

int VideoPreviewNode::HandleBuffer(OsvGraphicBuffer *buffer)
{
    if (buffer == nullptr) {
        VLINK_ERR_TRACE("buffer is null");
        return 1;
    }
    OsTraceNote(OS_TRACE_RENDER_IN, OS_TRACE_KEY_COUNT);
    if (m_termType == kTermKit) {
        return HandleBufferKit(buffer);
    }
    if (m_jitterOn) {
        return PushBufferToJitterBuffer(buffer);
    }
    return RenderBuffer(buffer);
}

int VideoPreviewNode::HandleBufferKit(OsvGraphicBuffer *frame)
{
    if (m_osKind == 6 || m_osKind == 7) {
        return HandleBufferOhKit(frame);
    }
    RenderFrameMarks marks;
    if (m_osKind == 2) {
        // The mark goes with this node's draw calls only; the frame is shared with other nodes.
        for (const NodePtr &prev : CopyPrevConnectList()) {
            if (prev && prev->GetNodeType() == MPP_DEV_BACKGROUND &&
                static_cast<const BackgroundVirtualityBaseNode &>(*prev).IsRunning()) {
                marks.mark |= kRenderBackgroundMark;
                break;
            }
        }
    }
    const uint32_t imgNo = frame->GetSrcImgNo();
    {
        std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
        for (auto &entry : m_winMap) {
            RenderParam &rp = entry.second;
            if (rp.imgNo != imgNo || rp.manager == nullptr) {
                continue;
            }
            FirstFrameStep(entry.first, rp);
            if (UsesRenderThreads()) {
                auto thread = m_renderThreads.find(rp.manager);
                if (thread != m_renderThreads.end() && thread->second) {
                    frame->IncreaseRef();
                    thread->second->RenderPushBuffer(frame, marks);
                }
            } else {
                VlinkRenderFrameMarked(rp.manager, frame, marks);
            }
        }
    }
    Release(frame);
    return 0;
}

int VideoPreviewNode::HandleBufferOhKit(OsvGraphicBuffer *frame)
{
    const uint32_t imgNo = frame->GetSrcImgNo();
    std::vector<OsvGraphicBuffer *> drawn;
    {
        std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
        const bool delayed = imgNo >= kReportFirst && imgNo <= kDelayLast;
        for (auto &entry : m_winMap) {
            RenderParam &rp = entry.second;
            if (rp.imgNo != imgNo || rp.manager == nullptr) {
                continue;
            }
            if (!delayed) {
                FirstFrameStep(entry.first, rp);
                VyraVideoRenderFrame(rp.manager, frame);
                continue;
            }
            frame->IncreaseRef();
            FirstFrameStep(entry.first, rp);
            if (rp.delay.size() >= kDelayFrames) {
                OsvGraphicBuffer *oldest = rp.delay.front();
                rp.delay.pop_front();
                rp.delay.push_back(frame);
                VyraVideoRenderFrame(rp.manager, oldest);
                drawn.push_back(oldest);
            } else {
                rp.delay.push_back(frame);
            }
        }
    }
    for (OsvGraphicBuffer *old : drawn) {
        Release(old);
    }
    Release(frame);
    return 0;
}

int VideoPreviewNode::PushBufferToJitterBuffer(OsvGraphicBuffer *frame)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
        if (!m_jitter) {
            m_jitter.reset(new VideoJitterBuffer(m_nodeId));
            m_jitter->SetParam(true);
            // The buffer calls release after output for every frame it shows: output draws with
            // a reference of its own, release lets go of the one that came with the frame.
            m_jitter->SetBufferCallback(
                [this](OsvGraphicBuffer *f) {
                    ++m_jitterSent;
                    if (f != nullptr) {
                        f->IncreaseRef();
                        RenderBuffer(f);
                    }
                },
                [this](OsvGraphicBuffer *f) {
                    ++m_jitterReturned;
                    Release(f);
                });
            m_jitter->StartJitterThread();
        }
    }
    const int ret = m_jitter->PushJitterProcess(frame);
    if (ret != 0) {
        return ret;
    }
    ++m_jitterIn;
    return 0;
}

int VideoPreviewNode::RenderBuffer(OsvGraphicBuffer *frame)
{
    {
        std::lock_guard<std::mutex> fifo(m_ctrlMutex);
        m_ctrlFifo.push_back(frame);
    }
    OsvGraphicBuffer *next = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_connectMutex);
        {
            std::lock_guard<std::mutex> fifo(m_ctrlMutex);
            if (m_ctrlFifo.empty()) {
                VLINK_ERR("ctrl buffer is empty!");
                return 1;
            }
            next = m_ctrlFifo.front();
            m_ctrlFifo.pop_front();
        }
        const uint32_t imgNo = next->GetSrcImgNo();
        for (auto &entry : m_winMap) {
            RenderParam &rp = entry.second;
            if (rp.imgNo != imgNo || rp.manager == nullptr) {
                continue;
            }
            FirstFrameStep(entry.first, rp);
            DealBufferInfo(rp.manager, next);
            VyraVideoRenderFrame(rp.manager, next);
        }
    }
    Release(next);
    return 0;
}

void VideoPreviewNode::DealBufferInfo(DevRenderManager *manager, OsvGraphicBuffer *frame)
{
    if (m_osKind != 9) {
        return;
    }
    const uint32_t w = frame->GetWidth();
    const uint32_t h = frame->GetHeight();
    if ((m_displayMode == 0 && h > w) || (m_displayMode == 1 && w > h)) {
        m_displayMode = m_displayMode == 0 ? 1 : 0;
        VLINK_INFO("new display mode[%d] bufferWidth[%u] bufferHeight[%u]", m_displayMode, w, h);
        JbxvRenderParams params{};
        params.aspectRatioMode = m_displayMode;
        const VyraVideoVoChnLayout layout = Layout(m_chnParam);
        params.carriedA = layout.head[6];
        params.carriedB = layout.carriedB;
        VyraVideoRenderSetParams(manager, params);
    }
}
