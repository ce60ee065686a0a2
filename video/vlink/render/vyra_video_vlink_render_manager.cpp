/*
 * Carries frames from the thread that delivers them to the renderer of one window. RenderThreadMng
 * queues each pushed frame and, on its own thread, hands it to DevRenderManager::RenderFrame,
 * which forwards it to the renderer that Init installed. Init, stop, parameter, delete and draw
 * calls take the manager's mutex before they touch that renderer, so a replacement never overlaps
 * a draw. The render thread holds a plain pointer to its manager, so the manager must outlive it.
 */
#include "vyra_video_vlink_render_manager.h"

#include <system_error>

#include "osv_graphic_buffer.h"
#include "render_common.h"
#include "vlink_log.h"
#include "vyra_video_vlink_render_win_adapter.h"

namespace {

std::unique_ptr<IDevRenderStreamProxy> MakeAdapter(int32_t)
{
    // A failed allocation gives a null pointer instead of an exception; Init turns that into -1.
    return std::unique_ptr<IDevRenderStreamProxy>(new (std::nothrow) DevRenderWinAdapter);
}
std::atomic<DevRenderManager::ProxyFactory> g_proxyFactory{&MakeAdapter};

void Release(OsvGraphicBuffer *frame)
{
    if (frame != nullptr) {
        frame->DecreaseRef();
    }
}

} // namespace

// The adapter, whatever the mode: it reads the mode from the channel record at Init.
std::unique_ptr<IDevRenderStreamProxy> CreateRenderProxy(int32_t mode)
{
    return g_proxyFactory.load()(mode);
}

void DevRenderManager::SeamSetProxyFactory(ProxyFactory factory)
{
    // A null factory puts the built-in one back, so the stored pointer can be called without a
    // check.
    g_proxyFactory.store(factory != nullptr ? factory : &MakeAdapter);
}

DevRenderManager::~DevRenderManager()
{
    // Set before the mutex is taken, so a RenderFrame call that gets the mutex first but tests the
    // flag afterwards returns -1 instead of starting another draw.
    m_closing.store(true);
    std::unique_ptr<IDevRenderStreamProxy> proxy;
    {
        // Waits for a frame being drawn.
        std::lock_guard<std::mutex> lock(m_mutex);
        proxy = std::move(m_renderProxy);
    }
    proxy.reset();
}

int DevRenderManager::Init(tagOS_S_SOFT_VO_CHN_PARAM *param)
{
    if (param == nullptr) {
        return -1;
    }
    // The new renderer is made and initialised before the mutex is taken and before the current
    // one is touched: if it fails, the window keeps the renderer it had.
    std::unique_ptr<IDevRenderStreamProxy> proxy = CreateRenderProxy(param->renderMode);
    if (!proxy || proxy->Init(param) != 0) {
        return -1;
    }
    // Declared before the lock, so it is destroyed after the mutex is released: tearing down the
    // replaced renderer does not hold up other calls.
    std::unique_ptr<IDevRenderStreamProxy> old;
    std::lock_guard<std::mutex> lock(m_mutex);
    old = std::move(m_renderProxy);
    m_renderProxy = std::move(proxy);
    m_window = param->window;
    VLINK_INFO("CreateRenderProxy m_window:%p", WndPtr(m_window));
    return 0;
}

int DevRenderManager::RenderFrame(OsvGraphicBuffer *frame, const RenderFrameMarks &marks)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closing.load()) {
        return -1;
    }
    if (!m_renderProxy) {
        VLINK_ERR("m_renderProxy is null");
        return -1;
    }
    // The flag sits in the renderer, not in the manager, and is set before the draw: it marks the
    // first attempt with this renderer, whether or not it succeeds.
    if (!m_renderProxy->m_firstFrame) {
        VLINK_INFO("m_window %llu render first frame", static_cast<unsigned long long>(m_window));
        m_renderProxy->m_firstFrame = true;
    }
    // Handed over under the same lock as the draw, so the marks cannot be paired with another
    // frame.
    m_renderProxy->SetFrameMarks(marks);
    return m_renderProxy->RenderFrame(frame);
}

int DevRenderManager::RenderStop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_renderProxy) {
        VLINK_ERR("m_renderProxy is nullptr");
        // Stopping without a renderer counts as success, while drawing or setting parameters
        // without one returns -1.
        return 0;
    }
    return m_renderProxy->RenderStop();
}

int DevRenderManager::RenderSetParams(JbxvRenderParams &params)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_renderProxy) {
        VLINK_ERR("m_renderProxy is null");
        return -1;
    }
    return m_renderProxy->RenderSetParams(params);
}

int DevRenderManager::RenderDelete()
{
    VLINK_INFO("RenderDelete m_window:%p", WndPtr(m_window));
    std::unique_ptr<IDevRenderStreamProxy> proxy;
    std::lock_guard<std::mutex> lock(m_mutex);
    proxy = std::move(m_renderProxy);
    proxy.reset();
    return 0;
}

RenderThreadMng::RenderThreadMng(DevRenderManager *manager) : m_renderMng(manager)
{
    try {
        // Started in the body, once all members exist, because Loop uses the queue, mutex and
        // condition at once.
        m_thread = std::thread([this] { Loop(); });
    } catch (const std::system_error &e) {
        // Without its thread nothing is drawn: pushed frames are let go at once, as once stopped.
        m_running.store(false);
        VLINK_ERR("render thread not started, m_renderMng:%p: %s", static_cast<void *>(m_renderMng), e.what());
    }
}

RenderThreadMng::~RenderThreadMng()
{
    {
        // The flag changes under the mutex that Loop waits with. Otherwise Loop could test it,
        // miss the notification and sleep on, and the join below would never return.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_running.store(false);
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // Loop leaves without draining the queue, so the references of the frames still waiting are
    // given back here, after the join.
    std::deque<Item> left;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        left.swap(m_fifo);
    }
    for (const Item &item : left) {
        Release(item.frame);
    }
    VLINK_INFO("stop the render thread success. m_renderMng:%p", static_cast<void *>(m_renderMng));
}

void RenderThreadMng::RenderPushBuffer(OsvGraphicBuffer *frame, const RenderFrameMarks &marks)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_running.load()) {
            m_fifo.push_back(Item{frame, marks});
            // Null now means that the queue owns the reference; a pointer still set after the
            // block means the thread is stopped and the frame must be released here.
            frame = nullptr;
        }
    }
    if (frame != nullptr) {
        Release(frame);
        return;
    }
    m_wake.notify_one();
}

// Waits on the FIFO instead of polling it: idle windows cost no wake-ups.
void RenderThreadMng::Loop()
{
    for (;;) {
        Item item{};
        std::deque<OsvGraphicBuffer *> dropped;
        {
            std::unique_lock<std::recursive_mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_running.load() || !m_fifo.empty(); });
            if (!m_running.load()) {
                return;
            }
            // Drops the oldest frames until kMaxWaiting remain. With 5 waiting, two are dropped,
            // the third is drawn and two stay queued.
            while (m_fifo.size() > kMaxWaiting) {
                VLINK_INFO("renderthread drop frms. wnd:%p", static_cast<void *>(m_renderMng));
                dropped.push_back(m_fifo.front().frame);
                m_fifo.pop_front();
            }
            item = m_fifo.front();
            m_fifo.pop_front();
        }
        // Released after the mutex is let go, so a thread pushing a frame does not wait for it.
        for (OsvGraphicBuffer *frame : dropped) {
            Release(frame);
        }
        if (m_renderMng != nullptr) {
            m_renderMng->RenderFrame(item.frame, item.marks);
        }
        Release(item.frame);
    }
}
