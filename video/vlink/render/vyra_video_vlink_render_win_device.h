// The two device renderers ahead of the processor renderer in the adapter's order: the first
// choice (GL ES over EGL in the place of Direct3D 11) and the second (XRender in the place of
// Direct3D 9). Both pace frames on the caller's thread and draw through their device; a device
// the machine lacks makes Init fail so that the adapter falls back.
#ifndef VYRA_VIDEO_VLINK_RENDER_WIN_DEVICE_H
#define VYRA_VIDEO_VLINK_RENDER_WIN_DEVICE_H

#include <memory>

#include "dev_render_stream_proxy.h"
#include "osv_graphic_buffer.h"
#include "render_backend.h"
#include "render_common.h"

class DevRenderWinDevice : public IDevRenderStreamProxy {
public:
    ~DevRenderWinDevice() override;
    int Init(tagOS_S_SOFT_VO_CHN_PARAM *param) override;
    int RenderStop() override;
    int RenderSetParams(JbxvRenderParams &params) override;
    int RenderFrame(OsvGraphicBuffer *frame) override;

protected:
    // kind: the backend's name of the device; statName: the statistics' name; drawError: the
    // result of a failed draw (-2 for the second choice, which the adapter counts).
    DevRenderWinDevice(const char *kind, const char *statName, int drawError)
        : m_kind(kind), m_statName(statName), m_drawError(drawError)
    {
    }
    virtual void LogInitFail() = 0;
    virtual void LogDrawFail(int rc) = 0;
    // The device of the window, made at Init: 0, or negative when it cannot be had.
    virtual int OpenDevice() { return 0; }
    // Draws one frame into a window of width x height: 0, -3 for a vanished window, or another
    // negative result when drawing failed.
    virtual int Draw(OsvGraphicBuffer *frame, uint32_t width, uint32_t height);

    tagOS_S_SOFT_VO_CHN_PARAM m_param{};
    uint32_t m_hwnd = 0;
    VyraRenderWindow *m_win = nullptr;
    uintptr_t m_stat = 0;

private:
    const char *m_kind;
    const char *m_statName;
    int m_drawError;
    RenderPacer m_pacer;
};

// Draws through GL ES over EGL: the frame scaled (and in the crop placement cut) on the
// processor to its placement, copied into a window-sized texture within the copy box, drawn as
// one full-window quad, the window-sized watermark blended over it by its alpha. The pipeline is
// rebuilt when the frame size, the window size or the parameters change, and the whole device
// after a loss.
class DevRenderWinD3d11 : public DevRenderWinDevice {
public:
    DevRenderWinD3d11() : DevRenderWinDevice("d3d11", "render_d3d11", kRenderFail) {}
    ~DevRenderWinD3d11() override;
    int RenderStop() override;
    int RenderSetParams(JbxvRenderParams &params) override;

    struct Box {
        uint32_t left, top, right, bottom;
    };
    // The copy box of a placement in a window (what the tests look at).
    static Box CopyBox(const RenderRect &placement, uint32_t wndWidth, uint32_t wndHeight, bool &crop);
    // Whether the device made at Init rasterizes on the processor: it then draws every picture a
    // second time in software before the copy to the window, which the processor renderer does
    // without.
    bool DrawsOnProcessor() const;

protected:
    void LogInitFail() override;
    void LogDrawFail(int rc) override;
    int OpenDevice() override;
    int Draw(OsvGraphicBuffer *frame, uint32_t width, uint32_t height) override;

private:
    void ClearStat();
    int UpdateBackBuffer();
    void UpdateWatermark();
    int ConvertI420Image(OsvGraphicBuffer *frame);

    uint32_t m_srcWidth = 0;
    uint32_t m_srcHeight = 0;
    uint32_t m_wndWidth = 0;
    uint32_t m_wndHeight = 0;
    Box m_box{};
    RenderRect m_rect{};
    bool m_crop = false;
    bool m_deviceLost = false;
    bool m_paramsChanged = false;
    uint32_t m_watermarkWidth = 0;
    uint32_t m_watermarkHeight = 0;
    uint64_t m_lastLossLogMs = 0;
    std::unique_ptr<OsvGraphicBuffer> m_bgra;
    std::unique_ptr<OsvGraphicBuffer> m_scale;
};

// Draws through XRender: the picture converted into the window connection's shared canvas (into
// memory of its own when there is none), scaled bilinearly into its placement, the window-sized
// watermark blended over the picture's band.
class DevRenderWinD3D9 : public DevRenderWinDevice {
public:
    DevRenderWinD3D9() : DevRenderWinDevice("d3d9", "render_d3d9", kRenderStatusError) {}
    ~DevRenderWinD3D9() override;

protected:
    void LogInitFail() override;
    void LogDrawFail(int rc) override;
    int OpenDevice() override;
    int Draw(OsvGraphicBuffer *frame, uint32_t width, uint32_t height) override;

private:
    void UpdateWatermark(uint32_t width, uint32_t height);

    std::unique_ptr<OsvGraphicBuffer> m_texture; // the picture at the frame's size, without a canvas
    uint32_t m_waterMarkWidth = 0;
    uint32_t m_waterMarkHeight = 0;
    bool m_hasWaterMark = false;
};

#endif
