// One render manager per window: the adapter it owns, every call serialised; and the optional
// render thread that draws a window's frames apart from the thread that delivers them.
#ifndef VYRA_VIDEO_VLINK_RENDER_MANAGER_H
#define VYRA_VIDEO_VLINK_RENDER_MANAGER_H

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "dev_render_stream_proxy.h"

class DevRenderManager {
public:
    DevRenderManager() = default;
    virtual ~DevRenderManager();
    DevRenderManager(const DevRenderManager &) = delete;
    DevRenderManager &operator=(const DevRenderManager &) = delete;

    int Init(tagOS_S_SOFT_VO_CHN_PARAM *param);
    int RenderStop();
    int RenderDelete();
    int RenderSetParams(JbxvRenderParams &params);
    int RenderFrame(OsvGraphicBuffer *frame, const RenderFrameMarks &marks = RenderFrameMarks());

    // The renderer the manager makes; tests hand their own in.
    using ProxyFactory = std::unique_ptr<IDevRenderStreamProxy> (*)(int32_t mode);
    static void SeamSetProxyFactory(ProxyFactory factory);

private:
    std::unique_ptr<IDevRenderStreamProxy> m_renderProxy;
    std::mutex m_mutex;
    uint32_t m_window = 0;
    std::atomic<bool> m_closing{false};
};

std::unique_ptr<IDevRenderStreamProxy> CreateRenderProxy(int32_t mode);
// VyraVideoRenderFrame with the marks that travel beside the frame.
int VlinkRenderFrameMarked(DevRenderManager *manager, OsvGraphicBuffer *frame, const RenderFrameMarks &marks);

class RenderThreadMng {
public:
    static constexpr size_t kMaxWaiting = 3;

    explicit RenderThreadMng(DevRenderManager *manager);
    ~RenderThreadMng();
    RenderThreadMng(const RenderThreadMng &) = delete;
    RenderThreadMng &operator=(const RenderThreadMng &) = delete;

    // Takes over one reference of the frame.
    void RenderPushBuffer(OsvGraphicBuffer *frame, const RenderFrameMarks &marks = RenderFrameMarks());

private:
    struct Item {
        OsvGraphicBuffer *frame;
        RenderFrameMarks marks;
    };
    void Loop();

    std::atomic<bool> m_running{true};
    std::deque<Item> m_fifo;
    DevRenderManager *m_renderMng;
    std::recursive_mutex m_mutex;
    std::condition_variable_any m_wake;
    std::thread m_thread;
};

#endif
