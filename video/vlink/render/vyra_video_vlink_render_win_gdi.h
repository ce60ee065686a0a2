// The processor renderer: each frame converted to 32-bit pixels and stretched into a window-sized
// canvas, with the watermark combined by a bitwise AND, then copied to the window in one step.
#ifndef VYRA_VIDEO_VLINK_RENDER_WIN_GDI_H
#define VYRA_VIDEO_VLINK_RENDER_WIN_GDI_H

#include <cstdint>
#include <memory>
#include <vector>

#include "dev_render_stream_proxy.h"
#include "osv_graphic_buffer.h"
#include "render_backend.h"

class DevRenderWinGdi : public IDevRenderStreamProxy {
public:
    DevRenderWinGdi() = default;
    ~DevRenderWinGdi() override;
    int Init(tagOS_S_SOFT_VO_CHN_PARAM *param) override;
    int RenderStop() override;
    int RenderSetParams(JbxvRenderParams &params) override;
    int RenderFrame(OsvGraphicBuffer *frame) override;

private:
    int OnWindowSizeChange();
    void DrawImageToWindow(OsvGraphicBuffer *frame);
    void UpdateWatermark(const RenderRect &placement);
    bool EnsureWindow();
    bool DrawDirect(OsvGraphicBuffer *frame, const OsvGraphicBufferInfo &info);
    void ClearOutside(uint8_t *canvas, uint32_t stride, int64_t x0, int64_t y0, int64_t w, int64_t h);

    tagOS_S_SOFT_VO_CHN_PARAM m_param{};
    uint32_t m_hwnd = 0;
    uint32_t m_wndWidth = 0;
    uint32_t m_wndHeight = 0;
    // The watermark's blue, green and red at the placement size it was made for.
    std::vector<uint8_t> m_watermark;
    int32_t m_watermarkWidth = 0;
    int32_t m_watermarkHeight = 0;
    uintptr_t m_stat = 0;
    // The frame as 32-bit pixels, kept while the frame size stays.
    std::unique_ptr<OsvGraphicBuffer> m_bgra;
    std::vector<uint8_t> m_scaled; // the picture at its placement size
    VyraRenderWindow *m_win = nullptr;
};

#endif
