// The renderer every render manager holds: picks the first renderer of the order (device,
// second device, processor) whose Init succeeds, and moves from the second device renderer to
// the processor renderer when it keeps failing to draw.
#ifndef VYRA_VIDEO_VLINK_RENDER_WIN_ADAPTER_H
#define VYRA_VIDEO_VLINK_RENDER_WIN_ADAPTER_H

#include <memory>
#include <mutex>
#include <vector>

#include "dev_render_stream_proxy.h"

class DevRenderWinAdapter : public IDevRenderStreamProxy {
public:
    static constexpr size_t kSlots = 3;
    static constexpr uint32_t kSwitchAfter = 31; // consecutive status errors

    DevRenderWinAdapter() = default;
    ~DevRenderWinAdapter() override;
    int Init(tagOS_S_SOFT_VO_CHN_PARAM *param) override;
    int RenderStop() override;
    int RenderSetParams(JbxvRenderParams &params) override;
    int RenderFrame(OsvGraphicBuffer *frame) override;

    // What the tests look at: the current slot and the render mode in force.
    size_t CurrentIndex() const { return m_renderAdapterIndex; }
    int32_t CurrentMode() const { return m_renderMode; }
    IDevRenderStreamProxy *Slot(size_t index) const
    {
        return index < m_renderAdapter.size() ? m_renderAdapter[index].get() : nullptr;
    }
    // Makes the renderer of each kind; tests hand their own renderers in.
    struct Factory {
        std::unique_ptr<IDevRenderStreamProxy> (*d3d11)();
        std::unique_ptr<IDevRenderStreamProxy> (*d3d9)();
        std::unique_ptr<IDevRenderStreamProxy> (*gdi)();
    };
    static void SeamSetFactory(const Factory *factory);

private:
    int InitLocked(tagOS_S_SOFT_VO_CHN_PARAM *param);
    IDevRenderStreamProxy *Current() const;

    std::vector<std::unique_ptr<IDevRenderStreamProxy>> m_renderAdapter;
    size_t m_renderAdapterIndex = 0;
    uint32_t m_hwnd = 0;
    int32_t m_renderMode = JBXV_RENDER_GDI;
    tagOS_S_SOFT_VO_CHN_PARAM m_param{};
    uint32_t m_statusErrorCnt = 0;
    // Every operation runs under it: the switch in RenderFrame replaces the current renderer.
    std::recursive_mutex m_mutex;
};

#endif
